// Reading the text area's downloads through the platform's code-page conversion.
#include "inputctl/textarea/text_decode.h"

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
      return Strict(CP_UTF8, DropPrefix(bytes, "\xEF\xBB\xBF"));
    case CP_UTF7:
      return Strict(CP_UTF7, bytes);
    default:
      return plat::text::ToUtf16(bytes, CP_ACP);
  }
}
