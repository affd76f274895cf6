// The selection members over the grid's selection (grid_selection.h): the colours of
// selected cells by use type (SelectionColor and its single-pair forms), the block of cells (SelStart/SelEnd, ClearBlockSelect, dragging it out with the
// auto-scroll timer), rows marked by dragging, the selection flags, and the press on a
// header element's move button that opens the list of places it may move to.
#include <algorithm>

#include "common/colour.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispSelectionColor = 326;
constexpr DISPID kDispIgnoreSelectionColor = 457;
constexpr DISPID kDispBlockSelectMode = 459;
constexpr DISPID kDispXTitleHeight = 448;
constexpr DISPID kDispGTitleHeight = 449;
constexpr DISPID kDispHeadMoveMode = 473;
// The auto-scroll timer of a drag past the grid's edge, on the process clock.
constexpr UINT_PTR kAutoScrollTimer = 1;
constexpr UINT kAutoScrollInterval = 1;
// The move button of a header element.
constexpr LONG kMoveButtonSize = 18;

}  // namespace

// ---- Colours ----

void CLuGridU::ParseSelectionColor() {
  selection_.ResetColors();
  const std::u16string text = StoredText(kDispSelectionColor);
  if (!text.empty()) selection_.ReadColors(text, -1, true);
}

HRESULT CLuGridU::get_SelectionColor(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(StoredText(kDispSelectionColor));
  return S_OK;
}

HRESULT CLuGridU::put_SelectionColor(BSTR value) {
  PutStoredProperty(kDispSelectionColor, CComVariant(plat::BstrView(value)));
  if (!UserMode()) return S_OK;
  ParseSelectionColor();
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_SingleSelectionColor(BSTR type, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const int index = CGridSelection::FindUseType(plat::BstrView(type));
  if (!type || index < 0) return S_OK;
  *value = plat::AllocBstr(selection_.PairText(index / 2));
  return S_OK;
}

HRESULT CLuGridU::put_SingleSelectionColor(BSTR type, BSTR value) {
  const int index = CGridSelection::FindUseType(plat::BstrView(type));
  if (!type || index < 0) return S_OK;
  selection_.ResetPair(index / 2);
  selection_.ReadColors(u"<SC>" + std::u16string(plat::BstrView(value)) + u"</SC>", index / 2,
                        false);
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_SelectionColorProp(BSTR type, BSTR property, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const int index = CGridSelection::FindUseType(plat::BstrView(type));
  if (!type || index < 0) return S_OK;
  *value = plat::AllocBstr(selection_.PairColorText(index / 2, plat::BstrView(property)));
  return S_OK;
}

HRESULT CLuGridU::put_SelectionColorProp(BSTR type, BSTR property, BSTR value) {
  const int index = CGridSelection::FindUseType(plat::BstrView(type));
  if (!type || index < 0) return S_OK;
  if (!selection_.SetPairColor(index / 2, plat::BstrView(property), plat::BstrView(value))) {
    return S_OK;
  }
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_IgnoreSelectionColor(SHORT* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispIgnoreSelectionColor, false) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuGridU::put_IgnoreSelectionColor(SHORT value) {
  PutStoredProperty(kDispIgnoreSelectionColor, CComVariant(value == VARIANT_TRUE));
  if (!m_multiRowSelect) Repaint(true);
  return S_OK;
}

bool CLuGridU::GridHasFocus() const {
  HWND own = view_ ? view_->ViewWindow() : nullptr;
  HWND focus = GetFocus();
  // The editor is a child of the grid window; the drop-down list a pop-up it owns.
  return own && focus && (focus == own || IsChild(own, focus) || GetParent(focus) == own);
}

void CLuGridU::GetCellHighlight(LONG visible_row, int col, COLORREF* back, COLORREF* text) {
  const LONG row = m_topRow + visible_row;
  if (GetRowMark(row) != 1) return;
  int pair = -1;
  const bool current_row = row == m_curRow;
  if (m_editable) {
    pair = current_row ? (col == m_curCol ? 0 : 1) : 4;
  } else if ((m_colSelect || m_editable) && current_row && col == m_curCol) {
    pair = 2;
  } else {
    pair = current_row ? 3 : 4;
  }
  // Pairs: EditCol, EditRow, CurCol, CurRow, SelRow, each after its Focus form.
  static constexpr int kIndex[] = {0, 2, 4, 6, 8};
  const int index = kIndex[pair] + (GridHasFocus() ? 0 : 1);
  const SelectionPair& p = selection_.Pair(index);
  if (p.back != static_cast<COLORREF>(kNoColor)) *back = p.back;
  if (p.text != static_cast<COLORREF>(kNoColor)) *text = p.text;
}

bool CLuGridU::InBlock(LONG row, int col) const {
  const bool block_mode = StoredBool(kDispBlockSelectMode, false) && (m_colSelect || m_editable);
  return selection_.InBlock(row, col, block_mode);
}

// ---- Rows ----

void CLuGridU::MarkRowRange(LONG a, LONG b, int mark) {
  if (!m_pDataSet) return;
  for (LONG row = std::min(a, b); row <= std::max(a, b); ++row) SetRowMark(row, mark);
}

// ---- The block ----

void CLuGridU::ResetSelectionAnchor() {
  selection_.m_blockStartRow = selection_.m_blockEndRow = m_curRow;
  selection_.m_blockStartCol = selection_.m_blockEndCol = std::min(m_curCol, LastColumnIndex());
}

void CLuGridU::InvalidateSelectionChange() {
  if (selection_.m_blockEndRow == m_curRow && selection_.m_blockEndCol == m_curCol) return;
  selection_.m_blockEndRow = m_curRow;
  selection_.m_blockEndCol = m_curCol;
  RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
}

void CLuGridU::ResetBlockSelection() {
  if (!selection_.m_indicatorBlockSelectMode && !StoredBool(kDispBlockSelectMode, false)) return;
  if (selection_.SingleCellBlock()) return;
  if (!HasWindow()) return;
  ResetSelectionAnchor();
  selection_.m_blockDragging = 0;
  selection_.m_blockCrossedFixed = 0;
  RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
}

HRESULT CLuGridU::ClearBlockSelect() {
  selection_.ClearBlock();
  if (HasWindow()) RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
  return S_OK;
}

HRESULT CLuGridU::get_SelStartRow(LONG* value) {
  if (!value) return E_POINTER;
  *value = selection_.m_blockStartRow + 1;
  return S_OK;
}

HRESULT CLuGridU::put_SelStartRow(LONG value) {
  if (value >= 1) selection_.m_blockStartRow = value - 1;
  return S_OK;
}

HRESULT CLuGridU::get_SelEndRow(LONG* value) {
  if (!value) return E_POINTER;
  *value = selection_.m_blockEndRow + 1;
  return S_OK;
}

HRESULT CLuGridU::put_SelEndRow(LONG value) {
  if (value < 1) return S_OK;
  if (m_pDataSet) {
    const LONG position = GetRowPosition();
    if (position != m_curRow) selection_.m_blockStartRow = position;
  }
  selection_.m_blockEndRow = value - 1;
  if (StoredBool(kDispBlockSelectMode, false)) Repaint(false);
  return S_OK;
}

HRESULT CLuGridU::get_SelStartCol(BSTR* value) {
  if (!value) return E_POINTER;
  const bool valid = selection_.m_blockStartCol >= 0 && selection_.m_blockStartCol < static_cast<int>(m_columns.size());
  *value = plat::AllocBstr(valid ? m_columns[selection_.m_blockStartCol].m_id : u"");
  return S_OK;
}

HRESULT CLuGridU::put_SelStartCol(BSTR value) {
  const int col = model_.FindNoCase(plat::BstrView(value));
  if (col >= 0) selection_.m_blockStartCol = col;
  selection_.m_blockStartCol = std::min(selection_.m_blockStartCol, LastColumnIndex());
  return S_OK;
}

HRESULT CLuGridU::get_SelEndCol(BSTR* value) {
  if (!value) return E_POINTER;
  const bool valid = selection_.m_blockEndCol >= 0 && selection_.m_blockEndCol < static_cast<int>(m_columns.size());
  *value = plat::AllocBstr(valid ? m_columns[selection_.m_blockEndCol].m_id : u"");
  return S_OK;
}

HRESULT CLuGridU::put_SelEndCol(BSTR value) {
  const int col = model_.FindNoCase(plat::BstrView(value));
  if (col >= 0) selection_.m_blockEndCol = col;
  selection_.m_blockEndCol = std::min(selection_.m_blockEndCol, LastColumnIndex());
  if (StoredBool(kDispBlockSelectMode, false)) Repaint(false);
  return S_OK;
}

#define GRID_MODE_FLAG(Name, field)            \
  HRESULT CLuGridU::get_##Name(SHORT* value) { \
    if (!value) return E_POINTER;              \
    *value = field ? VARIANT_TRUE : 0;         \
    return S_OK;                               \
  }                                            \
  HRESULT CLuGridU::put_##Name(SHORT value) {  \
    field = value == VARIANT_TRUE ? 1 : 0;     \
    return S_OK;                               \
  }
GRID_MODE_FLAG(IndicatorBlockSelectMode, selection_.m_indicatorBlockSelectMode)
GRID_MODE_FLAG(BlockSelectRowUnitMode, selection_.m_blockSelectRowUnitMode)
GRID_MODE_FLAG(MultiRowSelectMDragMode, selection_.m_multiRowSelectMDragMode)
#undef GRID_MODE_FLAG

// ---- Dragging ----

// Step 2 of every drag: past an edge the auto-scroll timer starts; back inside it stops, so
// nothing polls while the pointer stays in the grid.
void CLuGridU::TrackAutoScroll(LONG x, LONG y) {
  if (view_ && view_->TrackAutoScroll(x, y)) return;
  HWND window = view_ ? view_->ViewWindow() : nullptr;
  const bool outside = y > m_clientHeight || y < m_headerHeight || x < 0 || x > m_clientWidth;
  const bool inside = y < m_clientHeight && y > m_headerHeight && x > 0 && x < m_clientWidth;
  if (outside && !selection_.m_autoScroll) {
    selection_.m_autoScroll = 1;
    if (window) SetTimer(window, kAutoScrollTimer, kAutoScrollInterval, nullptr);
  } else if (inside && selection_.m_autoScroll) {
    selection_.m_autoScroll = 0;
    if (window) KillTimer(window, kAutoScrollTimer);
  }
}

// Steps 5 and 6: the row under a drag point, kept to the rows on screen.
LONG CLuGridU::DragRowAt(LONG x, LONG y, int* col) {
  int area = 0;
  HitTestCell(x, y, &area, col);
  if (*col < 0 && area >= 0) {
    int ignored = 0;
    HitTestCell(0, y, &area, &ignored);
  }
  if (y < m_headerHeight) return m_topRow;
  if (area < 0) return m_topRow + m_rowsOnScreen - 1;
  return area;
}

void CLuGridU::TrackSelectionDrag(LONG x, LONG y) {
  int col = -1;
  int area = 0;
  HitTestCell(x, y, &area, &col);
  TrackAutoScroll(x, y);
  if (area == selection_.m_blockEndRow && col == selection_.m_blockEndCol) return;
  if (x < 0 || col < 0) col = model_.m_fixedColCount > 0 ? 0 : m_leftCol;
  if (x > m_clientWidth) col = std::max(col - 1, 0);
  int ignored = -1;
  LONG row = DragRowAt(x, y, &ignored);
  const bool whole_rows = selection_.m_rowBlockDrag || selection_.m_blockSelectRowUnitMode;
  if (whole_rows) {
    selection_.m_blockStartCol = 0;
    col = LastColumnIndex();
  }
  const int fixed = model_.m_fixedColCount;
  const bool start_fixed = selection_.m_blockStartCol < fixed, end_fixed = selection_.m_blockEndCol < fixed;
  const bool new_fixed = col < fixed;
  if ((start_fixed && !new_fixed && !selection_.m_blockCrossedFixed) || (!end_fixed && new_fixed)) {
    m_leftCol = fixed;
    if (!selection_.m_blockCrossedFixed) {
      selection_.m_blockCrossedFixed = 1;
      HitTestCell(x, y, &area, &col);
      if (col < 0) col = m_leftCol;
    }
    UpdateScrollBars();
  }
  row = std::min<LONG>(row, std::max(GetRowCount() - 1, 0));
  col = std::min(col, LastColumnIndex());
  if (whole_rows) {
    if (row == selection_.m_blockEndRow) return;
    selection_.m_blockEndRow = row;
  } else {
    if (row == selection_.m_blockEndRow && col == selection_.m_blockEndCol) return;
    selection_.m_blockEndRow = row;
    selection_.m_blockEndCol = col;
  }
  RedrawNow(selection_.m_blockCrossedFixed ? TRUE : FALSE, FALSE, 0, m_rowsOnScreen);
}

void CLuGridU::TrackIndicatorDrag(LONG x, LONG y) {
  TrackAutoScroll(x, y);
  int col = -1;
  LONG row = DragRowAt(x, y, &col);
  if (row == selection_.m_blockEndRow) return;
  selection_.m_blockStartCol = 0;
  selection_.m_blockEndCol = LastColumnIndex();
  row = std::min<LONG>(row, std::max(GetRowCount() - 1, 0));
  if (row == selection_.m_blockEndRow) return;
  selection_.m_blockEndRow = row;
  RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
}

void CLuGridU::TrackMultiRowDrag(LONG x, LONG y, bool replace_previous) {
  TrackAutoScroll(x, y);
  int col = -1;
  LONG row = std::min<LONG>(DragRowAt(x, y, &col), std::max(GetRowCount() - 1, 0));
  if (row == selection_.m_dragSelEnd) return;
  selection_.m_dragSelEnd = row;
  if (replace_previous) {
    MarkRowRange(selection_.m_dragSelPrevFirst, selection_.m_dragSelPrevLast, 0);
    selection_.m_dragSelPrevFirst = selection_.m_dragSelAnchor;
    selection_.m_dragSelPrevLast = selection_.m_dragSelEnd;
  }
  MarkRowRange(selection_.m_dragSelAnchor, selection_.m_dragSelEnd, 1);
  RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
}

// ---- The header move button ----

int CLuGridU::PressHeadMoveButton(LONG x, LONG y, int col) {
  m_headMovePending = 0;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return 1;
  const CGridColumn& c = m_columns[col];
  if (c.m_fixed || !c.m_visible) return 1;
  const int band = HitTestHeaderBand(y, col);
  if (band < 1 || band > 3) return 0;
  const LONG t = TitleBandHeight();
  const bool has_x = model_.m_hasXBand, has_g = model_.m_hasGBand;
  const LONG xh = has_x ? BandHeight(kDispXTitleHeight) : t;
  const LONG gh = has_g ? BandHeight(kDispGTitleHeight) : t;
  LONG top = 0, bottom = 0, left = 0, right = 0;
  int index = col;
  if (band == 1) {
    if (!c.Rare().m_headMove) return 1;
    bottom = t + (has_x ? xh : 0) + (has_g ? gh : 0);
    const bool under_g = c.m_gCell >= 0, under_x = c.m_xCell >= 0;
    if (under_g && (under_x || (has_x && has_g))) {
      top = xh + gh;
    } else if (under_g) {
      top = gh;
    } else if (under_x) {
      top = xh;
    }
    right = RightEdgeOf(col);
    if (m_sortViewMode == 2 && c.m_sortable) right -= 10 + 10;
    left = right - c.m_width;
  } else {
    std::vector<CGridHeaderCell>& cells = band == 2 ? m_gCells : m_xCells;
    index = band == 2 ? c.m_gCell : c.m_xCell;
    if (index < 0 || index >= static_cast<int>(cells.size())) return 1;
    const CGridHeaderCell& cell = cells[index];
    if (!cell.m_headMove) return 1;
    if (band == 2) {
      top = c.m_xCell >= 0 ? xh : 0;
      bottom = has_x && has_g ? xh + gh : gh;
    } else {
      top = 0;
      bottom = xh;
    }
    right = std::min<LONG>(RightEdgeOf(cell.m_lastCol), m_clientWidth + 1);
    left = RightEdgeOf(cell.m_firstCol) - m_columns[cell.m_firstCol].m_width;
  }
  // The 18 x 18 button at the element's right end; its edges count as inside.
  const LONG button_top = (top + bottom - kMoveButtonSize) / 2;
  const LONG button_left = std::max(left, right - kMoveButtonSize);
  if (x < button_left || x > right || y < button_top || y > button_top + kMoveButtonSize) {
    return 0;
  }
  m_headMovePending = 1;
  BuildMoveTargetList(band, col);
  if (!model_.m_moveTargets.empty()) {
    m_headMoveBand = band;
    m_headMoveIndex = index;
    ShowHeaderMoveList(RECT{left, button_top, right, button_top + kMoveButtonSize});
  }
  return 0;
}

void CLuGridU::ShowHeaderMoveList(const RECT& where) { view_->ShowHeaderMoveList(where); }

LONG CLuGridU::HeadMoveMode() const { return StoredLong(kDispHeadMoveMode, 0); }
