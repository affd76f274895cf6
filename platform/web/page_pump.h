// The page host's message loop step: as the browser's own loop does, every key message
// retrieved from the queue is offered to the top browser (its IOleInPlaceActiveObject's
// TranslateAccelerator) before it is translated and dispatched, so that the page's
// UI-active control, and through the runtime control its key maps, tab groups and frames,
// see a keystroke before the window that has the focus. A key the browser takes (S_OK) is
// not dispatched.
#pragma once

#include <cstddef>

#include "platform/com/ole_control.h"
#include "platform/win/defs.h"

namespace plat::web {

// Whether the message is one the browser's loop offers (WM_KEYFIRST to WM_KEYLAST).
bool IsKeyMessage(UINT message);

// Offers a key message to the browser; true when it took it. Other messages and a null
// browser answer false.
bool PreTranslatePageMessage(IOleInPlaceActiveObject* browser, MSG* msg);

// Retrieves and handles what is queued now, without waiting (as plat::win::PumpPending),
// offering every key message to the browser first. Answers how many messages were handled.
// Stops at WM_QUIT, which stays queued.
size_t PumpPageMessages(IOleInPlaceActiveObject* browser);

}  // namespace plat::web
