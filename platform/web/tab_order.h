// The page's tab order, as a browser walks it when Tab or Shift+Tab reaches it unhandled:
// the page's form fields that show as windows and its OBJECT elements whose controls have
// windows, in document order, skipping what is hidden or disabled, round from the last to
// the first.
#pragma once

#include "platform/web/page.h"

namespace plat::web {

// Moves the focus to the tab stop after (forward) or before the one that holds the focus,
// to the first (last) when none does: an OBJECT's control is UI-activated in its place, a
// field's window takes the focus, and the element becomes the page's active element.
// Answers false when the page has no tab stop.
bool MoveFocusInPage(Document* page, bool forward);

}  // namespace plat::web
