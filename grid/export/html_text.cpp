// The text pieces of the HTML exports (html_text.h).
#include "grid/export/html_text.h"

#include <algorithm>

#include "support/ascii.h"

namespace gridexport {

namespace {

using gridkit::CssValueCheck;
using gridkit::LeadingNumber;
using gridkit::SafeCssValue;

bool Same(std::u16string_view a, std::u16string_view b) { return support::EqualNoCaseAscii(a, b); }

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

void AppendInt(std::u16string* out, long long value) {
  const std::string digits = std::to_string(value);
  out->append(digits.begin(), digits.end());
}

void AppendCellText(std::u16string* out, std::u16string_view text, bool line_breaks) {
  gridkit::AppendSpacerun(out, text,
                          {.escape = gridkit::kEscapeQuotes,
                           .span_per_run = true,
                           .blank = u"&nbsp;",
                           .line_break = line_breaks ? u"<br>" : u"",
                           .crlf_break = true});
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

std::u16string TitleCss(const TitleItem& item) {
  std::u16string css;
  for (const TitlePair& pair : item.pairs) {
    // Unknown keys are not written into the style sheet; a flag goes whatever its value.
    const gridkit::TitleKey* k = gridkit::FindTitleKey(pair.key);
    if (k && (k->flag || (pair.has_value && SafeCssValue(pair.value, CssValueCheck::kStrict))))
      gridkit::AppendTitleCss(&css, *k, pair.value);
  }
  return css;
}

int AppendTitleText(std::u16string* out, std::u16string_view text, bool closed_entity) {
  return gridkit::AppendSpacerun(out, text,
                                 {.escape = gridkit::kEscapeQuotes,
                                  .blank = closed_entity ? u"&nbsp;" : u"&nbsp",
                                  .line_break = u"<BR>"});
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

}  // namespace gridexport
