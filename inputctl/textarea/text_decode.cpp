// Reading the text area's downloads through the platform's code-page conversion.
#include "inputctl/textarea/text_decode.h"

#include <cstdint>
#include <cstring>

#include "platform/text/code_page.h"

namespace {

std::string_view DropPrefix(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark ? bytes.substr(mark.size()) : bytes;
}

std::optional<std::u16string> Strict(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int length = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::u16string text(static_cast<size_t>(n), u'\0');
  n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), n);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');  // never more units than bytes
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  auto trail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (p < end) {
    // Runs of ASCII, eight bytes at a time: most of a page's text.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) o[i] = p[i];
      o += 8;
      p += 8;
    }
    if (p == end) break;
    const unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char16_t>(c);
      ++p;
    } else if (c >= 0xC2 && c < 0xE0) {
      if (end - p < 2 || !trail(p[1])) return std::nullopt;
      *o++ = static_cast<char16_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
      p += 2;
    } else if (c >= 0xE0 && c < 0xF0) {
      if (end - p < 3 || !trail(p[1]) || !trail(p[2])) return std::nullopt;
      if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return std::nullopt;
      *o++ = static_cast<char16_t>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
      p += 3;
    } else if (c >= 0xF0 && c < 0xF5) {
      if (end - p < 4 || !trail(p[1]) || !trail(p[2]) || !trail(p[3])) return std::nullopt;
      if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return std::nullopt;
      const uint32_t code =
          ((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F)) - 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      p += 4;
    } else {
      return std::nullopt;  // a trail byte first, an overlong lead, or past U+10FFFF
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::optional<std::u16string> DecodeDownloadText(std::string_view bytes, LONG encoding) {
  switch (encoding) {
    case CP_UTF16LE:
      bytes = DropPrefix(bytes, "\xFF\xFE");
      if (bytes.size() % 2) return std::nullopt;  // half a character
      return Strict(CP_UTF16LE, bytes);
    case CP_UTF16BE:
      bytes = DropPrefix(bytes, "\xFE\xFF");
      if (bytes.size() % 2) return std::nullopt;
      return Strict(CP_UTF16BE, bytes);
    case CP_UTF8:
      return DecodeUtf8Strict(DropPrefix(bytes, "\xEF\xBB\xBF"));
    case CP_UTF7:
      return Strict(CP_UTF7, bytes);
    default:
      return plat::text::ToUtf16(bytes, CP_ACP);
  }
}
