// Feeds arbitrary bytes to the escaping of text bound for a log or a terminal (request lines,
// message boxes): what comes out is well-formed UTF-8 without a control character, and every
// byte of the input is either kept as it was or stands escaped as \xNN.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = plat::utf8::Printable(in);
  std::u16string wide;
  if (!plat::utf8::Decode(out, wide)) __builtin_trap();
  for (char16_t c : wide) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) __builtin_trap();
  }
  // Undoing the escapes gives the input back: a backslash of the input is kept as it is, so
  // only "\x" followed by two upper-case hex digits where the input had none is an escape.
  std::string back;
  size_t at = 0, i = 0;
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  while (i < out.size()) {
    if (at < in.size() && out[i] == in[at]) {
      back += out[i++];
      ++at;
      continue;
    }
    if (i + 3 < out.size() && out[i] == '\\' && out[i + 1] == 'x' && hex(out[i + 2]) >= 0 &&
        hex(out[i + 3]) >= 0) {
      back += static_cast<char>(hex(out[i + 2]) * 16 + hex(out[i + 3]));
      i += 4;
      ++at;
      continue;
    }
    __builtin_trap();
  }
  if (back != in) __builtin_trap();
  return 0;
}
