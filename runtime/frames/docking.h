// Docking of a frame window at an edge of its parent: the docked edges, the snap distances,
// and the snapping while the user drags the window (WM_MOVING).
#pragma once

#include <cstdint>

#include "platform/win/defs.h"

// The edges, in the order of the docked flags.
enum class DockEdge { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

class CDocking {
 public:
  // Snap distances in pixels; 0 never snaps.
  LONG size_top = 0;
  LONG size_bottom = 0;
  LONG size_left = 0;
  LONG size_right = 0;

  bool Docked(DockEdge edge) const { return docked_[static_cast<int>(edge)] != 0; }
  // Docks the window at the edge of its parent (its opposite edge undocks), keeping its size.
  // Nothing happens to a window that is maximised or gone.
  void DockAt(HWND window, DockEdge edge);
  // Moves the window again to every edge it is docked at (left, right, top, bottom).
  void Reapply(HWND window);

  // Runs before the frame window's own handling. True when the message was taken (its
  // result in *result).
  bool OnMessage(HWND window, UINT message, LPARAM lParam, LRESULT* result);

 private:
  void OnMoving(HWND window, RECT* proposed);

  int32_t docked_[4] = {0, 0, 0, 0};
  RECT last_{0, 0, 0, 0};   // the rectangle proposed last during the drag
  RECT free_{0, 0, 0, 0};   // where the window would be without snapping
};
