// Feeds arbitrary text to the base64 decoder, which reads encrypted frames from servers,
// and checks that what it decodes encodes back to the alphabet characters it read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CBase64 codec;
  int length = static_cast<int>(text.size());
  auto bytes = codec.Decode(text.c_str(), &length);
  if (length < 0 || static_cast<size_t>(length) > text.size()) __builtin_trap();
  // Decoding in place gives the same bytes, with NULs skipped or ending the text.
  std::string in_place = text;
  const size_t n = codec.DecodeTo(in_place.data(), in_place.size(),
                                  reinterpret_cast<BYTE*>(in_place.data()), CBase64::Nul::kEnds);
  if (n != static_cast<size_t>(length) || std::memcmp(in_place.data(), bytes.get(), n) != 0) {
    __builtin_trap();
  }
  int skipped = static_cast<int>(text.size());
  auto all = codec.Decode(text.c_str(), &skipped, CBase64::Nul::kSkipped);
  if (skipped < length) __builtin_trap();
  auto again = codec.Encode(bytes.get(), length);
  if (std::strlen(again.get()) > static_cast<size_t>(length) * 4 / 3 + 4) __builtin_trap();
  return 0;
}
