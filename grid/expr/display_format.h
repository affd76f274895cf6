// The display-format patterns of the grid ("#,###.00", "XXX-XX-XXXXX"): a number pattern
// groups the value's integer digits and writes its decimals without rounding; a text
// pattern copies the value's characters into the places of "X". A pattern that mixes the
// two kinds, or ends inside a number, gives the empty text.
#pragma once

#include <string>
#include <string_view>

std::u16string FormatDisplayText(std::u16string_view pattern, std::u16string_view value);

// The value text laid out: groups of group_size digits (none for 0) separated by group,
// then point and required plus optional decimals (value digits, then "0"; trailing "0"
// digits beyond the required ones dropped).
std::u16string FormatNumberPattern(std::u16string_view value, std::u16string_view group,
                                   std::u16string_view point, int group_size, int required,
                                   int optional);
