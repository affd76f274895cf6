// The shared text pieces of the export documents (markup_text.h).
#include "gridkit/writers/markup_text.h"

#include <algorithm>
#include <bit>

#include "common/colour.h"
#include "support/ascii.h"

namespace gridkit {

namespace {

constexpr TitleKey kTitleKeys[] = {
    {u"font-face", u"font-family:", false},
    {u"font-size", u"font-size:", false},
    {u"font-color", u"color:", false},
    {u"font-bold", u"font-weight:700;", true},
    {u"font-italic", u"font-style:italic;", true},
    {u"font-underline", u"text-decoration:underline;text-underline-style:single;", true},
    {u"bgcolor", u"background:", false},
    {u"align", u"text-align:", false},
    {u"line-width", u"border:", false},
    {u"line-color", u"border-", false},
};

}  // namespace

void AppendEscaped(std::u16string* out, std::u16string_view text, unsigned escape) {
  ForEachEscaped(text, escape, [out](std::u16string_view piece) { out->append(piece); });
}

std::u16string Escaped(std::u16string_view text, unsigned escape) {
  std::u16string out;
  out.reserve(text.size());
  AppendEscaped(&out, text, escape);
  return out;
}

int AppendSpacerun(std::u16string* out, std::u16string_view text, const SpacerunStyle& style) {
  return ForEachSpacerun(text, style, [out](std::u16string_view piece) { out->append(piece); });
}

std::u16string HtmlColour(COLORREF colour) {
  char16_t text[7];
  ColorToHtmlChars(colour, text);
  return std::u16string(text, 7);
}

void AppendUtf16Le(std::string* out, std::u16string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    out->append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return;
  }
  const size_t at = out->size();
  out->resize(at + text.size() * 2);
  char* p = out->data() + at;
  for (char16_t c : text) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
}

long LeadingNumber(std::u16string_view text, long limit) {
  long n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    n = std::min<long>(n * 10 + (c - u'0'), limit);
  }
  return n;
}

bool SafeCssValue(std::u16string_view v, CssValueCheck check) {
  if (check == CssValueCheck::kPlain)
    return v.find_first_of(u";{}<>\"'\\") == std::u16string_view::npos;
  if (v.empty()) return false;
  for (char16_t c : v) {
    if (c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'{' || c == u'}' || c == u'\\' ||
        c == u';' || c == u'&' || c < 0x20) {
      return false;
    }
  }
  return v.find(u"/*") == std::u16string_view::npos;
}

const TitleKey* FindTitleKey(std::u16string_view key) {
  for (const TitleKey& k : kTitleKeys) {
    if (support::EqualNoCaseAscii(k.key, key)) return &k;
  }
  return nullptr;
}

void AppendTitleCss(std::u16string* css, const TitleKey& key, std::u16string_view value) {
  if (key.flag) {
    *css += key.css;
    return;
  }
  if (key.key == u"line-color") {
    for (std::u16string_view side : {u"left", u"top", u"right", u"bottom"}) {
      *css += key.css;
      *css += side;
      *css += u":solid ";
      *css += value;
      *css += u';';
    }
    return;
  }
  *css += key.css;
  *css += value;
  *css += u';';
}

}  // namespace gridkit
