// The C library's reading of a decimal number from text, for the texts of pages and settings
// that hold numbers as that library's conversion functions read them.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/ascii.h"

namespace support {

// A decimal number as the C library reads one from text: leading white space, a sign, the
// digits (0 when there are none); anything after them is ignored and the value is held at
// the range of a 32-bit integer.
template <typename C>
constexpr int32_t ReadCDecimal(std::basic_string_view<C> text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == C('+') || text[i] == C('-'))) negative = text[i++] == C('-');
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - C('0'));
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}
inline int32_t ReadCDecimal(std::u16string_view text) { return ReadCDecimal<char16_t>(text); }

}  // namespace support
