// Simple case mapping over the blocks named in the header, by their regular layouts.
#include "grid/expr/case_map.h"

namespace {

// Latin Extended-A: pairs (upper even, lower odd), except two runs where upper is odd and
// a few characters without a simple pair.
bool ExtendedAUpperOdd(char16_t c) {
  return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
}
bool ExtendedAWithoutPair(char16_t c) {
  return c == 0x0130 || c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F;
}

}  // namespace

char16_t ToUpperSimple(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c < 0x80) return c;
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return c - 0x20;
  if (c == 0x00FF) return 0x0178;
  if (c == 0x00B5) return 0x039C;
  if (c >= 0x0100 && c <= 0x017F && !ExtendedAWithoutPair(c)) {
    if (ExtendedAUpperOdd(c)) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c == 0x0131) return u'I';
  if (c == 0x017F) return u'S';
  if (c >= 0x03B1 && c <= 0x03C9) return c == 0x03C2 ? 0x03A3 : c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

char16_t ToLowerSimple(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 0x20;
  if (c < 0x80) return c;
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 0x20;
  if (c == 0x0178) return 0x00FF;
  if (c == 0x0130) return u'i';
  if (c >= 0x0100 && c <= 0x017F && !ExtendedAWithoutPair(c)) {
    if (ExtendedAUpperOdd(c)) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return c + 0x20;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}
