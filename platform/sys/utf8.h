// UTF-8 <-> UTF-16 conversion, the one place the system turns its UTF-16 text into the
// UTF-8 of files, environment and standard error (and back). Ill-formed input becomes
// U+FFFD, one per maximal ill-formed subsequence; the functions say whether that happened.
#pragma once

#include <string>
#include <string_view>

namespace plat::utf8 {

// Appends the UTF-16 form of `in` to `out`. False when `in` held an ill-formed sequence.
bool Decode(std::string_view in, std::u16string& out);
// Writes the UTF-16 form of `in` at `to`, which has room for in.size() units, and returns its
// end; an ill-formed sequence sets `*ok` false.
char16_t* DecodeTo(std::string_view in, char16_t* to, bool* ok = nullptr);
// Appends the UTF-8 form of `in` to `out`; a lone surrogate becomes U+FFFD. False when one
// was found.
bool Encode(std::u16string_view in, std::string& out);
// The most bytes one UTF-16 unit takes in UTF-8 (a surrogate pair takes four for its two).
constexpr size_t kMaxBytesPerUnit = 3;
// The number of bytes of the UTF-8 form of `in` (a lone surrogate takes U+FFFD's three).
size_t EncodedSize(std::u16string_view in);
// Writes the UTF-8 form of `in` at `to`, which has room for EncodedSize(in) bytes (at most
// kMaxBytesPerUnit * in.size()), and returns its end; a lone surrogate becomes U+FFFD and sets
// `*ok` false.
char* EncodeTo(std::u16string_view in, char* to, bool* ok = nullptr);

std::u16string ToUtf16(std::string_view in);
std::string FromUtf16(std::u16string_view in);

// The bytes as text safe for a log line or a terminal: well-formed UTF-8 characters stay,
// and every byte of a control character (C0, DEL, C1), of a tab or line break, of an
// ill-formed sequence, and a double quote and a backslash become "\xNN" (two upper-case
// hexadecimal digits), so that a quoted field cannot be ended early and every backslash in
// the result begins an escape.
std::string Printable(std::string_view bytes);

// Writes the one to four bytes of code point `c` (a scalar value, below 0x110000 and not a
// surrogate) at `to` and returns their end.
inline char* EncodeCodePoint(char32_t c, char* to) {
  if (c < 0x80) {
    *to++ = static_cast<char>(c);
    return to;
  }
  if (c < 0x800) {
    *to++ = static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    *to++ = static_cast<char>(0xE0 | (c >> 12));
    *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    *to++ = static_cast<char>(0xF0 | (c >> 18));
    *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  *to++ = static_cast<char>(0x80 | (c & 0x3F));
  return to;
}

// Appends the bytes of code point `c` (as EncodeCodePoint) to `out`.
inline void AppendCodePoint(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(EncodeCodePoint(c, bytes) - bytes));
}

}  // namespace plat::utf8
