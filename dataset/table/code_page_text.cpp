// Bounded code-page conversions over the platform's whole-string conversions.
#include "dataset/table/code_page_text.h"

#include <string_view>

#include "common/wide_string.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"

namespace cptext {
namespace {

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Widens text that is all ASCII; false (and `out` unset) when a byte is not.
bool WidenAscii(std::string_view text, std::u16string* out) {
  if (!support::IsAscii(text)) return false;
  out->assign(text.begin(), text.end());
  return true;
}

}  // namespace

// Not UTF-7 or ISO-2022, whose ASCII bytes can be parts of longer sequences.
bool AsciiIsItself(UINT code_page) {
  if (code_page == CP_ACP || code_page == CP_OEMCP) code_page = GetACP();
  return code_page == 949 || code_page == 932 || code_page == 936 || code_page == 950 ||
         code_page == 1252 || code_page == CP_UTF8;
}

std::u16string ToWide(UINT code_page, LPCSTR text, int max_units) {
  int length = StrLenA(text);
  if (length == 0 || max_units <= 0) return {};
  const std::string_view bytes(text, static_cast<size_t>(length));
  std::u16string wide;
  // Cells are mostly ASCII: they are widened here instead of through the code-page converter.
  if (!AsciiIsItself(code_page) || !WidenAscii(bytes, &wide)) {
    wide = plat::text::ToUtf16(bytes, code_page);
  }
  if (static_cast<int>(wide.size()) > max_units) {
    size_t keep = static_cast<size_t>(max_units);
    // Never keep half of a surrogate pair.
    if (IsLowSurrogate(wide[keep]) && IsHighSurrogate(wide[keep - 1])) --keep;
    wide.resize(keep);
  }
  return wide;
}

std::string ToNarrow(UINT code_page, LPCWSTR text, int max_bytes) {
  int length = StrLenW(text);
  if (length == 0 || max_bytes <= 0) return {};
  std::u16string_view view(text, static_cast<size_t>(length));
  std::string narrow = plat::text::FromUtf16(view, code_page);
  if (static_cast<int>(narrow.size()) <= max_bytes) return narrow;
  // Too long: character by character until the next one does not fit.
  std::string cut;
  for (size_t i = 0; i < view.size();) {
    size_t units =
        (IsHighSurrogate(view[i]) && i + 1 < view.size() && IsLowSurrogate(view[i + 1])) ? 2 : 1;
    std::string piece = plat::text::FromUtf16(view.substr(i, units), code_page);
    if (cut.size() + piece.size() > static_cast<size_t>(max_bytes)) break;
    cut += piece;
    i += units;
  }
  return cut;
}

}  // namespace cptext
