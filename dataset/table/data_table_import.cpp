// Worksheet import: a sheet row of the workbook reader becomes a table row, and rows are read
// cell by cell through the spreadsheet connection. Cells are written with the untracked text
// write, so the table's own size limits and number reading apply.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "dataset/table/data_table.h"
#include "platform/text/code_page.h"

namespace {

// Number texts are ASCII.
std::u16string Ascii(const char* text) {
  std::u16string out;
  while (*text) out.push_back(static_cast<unsigned char>(*text++));
  return out;
}

// Appends ASCII characters to a text (no allocation once the row's buffer has grown).
void AppendAscii(std::u16string& out, const char* first, const char* last) {
  for (; first != last; ++first) out.push_back(static_cast<unsigned char>(*first));
}

// "%d" of the value, appended.
void AppendInt(std::u16string& out, int value) {
  char buffer[16];
  AppendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A carriage return before every line feed (also one already preceded by a carriage return).
void CRLFExpand(std::u16string& text) {
  if (text.find(u'\n') == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  text = std::move(out);
}

void TrimLeadingSpaces(std::u16string& text) {
  const size_t first = text.find_first_not_of(u' ');
  text.erase(0, first == std::u16string::npos ? text.size() : first);
}

// A date format ("y" or "d" in it) keeps the digits of the text alone.
void KeepDateDigits(std::u16string& text, std::u16string_view format) {
  if (format.find_first_of(u"yd") == std::u16string_view::npos) return;
  std::erase_if(text, [](char16_t c) { return c < u'0' || c > u'9'; });
}

// At most `whole` characters before the point and `decimals` after it; a leading "-" is not
// counted; the text ends at the first character past a limit or at a second point.
void CutDecimal(std::u16string& text, int whole, int decimals) {
  size_t i = !text.empty() && text[0] == u'-' ? 1 : 0;
  int before = 0, after = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == u'.') {
      if (point) break;
      point = true;
      continue;
    }
    if (point ? ++after > decimals : ++before > whole) break;
  }
  text.resize(i);
}

// The number text of a decimal column. The cell keeps the double that the text reads back
// as, so the shortest text that reads back exactly stores the same value as the general form
// with 256 significant digits, at a fraction of its cost.
void AppendGeneralText(std::u16string& out, double value) {
  char buffer[64];
  AppendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// "%f" without its trailing zeros and point.
std::u16string PlainText(double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return Ascii(text.c_str());
}

// The truncated value as a whole number. The ranges choose the form; values past 64 bits are
// clamped rather than left undefined.
std::u16string IntegerText(double value) {
  const double t = std::trunc(value);
  char buffer[32];
  if (t <= 2147483646.0 && t >= -2147483648.0)
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(t));
  else if (t > 0 && t <= 4294967294.0)
    std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(t));
  else if (std::isnan(t))
    std::snprintf(buffer, sizeof buffer, "0");
  else if (t >= 9223372036854775807.0)
    std::snprintf(buffer, sizeof buffer, "%" PRId64, INT64_MAX);
  else if (t <= -9223372036854775808.0)
    std::snprintf(buffer, sizeof buffer, "%" PRId64, INT64_MIN);
  else
    std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(t));
  return Ascii(buffer);
}

// The date part of a DATE as eight digits, year, month and day: the platform's date text
// ("yyyy-mm-dd") with its separators taken out.
void AppendDateDigits(std::u16string& out, double value) {
  plat::DateParts parts;
  if (!plat::PartsFromDate(value, &parts)) return;
  if (parts.year < 0 || parts.year > 9999) {
    char buffer[32];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", parts.year, parts.month, parts.day);
    AppendAscii(out, buffer, buffer + n);
    return;
  }
  // "%04d%02d%02d" without the formatter: this runs for every date cell of a sheet.
  const int digits[] = {parts.year / 1000, parts.year / 100 % 10, parts.year / 10 % 10,
                        parts.year % 10,   parts.month / 10,      parts.month % 10,
                        parts.day / 10,    parts.day % 10};
  for (int d : digits) out.push_back(static_cast<char16_t>(u'0' + d));
}

}  // namespace

int CDataTable::ImportWorkbookRow(int sheet_row, int first_column, CXlsSheet* sheet, int status,
                                  int level, int integer_flag, int multibyte_flag, int options) {
  (void)multibyte_flag;
  const int row = NewRow(CountRow(), status, level);
  if (row < 0) return row;
  BYTE* record = rows_[row];
  std::u16string text;  // one buffer for the row's cells
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const CColumnInfo& column = columns_[i];
    if (column.kind == kKindConstant) continue;
    text.clear();
    const CXlsCell* cell = nullptr;
    if (sheet != nullptr && sheet_row >= 0 && first_column + i >= 0 &&
        static_cast<uint32_t>(first_column + i) < sheet->GetColumnCount())
      cell = sheet->Find(static_cast<uint32_t>(sheet_row), static_cast<uint32_t>(first_column + i));
    bool has_text = true;
    char buffer[64];
    switch (cell ? cell->GetKind() : CXlsCell::kEmpty) {
      case CXlsCell::kInteger:
        if (column.type == kTypeDecimal) {
          std::snprintf(buffer, sizeof buffer, "%f", cell->GetDouble());
          text = Ascii(buffer);
        } else {
          AppendInt(text, cell->GetInteger());
        }
        break;
      case CXlsCell::kDouble: {
        const double v = cell->GetDouble();
        switch (column.type) {
          case kTypeDate: AppendDateDigits(text, v); break;
          case kTypeDecimal: AppendGeneralText(text, v); break;
          case kTypeInt: AppendInt(text, cell->GetInteger()); break;
          case kTypeString:
            if (options & kImportDateDigits) {
              text = PlainText(v);
            } else if (integer_flag) {
              text = IntegerText(v);
            } else {
              std::snprintf(buffer, sizeof buffer, "%g", v);
              text = Ascii(buffer);
            }
            break;
          default: has_text = false; break;
        }
        break;
      }
      case CXlsCell::kNarrowText:
        // The workbook's 8-bit characters are U+0000 to U+00FF: each byte is one character,
        // whatever the code page (reading them as ANSI text would corrupt every accent).
        for (const char* p = cell->GetString(); *p; ++p)
          text.push_back(static_cast<unsigned char>(*p));
        CRLFExpand(text);
        break;
      case CXlsCell::kWideText:
        text = cell->GetWString();
        CRLFExpand(text);
        break;
      default:
        has_text = false;
        break;
    }
    WriteCellText(record, i, has_text ? text.c_str() : nullptr);
  }
  return row;
}

int CDataTable::ImportFromExcelSheet(CExcelApp* app, int first, int last, int max_empty_run,
                                     int line_feed, int options, int first_column) {
  if (first <= 0 || first >= 65536) first = 0;
  if (last <= 0 || last >= 65536) last = 65536;
  if (columns_.empty() || app == nullptr) return 0;
  app->SetOption(options & kImportCellValues);
  int added = 0, empty_run = 0;
  for (int r = first; r <= last; ++r) {
    const int row = NewRow(CountRow(), kRowInserted, 0);
    if (row < 0) break;
    ++added;
    bool non_empty = false;
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      BSTR text = nullptr, format = nullptr;
      if (!app->GetCell(r + 1, first_column + i, &text, &format) || !app->IsOpen()) {
        SysFreeString(text);
        SysFreeString(format);
        DeleteRow(row, 1);
        app->Close();
        return 0;
      }
      std::u16string value(plat::BstrView(text));
      const std::u16string number_format(plat::BstrView(format));
      SysFreeString(text);
      SysFreeString(format);
      if (!value.empty()) non_empty = true;
      const CColumnInfo& column = columns_[i];
      if (line_feed) CRLFExpand(value);
      if (options & kImportTrimLeading) TrimLeadingSpaces(value);
      if (options & kImportDateDigits) KeepDateDigits(value, number_format);
      if ((options & kImportNumbersOnly) && IsNumberType(column.type))
        std::erase_if(value, [](char16_t c) { return (c < u'0' || c > u'9') && c != u'.' && c != u'-'; });
      if ((options & kImportCutDecimal) && column.type == kTypeDecimal && !value.empty())
        CutDecimal(value, column.size - column.decimals, column.decimals);
      if (column.kind != kKindConstant) WriteCellText(rows_[row], i, value.c_str());
    }
    if (non_empty) {
      empty_run = 0;
      continue;
    }
    if (++empty_run >= max_empty_run) {
      // The empty rows at the end are taken out again, last first.
      for (int k = 0; k < empty_run; ++k) DeleteRow(CountRow() - 1, 1);
      added -= empty_run;
      break;
    }
  }
  return added;
}
