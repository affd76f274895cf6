// The text pieces of the export documents that both grids write: markup escaping (which
// characters become entities is the writer's choice), "#rrggbb" colours, UTF-16LE bytes,
// bounded counts read from titles, and the CSS declarations of title items
// ("font-bold", "font-size:9pt", "line-color:red", ...).
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/types.h"

namespace gridkit {

// What escaping writes as entities beyond "&", "<" and ">".
enum MarkupEscape : unsigned {
  kEscapeBasic = 0,
  kEscapeQuotes = 1,  // '"' as "&quot;"
  kEscapeSpaces = 2,  // ' ' as "&nbsp;"
};

// The entity of a character under `escape`; empty when the character stays as it is.
constexpr std::u16string_view EntityOf(char16_t c, unsigned escape) {
  switch (c) {
    case u'&':
      return u"&amp;";
    case u'<':
      return u"&lt;";
    case u'>':
      return u"&gt;";
    case u'"':
      return (escape & kEscapeQuotes) ? u"&quot;" : u"";
    case u' ':
      return (escape & kEscapeSpaces) ? u"&nbsp;" : u"";
    default:
      return u"";
  }
}

// Hands the escaped text to `put` in pieces, in order: runs of characters that stay as they
// are (whole, never copied) and entities. This runs for every attribute of every cell.
template <class Put>
void ForEachEscaped(std::u16string_view text, unsigned escape, Put&& put) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::u16string_view entity = EntityOf(text[i], escape);
    if (entity.empty()) continue;
    put(text.substr(start, i - start));
    put(entity);
    start = i + 1;
  }
  put(text.substr(start));
}

void AppendEscaped(std::u16string* out, std::u16string_view text, unsigned escape);

// Text for the spreadsheet's HTML reader, which drops blanks unless they stand in a
// spacerun span: each blank (or each run of blanks) goes in such a span, line feeds become
// the writer's line break, everything else is escaped.
struct SpacerunStyle {
  unsigned escape = kEscapeBasic;
  bool span_per_run = false;             // a run of blanks shares one span (else one per blank)
  std::u16string_view blank = u"&nbsp";  // each blank inside its span
  std::u16string_view line_break = {};   // what a line feed becomes; empty: it stays
  bool crlf_break = false;               // CR LF is one line break
};
inline constexpr std::u16string_view kSpacerunOpen = u"<span style='mso-spacerun:yes'>";
inline constexpr std::u16string_view kSpacerunClose = u"</span>";

// Hands the text to `put` in pieces, as ForEachEscaped; answers the line breaks written.
template <class Put>
int ForEachSpacerun(std::u16string_view text, const SpacerunStyle& style, Put&& put) {
  int breaks = 0;
  size_t start = 0, i = 0;
  auto escaped_to = [&](size_t end) {
    ForEachEscaped(text.substr(start, end - start), style.escape, put);
  };
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u' ') {
      escaped_to(i);
      put(kSpacerunOpen);
      do {
        put(style.blank);
        ++i;
      } while (style.span_per_run && i < text.size() && text[i] == u' ');
      put(kSpacerunClose);
      start = i;
      continue;
    }
    const size_t line_feed =
        style.line_break.empty()                                                        ? 0
        : c == u'\n'                                                                    ? 1
        : style.crlf_break && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2
                                                                                        : 0;
    if (line_feed) {
      escaped_to(i);
      put(style.line_break);
      ++breaks;
      i += line_feed;
      start = i;
      continue;
    }
    ++i;
  }
  escaped_to(text.size());
  return breaks;
}
int AppendSpacerun(std::u16string* out, std::u16string_view text, const SpacerunStyle& style);
std::u16string Escaped(std::u16string_view text, unsigned escape);

// "#rrggbb" of a COLORREF, lower-case hex.
std::u16string HtmlColour(COLORREF colour);

// Appends the UTF-16LE bytes of a text.
void AppendUtf16Le(std::string* out, std::u16string_view text);

// The leading decimal digits of a text as a number held to `limit` (0 when there are none).
long LeadingNumber(std::u16string_view text, long limit);

// Whether a value can stand inside a CSS declaration of a style element or attribute. The
// plain check refuses ; { } < > " ' and \; the strict one also an empty value, "&", control
// characters and a comment mark "/*".
enum class CssValueCheck { kPlain, kStrict };
bool SafeCssValue(std::u16string_view value, CssValueCheck check);

// A title key's CSS: for a flag key ("font-bold") the whole declaration, else the property
// with its colon ("font-size:"); "line-color" stands for the four borders.
struct TitleKey {
  std::u16string_view key;
  std::u16string_view css;
  bool flag;
};
// The key, compared without regard to case; null for a key that has no CSS.
const TitleKey* FindTitleKey(std::u16string_view key);
// Appends a known key's declaration with its value ("text-align:center;"; a flag's value is
// not used; "line-color" gives "border-left:solid v;...;border-bottom:solid v;").
void AppendTitleCss(std::u16string* css, const TitleKey& key, std::u16string_view value);

}  // namespace gridkit
