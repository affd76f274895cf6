// Feeds arbitrary download bodies to the text area's decoding under every encoding its
// headers can name (x-Encoding with x-BOM, or ApplyUTF8's UTF-8): no body may make it read
// past its end, a body that decodes gives at most one character per byte, and reading a body
// piece by piece as it arrives agrees with reading it whole.
#include "inputctl/textarea/text_decode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
  // The one-pass UTF-8 reader answers as the platform's strict conversion does.
  auto fast = DecodeUtf8Strict(body);
  std::optional<std::u16string> platform;
  const int length = static_cast<int>(body.size());
  const int n = body.empty() ? 0
                             : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(),
                                                   length, nullptr, 0);
  if (body.empty()) {
    platform = std::u16string();
  } else if (n > 0) {
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(), length, out.data(), n);
    platform = out;
  }
  if (fast != platform) __builtin_trap();
  // Read piece by piece, cut where the first byte says, it gives the same text, and the bytes
  // it read followed by those it did not are the body.
  const size_t cut = body.empty() ? 0 : (data[0] * 131u) % (body.size() + 1);
  std::u16string streamed;
  Utf8StreamDecoder stream;
  stream.Start(&streamed);
  std::string unread;
  bool ok = true;
  for (std::string_view piece : {body.substr(0, cut), body.substr(cut)}) {
    size_t taken = 0;
    if (!ok) {
      unread += piece;
    } else if (!stream.Append(piece, &taken)) {
      ok = false;
      unread += piece.substr(taken);
    }
  }
  ok = ok && stream.Complete();
  const auto whole = DecodeDownloadText(body, CP_UTF8);
  if (ok != whole.has_value() || (ok && streamed != *whole)) __builtin_trap();
  if (stream.TakenBytes() + unread != body) __builtin_trap();
  return 0;
}
