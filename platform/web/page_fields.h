// The page's own form fields as windows: an INPUT of type text (or without a type) or
// password shows as an "Edit" window, an INPUT of type button as a "Button" window, each at
// its element's place (platform/web/element_place.h) in the page's host window, so that a
// page's text boxes and buttons show and take typed input before any control is on it.
// What a user types into the edit becomes the element's value (its property-change sinks
// hear DISPID_ELEMENT_VALUE); a value script puts shows in the window.
#pragma once

#include "platform/web/page.h"
#include "platform/win/defs.h"

namespace plat::web {

// Whether the element is a field shown as a window.
bool IsWindowedField(const Element& element);

// Makes the field's window, when the element is such a field, has a place and the page has
// a host window and the element has no window yet; answers the window (null when none).
HWND CreatePageField(Element& element);

// Makes the window of every such field of the page.
void CreatePageFields(Document* document);

}  // namespace plat::web
