// Keys and mouse presses in the grid window: the row moves of the arrow, page, Home and End
// keys with the events on the way, the hit test of a point, and a press on a body row that
// makes it current. The in-cell editor, the drop-down lists, the Tab walk and block
// selections join these paths as they come.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"

using plat::CComVariant;

namespace {

constexpr WPARAM kKeyTab = 9;
constexpr WPARAM kKeyReturn = 13;
constexpr WPARAM kKeyShift = 16;
constexpr WPARAM kKeyInGridTab = 255;
constexpr WPARAM kKeySpace = 32;
constexpr WPARAM kKeyPageUp = 33;
constexpr WPARAM kKeyPageDown = 34;
constexpr WPARAM kKeyEnd = 35;
constexpr WPARAM kKeyHome = 36;
constexpr WPARAM kKeyLeft = 37;
constexpr WPARAM kKeyUp = 38;
constexpr WPARAM kKeyRight = 39;
constexpr WPARAM kKeyDown = 40;
constexpr WPARAM kKeyC = 0x43;
constexpr DISPID kDispRejectEnterKeyOnPopupStyle = 360;
constexpr DISPID kDispUsingOneClick = 157;

// Hit-test codes of points outside the body rows.
constexpr int kHitSummary = -2;
constexpr int kHitTitle = -3;
constexpr int kHitGBand = -4;
constexpr int kHitXBand = -5;
constexpr int kHitCorner = -6;
constexpr int kHitPastRows = -11;
constexpr int kHitPastColumns = -12;

}  // namespace

bool CGridView::IsListCell(LONG row, int col) const {
  if (col < 0 || col >= static_cast<int>(g.m_columns.size()) || row < 0) return false;
  const int style = g.m_columns[col].m_editStyle;
  return (style == EDITSTYLE_COMBO || style == EDITSTYLE_LOOKUP) && g.IsCellEditable(row, col);
}

bool CGridView::IsCheckCell(LONG row, int col) const {
  return col >= 0 && col < static_cast<int>(g.m_columns.size()) && row >= 0 &&
         g.m_columns[col].m_editStyle == EDITSTYLE_CHECKBOX && g.IsCellEditable(row, col);
}

// "T" and "F" swap (a text not beginning with "T" becomes "T"); numbers swap 0 and 1; the
// value is written back to the dataset. True when the cell became checked.
bool CGridView::ToggleCheckCell(LONG row, int col) {
  const CGridColumn& c = g.m_columns[col];
  if (!g.m_pDataSet || c.m_valueIndex <= 0) return false;
  CComVariant value;
  g.m_pDataSet->get_ColumnValue(row + 1, c.m_valueIndex, &value);
  bool checked = false;
  switch (value.vt) {
    case VT_I4:
      checked = value.lVal == 0;
      value.lVal = checked ? 1 : 0;
      break;
    case VT_R4:
      checked = value.fltVal == 0;
      value.fltVal = checked ? 1.0f : 0.0f;
      break;
    case VT_R8:
      checked = value.dblVal == 0;
      value.dblVal = checked ? 1.0 : 0.0;
      break;
    case VT_I8:
      checked = value.llVal == 0;
      value.llVal = checked ? 1 : 0;
      break;
    case VT_BSTR:
    case VT_EMPTY:
    case VT_NULL:
      checked = !(value.vt == VT_BSTR && value.bstrVal && value.bstrVal[0] == u'T');
      value = CComVariant(checked ? u"T" : u"F");
      break;
    default:
      break;
  }
  g.m_pDataSet->put_ColumnValue(row + 1, c.m_valueIndex, value);
  RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
  return checked;
}

int CGridView::ColumnFromX(LONG x) const {
  const int columns = static_cast<int>(g.m_columns.size());
  LONG run = std::max<LONG>(g.m_indWidth, 0);
  for (int col = 0; col < g.model_.m_fixedColCount && col < columns; ++col) {
    if (!IsColumnVisible(col)) continue;
    if (run >= g.m_clientWidth) return col;
    run += g.m_columns[col].m_width;
    if (run > x) return col;
  }
  run = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
  int col = g.m_leftCol;
  for (; col < columns && run <= g.m_clientWidth; ++col) {
    if (!IsColumnVisible(col)) continue;
    run += g.m_columns[col].m_width;
    if (run > x) return col;
  }
  return col;
}

void CGridView::HitTestCell(LONG x, LONG y, int* area, int* col) {
  const int columns = static_cast<int>(g.m_columns.size());
  int code;
  if (y < g.m_headerHeight) {
    LONG band = 0;
    code = kHitTitle;
    if (g.model_.m_hasXBand) {
      band += XBandHeight();
      if (y < band) code = kHitXBand;
    }
    if (code == kHitTitle && g.model_.m_hasGBand) {
      band += GBandHeight();
      if (y < band) code = kHitGBand;
    }
  } else {
    code = g.m_topRow + (y - g.m_headerHeight) / RowHeight();
    if (g.m_viewSummary == 2) {
      // The summary band on top is SummaryHeight pixels, as the column-id hit test counts it.
      const LONG line = (y - g.m_headerHeight - SummaryBandHeight());
      code = line < 0 ? -1 : g.m_topRow + line / RowHeight();
    } else if (g.m_viewSummary == 1 && x >= 0 && x < g.m_clientWidth &&
               y >= g.m_clientHeight - SummaryBandHeight() && y < g.m_clientHeight) {
      code = kHitSummary;
    }
    if (code >= g.m_rowCount) code = kHitPastRows;
  }
  int column = ColumnFromX(x);
  if (column >= columns) {
    column = -1;
    if (code >= 0 || code == kHitPastRows) code = kHitPastColumns;
  }
  if (x < g.m_indWidth) {
    column = -1;
    if (code < kHitSummary) code = kHitCorner;
  }
  if (column >= 0 && code <= kHitTitle && code >= kHitXBand) {
    const CGridColumn& c = g.m_columns[column];
    if (code == kHitXBand && !(g.model_.m_hasXBand && c.m_xCell >= 0)) {
      code = g.model_.m_hasGBand && c.m_gCell >= 0 ? kHitGBand : kHitTitle;
    } else if (code == kHitGBand && c.m_gCell < 0) {
      code = kHitTitle;
    }
  }
  *area = code;
  *col = column;
}

// The current row moves to `target` when the page allows it: the dataset's row position
// follows, the row marks follow, and the row is brought into view.
bool CGridView::MoveToRow(LONG target, bool ask, bool marks) {
  if (EditorVisible()) CommitEditor(FALSE, FALSE, TRUE);
  const LONG previous = g.m_curRow;
  const int col = g.m_curCol;
  const bool cursor = g.m_colSelect || g.m_editable;
  if (ask && g.IsCellEditable(previous, col) &&
      !g.Events().Fire_CanColumnPosChange(previous + 1, CurrentColumnId())) {
    return false;
  }
  g.m_curRow = target;
  g.SetRowPosition(target);
  if (g.GetRowPosition() != target) {
    g.m_curRow = previous;
    RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
    return false;
  }
  if (marks) {
    g.Selection().m_selAnchor = target;
    if (previous >= 0) g.SetRowMark(previous, 0);
    g.SetRowMark(target, 1);
    g.Selection().m_selectedRows.assign(1, target);
  }
  if (previous >= g.m_topRow && previous < g.m_topRow + g.m_rowsOnScreen) {
    RedrawNow(FALSE, FALSE, previous - g.m_topRow, 1);
  }
  bool scrolled = false;
  if (target < g.m_topRow) {
    scrolled = ScrollRows(target - g.m_topRow, FALSE, FALSE);
  } else if (target >= g.m_topRow + g.m_fullRows) {
    scrolled = ScrollRows(target - g.m_topRow + 1 - g.m_fullRows, FALSE, FALSE);
  }
  if (scrolled) {
    UpdateVScrollBar(TRUE);
  } else {
    RedrawNow(FALSE, FALSE, target - g.m_topRow, 1);
  }
  if (cursor && target != previous) {
    g.Events().Fire_OnColumnPosChanged(target + 1, CurrentColumnId());
  }
  return true;
}

std::u16string CGridView::CurrentColumnId() const {
  if (g.m_curCol < 0 || g.m_curCol >= static_cast<int>(g.m_columns.size())) return {};
  return g.m_columns[g.m_curCol].m_id;
}

void CGridView::FireKeyPress(WPARAM key) {
  g.Events().Fire(GRIDEVENT_OnKeyPress, {CComVariant(static_cast<LONG>(key))});
}

LRESULT CGridView::OnKeyDown(WPARAM key) {
  g.m_paintedOnce = true;
  const LONG rows = g.m_rowCount;
  const LONG current = g.m_curRow;
  switch (key) {
    case kKeyReturn:
      if (!g.m_editable || g.m_curCol < 0 || g.m_curCol >= static_cast<int>(g.m_columns.size())) {
        if (g.StoredLong(kDispTargetEnterkey, 0) != 1) {
          g.Events().Fire(GRIDEVENT_OnReturn,
                          {CComVariant(current + 1), CComVariant(CurrentColumnId())});
        }
      } else if (IsCheckCell(current, g.m_curCol)) {
        ToggleCheckCell(current, g.m_curCol);  // Enter toggles without an event
      } else if (IsListCell(current, g.m_curCol)) {
        if (!g.m_columns[g.m_curCol].Rare().m_searchLookup) ShowDropDown();
        if (g.StoredLong(kDispTargetEnterkey, 0) != 1) FireKeyPress(key);
        return 0;
      } else if (g.IsCellEditable(current, g.m_curCol) && EditorWindow()) {
        const CGridColumn& c = g.m_columns[g.m_curCol];
        if (EditorVisible()) {
          CommitEditor(FALSE, FALSE, TRUE);
          if (g.StoredBool(kDispUseNPKCrypt, false)) ShowEditor(TRUE, FALSE);
          if (c.m_editStyle == EDITSTYLE_POPUP && !c.Rare().m_popupFix &&
              !g.StoredBool(kDispRejectEnterKeyOnPopupStyle, false)) {
            FirePopup(false);
          }
        } else {
          ShowEditor(TRUE, TRUE);
        }
        if (c.m_editStyle == EDITSTYLE_POPUP && c.Rare().m_popupFix) FirePopup(false);
      }
      break;
    case kKeySpace:
      if (g.m_editable && IsCheckCell(current, g.m_curCol)) {
        const bool checked = ToggleCheckCell(current, g.m_curCol);
        g.Events().Fire(GRIDEVENT_OnCheckClick,
                        {CComVariant(static_cast<LONG>(g.GetRowPosition() + 1)),
                         CComVariant(CurrentColumnId()), CComVariant(LONG{checked ? 1 : 0})});
      } else if (g.m_multiRowSelect && !g.m_editable) {
        MarkRowsWithSpace();
      }
      break;
    case kKeyC:
      if (GetKeyState(VK_CONTROL) < 0) CopyCellText();
      break;
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyEnd:
    case kKeyHome:
    case kKeyUp:
    case kKeyDown: {
      if (rows == 0 || (current == 0 && (key == kKeyPageUp || key == kKeyHome))) break;
      if (key == kKeyUp && current < 1) {
        g.Events().Fire(GRIDEVENT_OnFirstUp, {});
        break;
      }
      if (current >= rows - 1) {
        if (key == kKeyDown) g.Events().Fire(GRIDEVENT_OnLastDown, {});
        if (key == kKeyDown || key == kKeyPageDown || key == kKeyEnd) {
          FireKeyPress(key);
          return 0;
        }
      }
      LONG target = current;
      switch (key) {
        case kKeyPageUp:
          target = std::max<LONG>(current - g.m_fullRows, 0);
          break;
        case kKeyPageDown:
          target = std::min<LONG>(current + g.m_fullRows, rows - 1);
          break;
        case kKeyEnd:
          target = g.RejectHomeEnd() ? current : rows - 1;
          break;
        case kKeyHome:
          target = g.RejectHomeEnd() ? current : 0;
          break;
        case kKeyUp:
          target = std::max<LONG>(current - 1, 0);
          break;
        default:
          target = std::min<LONG>(current + 1, rows - 1);
      }
      if (target == current && target >= g.m_topRow && target < g.m_topRow + g.m_fullRows) break;
      MoveToRow(target);
      return 0;
    }
    case kKeyTab:
    case kKeyInGridTab:
      if (!g.m_editable) break;
      TabToNextCell(GetKeyState(static_cast<int>(kKeyShift)) < 0);
      break;
    case kKeyLeft:
    case kKeyRight:
      if (!(g.m_colSelect || g.m_editable)) {
        if (ScrollColumns(key == kKeyLeft ? -1 : 1, FALSE, FALSE)) UpdateHScrollBar(TRUE);
        return 0;
      }
      MoveColumn(key == kKeyLeft ? -1 : 1);
      return 0;
    default:
      break;
  }
  FireKeyPress(key);
  return 0;
}

// The Tab walk: the editor's text goes to its cell, then the current cell moves to the next
// editable cell after it (the columns right of it, then each later row from the first
// column), or before it with Shift; with none the cell stays.
void CGridView::TabToNextCell(bool backwards) {
  const int columns = static_cast<int>(g.m_columns.size());
  if (columns == 0) return;
  if (EditorVisible()) CommitEditor(FALSE, FALSE, TRUE);
  const LONG row = g.m_curRow;
  const int col = g.m_curCol;
  // After EnableTabKey(false) the next Tab forward starts at the current cell and asks no
  // one; every forward Tab switches the flag back on.
  const bool from_current = !backwards && !g.m_tabKeyHandling;
  if (g.m_tabKeyHandling && g.IsCellEditable(row, col) &&
      !g.Events().Fire_CanColumnPosChange(row + 1, CurrentColumnId())) {
    return;
  }
  if (!backwards) g.m_tabKeyHandling = true;
  LONG found_row = -1;
  int found_col = -1;
  if (!FindEditableCell(backwards, from_current, &found_row, &found_col)) return;
  // The current cell itself counts only when it is the one editable column.
  if (found_row == row && found_col == col && columns - g.model_.m_nonEditableColCount != 1) return;
  if (found_row != row) {
    const int previous_col = g.m_curCol;
    g.m_curCol = found_col;
    if (!MoveToRow(found_row, false)) {
      g.m_curCol = previous_col;
      return;
    }
  } else if (found_col != col) {
    g.m_curCol = found_col;
    RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
    g.Events().Fire_OnColumnPosChanged(row + 1, CurrentColumnId());
  }
  if (!g.m_columns[found_col].m_fixed && found_col < g.m_leftCol) {
    if (ScrollColumns(found_col - g.m_leftCol, FALSE, FALSE)) UpdateHScrollBar(TRUE);
  } else if (!g.m_columns[found_col].m_fixed && ColumnFromX(g.m_clientWidth - 1) <= found_col) {
    if (ScrollColumns(1, FALSE, FALSE)) UpdateHScrollBar(TRUE);
  }
  if (g.m_allShowEdit && g.m_columns[found_col].m_editStyle != EDITSTYLE_LOOKUP &&
      g.IsCellEditable(g.m_curRow, found_col)) {
    ShowEditor(TRUE, FALSE);
  }
}

// The nearest shown column in the direction; the columns scroll to show it.
void CGridView::MoveColumn(int direction) {
  const int columns = static_cast<int>(g.m_columns.size());
  if (columns == 0) return;
  int col = g.m_curCol + direction;
  while (col >= 0 && col < columns && !IsColumnVisible(col)) col += direction;
  if (col < g.model_.m_minCurCol || col >= columns) return;
  const bool was_open = EditorVisible();
  if (was_open) CommitEditor(FALSE, FALSE, TRUE);
  if (g.IsCellEditable(g.m_curRow, g.m_curCol) &&
      !g.Events().Fire_CanColumnPosChange(g.m_curRow + 1, CurrentColumnId())) {
    if (was_open) ShowEditor(TRUE, FALSE);
    return;
  }
  prev_col_ = g.m_curCol;
  moved_left_ = direction < 0;
  moved_right_ = direction > 0;
  g.m_curCol = col;
  if (!g.m_columns[col].m_fixed && col < g.m_leftCol) {
    if (ScrollColumns(col - g.m_leftCol, FALSE, FALSE)) UpdateHScrollBar(TRUE);
  } else if (!g.m_columns[col].m_fixed && ColumnFromX(g.m_clientWidth - 1) <= col) {
    if (ScrollColumns(1, FALSE, FALSE)) UpdateHScrollBar(TRUE);
  }
  RedrawNow(FALSE, FALSE, 0, g.m_rowsOnScreen);
  g.Events().Fire_OnColumnPosChanged(g.m_curRow + 1, CurrentColumnId());
  ApplyInputMode();
  if (g.m_allShowEdit && g.m_columns[col].m_editStyle != EDITSTYLE_LOOKUP &&
      g.IsCellEditable(g.m_curRow, col)) {
    ShowEditor(TRUE, was_open ? FALSE : TRUE);
  }
  moved_left_ = moved_right_ = false;
}

// A press on a body row makes that row (and, with the column cursor, the column) current;
// every press fires OnClick for a cell and OnLButtonDown.
void CGridView::OnLButtonDown(HWND hwnd, LONG x, LONG y) {
  dbl_click_pending_ = false;
  if (g.m_columns.empty()) return;
  press_x_ = x;
  press_y_ = y;
  // A click while an input-method string is composing: the string stays, the characters
  // the composition still sends are dropped.
  if (EditorVisible() && composition_ == 1) SkipNextChars();
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  // A press on another cell writes the open editor's text to the cell it was opened on.
  if (EditorVisible() && area >= 0 && (area != g.m_curRow || col != g.m_curCol)) {
    CommitEditor(editor_open_, FALSE, TRUE);
  }
  if (GetFocus() != hwnd && GetFocus() != EditorWindow()) SetFocus(hwnd);
  if (y < g.m_headerHeight && x < g.m_clientWidth) {
    ArmHeaderDrag(x, y);
    OnHeaderPress(x, y);
    // A press that sizes, or on a check box or move button, never drags the title.
    if (sizing_col_ >= 0 || head_check_pending_ || g.m_headMovePending) CancelHeaderDrag();
    FireMouseEvent(GRIDEVENT_OnLButtonDown, x, y);
    return;
  }
  const std::u16string id =
      col >= 0 && col < static_cast<int>(g.m_columns.size()) ? g.m_columns[col].m_id : u"";
  // A press elsewhere ends the rows an indicator press selected.
  if (indicator_selection_ && !(g.Selection().m_indicatorBlockSelectMode && x < g.m_indWidth)) {
    indicator_selection_ = false;
    g.ResetSelectionAnchor();
    RedrawNow(FALSE, FALSE, 0, g.m_rowsOnScreen);
  }
  if (area >= 0 && ExtendBlockOnPress(x, y)) {
    FireMouseEvent(GRIDEVENT_OnLButtonDown, x, y);
    return;
  }
  if (area >= 0) {
    const bool cursor = g.m_colSelect || g.m_editable;
    const bool same_cell = area == g.m_curRow && (col == g.m_curCol || !cursor);
    const LONG previous_row = g.m_curRow;
    const LONG anchor = g.Selection().m_selAnchor;
    bool moved = false;
    if (area != g.m_curRow) {
      if (MoveToRow(area, true, false) && cursor && col >= 0) g.m_curCol = col;
      moved = true;
    } else if (cursor && col >= 0 && col != g.m_curCol) {
      g.m_curCol = col;
      RedrawNow(FALSE, FALSE, area - g.m_topRow, 1);
      g.Events().Fire_OnColumnPosChanged(area + 1, id);
      moved = true;
    }
    if (g.m_curRow == area) SelectOnPress(area, x, previous_row, anchor);
    const bool combo_click = moved && g.m_editable && col >= 0 &&
                             g.m_columns[col].Rare().m_comboCellClick &&
                             IsListCell(g.m_curRow, col);
    const bool check = col >= 0 && IsCheckCell(g.m_curRow, col) && col == g.m_curCol;
    if (check &&
        ((same_cell && GetFocus() == hwnd) ||
         (moved && g.StoredLong(kDispUsingOneClick, 0) != 0)) &&
        HitsCheckBox(col, x)) {
      ClickCheckBox(g.m_curRow, col, !(moved && GetKeyState(VK_SHIFT) < 0));
      FireMouseEvent(GRIDEVENT_OnLButtonDown, x, y);
      return;
    }
    if (combo_click) {
      ShowDropDown();
    } else if (same_cell && PressCellButton(x, y)) {
      g.Events().Fire(GRIDEVENT_OnClick,
                      {CComVariant(area + 1), CComVariant(col < 0 ? u"NULL" : id)});
      FireMouseEvent(GRIDEVENT_OnLButtonDown, x, y);
      return;
    }
    g.Events().Fire(GRIDEVENT_OnClick,
                    {CComVariant(area + 1), CComVariant(col < 0 ? u"NULL" : id)});
    // With AllShowEdit the editor opens on the pressed editable cell.
    if (!combo_click && g.m_allShowEdit && col >= 0 && !g.m_columns[col].Rare().m_searchLookup &&
        g.IsCellEditable(g.m_curRow, g.m_curCol) && (!same_cell || editor_open_) &&
        !EditorVisible()) {
      ShowEditor(TRUE, TRUE);
    }
  }
  FireMouseEvent(GRIDEVENT_OnLButtonDown, x, y);
}

// ---- The pointer's shape ----

namespace {

// The module's own cursors (hand 501, column sizing 222) are the platform's hand and
// west-east sizing shapes.
constexpr int kCursorByType[] = {IDC_ARROW, IDC_HAND, IDC_IBEAM, IDC_CROSS,
                                 IDC_NO,    IDC_HELP, IDC_WAIT,  IDC_APPSTARTING};
constexpr LONG kSizingReach = 5;

int CursorByName(std::u16string_view name) {
  const char16_t* names[] = {u"",   u"hand", u"ibeam", u"cross",
                             u"no", u"help", u"wait",  u"starting"};
  for (int i = 1; i < 8; ++i) {
    if (std::u16string(name).size() == std::char_traits<char16_t>::length(names[i])) {
      bool same = true;
      for (size_t k = 0; k < name.size(); ++k) {
        char16_t c = name[k];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != names[i][k]) same = false;
      }
      if (same) return kCursorByType[i];
    }
  }
  return IDC_ARROW;
}

bool TruthOfValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2:
      return v.iVal != 0;
    case VT_I4:
      return v.lVal != 0;
    case VT_I8:
      return v.llVal != 0;
    case VT_R4:
      return v.fltVal != 0;
    case VT_R8:
      return v.dblVal != 0;
    case VT_BSTR:
      return v.bstrVal && std::u16string_view(v.bstrVal).size() == 4 &&
             (v.bstrVal[0] | 0x20) == u't' && (v.bstrVal[1] | 0x20) == u'r' &&
             (v.bstrVal[2] | 0x20) == u'u' && (v.bstrVal[3] | 0x20) == u'e';
    default:
      return false;
  }
}

}  // namespace

int CGridView::CursorAt(LONG x, LONG y) {
  const int columns = static_cast<int>(g.m_columns.size());
  LONG row = y >= g.m_headerHeight ? (y - g.m_headerHeight) / RowHeight() : -1;
  if (g.m_viewSummary == 2) --row;
  if (g.m_colSizing && y < g.m_headerHeight && x < g.m_clientWidth) {
    LONG edge = std::max<LONG>(g.m_indWidth, 0);
    for (int col = 0; col < g.model_.m_fixedColCount && col < columns; ++col) {
      if (!IsColumnVisible(col)) continue;
      edge += g.m_columns[col].m_width;
      if (std::abs(x - edge) <= kSizingReach) return g.m_fixSizing ? IDC_SIZEWE : IDC_ARROW;
    }
    edge = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
    for (int col = g.m_leftCol; col < columns && edge < g.m_clientWidth; ++col) {
      if (!IsColumnVisible(col)) continue;
      edge += g.m_columns[col].m_width;
      if (std::abs(x - edge) <= kSizingReach) return IDC_SIZEWE;
    }
  }
  if (x > g.m_indWidth && x < g.m_clientWidth && row >= 0 && row < g.m_rowCount - g.m_topRow) {
    const int col = ColumnFromX(x);
    if (col < 0 || col >= columns) return IDC_ARROW;
    const CGridColumn& c = g.m_columns[col];
    const LONG data_row = g.m_topRow + row;
    if (c.Rare().m_cursor >= 1 && c.Rare().m_cursor <= 7) {
      if (c.Rare().m_cursorExpr < 0) return kCursorByType[c.Rare().m_cursor];
      CComVariant v;
      if (g.m_pDataSet && c.Rare().m_cursorExpr < static_cast<int>(g.m_exprList.size())) {
        g.m_exprList[c.Rare().m_cursorExpr]->Evaluate(g.m_pDataSet.get(), nullptr, data_row, 0, 0,
                                                      &v, 0);
      }
      return TruthOfValue(v) ? kCursorByType[c.Rare().m_cursor] : IDC_ARROW;
    }
    if (c.Rare().m_cursor < 0 && c.Rare().m_cursorTypeExpr >= 0 &&
        c.Rare().m_cursorTypeExpr < static_cast<int>(g.m_exprList.size()) && g.m_pDataSet) {
      CComVariant v;
      g.m_exprList[c.Rare().m_cursorTypeExpr]->Evaluate(g.m_pDataSet.get(), nullptr, data_row, 0, 0,
                                                        &v, 0);
      return v.vt == VT_BSTR && v.bstrVal ? CursorByName(v.bstrVal) : IDC_ARROW;
    }
  }
  return IDC_ARROW;
}

// ---- Mouse events with the row and column id under the point ----

void CGridView::HitTestColumnId(LONG x, LONG y, LONG* row, std::u16string* id) {
  const int columns = static_cast<int>(g.m_columns.size());
  int band = 0;  // 1 title row, 2 G band, 3 X band
  LONG code;
  if (y < g.m_headerHeight) {
    code = 0;
    band = 1;
    LONG top = 0;
    if (g.model_.m_hasXBand) {
      top += XBandHeight();
      if (y < top) band = 3;
    }
    if (band == 1 && g.model_.m_hasGBand) {
      top += GBandHeight();
      if (y < top) band = 2;
    }
  } else {
    LONG r;
    if (g.m_viewSummary == 2) {
      const LONG s = SummaryBandHeight();
      r = (y - s - g.m_headerHeight) / RowHeight() + g.m_topRow;
      if (y >= g.m_headerHeight + s) ++r;
      code = r == 0 ? kHitSummary : r;
    } else {
      r = (y - g.m_headerHeight) / RowHeight() + g.m_topRow;
      code = r + 1;
      if (g.m_viewSummary == 1 && y >= g.m_clientHeight - SummaryBandHeight() &&
          y < g.m_clientHeight) {
        code = kHitSummary;
      }
    }
    if (code > g.m_rowCount) code = -1;
  }
  *row = code;
  id->clear();
  if (x < g.m_indWidth) {
    *id = u"__INDICATOR__";
    return;
  }
  const int col = ColumnFromX(x);
  if (col < 0 || col >= columns) return;
  const CGridColumn& c = g.m_columns[col];
  *id = c.m_id;
  auto cell_id = [](const std::vector<CGridHeaderCell>& cells, int index) {
    return index >= 0 && index < static_cast<int>(cells.size()) ? cells[index].m_id
                                                                : std::u16string();
  };
  if (band == 2 && g.model_.m_hasGBand) {
    *id = c.m_gCell >= 0 ? cell_id(g.m_gCells, c.m_gCell) : cell_id(g.m_xCells, c.m_xCell);
  } else if (band == 3 && g.model_.m_hasXBand) {
    *id = cell_id(g.m_xCells, c.m_xCell);
  }
}

void CGridView::FireMouseEvent(DISPID event, LONG x, LONG y) {
  LONG row = 0;
  std::u16string id;
  HitTestColumnId(x, y, &row, &id);
  g.Events().Fire(event, {CComVariant(row), CComVariant(id), CComVariant(x), CComVariant(y)});
}

void CGridView::OnLButtonDblClk(HWND hwnd, LONG x, LONG y) {
  if (g.m_columns.empty()) return;
  g.m_paintedOnce = true;
  if (y < g.m_headerHeight && AutoSizeOnDoubleClick(x, y)) return;
  LONG row = 0;
  std::u16string id;
  HitTestColumnId(x, y, &row, &id);
  const bool outside = x < g.m_indWidth || id.empty();
  // A double click on a header check box: its release toggles nothing more.
  if (y < g.m_headerHeight && HitsHeadCheck(ColumnFromX(x), x, y)) {
    head_check_pending_ = true;
    head_check_dbl_clk_ = true;
  }
  g.Events().Fire(GRIDEVENT_OnDblClick, {CComVariant(y < g.m_headerHeight ? 0 : row),
                                         CComVariant(outside ? u"NULL" : id)});
  if (GetFocus() != hwnd) SetFocus(hwnd);
  FireMouseEvent(GRIDEVENT_OnLButtonDblClk, x, y);
  // A double click on the current editable cell opens the editor over it.
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  if (area >= 0 && area == g.m_curRow && col >= 0 && col == g.m_curCol && !EditorVisible() &&
      !IsCheckCell(area, col) && g.IsCellEditable(area, col)) {
    ShowEditor(TRUE, TRUE);
  }
}
