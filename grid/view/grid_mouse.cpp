// Mouse gestures of the grid window beyond the plain press: a press on a title edge sizes
// the column (the sizing line follows the pointer, the release sets the width), a press on a
// combo, lookup or popup cell's button opens its list or fires OnPopup, the header click's
// OnClick, and the auto-scroll of selection drags (timer 1) and of data dragged over the grid
// (at most one step per 400 ms of the process clock, never sleeping on the page thread).
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/dc.h"
#include "platform/sys/clock.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

constexpr LONG kSizingReach = 5;      // pixels either side of a title edge that size it
constexpr LONG kMinColumnWidth = 12;  // a column sized narrower becomes this wide
constexpr LONG kButtonReach = 17;     // a cell's list or popup button, from its right edge
constexpr LONG kButtonHalfHeight = 9;
constexpr UINT_PTR kAutoScrollTimer = 1;
constexpr LONG kAutoScrollStep = 30;  // pixels beyond the edge per extra row
constexpr uint64_t kDragScrollPause = 400;
constexpr DISPID kDispAutoResizing = 37;
constexpr DISPID kDispAutoResizingAllCol = 453;
constexpr DISPID kDispAutoResizingWithHeader = 468;
constexpr DISPID kDispEnableFixedColumn = 476;
constexpr DISPID kDispBlockSelectMode = 459;

}  // namespace

// The right edge (client x) of a shown column, -1 when it is not in view.
LONG CGridView::ColumnRightEdge(int col) const {
  LONG x = std::max<LONG>(g.m_indWidth, 0);
  const int columns = static_cast<int>(g.m_columns.size());
  if (col < 0 || col >= columns || !IsColumnVisible(col)) return -1;
  if (g.m_columns[col].m_fixed) {
    for (int i = 0; i <= col; ++i) {
      if (IsColumnVisible(i) && g.m_columns[i].m_fixed) x += g.m_columns[i].m_width;
    }
    return x;
  }
  if (col < g.m_leftCol) return -1;
  x = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
  for (int i = g.m_leftCol; i <= col; ++i) {
    if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
  }
  return x - (g.m_pixelScroll ? g.m_pixelScrollPos : 0);
}

// The column whose title edge lies within reach of x (fixed edges only with FixSizing), or -1.
int CGridView::SizingEdgeAt(LONG x) const {
  if (!g.m_colSizing) return -1;
  const int columns = static_cast<int>(g.m_columns.size());
  for (int col = 0; col < columns; ++col) {
    if (!IsColumnVisible(col)) continue;
    if (g.m_columns[col].m_fixed && !g.m_fixSizing) continue;
    const LONG edge = ColumnRightEdge(col);
    if (edge < 0 || edge > g.m_clientWidth + kSizingReach) continue;
    if (std::abs(x - edge) <= kSizingReach) return col;
  }
  return -1;
}

void CGridView::DrawSizingLine(LONG x) {
  if (!hwnd_) return;
  HDC dc = GetDC(hwnd_);
  const int old = SetROP2(dc, R2_NOT);
  MoveToEx(dc, x, 0, nullptr);
  LineTo(dc, x, g.m_clientHeight);
  SetROP2(dc, old);
  ReleaseDC(hwnd_, dc);
}

// A header press: sizing when on an edge, else OnClick with the band's id.
void CGridView::OnHeaderPress(LONG x, LONG y) {
  if (EditorVisible()) CommitEditor(editor_open_, FALSE, TRUE);
  if (x < g.m_indWidth) {
    g.Events().Fire(GRIDEVENT_OnClick, {CComVariant(LONG{0}), CComVariant(u"NULL")});
    return;
  }
  if (g.HeadMoveMode() > 0) {
    int area = 0, col = -1;
    HitTestCell(x, y, &area, &col);
    if (area <= -3 && area >= -5 && col >= 0) {
      g.PressHeadMoveButton(x, y, col);
      if (g.m_headMovePending) return;
    }
  }
  const int edge = SizingEdgeAt(x);
  if (edge >= 0) {
    sizing_col_ = edge;
    sizing_start_x_ = ColumnRightEdge(edge);
    sizing_line_x_ = sizing_start_x_;
    sizing_offset_ = sizing_start_x_ - x;
    SetCapture(hwnd_);
    DrawSizingLine(sizing_line_x_);
    return;
  }
  header_pressed_ = true;
  LONG row = 0;
  std::u16string id;
  HitTestColumnId(x, y, &row, &id);
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  if (area == -5 && col >= 0 && g.m_columns[col].m_xCell >= 0 &&
      g.m_columns[col].m_xCell < static_cast<int>(g.m_xCells.size())) {
    id = g.m_xCells[g.m_columns[col].m_xCell].m_text;  // the X band reports its text
  }
  g.Events().Fire(GRIDEVENT_OnClick, {CComVariant(LONG{0}), CComVariant(id)});
  // A press on a header check box waits for its release, which toggles it; it never drags.
  if (col >= 0 && HitsHeadCheck(col, x, y)) {
    head_check_pending_ = true;
    head_check_col_ = g.m_editable ? col : -1;
    header_pressed_ = false;
  }
}

// Whether a point hits the header check box of a check-box column showing one (box size 10):
// by the title alignment, the whole cell (left), the box left of a title or at the centre
// (centre), or the 15 pixels left of the right edge and of the sort mark and move button
// (right); vertically the box centred in the title row.
bool CGridView::HitsHeadCheck(int col, LONG x, LONG y) const {
  constexpr LONG s = 10;
  if (col < 0 || col >= static_cast<int>(g.m_columns.size())) return false;
  const CGridColumn& c = g.m_columns[col];
  if (c.m_editStyle != EDITSTYLE_CHECKBOX || !c.Rare().m_headCheckShow) return false;
  const LONG right = ColumnRightEdge(col);
  if (right < 0) return false;
  const LONG left = right - c.m_width;
  LONG top = 0;
  if (g.model_.m_hasXBand) top += XBandHeight();
  if (g.model_.m_hasGBand) top += GBandHeight();
  const LONG box_top = top + (TitleRowHeight() - s) / 2;
  if (y < box_top || y >= box_top + s) return false;
  switch (c.m_titleAlign) {
    case 1:
      return x >= left && x < right;
    case 3: {
      const LONG edge = right - HeadCheckRightInset(col);
      return x >= edge - (s + 5) && x < edge;
    }
    default:
      if (!c.m_title.empty()) return x - left > 2 && x - left <= s + 5;
      return std::abs(x - (right - c.m_width / 2)) <= s / 2;
  }
}

// What stands right of a right-aligned header check box: the sort mark and 10 pixels when the
// column shows one at the title's right, 18 pixels of move button with HeadMoveMode.
LONG CGridView::HeadCheckRightInset(int col) const {
  LONG inset = 0;
  const int mark = g.SortMarkOf(col);
  if (mark != 0 && g.SortViewMode() != 1) inset += BuiltinSize(mark).cx + 10;
  if (g.HeadMoveMode() > 0) inset += 18;
  return inset;
}

// The release of a header check press: on the box again (and not after a double click that
// handled it), the box flips (when it is enabled), the header repaints and OnHeadCheckClick
// tells the page.
void CGridView::OnHeadCheckRelease(LONG x, LONG y) {
  const bool pending = std::exchange(head_check_pending_, false);
  const bool dbl = std::exchange(head_check_dbl_clk_, false);
  const int col = std::exchange(head_check_col_, -1);
  if (!pending || dbl || sizing_col_ >= 0 || col < 0 || !HitsHeadCheck(col, x, y)) return;
  CGridColumn& c = g.m_columns[col];
  if (c.Rare().m_headCheckEnable) c.MutableRare().m_headCheck = c.Rare().m_headCheck ? 0 : 1;
  RedrawNow(TRUE, FALSE, 0, 0);
  g.Events().Fire(GRIDEVENT_OnHeadCheckClick,
                  {CComVariant(static_cast<LONG>(col)), CComVariant(c.m_id),
                   CComVariant(static_cast<LONG>(c.Rare().m_headCheck))});
}

void CGridView::OnSizingMove(LONG x) {
  DrawSizingLine(sizing_line_x_);
  sizing_line_x_ = x + sizing_offset_;
  DrawSizingLine(sizing_line_x_);
}

// The release of a sizing drag: the column takes the edge's move (never narrower than 12
// pixels), the layout follows and OnColSizing tells the page.
void CGridView::OnSizingEnd(LONG x) {
  const int col = sizing_col_;
  sizing_col_ = -1;
  ReleaseCapture();
  DrawSizingLine(sizing_line_x_);
  const LONG edge = x + sizing_offset_;
  if (col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  if (edge < 0 || edge > g.m_clientWidth || edge == sizing_start_x_) return;
  CGridColumn& c = g.m_columns[col];
  c.m_width = std::max(kMinColumnWidth, c.m_width + (edge - sizing_start_x_));
  g.model_.m_widthSet = true;
  const bool was_open = EditorVisible();
  if (was_open) CommitEditor(editor_open_, FALSE, TRUE);
  RecalcLayout();
  g.m_leftCol = std::max(g.m_leftCol, g.model_.m_minLeftCol);
  g.m_curCol = std::max(g.m_curCol, g.model_.m_minCurCol);
  UpdateScrollBars();
  RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  if (was_open || editor_open_) ShowEditor(TRUE, FALSE);
  g.Events().Fire(GRIDEVENT_OnColSizing,
                  {CComVariant(static_cast<LONG>(col)), CComVariant(sizing_start_x_),
                   CComVariant(sizing_line_x_)});
}

// A press on the current cell's button (combo, lookup, popup): the list opens or OnPopup
// fires. Only once the grid has had the focus and painted since; true when it was the button.
bool CGridView::PressCellButton(LONG x, LONG y) {
  const int col = g.m_curCol;
  const LONG row = g.m_curRow;
  if (!g.m_paintedOnce || GetFocus() != hwnd_ || col < 0 ||
      col >= static_cast<int>(g.m_columns.size())) {
    return false;
  }
  const CGridColumn& c = g.m_columns[col];
  const int style = c.m_editStyle;
  if (style != EDITSTYLE_COMBO && style != EDITSTYLE_LOOKUP && style != EDITSTYLE_POPUP)
    return false;
  if (!g.IsCellEditable(row, col)) return false;
  const LONG right = ColumnRightEdge(col);
  const bool in_button =
      c.Rare().m_comboCellClick ? x < right : x < right && right - x <= kButtonReach;
  LONG middle = RowHeight() * (row - g.m_topRow + 1) + g.m_headerHeight - RowHeight() / 2;
  if (g.m_viewSummary == 2) middle += g.SummaryHeight();
  if (!in_button || std::abs(y - middle) > kButtonHalfHeight) return false;
  if (g.Selection().m_selectedRows.size() > 1) {
    g.ClearAllMarks();
    g.Selection().m_selectedRows.assign(1, row);
    g.SetRowMark(row, 1);
  }
  if (style == EDITSTYLE_POPUP) {
    FirePopup(true);
  } else {
    ShowDropDown();
  }
  return true;
}

// ---- Auto-scroll ----

// A selection drag arms timer 1 with the pointer beyond the grid's edges; the drag code
// calls this as the pointer moves.
void CGridView::ArmAutoScroll() {
  auto_scroll_ = true;
  if (!hwnd_ || auto_scroll_timer_) return;
  POINT p{mouse_x_, mouse_y_};
  if (PointInsideGrid(p)) return;  // nothing to scroll: no timer while inside
  auto_scroll_timer_ = true;
  SetTimer(hwnd_, kAutoScrollTimer, 1, nullptr);
}

void CGridView::StopAutoScroll() {
  auto_scroll_ = false;
  if (auto_scroll_timer_ && hwnd_) KillTimer(hwnd_, kAutoScrollTimer);
  auto_scroll_timer_ = false;
}

bool CGridView::PointInsideGrid(POINT p) const {
  return p.x >= 0 && p.x <= g.m_clientWidth && p.y >= g.m_headerHeight && p.y <= g.m_clientHeight;
}

// Timer 1: the rows (and one column) move toward the pointer beyond the edges, faster the
// farther it is; the timer stops while the pointer is back inside.
void CGridView::OnAutoScrollTimer() {
  KillTimer(hwnd_, kAutoScrollTimer);
  auto_scroll_timer_ = false;
  if (!auto_scroll_) return;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(hwnd_, &p);
  LONG rows = 0;
  if (p.y > g.m_clientHeight) {
    const LONG n = (p.y - g.m_clientHeight) / kAutoScrollStep + 1;
    if (g.m_topRow + g.m_rowsOnScreen <= g.m_rowCount) rows = n;
  } else if (p.y < g.m_headerHeight) {
    const LONG n = (g.m_headerHeight - p.y) / kAutoScrollStep + 1;
    if (g.m_topRow > 0) rows = -n;
  }
  const int column_step = p.x < 0 && g.m_leftCol > 0 ? -1 : (p.x > g.m_clientWidth ? 1 : 0);
  MoveDragEndWithScroll(rows, column_step);
  LONG interval = 0;
  bool columns_moved = false;
  if (p.x < 0 && g.m_leftCol > 0) {
    columns_moved = ScrollColumns(-1, FALSE, FALSE);
    interval = std::max<LONG>(250 - kAutoScrollStep * ((-p.x) / kAutoScrollStep + 1), 1);
  } else if (p.x > g.m_clientWidth) {
    columns_moved = ScrollColumns(1, FALSE, FALSE);
    interval =
        std::max<LONG>(250 - kAutoScrollStep * ((p.x - g.m_clientWidth) / kAutoScrollStep + 1), 1);
    if (!columns_moved && rows == 0) {
      auto_scroll_ = false;
      RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
      return;
    }
  }
  if (columns_moved) UpdateHScrollBar(TRUE);
  if (rows != 0) {
    if (ScrollRows(rows, FALSE, FALSE)) UpdateVScrollBar(TRUE);
    interval = std::max<LONG>((5 - std::abs(rows)) * kAutoScrollStep, 1);
  }
  if (PointInsideGrid(p) || interval == 0) return;  // armed, but idle until it leaves again
  auto_scroll_timer_ = true;
  SetTimer(hwnd_, kAutoScrollTimer, static_cast<UINT>(interval), nullptr);
}

// The last column that starts left of the client's right edge.
int CGridView::LastColumnInView() const {
  const int columns = static_cast<int>(g.m_columns.size());
  int last = -1;
  LONG x = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
  for (int col = g.m_leftCol; col < columns && x < g.m_clientWidth; ++col) {
    if (!IsColumnVisible(col)) continue;
    last = col;
    x += g.m_columns[col].m_width;
  }
  return last;
}

// Data dragged over the grid near or past its edges scrolls it one step, then waits 400 ms
// of the process clock before the next step (the drag-over calls keep coming; the page
// thread never sleeps). True when something scrolled.
bool CGridView::AutoScrollOnDragOver(POINT screen) {
  if (!hwnd_) return false;
  const uint64_t now = plat::NowMs();
  if (last_drag_scroll_ms_ && now - last_drag_scroll_ms_ < kDragScrollPause) return false;
  POINT p = screen;
  ScreenToClient(hwnd_, &p);
  bool scrolled = false;
  const LONG fit = std::max<LONG>(g.m_fullRows, 1);
  if (p.y > g.m_clientHeight && g.m_topRow + fit < g.m_rowCount) {
    scrolled = ScrollRows(1, FALSE, FALSE);
  } else if (p.y < g.m_headerHeight && g.m_topRow > 0) {
    scrolled = ScrollRows(-1, FALSE, FALSE);
  } else if (p.x > g.m_clientWidth &&
             LastColumnInView() < static_cast<int>(g.m_columns.size()) - 1) {
    scrolled = ScrollColumns(1, FALSE, FALSE);
  } else if (p.x < g.m_indWidth && g.m_leftCol > 0) {
    scrolled = ScrollColumns(-1, FALSE, FALSE);
  } else if (GetKeyState(VK_CONTROL) < 0 && p.y >= g.m_headerHeight) {
    const LONG row = g.m_topRow + (p.y - g.m_headerHeight) / RowHeight();
    const int col = ColumnFromX(p.x);
    if (row == g.m_topRow + fit - 1) {
      scrolled = ScrollRows(1, FALSE, FALSE);
    } else if (row == g.m_topRow && g.m_topRow > 0) {
      scrolled = ScrollRows(-1, FALSE, FALSE);
    } else if (col == LastColumnInView()) {
      scrolled = ScrollColumns(1, FALSE, FALSE);
    } else if (col == g.m_leftCol && g.m_leftCol > 0) {
      scrolled = ScrollColumns(-1, FALSE, FALSE);
    }
  }
  if (scrolled) {
    UpdateScrollBars();
    last_drag_scroll_ms_ = now;
  }
  return scrolled;
}

// Whether x hits the check box of a check-box cell (box size 10) by the column's alignment.
bool CGridView::HitsCheckBox(int col, LONG x) const {
  constexpr LONG s = 10;
  const CGridColumn& c = g.m_columns[col];
  const LONG right = ColumnRightEdge(col);
  const LONG left = right - c.m_width;
  if (c.m_align == 3) return right - x >= 3 && right - x <= s + 5;
  if (c.m_align == 1 || !c.Rare().m_checkText.empty()) return x - left > 2 && x - left <= s + 5;
  const LONG centre = right - c.m_width / 2;
  return x >= centre - s / 2 - 1 && x <= centre + s / 2 - 1;
}

// A press that toggles a check-box cell: the value written (unless `write` is false), marks
// reduced to the current row, OnClick and OnCheckClick fired.
void CGridView::ClickCheckBox(LONG row, int col, bool write) {
  bool checked = IsCheckValueTrueAt(row, col);
  if (write) checked = ToggleCheckCell(row, col);
  if (g.Selection().m_selectedRows.size() > 1) {
    g.ClearAllMarks();
    g.Selection().m_selectedRows.assign(1, row);
    g.SetRowMark(row, 1);
  }
  const CComVariant row_arg(row + 1), id_arg(g.m_columns[col].m_id);
  g.Events().Fire(GRIDEVENT_OnClick, {row_arg, id_arg});
  g.Events().Fire(GRIDEVENT_OnCheckClick, {row_arg, id_arg, CComVariant(LONG{checked ? 1 : 0})});
}

bool CGridView::IsCheckValueTrueAt(LONG row, int col) const {
  return g.IsCellValueTrue(row, col) != 0;
}

// The release of a header click: less than 2 pixels from its press and not on a title edge, the
// column under it sorts (several columns with MultiSort).
void CGridView::OnHeaderRelease(LONG x, LONG y) {
  const bool pressed = std::exchange(header_pressed_, false);
  if (!pressed || header_dragging_ || head_check_pending_ || g.m_headMovePending ||
      std::abs(x - press_x_) >= 2 || x >= g.m_clientWidth || y >= g.m_headerHeight || y < 0) {
    return;
  }
  if (SizingEdgeAt(x) >= 0) return;
  const int col = ColumnFromX(x);
  if (x < g.m_indWidth || col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  const int band = g.HitTestHeaderBand(y, col);
  if (g.m_multiSort) {
    g.MultiSortByHeaderClick(col, band);
  } else {
    g.SortByHeaderClick(col, band);
  }
}

// A double click on a title edge with ColSizing and AutoResizing: the column (every shown
// column with AutoResizingAllCol) takes the width of its widest text, and the release that
// follows does nothing. True when it sized.
bool CGridView::AutoSizeOnDoubleClick(LONG x, LONG y) {
  if (!g.m_colSizing || !g.StoredBool(kDispAutoResizing, false) || !g.m_pDataSet) return false;
  const int border = g.HitTestColumnBorder(x, y);
  if (border < 0 || (g.m_columns[border].m_fixed && !g.m_fixSizing)) return false;
  dbl_click_pending_ = true;
  const bool with_header = g.StoredBool(kDispAutoResizingWithHeader, false);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const LONG most = client.right - std::max<LONG>(g.m_indWidth, 0) - 2;
  HDC dc = GetDC(hwnd_);
  auto size = [&](int col) {
    const LONG best = std::min(g.BestColumnWidth(dc, col, with_header), most);
    const LONG old = g.m_columns[col].m_width;
    if (best > 0) g.m_columns[col].m_width = static_cast<int>(best);
    return old;
  };
  const bool all = g.StoredBool(kDispAutoResizingAllCol, false);
  int sized = 0;
  LONG old_width = 0;
  if (all) {
    for (int col = 0; col < static_cast<int>(g.m_columns.size()); ++col) {
      if (!IsColumnVisible(col)) continue;
      size(col);
      ++sized;
    }
  } else {
    old_width = size(border);
  }
  ReleaseDC(hwnd_, dc);
  g.model_.m_widthSet = true;
  RecalcLayout();
  UpdateScrollBars();
  RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  if (all) {
    g.Events().Fire(GRIDEVENT_OnAllColSizing, {CComVariant(static_cast<LONG>(sized))});
    return true;
  }
  g.Events().Fire(GRIDEVENT_OnDblClick, {CComVariant(LONG{0}), CComVariant(u"NULL")});
  g.Events().Fire(GRIDEVENT_OnLButtonDblClk,
                  {CComVariant(LONG{0}), CComVariant(u""), CComVariant(x), CComVariant(y)});
  g.Events().Fire(GRIDEVENT_OnColSizing,
                  {CComVariant(static_cast<LONG>(border)), CComVariant(old_width),
                   CComVariant(static_cast<LONG>(g.m_columns[border].m_width))});
  return true;
}

// ---- The right button ----

// A right press: the focus to the editor or the grid, the editor committed (kept open under
// keyboard protection, whose registered window must keep its keys), OnRButtonDown, and with
// EnableFixedColumn a press on a title edge fixes the columns up to it.
void CGridView::OnRButtonDown(HWND hwnd, LONG x, LONG y) {
  g.m_paintedOnce = true;
  const HWND focus = EditorVisible() ? EditorWindow() : hwnd;
  if (GetFocus() != focus) SetFocus(focus);
  if (!g.StoredBool(kDispUseNPKCrypt, false) && EditorVisible()) {
    CommitEditor(editor_open_, FALSE, TRUE);
  }
  FireMouseEvent(GRIDEVENT_OnRButtonDown, x, y);
  if (g.StoredBool(kDispEnableFixedColumn, false)) OnHeaderRButtonDown(x, y);
}

// A right press on a title edge: the columns up to it become fixed (with their band cells);
// a second press on any edge after that unfixes them all. The columns then start from the
// first scrolling one.
void CGridView::OnHeaderRButtonDown(LONG x, LONG y) {
  const int border = g.HitTestColumnBorder(x, y);
  if (border < 0) return;
  auto mark_cells = [&](std::vector<CGridHeaderCell>& cells, int last, int fixed) {
    for (CGridHeaderCell& cell : cells) {
      if (cell.m_firstCol >= 0 && cell.m_firstCol <= last) cell.m_fixed = fixed;
    }
  };
  const int columns = static_cast<int>(g.m_columns.size());
  if (user_fixed_cols_) {
    for (CGridColumn& c : g.m_columns) {
      c.m_fixed = 0;
      if (!c.Rare().m_formatHidden) c.m_visible = 1;
    }
    mark_cells(g.m_gCells, columns, 0);
    mark_cells(g.m_xCells, columns, 0);
    g.model_.m_fixedColCount = 0;
    user_fixed_cols_ = false;
  } else if (g.model_.m_fixedColCount != border + 1) {
    for (int col = 0; col < columns; ++col) g.m_columns[col].m_fixed = col <= border ? 1 : 0;
    mark_cells(g.m_gCells, border, 1);
    mark_cells(g.m_xCells, border, 1);
    g.model_.m_fixedColCount = border + 1;
    user_fixed_cols_ = true;
  }
  if (EditorVisible()) CommitEditor(editor_open_, FALSE, FALSE);
  RecalcLayout();
  g.m_leftCol = g.model_.m_minLeftCol;
  g.m_curCol = g.model_.m_minCurCol;
  UpdateScrollBars();
  RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
}

// ---- Selections by the mouse ----

bool CGridView::BlockSelectOn() const {
  return g.StoredBool(kDispBlockSelectMode, false) && (g.m_colSelect || g.m_editable);
}

// Shift at a press in block selection (without row marking) extends the block to the
// pressed cell and goes on dragging it; the current cell stays. True when it did.
bool CGridView::ExtendBlockOnPress(LONG x, LONG y) {
  if (!BlockSelectOn() || g.m_multiRowSelect || x <= g.m_indWidth) return false;
  if (GetKeyState(VK_SHIFT) >= 0 || GetKeyState(VK_CONTROL) < 0) return false;
  if (!EditorVisible()) {
    g.Selection().m_blockDragging = 1;
    SetCapture(hwnd_);
  }
  g.TrackSelectionDrag(x, y);
  LONG row = 0;
  std::u16string id;
  HitTestColumnId(x, y, &row, &id);
  g.Events().Fire(GRIDEVENT_OnClick, {CComVariant(row), CComVariant(id)});
  return true;
}

// The previous row and the listed rows unmarked, the row alone marked and the anchor.
void CGridView::MarkPressedRowAlone(LONG row, LONG previous_row) {
  if (previous_row >= 0) g.UnmarkSelectedRows(previous_row);
  g.SetRowMark(row, 1);
  g.Selection().m_selectedRows.assign(1, row);
  g.Selection().m_selAnchor = row;
  row_sel_state_ = 1;
}

void CGridView::StartMultiRowDrag(LONG row, bool replace) {
  g.Selection().m_rowDragSelecting = 1;
  g.Selection().m_dragSelAnchor = g.Selection().m_dragSelEnd = row;
  g.Selection().m_dragSelPrevFirst = g.Selection().m_dragSelPrevLast = row;
  multi_drag_replace_ = replace;
  g.SetRowMark(row, 1);
  g.Selection().AddSelectedRows(row, row + 1);
  SetCapture(hwnd_);
}

// The marks (and blocks) a press on a body row leaves, by the selection modes and the
// modifiers, and the drags it starts: whole rows from the indicator, a block, or marking
// rows as the pointer moves.
void CGridView::SelectOnPress(LONG row, LONG x, LONG previous_row, LONG anchor) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool multi = g.m_multiRowSelect != 0;
  const bool drag_start = multi && g.Selection().m_multiRowSelectMDragMode && x > g.m_indWidth &&
                          !EditorVisible() && !g.m_allShowEdit;
  const bool block_start = BlockSelectOn() && x > g.m_indWidth;
  if (g.Selection().m_indicatorBlockSelectMode && x < g.m_indWidth) {
    MarkPressedRowAlone(row, previous_row);
    g.Selection().m_blockStartRow = g.Selection().m_blockEndRow = row;
    g.Selection().m_blockStartCol = 0;
    g.Selection().m_blockEndCol = g.LastColumnIndex();
    indicator_selection_ = true;
    g.Selection().m_indicatorDragging = 1;
    SetCapture(hwnd_);
  } else if (block_start && ctrl && !multi) {
    MarkPressedRowAlone(row, previous_row);
    block_add_mode_ = true;
  } else if (multi && shift) {
    if (!ctrl) {
      g.ClearAllMarks();
      g.Selection().m_selectedRows.clear();
    }
    const LONG from = anchor >= 0 ? anchor : row;
    for (LONG r = std::min(from, row); r <= std::max(from, row); ++r) {
      if (g.GetRowMark(r) == 1) continue;
      g.SetRowMark(r, 1);
      g.Selection().m_selectedRows.push_back(r);
    }
    g.Selection().m_selAnchor = from;
    row_sel_state_ = 2;
  } else if (multi && ctrl) {
    const bool marked = g.GetRowMark(row) == 1;
    if (marked) {
      g.SetRowMark(row, 0);
      std::erase(g.Selection().m_selectedRows, row);
    } else if (drag_start) {
      StartMultiRowDrag(row, false);
    } else {
      g.SetRowMark(row, 1);
      g.Selection().m_selectedRows.push_back(row);
    }
    g.Selection().m_selAnchor = row;
    row_sel_state_ = 2;
  } else if (multi && (g.Selection().m_selectedRows.size() > 1 || drag_start)) {
    g.ClearAllMarks();
    g.Selection().m_selectedRows.clear();
    if (drag_start) {
      StartMultiRowDrag(row, true);
    } else {
      g.SetRowMark(row, 1);
      g.Selection().m_selectedRows.push_back(row);
    }
    g.Selection().m_selAnchor = row;
    row_sel_state_ = 1;
  } else {
    MarkPressedRowAlone(row, previous_row);
  }
  // A block press collapses the block to the current cell and drags from there.
  if (block_start && !(multi && (shift || ctrl))) {
    g.ResetSelectionAnchor();
    if (!EditorVisible()) {
      g.Selection().m_blockDragging = 1;
      SetCapture(hwnd_);
    }
  }
  RedrawNow(FALSE, FALSE, 0, g.m_rowsOnScreen);
}

// A move with a selection drag under way grows it (and arms the auto-scroll past the edges).
void CGridView::TrackSelectionMove(LONG x, LONG y) {
  if (g.Selection().m_blockDragging && BlockSelectOn()) {
    g.TrackSelectionDrag(x, y);
  } else if (g.Selection().m_indicatorDragging && g.Selection().m_indicatorBlockSelectMode) {
    g.TrackIndicatorDrag(x, y);
  } else if (g.Selection().m_rowDragSelecting && g.m_multiRowSelect && g.Selection().m_multiRowSelectMDragMode) {
    g.TrackMultiRowDrag(x, y, multi_drag_replace_);
  }
}

// The release ends every selection drag; the rows a multi-row drag marked join the list of
// selected rows (and those it unmarked leave it).
void CGridView::EndSelectionDrags() {
  const bool dragging = g.Selection().m_blockDragging || g.Selection().m_indicatorDragging || g.Selection().m_rowDragSelecting;
  if (g.Selection().m_rowDragSelecting && g.Selection().m_dragSelAnchor >= 0 && g.Selection().m_dragSelEnd >= 0) {
    std::erase_if(g.Selection().m_selectedRows, [&](LONG r) { return g.GetRowMark(r) != 1; });
    const LONG first = std::min(g.Selection().m_dragSelAnchor, g.Selection().m_dragSelEnd);
    const LONG last = std::max(g.Selection().m_dragSelAnchor, g.Selection().m_dragSelEnd);
    for (LONG r = first; r <= last; ++r) {
      if (g.GetRowMark(r) == 1) g.Selection().AddSelectedRows(r, r + 1);
    }
  }
  g.Selection().m_blockDragging = g.Selection().m_indicatorDragging = g.Selection().m_rowDragSelecting = 0;
  block_add_mode_ = false;
  g.Selection().m_dragSelAnchor = g.Selection().m_dragSelEnd = g.Selection().m_dragSelPrevFirst = g.Selection().m_dragSelPrevLast = -1;
  if (dragging && GetCapture() == hwnd_) ReleaseCapture();
}

// A selection drag's point past (or back inside) the edges: the auto-scroll timer runs only
// while it is outside.
bool CGridView::TrackAutoScroll(LONG x, LONG y) {
  mouse_x_ = x;
  mouse_y_ = y;
  ArmAutoScroll();
  return true;
}

// A tick of the auto-scroll moves the end of the selection being dragged with the rows (n
// rows beyond the screen's, within the rows) and with the column scrolled into view.
void CGridView::MoveDragEndWithScroll(LONG rows, int columns) {
  if (rows != 0) {
    const LONG end =
        std::clamp<LONG>(rows > 0 ? g.m_topRow + g.m_rowsOnScreen + rows : g.m_topRow + rows, 0,
                         std::max<LONG>(g.m_rowCount - 1, 0));
    if (g.m_multiRowSelect && g.Selection().m_multiRowSelectMDragMode) {
      if (g.Selection().m_rowDragSelecting) {
        g.Selection().m_dragSelEnd = end;
        g.MarkRowRange(g.Selection().m_dragSelAnchor, end, 1);
      }
    } else if (g.Selection().m_blockDragging || g.Selection().m_indicatorDragging) {
      g.Selection().m_blockEndRow = end;
    }
  }
  if (columns != 0 && g.Selection().m_blockDragging) {
    if (columns < 0) {
      const int col = g.m_leftCol - 1;
      g.Selection().m_blockEndCol = col < 0 || col < g.model_.m_fixedColCount ? 0 : col;
    } else {
      g.Selection().m_blockEndCol = std::min(std::max(LastColumnInView(), 0), g.LastColumnIndex());
    }
  }
}
