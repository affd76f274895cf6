// DISPLAYFORMAT: the value text of a value and the shared picture machine as this grid reads
// it, shared by the '@' function and the grid's display masks, which bring their own value
// text.
#pragma once

#include <string>
#include <string_view>

#include "gridkit/format/display_format.h"
#include "platform/com/variant.h"

// The picture applied to the value text; the empty text when the value text is empty or the
// picture breaks the rules. A "!" makes the next character ordinary; a trailing "!" is
// dropped, and a "-" anywhere in the integer part keeps the first place out of the groups.
inline std::u16string ApplyDisplayFormat(std::u16string_view value_text,
                                         std::u16string_view picture) {
  return gridkit::ApplyDisplayFormat(value_text, picture,
                                     {.drop_trailing_escape = true, .sign_anywhere = true});
}

// The value text DISPLAYFORMAT lays out: a 32-bit integer as %d, a float or double as %f,
// a 64-bit integer as its digits, a string as itself; any other kind gives the empty text.
std::u16string DisplayFormatValueText(const VARIANT& value);
