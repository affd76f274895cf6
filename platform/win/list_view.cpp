// The "SysListView32" class in report mode: columns (title, width, alignment), rows of cell
// texts with a state and an item value, the selection, hit tests by row, and the clicks and
// arrow keys that select. Paints a header band, the rows and, with LVS_EX_GRIDLINES, the lines
// between cells.
#include "platform/win/list_view.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/input.h"

namespace plat::win::detail {
namespace {

class ListView {
 public:
  explicit ListView(HWND hwnd) : hwnd_(hwnd) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd_);
        Click(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) Step(wParam == VK_UP ? -1 : 1);
        return 0;
      case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(rows_.size());
      case LVM_DELETEITEM:
        return DeleteRow(static_cast<int>(wParam));
      case LVM_DELETEALLITEMS:
        rows_.clear();
        mark_ = -1;
        Invalidate();
        return TRUE;
      case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(wParam), lParam);
      case LVM_HITTEST:
        return HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam));
      case LVM_ENSUREVISIBLE:
        return Valid(static_cast<int>(wParam));
      case LVM_DELETECOLUMN:
        if (static_cast<size_t>(wParam) >= columns_.size()) return FALSE;
        columns_.erase(columns_.begin() + static_cast<ptrdiff_t>(wParam));
        for (Row& r : rows_) {
          if (wParam < r.cells.size())
            r.cells.erase(r.cells.begin() + static_cast<ptrdiff_t>(wParam));
        }
        Invalidate();
        return TRUE;
      case LVM_GETCOLUMNWIDTH:
        return wParam < columns_.size() ? columns_[wParam].width : 0;
      case LVM_SETCOLUMNWIDTH:
        if (wParam >= columns_.size()) return FALSE;
        columns_[wParam].width = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
        Invalidate();
        return TRUE;
      case LVM_SETITEMSTATE:
        return SetState(static_cast<int>(wParam), reinterpret_cast<const LVITEMW*>(lParam));
      case LVM_GETITEMSTATE:
        return Valid(static_cast<int>(wParam))
                   ? static_cast<LRESULT>(rows_[wParam].state & static_cast<UINT>(lParam))
                   : 0;
      case LVM_GETSELECTEDCOUNT:
        return std::count_if(rows_.begin(), rows_.end(),
                             [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = ex_style_;
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        ex_style_ = (ex_style_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
        Invalidate();
        return old;
      }
      case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return ex_style_;
      case LVM_GETSELECTIONMARK:
        return mark_;
      case LVM_SETSELECTIONMARK: {
        int old = mark_;
        mark_ = static_cast<int>(lParam);
        return old;
      }
      case LVM_GETITEMW:
        return GetItem(reinterpret_cast<LVITEMW*>(lParam));
      case LVM_SETITEMW:
        return SetItem(reinterpret_cast<const LVITEMW*>(lParam));
      case LVM_INSERTITEMW:
        return InsertItem(reinterpret_cast<const LVITEMW*>(lParam));
      case LVM_GETCOLUMNW:
        return GetColumn(static_cast<size_t>(wParam), reinterpret_cast<LVCOLUMNW*>(lParam));
      case LVM_INSERTCOLUMNW:
        return InsertColumn(static_cast<size_t>(wParam),
                            reinterpret_cast<const LVCOLUMNW*>(lParam));
      case LVM_GETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        if (!item) return 0;
        return CopyText(Cell(static_cast<int>(wParam), item->iSubItem), item);
      }
      case LVM_SETITEMTEXTW: {
        auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item || !Valid(static_cast<int>(wParam)) || item->iSubItem < 0) return FALSE;
        SetCell(static_cast<int>(wParam), item->iSubItem, item->pszText);
        return TRUE;
      }
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  struct Column {
    std::u16string title;
    int width = 0;
    int format = LVCFMT_LEFT;
  };
  struct Row {
    std::vector<std::u16string> cells;
    UINT state = 0;
    LPARAM param = 0;
  };

  bool Valid(int row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }
  bool SingleSel() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & LVS_SINGLESEL) != 0; }
  void Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }

  std::u16string Cell(int row, int column) const {
    if (!Valid(row) || column < 0) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.cells.size() ? r.cells[static_cast<size_t>(column)]
                                                        : std::u16string();
  }
  void SetCell(int row, int column, LPCWSTR text) {
    Row& r = rows_[static_cast<size_t>(row)];
    if (r.cells.size() <= static_cast<size_t>(column))
      r.cells.resize(static_cast<size_t>(column) + 1);
    r.cells[static_cast<size_t>(column)] = text ? std::u16string(text) : std::u16string();
    Invalidate();
  }
  static LRESULT CopyText(const std::u16string& text, LVITEMW* item) {
    if (!item->pszText || item->cchTextMax <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::copy_n(text.begin(), n, item->pszText);
    item->pszText[n] = 0;
    return static_cast<LRESULT>(n);
  }

  LRESULT InsertItem(const LVITEMW* item) {
    if (!item || item->iItem < 0) return -1;
    size_t at = std::min(static_cast<size_t>(item->iItem), rows_.size());
    Row r;
    if ((item->mask & LVIF_TEXT) && item->pszText) r.cells.emplace_back(item->pszText);
    if (item->mask & LVIF_PARAM) r.param = item->lParam;
    if (item->mask & LVIF_STATE) r.state = item->state & item->stateMask;
    rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(at), std::move(r));
    if (mark_ >= static_cast<int>(at)) ++mark_;
    Invalidate();
    return static_cast<LRESULT>(at);
  }
  LRESULT SetItem(const LVITEMW* item) {
    if (!item || !Valid(item->iItem) || item->iSubItem < 0) return FALSE;
    if (item->mask & LVIF_TEXT) SetCell(item->iItem, item->iSubItem, item->pszText);
    Row& r = rows_[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_PARAM) r.param = item->lParam;
    if (item->mask & LVIF_STATE) ChangeState(item->iItem, item->state, item->stateMask);
    return TRUE;
  }
  LRESULT GetItem(LVITEMW* item) {
    if (!item || !Valid(item->iItem)) return FALSE;
    const Row& r = rows_[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT) CopyText(Cell(item->iItem, item->iSubItem), item);
    if (item->mask & LVIF_PARAM) item->lParam = r.param;
    if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
    return TRUE;
  }
  LRESULT DeleteRow(int row) {
    if (!Valid(row)) return FALSE;
    rows_.erase(rows_.begin() + row);
    if (mark_ == row) mark_ = -1;
    if (mark_ > row) --mark_;
    Invalidate();
    return TRUE;
  }
  LRESULT NextItem(int start, LPARAM flags) const {
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start) + 1; i < rows_.size(); ++i) {
      UINT want = 0;
      if (flags & LVNI_SELECTED) want |= LVIS_SELECTED;
      if (flags & LVNI_FOCUSED) want |= LVIS_FOCUSED;
      if ((rows_[i].state & want) == want) return static_cast<LRESULT>(i);
    }
    return -1;
  }
  LRESULT InsertColumn(size_t at, const LVCOLUMNW* column) {
    if (!column) return -1;
    at = std::min(at, columns_.size());
    Column c;
    if ((column->mask & LVCF_TEXT) && column->pszText) c.title = column->pszText;
    if (column->mask & LVCF_WIDTH) c.width = column->cx;
    if (column->mask & LVCF_FMT) c.format = column->fmt;
    columns_.insert(columns_.begin() + static_cast<ptrdiff_t>(at), std::move(c));
    Invalidate();
    return static_cast<LRESULT>(at);
  }
  LRESULT GetColumn(size_t at, LVCOLUMNW* column) const {
    if (!column || at >= columns_.size()) return FALSE;
    const Column& c = columns_[at];
    if (column->mask & LVCF_WIDTH) column->cx = c.width;
    if (column->mask & LVCF_FMT) column->fmt = c.format;
    if ((column->mask & LVCF_TEXT) && column->pszText && column->cchTextMax > 0) {
      size_t n = std::min(c.title.size(), static_cast<size_t>(column->cchTextMax - 1));
      std::copy_n(c.title.begin(), n, column->pszText);
      column->pszText[n] = 0;
    }
    return TRUE;
  }

  // Changes a row's state (stateMask bits to state); a row newly selected in a
  // single-selection list takes the selection from every other row. LVN_ITEMCHANGED tells
  // the parent of each row whose state changed. Row -1 changes every row.
  LRESULT ChangeState(int row, UINT state, UINT mask) {
    if (row == -1) {
      for (size_t i = 0; i < rows_.size(); ++i) ChangeState(static_cast<int>(i), state, mask);
      return TRUE;
    }
    if (!Valid(row)) return FALSE;
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && SingleSel()) {
      for (size_t i = 0; i < rows_.size(); ++i) {
        if (static_cast<int>(i) != row) ChangeState(static_cast<int>(i), 0, LVIS_SELECTED);
      }
    }
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
      for (size_t i = 0; i < rows_.size(); ++i) {
        if (static_cast<int>(i) != row) rows_[i].state &= ~LVIS_FOCUSED;
      }
    }
    Row& r = rows_[static_cast<size_t>(row)];
    UINT old = r.state;
    r.state = (r.state & ~mask) | (state & mask);
    if (r.state != old) {
      Invalidate();
      NMLISTVIEW nm;
      nm.hdr = Header(LVN_ITEMCHANGED);
      nm.iItem = row;
      nm.uNewState = r.state;
      nm.uOldState = old;
      nm.uChanged = LVIF_STATE;
      nm.lParam = r.param;
      Notify(&nm.hdr);
    }
    return TRUE;
  }
  LRESULT SetState(int row, const LVITEMW* item) {
    if (!item) return FALSE;
    return ChangeState(row, item->state, item->stateMask);
  }

  int RowAt(int y) const {
    if (y < kListViewHeaderHeight) return -1;
    int row = (y - kListViewHeaderHeight) / kListViewRowHeight + top_;
    return Valid(row) ? row : -1;
  }
  int ColumnAt(int x) const {
    int left = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      left += columns_[i].width;
      if (x < left) return static_cast<int>(i);
    }
    return -1;
  }
  LRESULT HitTest(LVHITTESTINFO* info) const {
    if (!info) return -1;
    info->iItem = RowAt(info->pt.y);
    info->iSubItem = info->iItem < 0 ? 0 : std::max(0, ColumnAt(info->pt.x));
    info->flags = info->iItem < 0 ? LVHT_NOWHERE : LVHT_ONITEMLABEL;
    return info->iItem;
  }

  void Click(int x, int y) {
    int row = RowAt(y);
    if (row >= 0) {
      // A click selects only the row clicked.
      if (!SingleSel()) ChangeState(-1, 0, LVIS_SELECTED);
      ChangeState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      mark_ = row;
    }
    NMITEMACTIVATE nm;
    nm.hdr = Header(NM_CLICK);
    nm.iItem = row;
    nm.iSubItem = row < 0 ? 0 : std::max(0, ColumnAt(x));
    nm.ptAction = POINT{x, y};
    Notify(&nm.hdr);
  }
  void Step(int delta) {
    if (rows_.empty()) return;
    int at = static_cast<int>(NextItem(-1, LVNI_FOCUSED));
    int next = std::clamp(at < 0 ? 0 : at + delta, 0, static_cast<int>(rows_.size()) - 1);
    if (!SingleSel()) ChangeState(-1, 0, LVIS_SELECTED);
    ChangeState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    mark_ = next;
  }

  NMHDR Header(UINT code) const {
    NMHDR h;
    h.hwndFrom = hwnd_;
    h.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    h.code = code;
    return h;
  }
  void Notify(NMHDR* header) {
    if (HWND parent = GetParent(hwnd_)) {
      SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
    }
  }

  void Paint() {
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    const RECT& client = paint.client();
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    RECT header{client.left, client.top, client.right, client.top + kListViewHeaderHeight};
    FillRect(dc, &header, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int left = 0;
    for (const Column& c : columns_) {
      RECT cell{left, 0, left + c.width, kListViewHeaderHeight};
      DrawEdge(dc, &cell, EDGE_RAISED, BF_RECT);
      RECT text{cell.left + kTextGap + 2, cell.top, cell.right - kTextGap, cell.bottom};
      DrawTextW(dc, c.title.c_str(), static_cast<int>(c.title.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      left += c.width;
    }
    const bool lines = (ex_style_ & LVS_EX_GRIDLINES) != 0;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    for (size_t i = static_cast<size_t>(top_); i < rows_.size(); ++i) {
      int y = kListViewHeaderHeight +
              static_cast<int>(i - static_cast<size_t>(top_)) * kListViewRowHeight;
      if (y >= client.bottom) break;
      const Row& r = rows_[i];
      const bool selected = (r.state & LVIS_SELECTED) != 0;
      if (selected) {
        RECT band{0, y, left, y + kListViewRowHeight};
        FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      int x = 0;
      for (size_t c = 0; c < columns_.size(); ++c) {
        RECT text{x + kTextGap + 2, y, x + columns_[c].width - kTextGap, y + kListViewRowHeight};
        const std::u16string cell = c < r.cells.size() ? r.cells[c] : std::u16string();
        UINT align = columns_[c].format == LVCFMT_CENTER  ? DT_CENTER
                     : columns_[c].format == LVCFMT_RIGHT ? DT_RIGHT
                                                          : DT_LEFT;
        DrawTextW(dc, cell.c_str(), static_cast<int>(cell.size()), &text,
                  align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        x += columns_[c].width;
      }
      if (lines) {
        MoveToEx(dc, 0, y + kListViewRowHeight - 1, nullptr);
        LineTo(dc, left, y + kListViewRowHeight - 1);
      }
    }
    if (lines) {
      int x = 0;
      for (const Column& c : columns_) {
        x += c.width;
        MoveToEx(dc, x - 1, kListViewHeaderHeight, nullptr);
        LineTo(dc, x - 1, client.bottom);
      }
    }
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }

  HWND hwnd_;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  DWORD ex_style_ = 0;
  int mark_ = -1;
  int top_ = 0;
};

}  // namespace

void RegisterListViewClass() { RegisterControlClass<ListView>(WC_LISTVIEWW); }

}  // namespace plat::win::detail

namespace plat::win {

int ListViewAddColumn(HWND list, std::u16string_view title, int width, int format) {
  std::u16string text(title);
  LVCOLUMNW column;
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.pszText = text.data();
  column.cx = width;
  column.fmt = format;
  int count = 0;
  LVCOLUMNW probe;
  while (SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(count),
                      reinterpret_cast<LPARAM>(&probe))) {
    ++count;
  }
  return static_cast<int>(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(count),
                                       reinterpret_cast<LPARAM>(&column)));
}

int ListViewInsertRow(HWND list, int row, std::span<const std::u16string> cells) {
  LVITEMW item;
  item.mask = LVIF_TEXT;
  item.iItem = row < 0 ? ListViewRowCount(list) : row;
  std::u16string first = cells.empty() ? std::u16string() : cells[0];
  item.pszText = first.data();
  int at =
      static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (at < 0) return -1;
  for (size_t c = 1; c < cells.size(); ++c)
    ListViewSetCellText(list, at, static_cast<int>(c), cells[c]);
  return at;
}

std::u16string ListViewCellText(HWND list, int row, int column) {
  // Cells are read whole: the length first, through a buffer that grows until it fits.
  std::u16string buffer(256, u'\0');
  for (;;) {
    LVITEMW item;
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    size_t n = static_cast<size_t>(SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                reinterpret_cast<LPARAM>(&item)));
    if (n + 1 < buffer.size()) return buffer.substr(0, n);
    buffer.resize(buffer.size() * 4);
  }
}

void ListViewSetCellText(HWND list, int row, int column, std::u16string_view text) {
  std::u16string copy(text);
  LVITEMW item;
  item.iSubItem = column;
  item.pszText = copy.data();
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int ListViewRowCount(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

void ListViewClickRow(HWND list, int row) {
  int y = row < 0 ? kListViewHeaderHeight + (ListViewRowCount(list) + 1) * kListViewRowHeight
                  : kListViewHeaderHeight + row * kListViewRowHeight + kListViewRowHeight / 2;
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, static_cast<WORD>(y)));
  SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(4, static_cast<WORD>(y)));
}

}  // namespace plat::win
