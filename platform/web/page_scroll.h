// A page larger than its window scrolls, as a browser's body with scroll="auto" does: the
// window shows a vertical or horizontal scroll bar when the page's extent (the places of
// its elements and the body's own width and height in pixels) is larger than the window,
// and its scroll messages move the page's windows and what is painted under them. A body
// with scroll="no" never scrolls.
#pragma once

#include "platform/web/page.h"
#include "platform/win/defs.h"

namespace plat::web {

// Pixels a press on an arrow moves the page.
constexpr int kPageScrollLine = 16;

// Shows or hides the window's scroll bars for the page's extent and keeps the position
// inside the new range, moving the page's windows with it.
void UpdatePageScroll(Document* page, HWND window);

// Handles WM_VSCROLL and WM_HSCROLL of the page's window: a line, a page, the thumb's
// position, the top or the bottom. Answers false for other messages.
bool HandlePageScroll(HWND window, UINT message, WPARAM wParam);

// The point of the page shown at the window's client origin ((0, 0) when not scrolled).
POINT PageScrollOrigin(HWND window);

}  // namespace plat::web
