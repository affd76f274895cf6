// A double written with a fixed count of decimals, byte for byte as
// std::to_chars(..., std::chars_format::fixed, decimals) writes it (and so as "%.*f" does):
// the common values by integer arithmetic, the rest by to_chars itself.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace support {

// Writes value into [first, last) with `decimals` digits after the point; returns the end
// of the text, or nullptr when it does not fit.
//
// The quick road scales |value| by 10^decimals in one multiplication. Below 2^40 that
// product is within 2^-13 of the exact one, so its rounding to an integer is the exact
// value's unless the product lies that close to a half; such a value, a large one, and NaN
// and the infinities go to to_chars.
inline char* WriteFixed(char* first, char* last, double value, int decimals) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  constexpr double kLimit = 1099511627776.0;  // 2^40
  constexpr double kMargin = 1.0 / 4096;      // 2^-12
  const double magnitude = std::fabs(value);
  if (decimals >= 0 && decimals <= 9 && magnitude < kLimit) {
    const double scaled = magnitude * kScale[decimals];
    if (scaled < kLimit) {
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;  // exact below 2^40
      if (std::fabs(fraction - 0.5) > kMargin) {
        uint64_t n = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
        char digits[32];
        char* d = digits + sizeof digits;
        const int shown = decimals > 0 ? decimals : 0;
        // The decimals from the last up, then the point, then the integer part.
        for (int i = 0; i < shown; ++i) {
          *--d = static_cast<char>('0' + n % 10);
          n /= 10;
        }
        if (shown > 0) *--d = '.';
        do {
          *--d = static_cast<char>('0' + n % 10);
          n /= 10;
        } while (n != 0);
        if (std::signbit(value)) *--d = '-';
        const size_t length = static_cast<size_t>(digits + sizeof digits - d);
        if (static_cast<size_t>(last - first) < length) return nullptr;
        for (size_t i = 0; i < length; ++i) first[i] = d[i];
        return first + length;
      }
    }
  }
  const auto r = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

}  // namespace support
