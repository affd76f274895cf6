// Block selection: a rectangle of cells between an anchor corner and a moving corner, built
// by dragging the mouse (with auto-scroll on timer 4, faster the further the pointer is past
// an edge) or by the range key with the navigation keys; its client rectangle and painting.
// The block's rows are always plain dataset rows; a summary row on top only moves the block
// down when it is placed on screen.
#include <algorithm>

#include "mgrid/engine/cell_draw.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

// Past an edge by at most this many pixels the block scrolls slowly.
constexpr int kSlowDistance = 9;
constexpr UINT kSlowPeriod = 300;
constexpr UINT kFastPeriod = 100;

// Records or stops per tick by the distance past the edge (beyond the slow band).
long SpeedOf(int distance) {
  if (distance < 20) return 1;
  if (distance < 30) return 2;
  if (distance < 40) return 5;
  if (distance < 50) return 10;
  if (distance < 100) return 20;
  return 50;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

bool CMGridEngine::CancelBlockSelection() {
  const bool had = block_.active;
  if (mouse_state_ == kMouseBlock) {
    if (HWND hwnd = EngineWindow()) {
      KillTimer(hwnd, kBlockTimer);
      if (GetCapture() == hwnd) ReleaseCapture();
    }
    mouse_state_ = kMouseIdle;
  }
  block_ = CMGridBlock{};
  return had;
}

bool CMGridEngine::BlockAllowed() const {
  return (props_.drag_drop & 2) && dataset_ && CountRow() > 0 && tree_.type != 1;
}

void CMGridEngine::BeginBlock(const CMGridColumn* column, long row) {
  block_.active = true;
  block_.anchor_column = block_.moving_column = column;
  block_.anchor_fixed = block_.moving_fixed = column && ColumnFixed(*column) && any_fixed_;
  block_.anchor_row = block_.moving_row = row;
}

// ---- Mouse blocks ----

bool CMGridEngine::BeginMouseBlock(int x, int y) {
  if (!BlockAllowed()) return false;
  const MGridHit hit = HitTest(press_point_.x, press_point_.y);
  if ((hit.area != kHitCell && hit.area != kHitSubtotal) || !hit.column || hit.row < 1)
    return false;
  BeginBlock(hit.column, hit.row);
  block_.directions = 0;
  block_.speed = 1;
  RECT client{};
  HWND hwnd = EngineWindow();
  if (hwnd) GetClientRect(hwnd, &client);
  block_.bounds =
      RECT{IndicatorWidth(), ShownHeaderHeight() + (props_.view_summary == 2 ? record_height_ : 0),
           client.right, client.bottom};
  drag_.last_x = x;
  drag_.last_y = y;
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
  if (hwnd) SetCapture(hwnd);
  mouse_state_ = kMouseBlock;
  return true;
}

bool CMGridEngine::HorizontalAtFirstStop() const { return horizontal_position_ <= 1; }

bool CMGridEngine::HorizontalAtLastStop() const {
  HWND hwnd = EngineWindow();
  if (!hwnd) return true;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, SB_HORZ, &info);
  return horizontal_position_ >= info.nMax;
}

const CMGridColumn* CMGridEngine::FirstColumnOfFirstSubline() const {
  const CMGridColumn* best = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || c.view.rect.top != 0) continue;
    if (!best || c.view.rect.left < best->view.rect.left) best = &c;
  }
  return best;
}

const CMGridColumn* CMGridEngine::LastColumnOfBottomSubline() const {
  const CMGridColumn* best = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || c.view.rect.bottom != record_height_) continue;
    if (!best || c.view.rect.right > best->view.rect.right) best = &c;
  }
  return best;
}

void CMGridEngine::SetMovingColumnAt(int x) {
  const RECT& b = block_.bounds;
  auto set = [&](const CMGridColumn* c) {
    if (!c) return;
    block_.moving_column = c;
    block_.moving_fixed = any_fixed_ && ColumnFixed(*c);
  };
  const bool bar = (scroll_flags_ & 1) != 0;
  if (x > b.right) {
    if (bar && !HorizontalAtLastStop()) return;
    set(LastColumnOfBottomSubline());
    return;
  }
  if (x < b.left) {
    if (bar && !HorizontalAtFirstStop()) return;
    set(FirstColumnOfFirstSubline());
    return;
  }
  MGridHit hit = HitTest(x, b.top + 1);
  if (!hit.column) return;
  if (any_fixed_) {
    int fixed_left = 0, fixed_right = 0, fixed_width = 0;
    GetFixedExtent(&fixed_left, &fixed_right, &fixed_width);
    const bool inside = x < fixed_right;
    const bool crossing = (block_.anchor_fixed && block_.moving_fixed && !inside) ||
                          (block_.anchor_fixed && !block_.moving_fixed && inside) ||
                          (!block_.anchor_fixed && !block_.moving_fixed && inside);
    if (crossing && horizontal_position_ > 1) {
      int scrolled = 0;
      while (int d = ScrollLeftStop(false)) scrolled += d;
      if (!block_.anchor_fixed) press_point_.x += scrolled;
      hit = HitTest(x, b.top + 1);
      if (!hit.column) return;
    }
  }
  set(hit.column);
}

void CMGridEngine::SetMovingCorner(int x, int y) {
  SetMovingColumnAt(x);
  const RECT& b = block_.bounds;
  const long count = CountRow();
  if (y > b.bottom) {
    if (!screen_rows_.empty() && GetRowIndex(screen_rows_.back()) == count)
      block_.moving_row = count;
  } else if (y >= b.top) {
    const MGridHit hit = HitTest(b.left + 1, y);
    if (hit.row >= 1 && hit.row <= count) block_.moving_row = hit.row;
  } else if (!screen_rows_.empty() && GetRowIndex(screen_rows_.front()) == 1) {
    block_.moving_row = 1;
  }
}

void CMGridEngine::TrackMouseBlock(int x, int y) {
  if (mouse_state_ != kMouseBlock || (x == drag_.last_x && y == drag_.last_y)) return;
  drag_.last_x = x;
  drag_.last_y = y;
  SetMovingCorner(x, y);
  const RECT& b = block_.bounds;
  int directions = 0, distance = 0;
  if (x < b.left) {
    directions = kBlockLeft;
    distance = b.left - x;
  } else if (x > b.right) {
    directions = kBlockRight;
    distance = x - b.right;
  }
  if (y < b.top) {
    directions |= kBlockUp;
    distance = b.top - y;
  } else if (y > b.bottom) {
    directions |= kBlockDown;
    distance = y - b.bottom;
  }
  block_.directions = directions;
  block_.distance = distance;
  HWND hwnd = EngineWindow();
  if (!hwnd) return;
  if (directions == 0) {
    KillTimer(hwnd, kBlockTimer);
    return;
  }
  KillTimer(hwnd, kBlockTimer);
  UINT period = kSlowPeriod;
  block_.speed = 1;
  if (distance > kSlowDistance) {
    period = kFastPeriod;
    block_.speed = SpeedOf(distance);
  }
  SendMessageW(hwnd, WM_TIMER, kBlockTimer, 0);
  // The tick may have dropped every direction (nothing left to scroll).
  if (mouse_state_ == kMouseBlock && block_.directions)
    SetTimer(hwnd, kBlockTimer, period, nullptr);
}

void CMGridEngine::OnBlockTimer() {
  HWND hwnd = EngineWindow();
  if (mouse_state_ != kMouseBlock) {
    if (hwnd) KillTimer(hwnd, kBlockTimer);
    return;
  }
  const RECT& b = block_.bounds;
  if (block_.directions & kBlockLeft) {
    if (const int d = ScrollLeftStop(false)) {
      SetMovingColumnAt(b.left + 1);
      if (!block_.anchor_fixed) press_point_.x += d;
    } else {
      block_.directions &= ~kBlockLeft;
    }
  }
  if (block_.directions & kBlockRight) {
    if (const int d = ScrollRightStop(false)) {
      SetMovingColumnAt(b.right - 1);
      if (!block_.anchor_fixed) press_point_.x -= d;
    } else {
      block_.directions &= ~kBlockRight;
    }
  }
  if (block_.directions & (kBlockUp | kBlockDown)) {
    const bool up = (block_.directions & kBlockUp) != 0;
    const long before = VisibleIndexOf(screen_rows_.empty() ? nullptr : screen_rows_.front());
    if (up)
      ScrollUp(block_.speed, false);
    else
      ScrollDown(block_.speed, false);
    const long after = VisibleIndexOf(screen_rows_.empty() ? nullptr : screen_rows_.front());
    if (after != before && !screen_rows_.empty()) {
      block_.moving_row = GetRowIndex(up ? screen_rows_.front() : screen_rows_.back());
      press_point_.y += static_cast<int>(before - after) * record_height_;
    } else {
      block_.directions &= ~(kBlockUp | kBlockDown);
    }
  }
  if (!block_.directions && hwnd) KillTimer(hwnd, kBlockTimer);
  Redraw(nullptr);
}

void CMGridEngine::EndMouseBlock() {
  if (mouse_state_ != kMouseBlock) return;
  mouse_state_ = kMouseIdle;
  if (HWND hwnd = EngineWindow()) {
    KillTimer(hwnd, kBlockTimer);
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  block_.directions = 0;
}

// ---- Keys ----

bool CMGridEngine::StepLeft(const CMGridColumn** column, int subline) {
  const CMGridColumn* from = *column;
  if (!from) return false;
  const int top = static_cast<size_t>(subline) < subline_tops_.size()
                      ? subline_tops_[static_cast<size_t>(subline)]
                      : from->view.rect.top;
  const CMGridColumn* best = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || &c == from) continue;
    if (!(c.view.rect.top <= top && top < c.view.rect.bottom)) continue;
    if (c.view.rect.right > from->view.rect.left) continue;
    if (!best || c.view.rect.right > best->view.rect.right) best = &c;
  }
  if (best) {
    *column = best;
    return true;
  }
  return false;
}

bool CMGridEngine::StepRight(const CMGridColumn** column, int subline) {
  const CMGridColumn* from = *column;
  if (!from) return false;
  if (any_fixed_ && ColumnFixed(*from) && horizontal_position_ > 1) {
    // The right-most fixed column with scrolling columns out of view: they come back first.
    bool rightmost = true;
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (c.IsVisible() && ColumnFixed(c) && c.view.rect.right > from->view.rect.right)
        rightmost = false;
    }
    if (rightmost) {
      while (ScrollLeftStop(false)) {
      }
      return true;
    }
  }
  const int bottom = static_cast<size_t>(subline) < subline_tops_.size()
                         ? subline_tops_[static_cast<size_t>(subline)]
                         : from->view.rect.top;
  const CMGridColumn* best = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || &c == from) continue;
    if (!(c.view.rect.top <= bottom && bottom < c.view.rect.bottom)) continue;
    if (c.view.rect.left < from->view.rect.right) continue;
    if (!best || c.view.rect.left < best->view.rect.left) best = &c;
  }
  if (best) {
    *column = best;
    return true;
  }
  return false;
}

bool CMGridEngine::BlockKey(WPARAM key) {
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      break;
    default:
      return false;
  }
  if (!BlockAllowed() || !cell_mode_ || !current_row_ || !current_column_) return false;
  if (!block_.active) BeginBlock(current_column_, GetRowIndex(current_row_));
  const long count = CountRow();
  const long page = std::max<long>(GetRowsPerPage(), 1);
  auto first_screen_row = [&] {
    return screen_rows_.empty() ? 0 : GetRowIndex(screen_rows_.front());
  };
  switch (key) {
    case VK_LEFT: {
      // Walked by whole columns along the first sub-line.
      const CMGridColumn* c = block_.moving_column;
      if (StepLeft(&c, 0)) {
        block_.moving_column = c;
        block_.moving_fixed = any_fixed_ && ColumnFixed(*c);
      }
      break;
    }
    case VK_RIGHT: {
      const CMGridColumn* c = block_.moving_column;
      const int subline = subline_tops_.empty() ? 0 : static_cast<int>(subline_tops_.size()) - 1;
      if (StepRight(&c, subline) && c != block_.moving_column) {
        block_.moving_column = c;
        block_.moving_fixed = any_fixed_ && ColumnFixed(*c);
      }
      break;
    }
    case VK_UP: {
      if (block_.moving_row <= 1) break;
      const bool at_top = block_.moving_row == first_screen_row();
      --block_.moving_row;
      if (at_top) ScrollUp(1, false);
      break;
    }
    case VK_DOWN: {
      if (block_.moving_row >= count) break;
      ++block_.moving_row;
      const bool full = static_cast<long>(screen_rows_.size()) > page;
      if (full && !screen_rows_.empty() && block_.moving_row == GetRowIndex(screen_rows_.back()))
        ScrollDown(1, false);
      break;
    }
    case VK_PRIOR:
      block_.moving_row = std::max<long>(block_.moving_row - page, 1);
      ScrollUp(page, false);
      break;
    case VK_NEXT:
      block_.moving_row = std::min<long>(block_.moving_row + page, count);
      ScrollDown(block_.moving_row == count ? page + 1 : page, false);
      break;
    case VK_HOME:
      while (ScrollLeftStop(false)) {
      }
      if (const CMGridColumn* c = FirstColumnOfFirstSubline()) {
        block_.moving_column = c;
        block_.moving_fixed = any_fixed_ && ColumnFixed(*c);
      }
      break;
    case VK_END:
      while (ScrollRightStop(false)) {
      }
      if (const CMGridColumn* c = LastColumnOfBottomSubline()) {
        block_.moving_column = c;
        block_.moving_fixed = any_fixed_ && ColumnFixed(*c);
      }
      break;
    default:
      break;
  }
  ScrollColumnIntoView(block_.moving_column, tree_.FindByRow(block_.moving_row));
  Redraw(nullptr);
  return true;
}

// ---- Placing and painting ----

RECT CMGridEngine::GetBlockRect() const {
  RECT out{0, 0, 0, 0};
  const CMGridColumn* a = block_.anchor_column;
  const CMGridColumn* m = block_.moving_column;
  if (!block_.active || !a || !m || record_height_ <= 0) return out;
  // A fixed corner stands left of a scrolling one.
  const bool a_left = block_.anchor_fixed != block_.moving_fixed
                          ? block_.anchor_fixed
                          : a->view.rect.left <= m->view.rect.left;
  const CMGridColumn* l = a_left ? a : m;
  const CMGridColumn* r = a_left ? m : a;
  int left = std::min(l->view.rect.left, r->view.rect.left);
  int right = std::max(l->view.rect.right, r->view.rect.right);
  // Each edge widens outward to whole header cells that span it.
  for (bool widened = true; widened;) {
    widened = false;
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridCellRect& h = n->value()->header.rect;
      if (h.left < left && left < h.right) {
        left = h.left;
        widened = true;
      }
      if (h.left < right && right < h.right) {
        right = h.right;
        widened = true;
      }
    }
  }
  int fixed_left = 0, fixed_right = 0, fixed_width = 0;
  const int floor = !block_.anchor_fixed && !block_.moving_fixed &&
                            GetFixedExtent(&fixed_left, &fixed_right, &fixed_width)
                        ? fixed_right
                        : IndicatorWidth();
  left = std::max(left, floor);
  if (right <= left) return out;
  const long low = std::min(block_.anchor_row, block_.moving_row);
  const long high = std::max(block_.anchor_row, block_.moving_row);
  long first = -1, last = -1;
  for (size_t i = 0; i < screen_rows_.size(); ++i) {
    const long row = GetRowIndex(screen_rows_[i]);
    if (row < low || row > high) continue;
    if (first < 0) first = static_cast<long>(i);
    last = static_cast<long>(i);
  }
  if (first < 0) return out;
  // The summary row on top shifts the records, not the block's rows.
  const int top = ShownHeaderHeight() + (props_.view_summary == 2 ? record_height_ : 0);
  out = RECT{left, top + record_height_ * static_cast<int>(first), right,
             top + record_height_ * static_cast<int>(last + 1)};
  return out;
}

void CMGridEngine::PaintBlock(HDC dc) {
  if (!(props_.drag_drop & 2)) return;
  const COLORREF colour = static_cast<COLORREF>(props_.selected_color);
  auto blend = [&](const RECT& r, BYTE alpha) {
    if (!Empty(r)) BlendRect(dc, r, colour, alpha);
  };
  if (block_.active) blend(GetBlockRect(), SelectionAlpha());
  if (mouse_state_ != kMouseBlock) return;
  // The rubber band between the press and the pointer, within the allowed area.
  const RECT& b = block_.bounds;
  RECT band{
      std::min<LONG>(press_point_.x, drag_.last_x), std::min<LONG>(press_point_.y, drag_.last_y),
      std::max<LONG>(press_point_.x, drag_.last_x), std::max<LONG>(press_point_.y, drag_.last_y)};
  if (band.right < b.left || band.left > b.right || band.bottom < b.top || band.top > b.bottom)
    return;
  int fixed_left = 0, fixed_right = 0, fixed_width = 0;
  if (!block_.anchor_fixed && !block_.moving_fixed &&
      GetFixedExtent(&fixed_left, &fixed_right, &fixed_width))
    band.left = std::max<LONG>(band.left, fixed_right);
  band.left = std::max(band.left, b.left);
  band.top = std::max(band.top, b.top);
  band.right = std::min(band.right, b.right);
  band.bottom = std::min(band.bottom, b.bottom);
  blend(band, static_cast<BYTE>(props_.selected_color_rate));
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, band.left, band.top, nullptr);
  LineTo(dc, band.right, band.top);
  LineTo(dc, band.right, band.bottom);
  LineTo(dc, band.left, band.bottom);
  LineTo(dc, band.left, band.top);
  SelectObject(dc, old);
  DeleteObject(pen);
}
