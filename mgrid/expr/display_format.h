// DISPLAYFORMAT's picture machine: lays a value text out by a picture of digit groups,
// decimals and character masks. One component, shared by the '@' function and the grid's
// display masks, which bring their own value text.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/variant.h"

// The picture applied to the value text; the empty text when the value text is empty or the
// picture breaks the rules. A "!" makes the next character ordinary; a trailing "!" is
// dropped.
std::u16string ApplyDisplayFormat(std::u16string_view value_text, std::u16string_view picture);

// The value text DISPLAYFORMAT lays out: a 32-bit integer as %d, a float or double as %f,
// a 64-bit integer as its digits, a string as itself; any other kind gives the empty text.
std::u16string DisplayFormatValueText(const VARIANT& value);
