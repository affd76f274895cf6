// The grid's side of its drop-down list: where a combo, lookup, search or header-move list
// opens and what it lists, the search as typed in a search-lookup editor, the script's
// ShowDropDownList, and the choice that comes back by WM_COMMAND 8 (the code written into
// the cell, a master's detail column filled, OnListSelect and OnCloseUp fired).
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr int kScreenMargin = 4;  // the list keeps this far from the screen's edges
constexpr int kListCountMin = 1;
constexpr int kListCountMax = 30;

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::u16string TakeBstr(BSTR text) {
  std::u16string out = text ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return out;
}

}  // namespace

int CGridView::ListItemHeight() {
  HFONT font = g.m_hFont;
  HWND window = hwnd_;
  HDC dc = GetDC(window);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, u"0", 1, &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  const int h = std::max<int>(size.cy, 1);
  return font ? h + static_cast<int>(0.65 * h) : h;
}

// The screen x of a column's left edge as the list places it.
LONG CGridView::ListLeft(int col) const {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  LONG x = window.left + 2 + std::max<LONG>(g.m_indWidth, 0);
  if (g.m_columns[col].m_fixed) {
    for (int i = 0; i < col; ++i) {
      if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
    }
  } else if (col >= g.m_leftCol) {
    x += g.m_fixedWidth;
    for (int i = g.m_leftCol; i < col; ++i) {
      if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
    }
  }
  return x;
}

// The list's rectangle under (or above) the current cell for n entries.
RECT CGridView::ListRect(int col, int n, int item_height, bool combo_fallback) const {
  const CGridColumn& c = g.m_columns[col];
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const LONG x = ListLeft(col);
  const LONG width = c.Rare().m_listWidth > 0 ? c.Rare().m_listWidth : c.m_width;
  LONG y = window.top + g.m_headerHeight + 2 + (g.m_curRow - g.m_topRow) * RowHeight();
  if (g.m_viewSummary == 2) y += g.SummaryHeight();
  const LONG screen = GetSystemMetrics(SM_CYSCREEN);
  RECT r{x, 0, x + width, 0};
  if ((n + 1) * RowHeight() + y < screen - kScreenMargin) {
    r.top = y + RowHeight();
    r.bottom = r.top + n * item_height;
  } else if (y - RowHeight() * n < kScreenMargin) {
    r.top = y + RowHeight();
    r.bottom = r.top + n * (combo_fallback ? RowHeight() : item_height);
  } else {
    r.bottom = y;
    r.top = y - n * item_height;
  }
  return r;
}

IDataSetU* CGridView::LookupOf(int col) {
  CGridColumn& c = g.m_columns[col];
  // A column with a lookup id has its rare block, where the dataset found is kept.
  if (!c.Rare().m_pLookupDataSet.p && !c.Rare().m_lookupDataId.empty()) {
    g.FindDataSetByID(c.Rare().m_lookupDataId,
                      std::addressof(c.MutableRare().m_pLookupDataSet.p));
  }
  return c.Rare().m_pLookupDataSet.p.get();
}

CDropDownList::LookupSource CGridView::LookupSourceOf(int col) {
  const CGridColumn& c = g.m_columns[col];
  CDropDownList::LookupSource source;
  source.lookup = LookupOf(col);
  source.key_column = c.Rare().m_lookupKeyCol;
  source.display_columns = c.Rare().m_lookupCols;
  source.filter_column = c.Rare().m_lookupExtra;
  source.align = c.Rare().m_listAlign;
  source.lines = c.Rare().m_listLine != 0;
  return source;
}

// The master of a lookup column is another lookup column that names it in its detailid; its
// value in the current row, found in its own lookup, gives this list's filter value.
std::u16string CGridView::MasterFilterValue(int col) {
  const CGridColumn& c = g.m_columns[col];
  if (c.Rare().m_lookupExtra.empty()) return {};
  for (int m = 0; m < static_cast<int>(g.m_columns.size()); ++m) {
    const CGridColumn& master = g.m_columns[m];
    if (m == col || master.m_editStyle != EDITSTYLE_LOOKUP || master.Rare().m_detailId.empty() ||
        !SameNoCase(master.Rare().m_detailId, c.m_id)) {
      continue;
    }
    IDataSetU* lookup = LookupOf(m);
    if (!lookup || master.m_valueIndex <= 0) return {};
    BSTR raw = nullptr;
    g.m_pDataSet->get_ColumnString(g.m_curRow + 1, master.m_valueIndex, &raw);
    const std::u16string value = TakeBstr(raw);
    CComBSTR key(c.Rare().m_lookupKeyCol.c_str()), text(value.c_str());
    LONG found = 0;
    if (FAILED(lookup->get_NameValueRow(key.m_str, text.m_str, &found)) || found <= 0) return {};
    CComBSTR filter(c.Rare().m_lookupExtra.c_str());
    BSTR out = nullptr;
    lookup->get_NameString(found, filter.m_str, &out);
    return TakeBstr(out);
  }
  return {};
}

void CGridView::ShowDropDown() {
  const int col = g.m_curCol;
  if (!g.m_pDataSet || !hwnd_ || col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  const CGridColumn& c = g.m_columns[col];
  if (c.m_valueIndex <= 0) return;
  const LONG row = g.m_curRow;
  const bool combo = c.m_editStyle == EDITSTYLE_COMBO;
  if (!combo && c.m_editStyle != EDITSTYLE_LOOKUP) return;
  list_.SetWheelScroll(c.Rare().m_listWheel);
  g.Events().Fire(GRIDEVENT_OnDropDown, {CComVariant(row + 1), CComVariant(c.m_id)});
  // The script may have changed the grid while the event ran.
  if (col >= static_cast<int>(g.m_columns.size()) || !g.m_pDataSet || !hwnd_) return;
  BSTR raw = nullptr;
  g.m_pDataSet->get_ColumnString(row + 1, c.m_valueIndex, &raw);
  const std::u16string code = TakeBstr(raw);
  const int cap = std::clamp(c.Rare().m_listCount, kListCountMin, kListCountMax);
  int n = 0;
  IDataSetU* lookup = nullptr;
  if (combo) {
    n = static_cast<int>(c.Rare().m_listItems.size());
  } else {
    lookup = LookupOf(col);
    LONG rows = 0;
    if (lookup) lookup->get_CountRow(&rows);
    n = static_cast<int>(rows);
  }
  n = std::clamp(n, 1, cap);
  const int item_height = ListItemHeight();
  const RECT rect = ListRect(col, n, item_height, combo);
  HFONT font = g.GridFont();
  if (combo) {
    list_.ShowItems(hwnd_, font, rect, item_height, code, c.Rare().m_listItems);
    return;
  }
  CDropDownList::LookupSource source = LookupSourceOf(col);
  source.filter_value = MasterFilterValue(col);
  list_.ShowLookup(hwnd_, font, rect, item_height, code, source);
}

// Opens the search list of the current search-lookup cell for the text typed so far.
void CGridView::ShowSearchList(std::u16string_view text) {
  const int col = g.m_curCol;
  if (!g.m_pDataSet || !hwnd_ || col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  const CGridColumn& c = g.m_columns[col];
  const int cap = std::clamp(c.Rare().m_listCount, kListCountMin, kListCountMax);
  IDataSetU* lookup = LookupOf(col);
  LONG rows = 0;
  if (lookup) lookup->get_CountRow(&rows);
  const int n = std::clamp(static_cast<int>(rows), 1, cap);
  const int item_height = ListItemHeight();
  const RECT rect = ListRect(col, n, item_height, true);
  list_.SetWheelScroll(c.Rare().m_listWheel);
  g.Events().Fire(GRIDEVENT_OnDropDown, {CComVariant(g.m_curRow + 1), CComVariant(c.m_id)});
  if (col >= static_cast<int>(g.m_columns.size())) return;
  int search_column = 0;
  for (size_t i = 0; i < c.Rare().m_lookupCols.size(); ++i) {
    if (!c.Rare().m_lookupDisplay.empty() &&
        SameNoCase(c.Rare().m_lookupCols[i], c.Rare().m_lookupDisplay)) {
      search_column = static_cast<int>(i);
      break;
    }
  }
  CDropDownList::LookupSource source = LookupSourceOf(col);
  source.filter_value = MasterFilterValue(col);
  const int none = list_.ShowSearchResults(hwnd_, g.GridFont(), rect, item_height, source, text,
                                           c.Rare().m_searchLookup, search_column);
  search_row_count_ = none ? 0 : list_.SearchCount();
  g.SetSearchRowCount(search_row_count_);
  if (none || list_.SearchCount() != 1) return;
  // One match: taken at once with ShowColOneSelect, else only when the text is exactly it.
  if (g.ShowColOneSelect()) {
    list_.SetSelection(0);
    SendMessageW(list_.Window(), WM_KEYDOWN, 13, 0);
  } else if (std::u16string_view(list_.LastMatchText()) == text) {
    list_.SetSelection(0);
    SendMessageW(list_.Window(), WM_KEYDOWN, 13, 0);
    list_.Clear();
  }
}

void CGridView::ShowSearchCol() {
  const int col = g.m_curCol;
  if (col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  const CGridColumn& c = g.m_columns[col];
  if (c.m_editStyle != EDITSTYLE_LOOKUP || !c.Rare().m_searchLookup) return;
  const std::u16string text = EditorText();
  if (text.empty()) return;
  if (composition_ != 0 || (text.back() >= u'0' && text.back() <= u'9')) ShowSearchList(text);
}

void CGridView::ShowDropDownList(LONG row, std::u16string_view colid) {
  if (script_list_running_) return;
  script_list_running_ = true;
  const int col = FindColumn(colid);
  if (col >= 0 && row - 1 >= 0) {
    g.SetRowPosition(row - 1);
    CComBSTR id(std::u16string(colid).c_str());
    g.SetColumn(id.m_str);
  }
  const int cur = g.m_curCol;
  if (cur >= 0 && cur < static_cast<int>(g.m_columns.size()) &&
      (g.m_columns[cur].m_editStyle == EDITSTYLE_COMBO ||
       g.m_columns[cur].m_editStyle == EDITSTYLE_LOOKUP) &&
      g.IsCellEditable(g.m_curRow, cur)) {
    list_opened_by_script_ = true;
    ShowDropDown();
  }
  script_list_running_ = false;
}

int CGridView::FindColumn(std::u16string_view colid) const {
  for (int i = 0; i < static_cast<int>(g.m_columns.size()); ++i) {
    if (SameNoCase(g.m_columns[i].m_id, colid)) return i;
  }
  return -1;
}

// The header-move list under a header cell (client rectangle of the cell).
void CGridView::ShowHeaderMoveList(const RECT& cell, int col) {
  if (!hwnd_) return;
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const std::vector<std::u16string>& targets = g.MoveTargets();
  const int n = std::max<int>(static_cast<int>(targets.size()), 1);
  const int item_height = ListItemHeight();
  const LONG screen = GetSystemMetrics(SM_CYSCREEN);
  RECT r{window.left + cell.left + 2, 0, window.left + cell.right + 2, 0};
  r.top = window.top + cell.top + 2 + RowHeight();
  if (n * RowHeight() + r.top < screen - kScreenMargin) {
    r.bottom = r.top + n * item_height;
  } else if (window.top + cell.top - n * item_height >= kScreenMargin) {
    r.bottom = window.top + cell.top;
    r.top = r.bottom - n * item_height;
  } else {
    r.bottom = r.top + n * RowHeight();
  }
  header_move_col_ = col;
  list_.ShowHeaderMoveItems(hwnd_, g.GridFont(), r, item_height, targets);
}

// WM_COMMAND 8 from the list: the opening ended; the list's selection is the choice.
void CGridView::OnListClosed() {
  const int selection = list_.Selection();
  if (list_.HeaderMove()) {
    const LONG mode = g.StoredLong(kDispHeadMoveMode, 0);
    const auto& targets = g.MoveTargets();
    if ((mode == 1 || mode == 2) && selection >= 0 &&
        selection < static_cast<int>(targets.size())) {
      // A copy: the move rebuilds the target list.
      const std::u16string entry = targets[selection];
      g.ChooseHeadMoveTarget(entry);
    }
    header_move_col_ = -1;
    return;
  }
  const int col = g.m_curCol;
  if (col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  if (g.m_columns[col].m_editStyle == EDITSTYLE_LOOKUP && g.m_columns[col].Rare().m_searchLookup) {
    CommitEditor(FALSE, FALSE, TRUE);
    list_.ClearSearchRows();
  }
  const CGridColumn& c = g.m_columns[col];
  const LONG row = g.m_curRow;
  const bool combo = c.m_editStyle == EDITSTYLE_COMBO;
  if (!g.IsCellEditable(row, col) || (!combo && c.m_editStyle != EDITSTYLE_LOOKUP)) return;
  if (!combo && !g.m_pDataSet) return;
  const CComVariant row_arg(row + 1), id_arg(c.m_id);
  if (selection < 0) {
    g.Events().Fire(GRIDEVENT_OnCloseUp, {row_arg, id_arg});
  } else if (combo) {
    if (selection >= static_cast<int>(c.Rare().m_listItems.size())) return;
    const std::u16string& item = c.Rare().m_listItems[selection];
    const size_t colon = item.find(u':');
    const std::u16string code =
        colon != std::u16string::npos && colon > 0 ? item.substr(0, colon) : item;
    g.m_pDataSet->put_ColumnString(row + 1, c.m_valueIndex, CComBSTR(code.c_str()).m_str);
    RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
    g.Events().Fire(GRIDEVENT_OnListSelect, {CComVariant(selection + 1), row_arg, id_arg});
    g.Events().Fire(GRIDEVENT_OnCloseUp, {row_arg, id_arg});
  } else {
    IDataSetU* lookup = LookupOf(col);
    LONG rows = 0;
    if (!lookup || FAILED(lookup->get_CountRow(&rows)) || selection >= rows) return;
    CComBSTR key(c.Rare().m_lookupKeyCol.c_str());
    BSTR raw = nullptr;
    lookup->get_NameString(selection + 1, key.m_str, &raw);
    const std::u16string code = TakeBstr(raw);
    g.m_pDataSet->put_ColumnString(row + 1, c.m_valueIndex, CComBSTR(code.c_str()).m_str);
    WriteDetailCode(col, code);
    RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
    g.Events().Fire(GRIDEVENT_OnListSelect, {CComVariant(selection + 1), row_arg, id_arg});
    g.Events().Fire(GRIDEVENT_OnCloseUp, {row_arg, id_arg});
  }
  if (hwnd_) SetFocus(hwnd_);
}

// A lookup column's detailid names a detail lookup column: when the detail's lookup holds a
// row whose column named like this column's key column has the code, the code goes into the
// detail column's cell of the current row.
void CGridView::WriteDetailCode(int col, const std::u16string& code) {
  const CGridColumn& c = g.m_columns[col];
  if (c.Rare().m_detailId.empty()) return;
  for (int d = 0; d < static_cast<int>(g.m_columns.size()); ++d) {
    const CGridColumn& detail = g.m_columns[d];
    if (!SameNoCase(detail.m_id, c.Rare().m_detailId) || detail.m_editStyle != EDITSTYLE_LOOKUP)
      continue;
    IDataSetU* lookup = LookupOf(d);
    if (!lookup) continue;
    CComBSTR key(c.Rare().m_lookupKeyCol.c_str()), value(code.c_str());
    LONG found = 0;
    if (SUCCEEDED(lookup->get_NameValueRow(key.m_str, value.m_str, &found)) && found > 0 &&
        detail.m_valueIndex > 0) {
      g.m_pDataSet->put_ColumnString(g.m_curRow + 1, detail.m_valueIndex, value.m_str);
    }
    return;
  }
}
