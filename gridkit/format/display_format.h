// The display-format picture machine of both grids ("#,###.00", "XXX-XX-XXXXX"): lays a
// value text out by a picture of digit groups, decimals and character masks. A number
// picture groups the value's integer digits and writes its decimals without rounding; a mask
// copies the value's characters into the places of "X". A "!" makes the next character
// ordinary. A picture that mixes the two kinds, or ends inside a number, gives the empty
// text.
#pragma once

#include <string>
#include <string_view>

namespace gridkit {

// Where the two grids' pictures read differently.
struct DisplayFormatRules {
  // A "!" that ends the picture is dropped (else it is an ordinary "!").
  bool drop_trailing_escape = false;
  // A "-" anywhere in the integer part keeps the first digit place out of the groups (else
  // only a leading "-" does).
  bool sign_anywhere = false;
};

// The picture applied to the value text; the empty text when the value text is empty or the
// picture breaks the rules.
std::u16string ApplyDisplayFormat(std::u16string_view value_text, std::u16string_view picture,
                                  const DisplayFormatRules& rules);

}  // namespace gridkit
