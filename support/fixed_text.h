// A double written with a fixed count of decimals, byte for byte as
// std::to_chars(..., std::chars_format::fixed, decimals) writes it (and so as "%.*f" does):
// the common values by integer arithmetic, the rest by to_chars itself.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace support {

// The two digits of each number below 100.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal text of m / 10^decimals (a minus first when `negative`) so that it ends
// just before `end`: the decimals from the last one up, the point (none for 0 decimals), the
// whole part ("0" when no digit is left), two digits at a time. Returns where the text
// begins; it takes at most 22 + decimals characters.
template <class Char>
inline Char* WriteScaledBackwards(Char* end, uint64_t m, int decimals, bool negative) {
  Char* at = end;
  auto pair = [&at](uint64_t two) {
    at -= 2;
    at[0] = static_cast<Char>(kDigitPairs[2 * two]);
    at[1] = static_cast<Char>(kDigitPairs[2 * two + 1]);
  };
  int k = decimals;
  for (; k >= 2; k -= 2) {
    pair(m % 100);
    m /= 100;
  }
  if (k > 0) {
    *--at = static_cast<Char>('0' + m % 10);
    m /= 10;
  }
  if (decimals > 0) *--at = static_cast<Char>('.');
  while (m >= 100) {
    pair(m % 100);
    m /= 100;
  }
  if (m >= 10) {
    pair(m);
  } else {
    *--at = static_cast<Char>('0' + m);
  }
  if (negative) *--at = static_cast<Char>('-');
  return at;
}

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
        const uint64_t n = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
        char digits[32];
        const char* d =
            WriteScaledBackwards(digits + sizeof digits, n, decimals, std::signbit(value));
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
