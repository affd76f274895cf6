// A window and everything below it as one picture and as text: every visible window is
// painted (its frame, its background and its contents) into the top-level window's surface,
// parents before children and siblings back to front, as the screen would show them; and
// the tree is written out one window a line, for programs that show what a page built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win/defs.h"

namespace plat::win {

// Paints the window and its visible descendants now: WM_NCPAINT, WM_ERASEBKGND and
// WM_PAINT each, whatever their update state. The result is in WindowSurface(root).
void PaintWindowTree(HWND root);

// The window and its descendants, one line each, indented two spaces a level, children in
// z-order from back to front:
//   "Class" "text" x,y WxH client WxH style=0x00000000 exstyle=0x00000000 [hidden]
// x,y is the window's place in its parent's client area (the screen for a top-level one).
std::string DumpWindowTree(HWND root);
// The same lines handed on as they are made, one window's line (with its newline) at a time:
// for a caller that writes a large tree out without holding all of it.
void DumpWindowTree(HWND root, const std::function<void(std::string_view line)>& write);

}  // namespace plat::win
