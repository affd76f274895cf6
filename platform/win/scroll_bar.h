// Inside the window layer: a window's standard scroll bars (WS_VSCROLL, WS_HSCROLL) in its
// non-client area. Their parts (two arrows, the track, a thumb sized by page and range),
// their drawing in the classic look, and the press that scrolls: a line at an arrow, a page
// on the track, a drag of the thumb, each told to the window as WM_VSCROLL or WM_HSCROLL.
// Not for use outside platform/win.
#pragma once

#include "platform/win/defs.h"

namespace plat::win::detail {

// The parts of one bar, in the coordinates of the rectangle it was laid out in.
struct ScrollBarParts {
  RECT bar{};
  RECT arrow_back{};        // up or left
  RECT arrow_forward{};     // down or right
  RECT track{};             // between the arrows
  RECT thumb{};             // empty when the bar has none
  bool scrollable = false;  // the range is larger than the page and the bar is enabled
};

// What a point on a bar hits.
enum class ScrollBarPart { kNone, kArrowBack, kArrowForward, kTrackBack, kTrackForward, kThumb };

// Lays out a bar over `bar` (vertical or horizontal) for the scroll state.
ScrollBarParts LayoutScrollBar(RECT bar, bool vertical, const SCROLLINFO& info, UINT disabled);

ScrollBarPart HitScrollBar(const ScrollBarParts& parts, bool vertical, POINT p);

// The position a thumb whose leading edge lies at `thumb_start` stands for.
int ScrollPosAt(const ScrollBarParts& parts, bool vertical, const SCROLLINFO& info,
                int thumb_start);

// The window's bar rectangles in window coordinates (empty when the style has none).
RECT VerticalBarRect(HWND hwnd);
RECT HorizontalBarRect(HWND hwnd);

// Draws the window's bars and the size box between them on a window DC.
void DrawScrollBars(HWND hwnd, HDC window_dc);

// DefWindowProc's WM_NCLBUTTONDOWN on HTVSCROLL or HTHSCROLL: sends the window its
// scroll messages; a press on the thumb follows the mouse until the button goes up.
void TrackScrollBar(HWND hwnd, int bar, POINT screen);

}  // namespace plat::win::detail
