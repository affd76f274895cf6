// Number readings of the C run time, over plain ASCII parsing and strtod in the "C" locale.
#include "formats/crt_numbers.h"
#include "support/ascii.h"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace crt {
namespace {

using support::IsCSpace;

// Reads blanks, a sign and digits; clamps to the type's range.
template <typename Int, typename Char>
Int ToInteger(const Char* text) {
  if (!text) return 0;
  while (IsCSpace(*text)) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  using U = std::make_unsigned_t<Int>;
  const U limit =
      negative ? U(std::numeric_limits<Int>::max()) + 1 : U(std::numeric_limits<Int>::max());
  U value = 0;
  bool clamped = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    U digit = U(*text - '0');
    if (clamped || value > (limit - digit) / 10) {
      clamped = true;
      continue;
    }
    value = value * 10 + digit;
  }
  if (clamped) value = limit;
  return negative ? Int(U(0) - value) : Int(value);
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

constexpr int kMaxNumberBytes = 127;

}  // namespace

int32_t ToInt32(LPCWSTR text) { return ToInteger<int32_t>(text); }
int64_t ToInt64(LPCWSTR text) { return ToInteger<int64_t>(text); }
int32_t ToInt32(LPCSTR text) { return ToInteger<int32_t>(text); }
int64_t ToInt64(LPCSTR text) { return ToInteger<int64_t>(text); }

double ToDouble(LPCSTR text) {
  if (!text) return 0.0;
  char buffer[kMaxNumberBytes + 1];
  int n = 0;
  while (n < kMaxNumberBytes && text[n]) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  return strtod_l(buffer, nullptr, CLocale());
}

double ToDouble(LPCWSTR text) {
  if (!text) return 0.0;
  // Only ASCII can be part of a number; anything else ends it, as its narrow form would.
  char buffer[kMaxNumberBytes + 1];
  int n = 0;
  while (n < kMaxNumberBytes && text[n] && text[n] < 0x80) {
    buffer[n] = static_cast<char>(text[n]);
    ++n;
  }
  buffer[n] = 0;
  return strtod_l(buffer, nullptr, CLocale());
}

std::u16string IntText(int64_t value) {
  char16_t digits[24];
  int n = 0;
  uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  std::u16string text;
  if (value < 0) text.push_back(u'-');
  while (n) text.push_back(digits[--n]);
  return text;
}

}  // namespace crt
