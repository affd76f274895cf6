// The caret: one per thread, owned by one window, as on the platform. It is a rectangle in
// the owner's client coordinates, made hidden; ShowCaret and HideCaret count (a caret hidden
// twice needs two ShowCaret calls). A shown caret is drawn by inverting its rectangle in the
// owner's client area; it does not blink. Painting the owner takes the caret away while the
// window draws (BeginPaint) and draws it again afterwards (EndPaint), so it stays over what
// was painted. A test reads its place and state with plat::win::CaretState.
#pragma once

#include "platform/gdi/types.h"
#include "platform/win/defs.h"

// A null bitmap gives a solid caret; width or height 0 take one pixel.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// A null window means the caret's owner, whichever it is.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);

namespace plat::win {

struct CaretInfo {
  HWND owner = nullptr;  // null when the thread has no caret
  RECT rect{};           // client coordinates of the owner
  int hide_count = 0;
  bool drawn = false;  // shown and drawn over the owner
};
CaretInfo CaretState();

namespace detail {
// BeginPaint and EndPaint of a window: the caret leaves while it paints.
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);
}  // namespace detail

}  // namespace plat::win
