// ASCII character classes and case folding, for protocol texts, names and numbers that the
// system compares or parses byte by byte. Only A-Z and a-z fold; every other code unit,
// including non-ASCII letters, compares as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace support {

template <class C>
constexpr bool IsBlank(C c) { return c == C(' ') || c == C('\t'); }
// Blank, carriage return or line feed.
template <class C>
constexpr bool IsSpace(C c) { return IsBlank(c) || c == C('\r') || c == C('\n'); }
// The C library's white space: blank, CR, LF, vertical tab and form feed.
template <class C>
constexpr bool IsCSpace(C c) { return IsSpace(c) || c == C('\v') || c == C('\f'); }
template <class C>
constexpr bool IsDigit(C c) { return c >= C('0') && c <= C('9'); }
template <class C>
constexpr bool IsUpper(C c) { return c >= C('A') && c <= C('Z'); }
template <class C>
constexpr bool IsLower(C c) { return c >= C('a') && c <= C('z'); }
template <class C>
constexpr bool IsAlpha(C c) { return IsUpper(c) || IsLower(c); }
template <class C>
constexpr bool IsAlnum(C c) { return IsAlpha(c) || IsDigit(c); }
template <class C>
constexpr bool IsHexDigit(C c) {
  return IsDigit(c) || (c >= C('a') && c <= C('f')) || (c >= C('A') && c <= C('F'));
}
// The value of a hex digit, or -1.
template <class C>
constexpr int HexValue(C c) {
  if (IsDigit(c)) return int(c - C('0'));
  if (c >= C('a') && c <= C('f')) return int(c - C('a')) + 10;
  if (c >= C('A') && c <= C('F')) return int(c - C('A')) + 10;
  return -1;
}

// A-Z to a-z; everything else unchanged.
template <class C>
constexpr C Fold(C c) { return IsUpper(c) ? C(c + (C('a') - C('A'))) : c; }
// a-z to A-Z; everything else unchanged.
template <class C>
constexpr C FoldUpper(C c) { return IsLower(c) ? C(c - (C('a') - C('A'))) : c; }

template <class C>
constexpr bool EqualFolded(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// ASCII case-insensitive equality: the rule for member, parameter and header names.
constexpr bool EqualNoCaseAscii(std::u16string_view a, std::u16string_view b) {
  return EqualFolded(a, b);
}
constexpr bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
  return EqualFolded(a, b);
}
// True when the text begins with the prefix, A to Z folded on both sides.
constexpr bool StartsWithNoCaseAscii(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}
constexpr bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}
// <0, 0 or >0 as a sorts before, with or after b, A to Z folded.
template <class C>
constexpr int CompareNoCaseAscii(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether every byte (or code unit) of the text is ASCII, eight bytes at a time.
template <class C>
inline bool IsAscii(std::basic_string_view<C> text) {
  static_assert(sizeof(C) == 1 || sizeof(C) == 2);
  constexpr uint64_t kHigh = sizeof(C) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
  constexpr size_t kPerWord = 8 / sizeof(C);
  const C* p = text.data();
  size_t n = text.size();
  uint64_t high = 0;
  for (; n >= kPerWord; p += kPerWord, n -= kPerWord) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<std::make_unsigned_t<C>>(*p);
  return (high & kHigh) == 0;
}
inline bool IsAscii(std::string_view text) { return IsAscii<char>(text); }
inline bool IsAscii(std::u16string_view text) { return IsAscii<char16_t>(text); }

}  // namespace support
