// Feeds arbitrary download bodies to the text area's decoding under every encoding its
// headers can name (x-Encoding with x-BOM, or ApplyUTF8's UTF-8): no body may make it read
// past its end, and a body that decodes gives at most one character per byte.
#include "inputctl/textarea/text_decode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the encoding; the rest is the body.
  constexpr LONG kEncodings[] = {CP_UTF8, CP_UTF16LE, CP_UTF16BE, CP_UTF7, kTextEncodingUnknown};
  const LONG encoding = kEncodings[data[0] % 5];
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto text = DecodeDownloadText(body, encoding);
  if (text && text->size() > body.size()) __builtin_trap();
  return 0;
}
