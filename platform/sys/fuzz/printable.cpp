// Feeds arbitrary bytes to the escaping of text bound for a log or a terminal (request lines,
// message boxes): what comes out is well-formed UTF-8 without a control character or a double
// quote, every backslash in it begins an escape \xNN, and undoing the escapes gives the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/utf8.h"

namespace {

int Hex(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = plat::utf8::Printable(in);
  std::u16string wide;
  if (!plat::utf8::Decode(out, wide)) __builtin_trap();
  for (char16_t c : wide) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == u'"') __builtin_trap();
  }
  // Undone from the output alone: a backslash and "xNN" is the byte NN, anything else is
  // itself.
  std::string back;
  for (size_t i = 0; i < out.size();) {
    if (out[i] != '\\') {
      back += out[i++];
      continue;
    }
    if (i + 3 >= out.size() || out[i + 1] != 'x' || Hex(out[i + 2]) < 0 || Hex(out[i + 3]) < 0)
      __builtin_trap();
    back += static_cast<char>(Hex(out[i + 2]) * 16 + Hex(out[i + 3]));
    i += 4;
  }
  if (back != in) __builtin_trap();
  return 0;
}
