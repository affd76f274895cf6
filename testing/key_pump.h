// Keys through the page's key path, as a user types them: synthetic key input goes into the
// queue (platform/win/input.h) and the page pump (platform/web/page_pump.h) offers every key
// message to the top browser before it dispatches it, as the browser's loop does.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/com/ole_control.h"

namespace testkit {

// Presses each virtual key (down and up) and pumps after each.
void PressKeys(IOleInPlaceActiveObject* top, std::initializer_list<int> keys);
// Types the characters (WM_CHAR per UTF-16 unit) and pumps.
void TypeKeys(IOleInPlaceActiveObject* top, std::u16string_view text);

}  // namespace testkit
