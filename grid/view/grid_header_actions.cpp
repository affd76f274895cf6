// The header's move buttons: a press on one opens the list of places (a popup menu of the
// move entries) and moves by the choice; and moving a scrolling column by dragging its
// title, with a picture of the title following the pointer.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using plat::CComVariant;

void CGridView::ShowHeaderMoveList(const RECT& where) {
  if (!hwnd_) return;
  const std::vector<std::u16string>& entries = g.MoveTargets();
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < entries.size(); ++i) {
    AppendMenuW(menu, MF_STRING, i + 1, entries[i].c_str());
  }
  POINT at{where.left, where.bottom};
  ClientToScreen(hwnd_, &at);
  const UINT_PTR chosen = static_cast<UINT_PTR>(
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, 0, hwnd_, nullptr));
  const std::u16string entry = chosen > 0 && chosen <= entries.size() ? entries[chosen - 1] : u"";
  DestroyMenu(menu);
  if (!entry.empty()) {
    g.ChooseHeadMoveTarget(entry);
  } else {
    g.m_headMovePending = 0;
  }
}

// ---- Moving a column by dragging its title ----

namespace {

constexpr DISPID kDispDragDropEnable = 410;
constexpr DISPID kDispDragDropImg = 255;
constexpr LONG kDragScrollReach = 16;  // pixels inside an edge that scroll the columns
constexpr LONG kDragBelowHeader = 20;  // farther below the header the image hides, no drop

}  // namespace

// A press on a scrolling column's title with DragDropEnable may become a column move.
void CGridView::ArmHeaderDrag(LONG x, LONG y) {
  header_drag_armed_ = false;
  const LONG left = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
  if (!g.StoredBool(kDispDragDropEnable, false) || y >= g.m_headerHeight) return;
  header_drag_armed_ = x >= left && x < left + g.m_scrollColsWidth;
}

void CGridView::CancelHeaderDrag() {
  header_drag_armed_ = false;
  header_drag_col_ = header_drop_col_ = -1;
}

// The first move after the press: the scrolling column under the press is dragged, with a
// picture of its title (or the small drag picture with DragDropImg) following the pointer.
void CGridView::BeginHeaderDrag(LONG x) {
  SetCapture(hwnd_);
  const LONG left = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
  if (header_dragging_ || press_y_ < 1 || press_y_ > g.m_headerHeight - 1 || press_x_ <= left ||
      press_x_ >= g.m_clientWidth) {
    return;
  }
  const int col = ColumnFromX(press_x_);
  if (col < 0 || col >= static_cast<int>(g.m_columns.size()) || g.m_columns[col].m_fixed) return;
  header_drag_col_ = header_drop_col_ = col;
  header_dragging_ = true;
  HDC window_dc = GetDC(hwnd_);
  HDC memory = CreateCompatibleDC(window_dc);
  if (g.StoredLong(kDispDragDropImg, 0) != 0) {
    drag_image_size_ = BuiltinSize(kBmpDragImage);
  } else {
    drag_image_size_ = SIZE{g.m_columns[col].m_width, g.m_headerHeight};
  }
  drag_image_ = CreateCompatibleBitmap(window_dc, drag_image_size_.cx, drag_image_size_.cy);
  HGDIOBJ old = SelectObject(memory, drag_image_);
  if (g.StoredLong(kDispDragDropImg, 0) != 0) {
    FillRectColor(0, 0, drag_image_size_.cx, drag_image_size_.cy, memory,
                  GetSysColor(COLOR_BTNFACE));
    DrawBuiltinAt(memory, kBmpDragImage, 0, 0);
  } else {
    HGDIOBJ font = SelectObject(memory, g.GridFont());
    PaintColumnTitle(memory, 0, col);
    SelectObject(memory, font);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(hwnd_, window_dc);
  ShowDragImage(x, true);
}

// Draws (or takes away: drawing twice restores what was under it) the drag image at its place.
void CGridView::InvertDragImage() {
  if (!drag_image_ || !hwnd_) return;
  HDC dc = GetDC(hwnd_);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, drag_image_);
  BitBlt(dc, drag_image_at_.x, drag_image_at_.y, drag_image_size_.cx, drag_image_size_.cy, memory,
         0, 0, SRCINVERT);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(hwnd_, dc);
}

// The drag image moves to the pointer's x (its middle there), at the top of the header.
void CGridView::ShowDragImage(LONG x, bool show) {
  if (drag_image_shown_) InvertDragImage();
  drag_image_shown_ = false;
  if (!show || !drag_image_) return;
  drag_image_at_ = POINT{x - drag_image_size_.cx / 2, 0};
  InvertDragImage();
  drag_image_shown_ = true;
}

// A move while the title is dragged: the columns scroll near the edges, the drop column
// follows the pointer, the image follows it (hidden far below the header), and leaving to
// the right ends the drag. True when the move belonged to the header drag.
bool CGridView::OnHeaderDragMove(LONG x, LONG y) {
  if (!header_drag_armed_ || sizing_col_ >= 0) return false;
  if (!header_dragging_) {
    BeginHeaderDrag(x);
    if (!header_dragging_) CancelHeaderDrag();
    return true;
  }
  const int columns = static_cast<int>(g.m_columns.size());
  const LONG left = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
  if (x > g.m_clientWidth) {  // out to the right: the drag ends without a drop
    ShowDragImage(x, false);
    header_dragging_ = false;
    CancelHeaderDrag();
    return true;
  }
  const bool near_header = y < g.m_headerHeight + kDragBelowHeader;
  if (x > g.m_clientWidth - kDragScrollReach && near_header && LastColumnInView() < columns - 1) {
    ShowDragImage(x, false);
    if (ScrollColumns(1, FALSE, FALSE)) UpdateHScrollBar(TRUE);
  } else if (x < left + kDragScrollReach && g.m_leftCol > g.model_.m_minLeftCol) {
    ShowDragImage(x, false);
    if (ScrollColumns(-1, FALSE, FALSE)) UpdateHScrollBar(TRUE);
  }
  const int over = ColumnFromX(std::max(x, left));
  header_drop_col_ = std::clamp(over, g.model_.m_fixedColCount, std::max(columns - 1, 0));
  SetCursor(MakeCursorHandle(x > left + g.m_scrollColsWidth ? IDC_NO : IDC_ARROW));
  ShowDragImage(x, y <= g.m_headerHeight + kDragBelowHeader);
  return true;
}

// The release of a title drag: near the header the column moves to the drop column and
// OnColIndexChanged tells the page; the image goes and the header repaints.
void CGridView::EndHeaderDrag(LONG y) {
  const bool dragging = std::exchange(header_dragging_, false);
  const int from = header_drag_col_, to = header_drop_col_;
  ShowDragImage(0, false);
  if (drag_image_) DeleteObject(std::exchange(drag_image_, nullptr));
  CancelHeaderDrag();
  if (!dragging) return;
  if (GetCapture() == hwnd_) ReleaseCapture();
  const int columns = static_cast<int>(g.m_columns.size());
  if (y <= g.m_headerHeight + kDragBelowHeader && from >= 0 && to >= 0 && from < columns &&
      to < columns && from != to) {
    MoveColumnTo(from, to);
    g.Events().Fire(GRIDEVENT_OnColIndexChanged,
                    {CComVariant(static_cast<LONG>(from)), CComVariant(static_cast<LONG>(to))});
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
}

// Moves a column to another index; the band cells span their columns again, and the current
// column stays on the column it was on.
void CGridView::MoveColumnTo(int from, int to) {
  auto& cols = g.m_columns;
  const std::u16string current = CurrentColumnId();
  if (from < to) {
    std::rotate(cols.begin() + from, cols.begin() + from + 1, cols.begin() + to + 1);
  } else {
    std::rotate(cols.begin() + to, cols.begin() + from, cols.begin() + from + 1);
  }
  g.ReSpanHeaderCells();
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
    if (cols[i].m_id == current) g.m_curCol = i;
  }
  RecalcLayout();
  UpdateScrollBars();
}
