// Inside the window layer: a pop-up menu shown as a window of its own (class "#32768") with
// its modal loop. Not for use outside platform/win.
#pragma once

#include "platform/win/defs.h"

namespace plat::win::detail {

// Shows the menu at the screen point (TPM_RIGHTALIGN and TPM_CENTERALIGN place it left of
// or around the point) and runs its loop until the user picks a command or dismisses it:
// Up and Down move the highlight (over separators), Enter picks it, Escape or a click
// outside dismisses, a letter marked with "&" picks its item, Right or Enter on a sub-menu
// item opens the sub-menu (Left or Escape there goes back), a click picks the item under it,
// and the mouse over an item highlights it. Key and mouse input goes to the menu while it is
// open; other messages are dispatched as usual. When nothing is queued the thread's idle
// handler is asked for more; when it has nothing, the menu is dismissed as a click outside
// it would be. Answers the command picked, 0 for none.
UINT_PTR RunPopupMenu(HMENU menu, HWND owner, POINT at, UINT flags);

}  // namespace plat::win::detail
