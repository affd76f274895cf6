// The display-format patterns of the grid ("#,###.00", "XXX-XX-XXXXX"), read by the shared
// picture machine: a "!" that ends the pattern is an ordinary "!", and only a leading "-"
// stays out of the digit groups.
#pragma once

#include <string>
#include <string_view>

#include "gridkit/format/display_format.h"

inline std::u16string FormatDisplayText(std::u16string_view pattern, std::u16string_view value) {
  return gridkit::ApplyDisplayFormat(value, pattern, {});
}
