// Invalidation and painting: update regions, WM_PAINT, WM_ERASEBKGND and WM_NCPAINT, and
// the device contexts of windows.
//
// What is modelled: each window keeps its update region as a list of client rectangles.
// A thread's message retrieval makes WM_PAINT for a visible window with a non-empty region
// when no other message is waiting (windows front to back, parents before children).
// BeginPaint sends WM_NCPAINT when the frame needs drawing and WM_ERASEBKGND when the
// invalidation asked for erasing, then validates the region and hands out a device context
// clipped to it; rcPaint is the region's bounding rectangle. UpdateWindow sends WM_PAINT at
// once. A window that appears or changes size is invalidated whole.
#pragma once

#include <vector>

#include "platform/win/defs.h"

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;  // the background still needs erasing (WM_ERASEBKGND answered 0)
  RECT rcPaint;
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
  BYTE rgbReserved[32] = {};
};

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A null rectangle means the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The bounding rectangle of the update region; FALSE when it is empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
// RDW_INVALIDATE/VALIDATE, RDW_ERASE, RDW_FRAME, RDW_ALLCHILDREN, RDW_UPDATENOW.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

// Device contexts of a window: the client area (GetDC) or the whole window (GetWindowDC),
// drawn into the window's surface. Release each one with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

namespace plat::win {

// The update region of a window as client rectangles (for tests).
std::vector<RECT> UpdateRegion(HWND hwnd);

namespace detail {
// The first visible window of the thread that needs painting, or null.
HWND FindWindowToPaint(DWORD thread_id);
}  // namespace detail

}  // namespace plat::win
