// Cell data leaving and entering the grid: the drag a press on a cell prepares and the first
// move starts (Unicode text through the family's data object), the effect and the XOR frame
// while data is dragged over the grid, the drop written into the dataset under the same
// rules as a paste, the copy and paste messages that raise OnCopy and OnPaste, and ClipData,
// through which script pastes tab-separated text at the current cell.
#include <algorithm>

#include "common/data_object.h"
#include "common/drop_source.h"
#include "common/split.h"
#include "common/variant_type.h"
#include "grid/core/grid_events.h"
#include "grid/core/lugrid_control.h"
#include "grid/format/cell_format.h"
#include "platform/com/bstr.h"
#include "platform/com/stream.h"
#include "platform/gdi/dc.h"
#include "platform/win/drag_drop.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispDragMode = 440;
constexpr DISPID kDispDropMode = 441;
constexpr DISPID kDispDropEffectMove = 442;
constexpr DISPID kDispDropCharFilter = 443;
constexpr DISPID kDispBlockSelectMode = 459;
// The working text of a drop, a filter and a pasted cell, in characters.
constexpr size_t kMaxDropText = 6143;
constexpr COLORREF kDropFrameColor = 0x808080;
constexpr int kDropFrameWidth = 2;
// MK_ bits of a drag's key state.
constexpr DWORD kKeyControl = 0x8;
constexpr DWORD kKeyShift = 0x4;

// Dataset type codes (the dataset's ColumnType).
constexpr LONG kTypeDecimal = 3;
constexpr LONG kTypeNone = 6;

}  // namespace

// ---- Texts ----

std::u16string CLuGridU::ClipValueToColumn(std::u16string_view text, LONG type, LONG size,
                                           LONG decimals, char16_t separator) {
  switch (type) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 8:
      return std::u16string(text.substr(0, static_cast<size_t>(std::max<LONG>(size, 0))));
    case 2:
    case 3:
    case 7:
    case 9: {
      LONG limit = size;
      if (type == kTypeDecimal && decimals >= 0) limit -= decimals;
      if (!text.empty() && text[0] == u'-') ++limit;
      if (limit < 0) return {};
      const size_t dot = text.find(separator);
      size_t cut = static_cast<size_t>(limit);
      // The decimals after the separator count on top of the integer digits.
      if (decimals >= 0 && dot != std::u16string_view::npos && dot <= cut) {
        cut += static_cast<size_t>(decimals) + 1;
      }
      return std::u16string(text.substr(0, std::min(cut, text.size())));
    }
    default:
      (void)kTypeNone;
      return {};
  }
}

void CLuGridU::FilterDropText(std::u16string* text, std::u16string_view filter) {
  std::u16string compact;
  for (char16_t ch : filter.substr(0, kMaxDropText)) {
    if (!support::IsSpace(ch)) compact += ch;
  }
  std::u16string named;
  size_t start = 0;
  while (start <= compact.size()) {
    size_t end = compact.find(u',', start);
    if (end == std::u16string::npos) end = compact.size();
    const std::u16string_view part = std::u16string_view(compact).substr(start, end - start);
    if (part.size() > 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X')) {
      unsigned long code = 0;
      bool ok = true;
      for (char16_t c : part.substr(2)) {
        const int digit = support::IsHexDigit(c) ? support::HexValue(c) : -1;
        if (digit < 0 || code > 0xFFFF) {
          ok = false;
          break;
        }
        code = code * 16 + static_cast<unsigned long>(digit);
      }
      if (ok && code <= 0xFFFF) named += static_cast<char16_t>(code);
    } else if (part.size() == 1) {
      named += part[0];
    }
    start = end + 1;
  }
  if (named.empty()) return;
  std::erase_if(*text, [&](char16_t c) { return named.find(c) != std::u16string::npos; });
}

// Rules 4 to 7 of a paste, for the target cell: skipped when it is not editable, an image
// column or of an edit style other than plain or popup; the text cut to the dataset
// column's size and decimals (the column's editlimit when tighter) and normalised as a date
// when the column asks. True when it was written.
bool CLuGridU::WritePastedCell(LONG row, int col, std::u16string text) {
  if (col < 0 || col >= static_cast<int>(m_columns.size()) || !m_pDataSet) return false;
  const CGridColumn& c = m_columns[col];
  if (!IsCellEditable(row, col) || c.Rare().m_imageColumn) return false;
  const bool popup = c.m_editStyle == EDITSTYLE_POPUP && !c.Rare().m_popupFix;
  if (c.m_editStyle != EDITSTYLE_PLAIN && !popup) return false;
  plat::CComBSTR id(c.m_id);
  LONG index = 0, type = 0, size = 0, decimals = -1;
  if (SUCCEEDED(m_pDataSet->get_ColumnIndex(id, &index)) && index > 0) {
    m_pDataSet->get_ColumnType(index, &type);
    m_pDataSet->get_ColumnSize(index, &size);
    m_pDataSet->get_ColumnDec(index, &decimals);
    if (c.Rare().m_editLimit > 0 && c.Rare().m_editLimit < size) size = c.Rare().m_editLimit;
    if (type == kTypeDecimal && c.Rare().m_editLimitDec >= 0 &&
        c.Rare().m_editLimitDec < decimals) {
      decimals = c.Rare().m_editLimitDec;
    }
    if (size > 0) text = ClipValueToColumn(text, type, size, decimals, m_decimalSeparator);
  }
  if (c.Rare().m_useDateMask)
    text = NormalizeDateText(text, c.Rare().m_dateMask, c.Rare().m_dateOrder);
  m_pDataSet->put_NameString(row + 1, id, plat::CComBSTR(text));
  return true;
}

// ---- ClipData and the copy and paste messages ----

HRESULT CLuGridU::SetDragData(BSTR data) {
  m_dragData = plat::BstrView(data);
  m_dragDataSet = true;
  return S_OK;
}

HRESULT CLuGridU::get_ClipData(BSTR, VARIANT* value) {
  if (!value) return E_POINTER;
  return CComVariant(u"").Detach(value);
}

HRESULT CLuGridU::put_ClipData(BSTR type, VARIANT value) {
  if (!support::EqualNoCaseAscii(plat::BstrView(type), u"cfText")) return S_OK;
  if (value.vt != VT_BSTR) return E_FAIL;
  const std::u16string_view text = plat::BstrView(value.bstrVal);
  if (text.empty()) return S_OK;
  const SHORT redraw = m_redraw;
  m_redraw = VARIANT_FALSE;
  const std::u16string copy(text);
  CStrArray lines;
  SplitStringExW(copy.c_str(), lines, u"\n", 0, false, true, false);
  const LONG rows = GetRowCount();
  const int columns = static_cast<int>(m_columns.size());
  for (int j = 0; j < lines.GetCount(); ++j) {
    const LONG row = m_curRow + j;
    // A paste longer than the grid ends at its last row.
    if (row < 0 || row >= rows) break;
    CStrArray cells;
    if (lines[j]) SplitStringExW(lines[j], cells, u"\t", 0, false, true, false);
    // Hidden columns are stepped over, every one of them; cells past the last column are
    // dropped.
    int col = m_curCol;
    for (int k = 0; k < cells.GetCount(); ++k, ++col) {
      while (col < columns && !m_columns[col].m_visible) ++col;
      if (col >= columns) break;
      WritePastedCell(row, col, cells[k] ? std::u16string(cells[k]) : std::u16string());
    }
  }
  m_redraw = redraw;
  if (redraw) RefreshLayout(FALSE);
  return S_OK;
}

void CLuGridU::OnPasteMsg() {
  const int col = (m_colSelect || m_editable) ? m_curCol : 0;
  CComVariant id;
  if (col >= 0 && col < static_cast<int>(m_columns.size())) {
    id = CComVariant(std::u16string_view(m_columns[col].m_id));
  } else {
    id.vt = VT_BSTR;
    id.bstrVal = nullptr;
  }
  events_.Fire(GRIDEVENT_OnPaste, {CComVariant(m_curRow + 1), id});
}

void CLuGridU::OnCopyMsg() {
  selection_.m_blockEndCol = std::min(selection_.m_blockEndCol, LastColumnIndex());
  if (m_columns.empty()) {
    CComVariant none;
    none.vt = VT_BSTR;
    none.bstrVal = nullptr;
    events_.Fire(GRIDEVENT_OnCopy, {CComVariant(LONG{1}), none, CComVariant(LONG{1}), none});
    return;
  }
  int c0 = std::min(selection_.m_blockStartCol, selection_.m_blockEndCol), c1 = std::max(selection_.m_blockStartCol, selection_.m_blockEndCol);
  LONG r0 = std::min(selection_.m_blockStartRow, selection_.m_blockEndRow), r1 = std::max(selection_.m_blockStartRow, selection_.m_blockEndRow);
  if (!m_colSelect && !m_editable) {
    c0 = 0;
    c1 = LastColumnIndex();
    if (m_multiRowSelect == VARIANT_TRUE && m_pDataSet) {
      r0 = r1 = -1;
      for (LONG row : selection_.m_selectedRows) {
        if (GetRowMark(row) != 1) continue;
        r0 = r0 < 0 ? row : std::min(r0, row);
        r1 = std::max(r1, row);
      }
      if (r0 < 0) r0 = r1 = 0;
    }
  }
  c0 = std::clamp(c0, 0, LastColumnIndex());
  c1 = std::clamp(c1, 0, LastColumnIndex());
  events_.Fire(GRIDEVENT_OnCopy,
               {CComVariant(r0 + 1), CComVariant(std::u16string_view(m_columns[c0].m_id)),
                CComVariant(r1 + 1), CComVariant(std::u16string_view(m_columns[c1].m_id))});
}

// ---- Dragging out ----

// A password cell's text leaves the grid masked.
bool CLuGridU::IsPasswordData(LONG row, int col) const {
  const CGridColumn& c = m_columns[col];
  if (c.Rare().m_password) return true;
  if (c.Rare().m_passwordExpr < 0 ||
      c.Rare().m_passwordExpr >= static_cast<int>(m_exprList.size()) || !m_pDataSet) {
    return false;
  }
  CComVariant v;
  m_exprList[c.Rare().m_passwordExpr]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
  return SUCCEEDED(ChangeVariantType(&v, VT_BOOL)) && v.boolVal != 0;
}

bool CLuGridU::CanDropOnColumn(int col) const {
  if (StoredBool(kDispBlockSelectMode, false)) return false;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return false;
  const int mode = m_columns[col].Rare().m_dragMode;
  return (mode == -1 && StoredLong(kDispDragMode, 0) == -1) || mode == 1;
}

void CLuGridU::PrepareDataDrag(LONG row, int col) {
  m_dataDragKind = 0;
  m_dragData.clear();
  m_dragDataSet = false;
  if (row < 0 || col < 0 || col >= static_cast<int>(m_columns.size()) || !m_pDataSet) return;
  const CGridColumn& c = m_columns[col];
  const CComVariant answer = events_.Fire(
      GRIDEVENT_OnDataDragBefore, {CComVariant(row + 1), CComVariant(std::u16string_view(c.m_id))});
  const LONG said = answer.vt == VT_I4 ? answer.lVal : -2;
  if (!(said == -1 || (said == -2 && CanDropOnColumn(col)))) return;
  plat::CComBSTR id(c.m_id);
  if (c.Rare().m_imageColumn) {
    CComVariant key;
    m_pDataSet->get_NameValue(row + 1, id, &key);
    if (key.vt == VT_BSTR && !plat::BstrView(key.bstrVal).empty()) {
      m_dragData = plat::BstrView(key.bstrVal);
      m_dataDragKind = 2;
    }
    return;
  }
  if (!m_dragDataSet) {
    BSTR text = nullptr;
    get_VirtualString2(row + 1, id, 1, &text);
    if (!text) {
      m_dragRow = -1;
      m_dragColId.clear();
      return;
    }
    m_dragData = plat::BstrView(text);
    SysFreeString(text);
    if (m_dragData.empty() == false && IsPasswordData(row, col)) {
      m_dragData.assign(m_dragData.size(), u'*');
    }
  }
  m_dragRow = row + 1;
  m_dragColId = c.m_id;
  m_dataDragKind = 1;
}

int CLuGridU::StartDataDrag() {
  const size_t bytes = (m_dragData.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return 0;
  auto* chars = static_cast<char16_t*>(GlobalLock(block));
  std::copy(m_dragData.begin(), m_dragData.end(), chars);
  GlobalUnlock(block);
  FORMATETC format = UnicodeTextFormat();
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  auto* data = new CDataObject(&format, &medium, 1);
  auto* source = new CDropSource;
  const int kind = m_dataDragKind;
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect);
  data->Release();
  source->Release();
  if (hr != DRAGDROP_S_DROP) return 0;
  if (effect == DROPEFFECT_MOVE && kind == 1 && m_dragRow > 0 && m_pDataSet) {
    CComVariant empty;
    empty.vt = VT_BSTR;
    empty.bstrVal = nullptr;
    m_pDataSet->put_NameValue(m_dragRow, plat::CComBSTR(m_dragColId), empty);
  }
  return 1;
}

// ---- Dragging over and dropping ----

void CLuGridU::HitTestScreen(LONG sx, LONG sy, LONG* x, LONG* y, int* area, int* col) {
  POINT p{sx, sy};
  HWND window = view_ ? view_->ViewWindow() : nullptr;
  if (window) ScreenToClient(window, &p);
  *x = p.x;
  *y = p.y;
  HitTestCell(p.x, p.y, area, col);
}

bool CLuGridU::ColumnRefusesDrop(int col) const {
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return false;
  const int mode = m_columns[col].Rare().m_dropMode;
  return mode == 0 || (mode == -1 && StoredLong(kDispDropMode, 0) == 0);
}

DWORD CLuGridU::DropEffectFor(DWORD key_state, LONG sx, LONG sy, DWORD allowed) {
  LONG x = 0, y = 0;
  int area = 0, col = -1;
  HitTestScreen(sx, sy, &x, &y, &area, &col);
  if (area >= 0 && ColumnRefusesDrop(col)) return DROPEFFECT_NONE;
  DWORD wanted = DROPEFFECT_COPY;
  if (key_state & kKeyControl) {
    wanted = DROPEFFECT_COPY;
  } else if ((key_state & kKeyShift) || StoredBool(kDispDropEffectMove, false)) {
    wanted = DROPEFFECT_MOVE;
  }
  if (allowed & wanted) return wanted;
  if (allowed & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
  if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

bool CLuGridU::CanDropAt(LONG row, int col) const {
  if (row < 0 || row >= m_topRow + m_rowsOnScreen) return false;
  if (!m_fillArea && row >= GetRowCount()) return false;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return false;
  if (m_allShowEdit == -1) return false;
  if (m_pDataSet) {
    CComVariant value;
    m_pDataSet->get_NameValue(row + 1, plat::CComBSTR(m_columns[col].m_id), &value);
    BOOL logical = FALSE;
    m_pDataSet->get_Logical(&logical);
    if (value.vt == VT_EMPTY || logical == -1) return false;
  }
  const CGridColumn& c = m_columns[col];
  if ((c.Rare().m_imageColumn != 0) != (m_dataDragKind == 2)) return false;
  if (c.Rare().m_suppress > 0) return false;
  return !ColumnRefusesDrop(col);
}

bool CLuGridU::GetDropCellRect(LONG row, int col, RECT* rect) const {
  if (row < m_topRow || row >= m_topRow + m_rowsOnScreen) return false;
  if (!m_fillArea && row >= GetRowCount()) return false;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return false;
  rect->right = RightEdgeOf(col);
  rect->left = rect->right - m_columns[col].m_width;
  rect->top = m_headerHeight + (row - m_topRow) * m_rowHeight;
  if (m_viewSummary == 2) rect->top += SummaryHeight();
  rect->bottom = rect->top + m_rowHeight;
  const CGridColumn& c = m_columns[col];
  const bool drop_style = c.m_editStyle == EDITSTYLE_COMBO || c.m_editStyle == EDITSTYLE_LOOKUP ||
                          c.m_editStyle == EDITSTYLE_POPUP;
  if (row == m_curRow && col == m_curCol && IsCellEditable(row, col) && drop_style &&
      GridHasFocus()) {
    rect->right -= m_rowHeight + 1;
  }
  return true;
}

// The frame is drawn in XOR, so drawing it again removes it.
void CLuGridU::DrawDropFrame(const RECT& r) {
  HWND window = view_ ? view_->ViewWindow() : nullptr;
  if (!window) return;
  HDC dc = GetDC(window);
  const int old_rop = SetROP2(dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, kDropFrameWidth, kDropFrameColor);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  SetROP2(dc, old_rop);
  ReleaseDC(window, dc);
}

void CLuGridU::EraseDropFrame() {
  if (!m_dropFrameShown) return;
  DrawDropFrame(m_dropFrame);
  m_dropFrameShown = 0;
}

LRESULT CLuGridU::OnDataDragEnter(const DropInfo& info) {
  if (info.effect) *info.effect = DropEffectFor(info.key_state, info.x, info.y, *info.effect);
  m_dropFrame = RECT{0, 0, 0, 0};
  return 1;
}

LRESULT CLuGridU::OnDataDragOver(const DropInfo& info) {
  const DWORD allowed = info.effect ? *info.effect : DROPEFFECT_NONE;
  DWORD effect = DropEffectFor(info.key_state, info.x, info.y, allowed);
  LONG x = 0, y = 0;
  int area = 0, col = -1;
  HitTestScreen(info.x, info.y, &x, &y, &area, &col);
  const std::u16string id =
      col >= 0 && col < static_cast<int>(m_columns.size()) ? m_columns[col].m_id : u"";
  const CComVariant answer = events_.Fire(
      GRIDEVENT_OnDataDragging, {CComVariant(area + 1), CComVariant(std::u16string_view(id))});
  const LONG said = answer.vt == VT_I4 ? answer.lVal : -2;
  LRESULT result = 1;
  if (said == -1 || (said == -2 && CanDropAt(area, col))) {
    RECT r;
    if (!GetDropCellRect(area, col, &r)) {
      result = static_cast<LRESULT>(-1);
    } else if (!EqualRect(&r, &m_dropFrame) || !m_dropFrameShown) {
      EraseDropFrame();
      DrawDropFrame(r);
      m_dropFrame = r;
      m_dropFrameShown = 1;
    }
  } else {
    EraseDropFrame();
    m_dropFrame = RECT{0, 0, 0, 0};
    effect = DROPEFFECT_NONE;
  }
  if (info.effect) *info.effect = effect;
  return result;
}

LRESULT CLuGridU::OnDataDragLeave() {
  EraseDropFrame();
  return 1;
}

LRESULT CLuGridU::OnDataDrop(const DropInfo& info) {
  EraseDropFrame();
  if (info.effect) *info.effect = DropEffectFor(info.key_state, info.x, info.y, *info.effect);
  std::u16string text;
  if (!info.data || FAILED(GetDroppedText(info.data, kMaxDropText, &text))) return 1;
  const std::u16string filter = StoredText(kDispDropCharFilter);
  if (!filter.empty()) FilterDropText(&text, filter);
  LONG x = 0, y = 0;
  int area = 0, col = -1;
  HitTestScreen(info.x, info.y, &x, &y, &area, &col);
  if (area < 0 || col < 0 || col >= static_cast<int>(m_columns.size())) return 1;
  const std::u16string id = m_columns[col].m_id;
  // A drop on the cell the drag came from: a move must not clear it afterwards.
  if (area + 1 == m_dragRow && id == m_dragColId) m_dragRow = -1;
  // The drop is written under the rules of a paste (editable cell, size, date mask).
  if (!WritePastedCell(area, col, text)) return 1;
  events_.Fire(GRIDEVENT_OnDataDropAfter,
               {CComVariant(area + 1), CComVariant(std::u16string_view(id)),
                CComVariant(std::u16string_view(text))});
  return 1;
}
