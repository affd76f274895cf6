// An element's place on its page: where the page host puts the control of an OBJECT element
// and the window of a form field. The place comes from the element's style ("left: 20px;
// top: 20px; width: 200px; height: 24px"), else from its attributes of the same names.
#pragma once

#include <optional>

#include "platform/gdi/types.h"
#include "platform/web/page.h"

namespace plat::web {

// Pages are outside input: a coordinate or size beyond any window is cut to this bound, so
// that left + width never leaves the LONG range.
constexpr LONG kMaxElementPlace = 1 << 20;

// The element's place in its page's client pixels (right and bottom exclusive), or none.
// Each of left, top, width and height is read from the style when the style gives it in
// pixels ("120px", or a bare number "120"), else from the attribute of that name in pixels;
// a later declaration of the style wins over an earlier one, names compare without case.
// left and top default to 0 and may be negative; width and height must both be given and
// above 0, so an element without a size in pixels (none, a percentage, "auto") has no place
// (no size fills the window). Fractions are cut; every value is bounded by kMaxElementPlace.
std::optional<RECT> ElementPlace(const Element& element);

}  // namespace plat::web
