// Parsing of the "Excel.Application" parameter text.
#include "dataset/control/excel_parameters.h"

#include <vector>

namespace {

bool IsXls(std::u16string_view text, size_t at) {
  return at + 4 <= text.size() && text[at] == u'.' && (text[at + 1] | 0x20) == u'x' &&
         (text[at + 2] | 0x20) == u'l' && (text[at + 3] | 0x20) == u's';
}

// Fields separated by ","; a field in double or single quotes may hold "," and keeps them.
std::vector<std::u16string> SplitFields(std::u16string_view text) {
  std::vector<std::u16string> fields(1);
  char16_t quote = 0;
  for (char16_t c : text) {
    if (quote == 0 && c == u',') {
      fields.emplace_back();
      continue;
    }
    if (quote == 0 && (c == u'"' || c == u'\'')) quote = c;
    else if (c == quote) quote = 0;
    fields.back() += c;
  }
  return fields;
}

// The leading decimal digits of a field (0 without any), capped well inside an int.
int LeadingNumber(const std::u16string& field) {
  int n = 0;
  for (char16_t c : field) {
    if (c < u'0' || c > u'9') break;
    if (n < 100000000) n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace

bool CExcelParameters::Parse(std::u16string_view text) {
  size_t ext = std::u16string_view::npos;
  for (size_t i = 0; i + 4 <= text.size(); ++i)
    if (IsXls(text, i)) {
      ext = i;
      break;
    }
  if (ext == std::u16string_view::npos) return false;
  size_t end = ext + 4;
  if (end < text.size() && text[end] == u'x') ++end;  // ".xlsx"; a capital X is a separator
  const bool quoted = !text.empty() && text[0] == u'\'';
  path = std::u16string(text.substr(quoted ? 1 : 0, end - (quoted ? 1 : 0)));
  size_t rest = end;
  if (quoted && rest < text.size() && text[rest] == u'\'') ++rest;
  ++rest;  // the separator
  if (rest >= text.size()) return true;
  const std::vector<std::u16string> f = SplitFields(text.substr(rest));
  auto has = [&](size_t n) { return f.size() >= n; };
  if (has(1)) first_row = LeadingNumber(f[0]);
  if (has(2)) last_row = LeadingNumber(f[1]);
  if (has(3)) keep_open = LeadingNumber(f[2]) != 0;
  if (has(4)) empty_run = LeadingNumber(f[3]);
  if (has(5)) clean_text = LeadingNumber(f[4]) > 0;
  if (has(6)) finish = LeadingNumber(f[5]) != 0;
  if (has(7)) sheet = f[6];
  if (has(8)) options = LeadingNumber(f[7]);
  if (has(9)) first_column = LeadingNumber(f[8]);
  return true;
}
