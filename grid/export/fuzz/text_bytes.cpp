// Fuzz target: the text export's byte writer against its plain forms. Input: the first two
// bytes give the block's first room and the bytes written into it before the texts; the rest
// is UTF-16 code units split at U+0000 into texts, each copied as ASCII into the block after a
// delimiter of one to four bytes, and read as doubles eight bytes at a time. The block must
// hold what a copy character by character into a string holds, the copy must refuse exactly
// the texts with a character beyond ASCII, and a number's short text must be the variant
// conversion's text.
#include "grid/export/text_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/sys/utf8.h"

namespace {

bool PlainAscii(std::string* out, std::u16string_view text) {
  for (char16_t ch : text) {
    if (ch >= 0x80) return false;
  }
  for (char16_t ch : text) *out += static_cast<char>(ch);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  std::vector<std::u16string> texts(1);
  for (size_t i = 2; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      texts.emplace_back();
    } else {
      texts.back() += c;
    }
  }
  gridexport::ByteBlock block;
  const size_t room = data[0], lead = data[1] % (room + 1);
  char* const at = block.Extend(room);
  if (lead) std::memset(at, 'L', lead);
  block.Keep(at + lead);
  std::string want(lead, 'L');
  static constexpr char kDelimiters[] = "\t,\r\n";
  for (const std::u16string& text : texts) {
    // The text alone in a heap block of its length and zero: the sanitizer sees any read past.
    std::unique_ptr<char16_t[]> exact(new char16_t[text.size() + 1]);
    std::memcpy(exact.get(), text.data(), text.size() * sizeof(char16_t));
    exact[text.size()] = 0;
    const bool plain = PlainAscii(&want, text);
    if (gridexport::AppendAscii(&block, exact.get()) != plain) __builtin_trap();
    const std::string_view delimiter(kDelimiters, 1 + text.size() % 4);
    block.Append(delimiter);
    want += delimiter;
    if (block.View() != want) __builtin_trap();
  }
  for (size_t i = 2; i + 8 <= size; i += 8) {
    double value;
    std::memcpy(&value, data + i, sizeof value);
    char bytes[32];
    if (const char* end = gridexport::ShortDoubleText(value, bytes)) {
      if (std::string_view(bytes, static_cast<size_t>(end - bytes)) !=
          plat::utf8::FromUtf16(plat::NumberToText(value)))
        __builtin_trap();
    }
  }
  return 0;
}
