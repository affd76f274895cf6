// Docking at the parent's edges and snapping while the window is dragged.
#include "runtime/frames/docking.h"

#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

bool Outside(LONG value, LONG edge, LONG distance) {
  return value < edge - distance || value > edge + distance;
}
bool Within(LONG value, LONG edge, LONG distance) {
  return edge - distance < value && value < edge + distance;
}
void ShiftX(RECT* r, LONG dx) {
  r->left += dx;
  r->right += dx;
}
void ShiftY(RECT* r, LONG dy) {
  r->top += dy;
  r->bottom += dy;
}

}  // namespace

void CDocking::DockAt(HWND window, DockEdge edge) {
  if (!window || !IsWindow(window) || IsZoomed(window)) return;
  RECT p{0, 0, 0, 0};
  RECT w{0, 0, 0, 0};
  GetWindowRect(GetParent(window), &p);
  GetWindowRect(window, &w);
  const LONG width = w.right - w.left;
  const LONG height = w.bottom - w.top;
  LONG x = w.left - p.left;
  LONG y = w.top - p.top;
  switch (edge) {
    case DockEdge::kLeft:
      docked_[0] = 1;
      docked_[2] = 0;
      x = 0;
      break;
    case DockEdge::kRight:
      docked_[2] = 1;
      docked_[0] = 0;
      x = (p.right - p.left) - width;
      break;
    case DockEdge::kTop:
      docked_[1] = 1;
      docked_[3] = 0;
      y = 0;
      break;
    case DockEdge::kBottom:
      docked_[3] = 1;
      docked_[1] = 0;
      y = (p.bottom - p.top) - height;
      break;
  }
  MoveWindow(window, x, y, width, height, TRUE);
}

void CDocking::Reapply(HWND window) {
  for (DockEdge edge : {DockEdge::kLeft, DockEdge::kRight, DockEdge::kTop, DockEdge::kBottom}) {
    if (Docked(edge)) DockAt(window, edge);
  }
}

bool CDocking::OnMessage(HWND window, UINT message, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_NCLBUTTONDOWN:
      // The user begins to drag: the window leaves every edge.
      for (int32_t& d : docked_) d = 0;
      return false;
    case WM_MOVING:
      if (lParam) OnMoving(window, reinterpret_cast<RECT*>(lParam));
      *result = 0;
      return true;
    default:
      return false;
  }
}

void CDocking::OnMoving(HWND window, RECT* r) {
  RECT p{0, 0, 0, 0};
  GetWindowRect(GetParent(window), &p);
  if (free_.left == 0 && free_.right == 0) free_ = *r;
  if (last_.left == 0 && last_.right == 0) last_ = *r;
  // The free rectangle follows the pointer as if nothing snapped.
  free_.left += r->left - last_.left;
  free_.top += r->top - last_.top;
  free_.right += r->right - last_.right;
  free_.bottom += r->bottom - last_.bottom;

  // Right edge.
  if (docked_[2]) {
    if (Outside(free_.right, p.right, size_right)) {
      *r = free_;
      docked_[2] = 0;
    } else {
      ShiftX(r, p.right - r->right);
    }
  } else if (Within(r->right, p.right, size_right)) {
    docked_[2] = 1;
    free_.left = r->left;
    free_.right = r->right;
    ShiftX(r, p.right - r->right);
  }
  // Left edge.
  if (docked_[0]) {
    if (Outside(free_.left, p.left, size_left)) {
      *r = free_;
      docked_[0] = 0;
    } else {
      ShiftX(r, p.left - r->left);
    }
  } else if (Within(r->left, p.left, size_left)) {
    docked_[0] = 1;
    free_.left = r->left;
    free_.right = r->right;
    ShiftX(r, p.left - r->left);
  }
  // Bottom edge.
  if (docked_[3]) {
    if (Outside(free_.bottom, p.bottom, size_bottom)) {
      *r = free_;
      docked_[3] = 0;
    } else {
      ShiftY(r, p.bottom - r->bottom);
    }
  } else if (Within(r->bottom, p.bottom, size_bottom)) {
    docked_[3] = 1;
    free_.top = r->top;
    free_.bottom = r->bottom;
    ShiftY(r, p.bottom - r->bottom);
  }
  // Top edge.
  if (docked_[1]) {
    if (Outside(free_.top, p.top, size_top)) {
      *r = free_;
      docked_[1] = 0;
    } else {
      ShiftY(r, p.top - r->top);
    }
  } else if (Within(r->top, p.top, size_top)) {
    docked_[1] = 1;
    free_.top = r->top;
    free_.bottom = r->bottom;
    ShiftY(r, p.top - r->top);
  }
  last_ = *r;
}
