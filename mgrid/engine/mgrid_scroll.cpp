// Vertical scrolling by records and horizontal scrolling by stops, the two scroll bars, and
// the scroll, wheel and size messages. The screen rows are a page of records plus one partly
// shown record; the top row index is the first screen row's place along the visible walk.
#include <algorithm>
#include <set>
#include <vector>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

template <class F>
void EachColumn(const CMGridColumnList& list, F&& f) {
  for (auto* n = list.GetHead(); n; n = n->next) f(*static_cast<const CMGridColumn*>(n->value()));
}

}  // namespace

// ---- The visible walk ----

long CMGridEngine::VisibleIndexOf(const CMGridRowNode* node) const {
  if (!node || node == tree_.GetRoot()) return 0;
  // A flat tree holds rows 1..n in order, all visible: the row is the place.
  if (flat_rows_) return node->row;
  return tree_.VisibleIndex(node);
}

CMGridRowNode* CMGridEngine::VisibleNodeAt(long index) const {
  if (index < 1 || index > static_cast<long>(tree_.GetVisibleCount())) return nullptr;
  if (flat_rows_) return tree_.FindByRow(index);
  return tree_.VisibleAt(index);
}

void CMGridEngine::FillScreen(CMGridRowNode* first, long top, long count) {
  screen_rows_.clear();
  for (CMGridRowNode* n = first; n && static_cast<long>(screen_rows_.size()) < count;
       n = tree_.NextVisible(n))
    screen_rows_.push_back(n);
  top_row_ = screen_rows_.empty() ? 1 : top;
}

void CMGridEngine::FireScrolling(bool horizontal, bool from_set_scrolling) {
  if (!events_) return;
  // A horizontal step asked by SetScrolling names the stop first.
  if (horizontal && from_set_scrolling)
    events_->Fire_OnScrolling(horizontal_position_, top_row_, 1);
  else
    events_->Fire_OnScrolling(top_row_, horizontal_position_, from_set_scrolling ? 1 : 0);
}

// ---- Vertical ----

void CMGridEngine::SetTopRow(CMGridRowNode* node) {
  screen_rows_.clear();
  if (!node) return;
  const long page = std::max<long>(GetRowsPerPage(), 1);
  CMGridRowNode* n = node;
  for (; n && static_cast<long>(screen_rows_.size()) < page + 1; n = tree_.NextVisible(n))
    screen_rows_.push_back(n);
  long top = VisibleIndexOf(node);
  if (!n && static_cast<long>(screen_rows_.size()) < page + 1) {
    // The end came first: earlier rows in front until a page shows.
    std::vector<CMGridRowNode*> front;
    for (CMGridRowNode* p = tree_.PrevVisible(node);
         p && static_cast<long>(front.size() + screen_rows_.size()) < page;
         p = tree_.PrevVisible(p))
      front.push_back(p);
    screen_rows_.insert(screen_rows_.begin(), front.rbegin(), front.rend());
    top -= static_cast<long>(front.size());
  }
  top_row_ = std::max<long>(top, 1);
}

namespace {

// Whether a comes before b in tree order (pre-order of the row tree).
bool TreeOrderBefore(const CMGridRowNode* a, const CMGridRowNode* b) {
  if (a == b) return false;
  std::vector<const CMGridRowNode*> pa, pb;
  for (const CMGridRowNode* n = a; n; n = n->parent) pa.push_back(n);
  for (const CMGridRowNode* n = b; n; n = n->parent) pb.push_back(n);
  auto ia = pa.rbegin(), ib = pb.rbegin();
  while (ia != pa.rend() && ib != pb.rend() && *ia == *ib) ++ia, ++ib;
  if (ia == pa.rend()) return true;   // a is an ancestor of b
  if (ib == pb.rend()) return false;  // b is an ancestor of a
  for (const CMGridRowNode* s = (*ia)->next; s; s = s->next)
    if (s == *ib) return true;
  return false;
}

}  // namespace

void CMGridEngine::EnsureRowVisible(CMGridRowNode* node) {
  if (!node || screen_rows_.empty()) return;
  const long at = ScreenIndexOf(node);
  if (at >= 0 && at + 1 < static_cast<long>(screen_rows_.size())) return;
  const long page = std::max<long>(GetRowsPerPage(), 1);
  bool bottom;
  if (tree_.type == 1)
    bottom = !TreeOrderBefore(node, screen_rows_.front());
  else
    bottom = node->row >= screen_rows_.front()->row && node->row >= screen_rows_.back()->row;
  const long index = VisibleIndexOf(node);
  if (bottom) {
    // The node last of a page, the row after it partly shown.
    CMGridRowNode* first = node;
    long before = 0;
    for (CMGridRowNode* p = tree_.PrevVisible(node); p && before + 1 < page;
         p = tree_.PrevVisible(p), ++before)
      first = p;
    FillScreen(first, index - before, before + 2);
  } else {
    FillScreen(node, index, page + 1);
  }
  FireScrolling(false, false);
}

int CMGridEngine::ScrollDown(long n, bool from_set_scrolling) {
  if (screen_rows_.empty() || n <= 0) return 0;
  const long page = std::max<long>(GetRowsPerPage(), 1);
  const long size = static_cast<long>(screen_rows_.size());
  const long top = flat_rows_ ? screen_rows_.front()->row : top_row_;
  const long visible = static_cast<long>(tree_.GetVisibleCount());
  // Rows after the last screen row.
  const long after = std::max<long>(visible - (top + size - 1), 0);
  if (size <= page && after == 0) return 0;
  // Record by record: drop the first row, then append the next one and drop the first again
  // until n rows came in; the end of the rows stops it after one more drop. Worked out in one
  // step, so a thumb drag to the end costs a page, not the distance.
  const long appended = std::min(n, after);
  const long dropped = appended == n ? appended : appended + 1;
  FillScreen(VisibleNodeAt(top + dropped), top + dropped, size + appended - dropped);
  FireScrolling(false, from_set_scrolling);
  return 1;
}

int CMGridEngine::ScrollUp(long n, bool from_set_scrolling) {
  if (screen_rows_.empty() || n <= 0) return 0;
  CMGridRowNode* first = screen_rows_.front();
  if (!tree_.PrevVisible(first)) return 0;
  const long page = std::max<long>(GetRowsPerPage(), 1);
  long size = static_cast<long>(screen_rows_.size());
  if (size > page) --size;  // the partly shown row goes
  const long top = flat_rows_ ? first->row : std::max<long>(VisibleIndexOf(first), 1);
  // Record by record, worked out in one step: the rows before the first come in front, and
  // the screen grows back to a page as rows fall off the bottom.
  const long moved = std::min(n, top - 1);
  size = std::min(page, size + moved);
  FillScreen(VisibleNodeAt(top - moved), top - moved, size);
  FireScrolling(false, from_set_scrolling);
  return 1;
}

// ---- Horizontal ----

int CMGridEngine::ScrollAreaLeft() const {
  int left = 0, right = 0, width = 0;
  if (GetFixedExtent(&left, &right, &width)) return right;
  return IndicatorWidth();
}

void CMGridEngine::ShiftScrollingColumns(int dx) {
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    CMGridColumn& c = *n->value();
    if (any_fixed_ && ColumnFixed(c)) continue;
    c.header.rect.left += dx;
    c.header.rect.right += dx;
    c.view.rect.left += dx;
    c.view.rect.right += dx;
  }
  current_x_ += dx;
}

int CMGridEngine::ScrollLeftStop(bool from_set_scrolling) {
  if (horizontal_position_ <= 1) return 0;
  const int area_left = ScrollAreaLeft();
  bool found = false;
  int most = 0;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    if (any_fixed_ && ColumnFixed(c)) return;
    if (c.header.rect.left < area_left && (!found || c.header.rect.left > most)) {
      most = c.header.rect.left;
      found = true;
    }
  });
  if (!found) return 0;
  const int d = area_left - most;
  ShiftScrollingColumns(d);
  --horizontal_position_;
  FireScrolling(true, from_set_scrolling);
  return d;
}

int CMGridEngine::ScrollRightStop(bool from_set_scrolling) {
  HWND hwnd = EngineWindow();
  if (hwnd) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_HORZ, &info);
    if (horizontal_position_ == info.nMax) return 0;
  }
  const int area_left = ScrollAreaLeft();
  const RECT body = GetBodyRect(false);
  bool beyond = false, found = false;
  int least = 0;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    if (any_fixed_ && ColumnFixed(c)) return;
    if (c.header.rect.right > body.right) beyond = true;
    if (c.header.rect.right > area_left && (!found || c.header.rect.right < least)) {
      least = c.header.rect.right;
      found = true;
    }
  });
  if (!beyond || !found) return 0;
  const int d = least - area_left;
  ShiftScrollingColumns(-d);
  ++horizontal_position_;
  FireScrolling(true, from_set_scrolling);
  return d;
}

void CMGridEngine::ScrollColumnIntoView(const CMGridColumn* column, CMGridRowNode* row) {
  if (!EngineWindow() || !column) return;
  const int right_edge = GetBodyRect(false).right;
  const int limit = any_fixed_ && !ColumnFixed(*column) ? ScrollAreaLeft() : IndicatorWidth();
  if (column->view.rect.left < limit) {
    while (column->view.rect.left < limit && ScrollLeftStop(false) != 0) {
    }
  } else {
    while (column->view.rect.right > right_edge && ScrollRightStop(false) != 0) {
      if (column->view.rect.left < limit) {
        ScrollLeftStop(false);
        break;
      }
    }
  }
  if (row) EnsureRowVisible(row);
}

// ---- Scroll bars ----

void CMGridEngine::UpdateScrollBars(int which) {
  HWND hwnd = EngineWindow();
  if (!hwnd) return;
  const RECT body = GetBodyRect(false);
  if (which & 1) {
    int fixed_left = 0, fixed_right = 0, fixed_width = 0;
    const bool fixed = GetFixedExtent(&fixed_left, &fixed_right, &fixed_width);
    const int l2 = IndicatorWidth() + (fixed ? fixed_width : 0);
    auto scrolling = [&](const CMGridColumn& c) { return !(fixed && ColumnFixed(c)); };
    // After a resize, scroll back as far as the released space allows.
    while (horizontal_position_ > 1) {
      bool out = false;
      int out_left = 0, out_width = 0, greatest_right = 0;
      EachColumn(columns_, [&](const CMGridColumn& c) {
        if (!scrolling(c)) return;
        greatest_right = std::max(greatest_right, c.header.rect.right);
        if (c.header.rect.right <= l2 && (!out || c.header.rect.left > out_left)) {
          out = true;
          out_left = c.header.rect.left;
          out_width = c.header.rect.right - c.header.rect.left;
        }
      });
      if (!out || out_width >= body.right - greatest_right) break;
      if (ScrollLeftStop(false) == 0) break;
    }
    std::vector<int> lefts;
    int least_left = kScanStart, greatest_right = 0;
    EachColumn(columns_, [&](const CMGridColumn& c) {
      if (!scrolling(c)) return;
      if (std::find(lefts.begin(), lefts.end(), c.header.rect.left) == lefts.end())
        lefts.push_back(c.header.rect.left);
      least_left = std::min(least_left, c.header.rect.left);
      greatest_right = std::max(greatest_right, c.header.rect.right);
    });
    const int body_width = body.right - body.left;
    if (!lefts.empty() && body_width < l2 + greatest_right - least_left) {
      const int x = body.left + l2 + greatest_right - body.right;
      const long beyond = std::count_if(lefts.begin(), lefts.end(), [&](int l) { return l > x; });
      const long distinct = static_cast<long>(lefts.size());
      const long most = fixed && beyond == 0 ? distinct : distinct - beyond + 1;
      scroll_flags_ |= 1;
      EnableScrollBar(hwnd, SB_HORZ, ESB_ENABLE_BOTH);
      ShowScrollBar(hwnd, SB_HORZ, TRUE);
      SCROLLINFO info{
          sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 1, static_cast<int>(most), 1, 1, 0};
      SetScrollInfo(hwnd, SB_HORZ, &info, FALSE);
    } else {
      scroll_flags_ &= ~1;
      if (props_.fix_hscroll == 1) {
        EnableScrollBar(hwnd, SB_HORZ, ESB_DISABLE_BOTH);
        ShowScrollBar(hwnd, SB_HORZ, TRUE);
      } else {
        ShowScrollBar(hwnd, SB_HORZ, FALSE);
      }
    }
  }
  if (which & 2) {
    const long visible = static_cast<long>(tree_.GetVisibleCount());
    const long page = GetRowsPerPage();
    if (page < visible) {
      scroll_flags_ |= 2;
      SCROLLINFO info{sizeof(SCROLLINFO),
                      SIF_ALL,
                      1,
                      static_cast<int>(visible),
                      static_cast<UINT>(page),
                      static_cast<int>(top_row_),
                      static_cast<int>(top_row_)};
      SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
      EnableScrollBar(hwnd, SB_VERT, ESB_ENABLE_BOTH);
      ShowScrollBar(hwnd, SB_VERT, TRUE);
    } else {
      scroll_flags_ &= ~2;
      if (props_.fix_vscroll == 1) {
        EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_BOTH);
        ShowScrollBar(hwnd, SB_VERT, TRUE);
      } else {
        ShowScrollBar(hwnd, SB_VERT, FALSE);
      }
    }
  }
}

void CMGridEngine::SetScrollPositions() {
  HWND hwnd = EngineWindow();
  if (!hwnd) return;
  if (scroll_flags_ & 2) SetScrollPos(hwnd, SB_VERT, static_cast<int>(top_row_), TRUE);
  if (scroll_flags_ & 1) SetScrollPos(hwnd, SB_HORZ, static_cast<int>(horizontal_position_), TRUE);
}

void CMGridEngine::SetScrolling(long row, long col) {
  int moved = 0;
  const long top = top_row_;
  if (row > top) moved = ScrollDown(row - top, true);
  if (row < top) moved = ScrollUp(top - row, true);
  int stepped = 0;
  if (col < horizontal_position_) stepped = ScrollLeftStop(true);
  if (col > horizontal_position_) stepped = ScrollRightStop(true);
  if (stepped != 0 || moved != 0) Redraw(nullptr);
}

// ---- Messages ----

bool CMGridEngine::OnVScroll(int code) {
  HWND hwnd = EngineWindow();
  if (!hwnd) return false;
  const long page = std::max<long>(GetRowsPerPage(), 1);
  int moved = 0;
  switch (code) {
    case SB_LINEUP:
      moved = ScrollUp(1, false);
      break;
    case SB_LINEDOWN:
      moved = ScrollDown(1, false);
      break;
    case SB_PAGEUP:
      moved = ScrollUp(page, false);
      break;
    case SB_PAGEDOWN:
      moved = ScrollDown(page, false);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_VERT, &info);
      const long to = info.nTrackPos;
      if (to > top_row_) moved = ScrollDown(to - top_row_, false);
      if (to < top_row_) moved = ScrollUp(top_row_ - to, false);
      break;
    }
    default:
      break;
  }
  if (moved) Redraw(nullptr);
  return moved != 0;
}

bool CMGridEngine::OnHScroll(int code) {
  HWND hwnd = EngineWindow();
  if (!hwnd) return false;
  int moved = 0;
  switch (code) {
    case SB_LINELEFT:
      moved = ScrollLeftStop(false);
      break;
    case SB_LINERIGHT:
      moved = ScrollRightStop(false);
      break;
    case SB_PAGELEFT:
    case SB_PAGERIGHT: {
      const int stops = CountFittingStops();
      for (int i = 0; i < stops; ++i) {
        const int d = code == SB_PAGELEFT ? ScrollLeftStop(false) : ScrollRightStop(false);
        if (d == 0) break;
        moved += d;
      }
      break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_HORZ, &info);
      while (info.nTrackPos < horizontal_position_) {
        const int d = ScrollLeftStop(false);
        if (d == 0) break;
        moved += d;
      }
      while (info.nTrackPos > horizontal_position_) {
        const int d = ScrollRightStop(false);
        if (d == 0) break;
        moved += d;
      }
      break;
    }
    default:
      break;
  }
  if (moved) Redraw(nullptr);
  return moved != 0;
}

bool CMGridEngine::OnMouseWheel(int delta) {
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const long page = std::max<long>(GetRowsPerPage(), 1);
  const long n = std::min<long>(static_cast<long>(lines), page);
  const long before = top_row_;
  const int moved = delta > 0 ? ScrollUp(n, false) : ScrollDown(n, false);
  if (moved && block_.active) block_.moving_row += top_row_ - before;
  // A mouse block's press point moves with the records.
  if (moved && mouse_state_ == kMouseBlock)
    press_point_.y += static_cast<int>(before - top_row_) * record_height_;
  if (moved) Redraw(nullptr);
  return moved != 0;
}

void CMGridEngine::OnSize(int width, int height) {
  if (width == 0 || height == 0) return;
  UpdateScrollBars(3);
  if (screen_rows_.empty()) {
    RebuildRowList();
    if (!screen_rows_.empty()) SetTopRow(screen_rows_.front());
  } else {
    SetTopRow(screen_rows_.front());
  }
}
