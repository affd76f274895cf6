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

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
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

// Device contexts of a window: the client area (GetDC, declared with the drawing layer's
// device contexts) or the whole window (GetWindowDC), drawing into the surface of the
// window's top-level window at the window's place and clipped to it. Release each one with
// ReleaseDC.
HDC GetWindowDC(HWND hwnd);

namespace plat::win {

// The update region of a window as client rectangles (for tests).
std::vector<RECT> UpdateRegion(HWND hwnd);

// The surface a top-level window (or the top-level window of a child) draws into, the size
// of its window rectangle, made on first use; a test reads its pixels or saves it as PNG.
// Null for a window that does not exist.
plat::gdi::Surface* WindowSurface(HWND hwnd);

// While held, no window is painted on its own: message retrieval makes no WM_PAINT, and
// UpdateWindow and RedrawWindow with RDW_UPDATENOW send none, so update regions only gather.
// For a process that shows no picture (the page host writing only its window tree), where
// every paint would draw into a surface that nobody reads. A window painted on purpose (a
// WM_PAINT sent to it, PaintWindowTree) still paints. Off by default.
void HoldPainting(bool held);
// Whether painting is held. A control that draws into its window at once, outside WM_PAINT,
// may then leave the window invalid instead, to be painted once painting is let go.
bool PaintingHeld();

namespace detail {
// The first visible window of the thread that needs painting, or null.
HWND FindWindowToPaint(DWORD thread_id);
// A device context over the window's client area, clipped further to clip (client
// coordinates); the one BeginPaint hands out.
HDC ClientDc(HWND hwnd, const RECT* clip);
// A device context of the window's surface that draws nothing, for measuring text: it measures
// as the window's own DC does (the same backend and mapping) without working out what of the
// window shows. Null where GetDC of the window would be null; freed with ReleaseDC.
HDC MeasuringDc(HWND hwnd);
// Makes GetDC of a window reach this layer (once).
void InstallWindowDcProvider();
// Drops a top-level window's surface when the window goes.
void ForgetWindowSurface(HWND hwnd);
// The default drawing of the window's frame, caption and client edge (WM_NCPAINT).
void PaintNonClient(HWND hwnd);
}  // namespace detail

}  // namespace plat::win
