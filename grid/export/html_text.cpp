// The text pieces of the HTML exports (html_text.h).
#include "grid/export/html_text.h"

#include <algorithm>

#include "common/colour.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

bool Same(std::u16string_view a, std::u16string_view b) { return support::EqualNoCaseAscii(a, b); }

// The leading decimal number of a text (0 when there is none), held to `limit`.
long LeadingNumber(std::u16string_view text, long limit) {
  long n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    n = std::min<long>(n * 10 + (c - u'0'), limit);
  }
  return n;
}

struct KeyCss {
  std::u16string_view key;
  std::u16string_view css;
  bool flag;  // the CSS text is a whole declaration
};
constexpr KeyCss kTitleKeys[] = {
    {u"font-face", u"font-family:", false},
    {u"font-size", u"font-size:", false},
    {u"font-color", u"color:", false},
    {u"font-bold", u"font-weight:700;", true},
    {u"font-italic", u"font-style:italic;", true},
    {u"font-underline", u"text-decoration:underline;text-underline-style:single;", true},
    {u"bgcolor", u"background:", false},
    {u"align", u"text-align:", false},
    {u"line-width", u"border:", false},
};

const KeyCss* FindKey(std::u16string_view key) {
  for (const KeyCss& k : kTitleKeys) {
    if (Same(k.key, key)) return &k;
  }
  return nullptr;
}

// A value that stays inside its declaration and its style element.
bool SafeCssValue(std::u16string_view v) {
  if (v.empty()) return false;
  for (char16_t c : v) {
    if (c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'{' || c == u'}' || c == u'\\' ||
        c == u';' || c == u'&' || c < 0x20) {
      return false;
    }
  }
  return v.find(u"/*") == std::u16string_view::npos;
}

void AppendZeros(std::u16string* out, long n) {
  if (n <= 0) return;
  *out += u'.';
  out->append(static_cast<size_t>(n), u'0');
}

// The decimals part: the drop-zeros mark counts the digits after the text's ".", a rounding
// code (100 or more) stands for code / 100 - 1 decimals.
void AppendDecimals(std::u16string* out, long n, std::u16string_view cell_text) {
  if ((n & 0x7FFF0000) == 0x7FFF0000) {
    const size_t dot = cell_text.find(u'.');
    n = dot == std::u16string_view::npos ? 0 : static_cast<long>(cell_text.size() - dot - 1);
  } else if (n >= 100) {
    n = n / 100 - 1;
  }
  AppendZeros(out, std::min<long>(n, 30));
}

std::vector<std::u16string_view> SplitColons(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(u':', start);
    parts.push_back(
        text.substr(start, colon == std::u16string_view::npos ? text.npos : colon - start));
    if (colon == std::u16string_view::npos) break;
    start = colon + 1;
  }
  return parts;
}

}  // namespace

void AppendEscaped(std::u16string* out, std::u16string_view text) {
  // Runs of plain characters go out whole: this runs for every attribute of every cell.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char16_t* entity = c == u'&'   ? u"&amp;"
                             : c == u'<' ? u"&lt;"
                             : c == u'>' ? u"&gt;"
                             : c == u'"' ? u"&quot;"
                                         : nullptr;
    if (!entity) continue;
    out->append(text.substr(plain, i - plain));
    *out += entity;
    plain = i + 1;
  }
  out->append(text.substr(plain));
}

void AppendInt(std::u16string* out, long long value) {
  const std::string digits = std::to_string(value);
  out->append(digits.begin(), digits.end());
}

std::u16string ColorToHtml(COLORREF colour) {
  char16_t text[7];
  ColorToHtmlChars(colour, text);
  return std::u16string(text, 7);
}

void AppendCellText(std::u16string* out, std::u16string_view text, bool line_breaks) {
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u' ') {
      *out += u"<span style='mso-spacerun:yes'>";
      while (i < text.size() && text[i] == u' ') {
        *out += u"&nbsp;";
        ++i;
      }
      *out += u"</span>";
      continue;
    }
    if (line_breaks && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      *out += u"<br>";
      i += 2;
      continue;
    }
    if (line_breaks && c == u'\n') {
      *out += u"<br>";
      ++i;
      continue;
    }
    AppendEscaped(out, text.substr(i, 1));
    ++i;
  }
}

TitleItem ParseTitleItem(std::u16string_view title) {
  TitleItem item;
  std::u16string key, value;
  bool in_value = false;
  for (char16_t c : title) {
    if (!in_value && c == u':') {
      in_value = true;
      continue;
    }
    if (c == u';') {
      if (in_value && Same(key, u"value")) {
        item.text = value;
      } else if (in_value && Same(key, u"skiprow")) {
        item.skip_rows = static_cast<int>(LeadingNumber(value, kMaxTitleSkipRows));
      } else if (!key.empty()) {
        item.pairs.push_back({key, value, in_value});
      }
      key.clear();
      value.clear();
      in_value = false;
      continue;
    }
    if (c == u' ' && !(in_value && Same(key, u"value"))) continue;
    (in_value ? value : key) += c;
  }
  return item;
}

std::u16string_view TitleKeyToCss(std::u16string_view key) {
  const KeyCss* k = FindKey(key);
  return k ? k->css : std::u16string_view();
}

std::u16string LineColorCss(std::u16string_view v) {
  std::u16string out;
  for (std::u16string_view side : {u"left", u"top", u"right", u"bottom"}) {
    if (!out.empty()) out += u';';
    out += u"border-";
    out += side;
    out += u":solid ";
    out += v;
  }
  return out;
}

std::u16string TitleCss(const TitleItem& item) {
  std::u16string css;
  for (const TitlePair& pair : item.pairs) {
    if (Same(pair.key, u"line-color")) {
      if (pair.has_value && SafeCssValue(pair.value)) css += LineColorCss(pair.value) + u";";
      continue;
    }
    const KeyCss* k = FindKey(pair.key);
    if (!k) continue;  // unknown keys are not written into the style sheet
    if (k->flag) {
      css += k->css;
    } else if (pair.has_value && SafeCssValue(pair.value)) {
      css += k->css;
      css += pair.value;
      css += u';';
    }
  }
  return css;
}

int AppendTitleText(std::u16string* out, std::u16string_view text, bool closed_entity) {
  int breaks = 0;
  for (char16_t c : text) {
    if (c == u'\n') {
      *out += u"<BR>";
      ++breaks;
    } else if (c == u' ') {
      *out += closed_entity ? u"<span style='mso-spacerun:yes'>&nbsp;</span>"
                            : u"<span style='mso-spacerun:yes'>&nbsp</span>";
    } else {
      AppendEscaped(out, std::u16string_view(&c, 1));
    }
  }
  return breaks;
}

std::u16string ExcelNumberFormatCss(std::u16string_view type_text, bool summary, int data_type,
                                    int32_t decimals, int declared, std::u16string_view cell_text) {
  std::u16string out;
  if (type_text.empty()) {
    if (summary) return u"mso-number-format:'@';";
    switch (data_type) {
      case 2:
      case 9:
        return u"mso-number-format:'#,##0_ ';";
      case 3:
        out = u"mso-number-format:'#,##0";
        AppendDecimals(&out, decimals >= 0 ? decimals : declared, cell_text);
        out += u"_ ';";
        return out;
      default:
        return u"mso-number-format:'@';";
    }
  }
  const std::vector<std::u16string_view> parts = SplitColons(type_text);
  const std::u16string_view kind = parts[0];
  if (Same(kind, u"general")) return u"mso-number-format:general;";
  if (Same(kind, u"text")) return u"mso-number-format:'@';";
  if (Same(kind, u"number") && parts.size() >= 3) {
    out = Same(parts[2], u"false") ? u"mso-number-format:'0" : u"mso-number-format:'#,##0";
    AppendDecimals(&out, decimals >= 0 ? decimals : LeadingNumber(parts[1], 30), cell_text);
    out += u"_ ';";
    return out;
  }
  if (Same(kind, u"currency") && parts.size() >= 3) {
    const std::u16string_view symbol = parts[2];
    if (symbol == u"\\") {
      out = u"mso-number-format:'\\0022\\\\\\0022#,##0";
    } else if (symbol == u"$") {
      out = u"mso-number-format:'\\$#,##0";
    } else if (Same(symbol, u"us$")) {
      out = u"mso-number-format:'\\0022US$\\0022#,##0";
    } else {
      out = u"mso-number-format:'#,##0";
    }
    AppendZeros(&out, LeadingNumber(parts[1], 30));
    out += u"';";
    return out;
  }
  if (Same(kind, u"percent")) {
    const long n = parts.size() >= 2 ? LeadingNumber(parts[1], 30) : 0;
    if (n <= 0) return u"mso-number-format:'0%';";
    out = u"mso-number-format:'0\\.";
    out.append(static_cast<size_t>(n), u'0');
    out += u"%';";
    return out;
  }
  if (Same(kind, u"date")) {
    if (parts.size() >= 2 && parts[1] == u"1") {
      return u"mso-number-format:'0022'''0022'#','#'#0'.00';";
    }
    return u"mso-number-format:'@';";
  }
  return out;
}

void AppendUtf16Le(std::string* out, std::u16string_view text) {
  const size_t at = out->size();
  out->resize(at + text.size() * 2);
  char* p = out->data() + at;
  for (char16_t c : text) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
}

}  // namespace gridexport
