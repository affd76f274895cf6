// Worksheet import: a sheet row of the workbook reader becomes a table row, and rows are read
// cell by cell through the spreadsheet connection. Cells are written with the untracked text
// write, so the table's own size limits and number reading apply.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "dataset/table/cell_bytes.h"
#include "dataset/table/data_table.h"
#include "platform/text/code_page.h"
#include "support/large_block.h"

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
// ("yyyy-mm-dd") with its separators taken out. Writes into `out` (32 bytes at least) and
// gives the count; 0 for a value that is no date.
int DateDigits(double value, char* out) {
  plat::DateParts parts;
  if (!plat::PartsFromDate(value, &parts)) return 0;
  if (parts.year < 0 || parts.year > 9999) {
    const int n = std::snprintf(out, 32, "%04d%02d%02d", parts.year, parts.month, parts.day);
    return std::clamp(n, 0, 31);
  }
  // "%04d%02d%02d" without the formatter: this runs for every date cell of a sheet.
  const int digits[] = {parts.year / 1000, parts.year / 100 % 10, parts.year / 10 % 10,
                        parts.year % 10,   parts.month / 10,      parts.month % 10,
                        parts.day / 10,    parts.day % 10};
  for (int d : digits) *out++ = static_cast<char>('0' + d);
  return 8;
}

// DateDigits through a cache of the days met last, one place for each day of 512 in turn: a
// sheet's date columns repeat their days. A place holds the bits of the value it was filled
// from, so a value gives the digits it always gives.
int CachedDateDigits(double value, char* out) {
  struct Day {
    uint64_t bits;
    char digits[8];  // none stored yet when the first is 0
  };
  thread_local Day days[512];
  if (!(std::fabs(value) < 1e9)) return DateDigits(value, out);
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  Day& d = days[static_cast<uint64_t>(static_cast<int64_t>(value)) % 512];
  if (d.bits == bits && d.digits[0] != 0) {
    std::copy(d.digits, d.digits + 8, out);
    return 8;
  }
  const int n = DateDigits(value, out);
  if (n == 8) {
    d.bits = bits;
    std::copy(out, out + 8, d.digits);
  }
  return n;
}

// The text the import writes for a cell into a column of the given type, the way every
// cell once went: false when the cell gives no text (it clears the column's cell).
bool CellImportText(const CXlsCell* cell, int32_t type, int integer_flag, int options,
                    std::u16string& text) {
  text.clear();
  char buffer[64];
  switch (cell ? cell->GetKind() : CXlsCell::kEmpty) {
    case CXlsCell::kInteger:
      if (type == CDataTable::kTypeDecimal) {
        std::snprintf(buffer, sizeof buffer, "%f", cell->GetDouble());
        text = Ascii(buffer);
      } else {
        AppendInt(text, cell->GetInteger());
      }
      return true;
    case CXlsCell::kDouble: {
      const double v = cell->GetDouble();
      switch (type) {
        case CDataTable::kTypeDate: {
          char digits[32];
          AppendAscii(text, digits, digits + DateDigits(v, digits));
          return true;
        }
        case CDataTable::kTypeDecimal:
          AppendGeneralText(text, v);
          return true;
        case CDataTable::kTypeInt:
          AppendInt(text, cell->GetInteger());
          return true;
        case CDataTable::kTypeString:
          if (options & CDataTable::kImportDateDigits) {
            text = PlainText(v);
          } else if (integer_flag) {
            text = IntegerText(v);
          } else {
            std::snprintf(buffer, sizeof buffer, "%g", v);
            text = Ascii(buffer);
          }
          return true;
        default:
          return false;
      }
    }
    case CXlsCell::kNarrowText:
      // The workbook's 8-bit characters are U+0000 to U+00FF: each byte is one character,
      // whatever the code page (reading them as ANSI text would corrupt every accent).
      for (const char* p = cell->GetString(); *p; ++p)
        text.push_back(static_cast<unsigned char>(*p));
      CRLFExpand(text);
      return true;
    case CXlsCell::kWideText:
      text = cell->GetWString();
      CRLFExpand(text);
      return true;
    default:
      return false;
  }
}

// Writes a text into a text cell as the untracked text write leaves it: at most `size`
// characters, ending at the text's first NUL, then a NUL. With `expand`, a carriage return
// goes before every line feed, counted against the size like any character.
template <typename Char>
void PutText(BYTE* cell, int32_t size, const Char* text, bool expand) {
  auto* out = reinterpret_cast<char16_t*>(cell);
  int32_t n = 0;
  for (; *text && n < size; ++text) {
    const char16_t c = static_cast<std::make_unsigned_t<Char>>(*text);
    if (expand && c == u'\n') {
      out[n++] = u'\r';
      if (n == size) break;
    }
    out[n++] = c;
  }
  out[n] = 0;
}

template <typename Int>
void PutInteger(BYTE* cell, int32_t size, Int value) {
  char buffer[24];
  *std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr = 0;
  PutText(cell, size, buffer, false);
}

// Stores a cell straight into the column's bytes where the text the import has always
// written reads back as a known value: a number as that number, a text as its characters.
// The bytes stored are those of the text write. False for the remaining cases, which go
// through the text (texts into number columns, numbers shown as texts, NaNs).
bool StoreDirect(BYTE* bytes, const CColumnInfo& column, const CXlsCell* cell) {
  const int kind = cell ? cell->GetKind() : CXlsCell::kEmpty;
  switch (column.type) {
    case CDataTable::kTypeInt:
      if (kind != CXlsCell::kInteger && kind != CXlsCell::kDouble) return false;
      cellbytes::StoreNumber(bytes, cell->GetInteger());
      return true;
    case CDataTable::kTypeDecimal:
      // The shortest text of a finite double reads back as the same double; "%f" of a whole
      // number of 32 bits is exact.
      if (kind == CXlsCell::kInteger ||
          (kind == CXlsCell::kDouble && !std::isnan(cell->GetDouble()))) {
        cellbytes::StoreNumber(bytes, cell->GetDouble());
        return true;
      }
      return false;
    case CDataTable::kTypeBigInt:
      if (kind == CXlsCell::kInteger) {
        cellbytes::StoreNumber(bytes, static_cast<int64_t>(cell->GetInteger()));
        return true;
      }
      return false;
    case CDataTable::kTypeString:
    case CDataTable::kTypeDate:
    case CDataTable::kTypeChar:
    case CDataTable::kTypeUrl:
      switch (kind) {
        case CXlsCell::kNarrowText:
          PutText(bytes, column.size, cell->GetString(), true);
          return true;
        case CXlsCell::kWideText:
          PutText(bytes, column.size, cell->GetWString(), true);
          return true;
        case CXlsCell::kInteger:
          PutInteger(bytes, column.size, cell->GetInteger());
          return true;
        case CXlsCell::kDouble:
          if (column.type != CDataTable::kTypeDate) return false;
          {
            char digits[33];
            digits[CachedDateDigits(cell->GetDouble(), digits)] = 0;
            PutText(bytes, column.size, digits, false);
          }
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace

void CDataTable::ImportSheetCells(BYTE* record, std::span<const CXlsCell> cells, int first_column,
                                  int integer_flag, int options, std::u16string& text) {
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const CColumnInfo& column = columns_[i];
    if (column.kind == kKindConstant || column.offset < 0 || column.width <= 0) continue;
    const int64_t at = int64_t{first_column} + i;
    const CXlsCell* cell = at >= 0 && at < static_cast<int64_t>(cells.size())
                               ? &cells[static_cast<size_t>(at)]
                               : nullptr;
    if (StoreDirect(record + column.offset, column, cell)) continue;
    const bool has_text = CellImportText(cell, column.type, integer_flag, options, text);
    WriteCellText(record, i, has_text ? text.c_str() : nullptr);
  }
}

int CDataTable::ImportWorkbookRow(int sheet_row, int first_column, CXlsSheet* sheet, int status,
                                  int level, int integer_flag, int multibyte_flag, int options) {
  (void)multibyte_flag;
  const int row = NewRow(CountRow(), status, level);
  if (row < 0) return row;
  std::u16string text;
  ImportSheetCells(rows_[row],
                   sheet != nullptr && sheet_row >= 0
                       ? sheet->RowCells(static_cast<uint32_t>(sheet_row))
                       : std::span<const CXlsCell>(),
                   first_column, integer_flag, options, text);
  return row;
}

int CDataTable::ImportWorkbookRows(int first_row, int first_column, CXlsSheet* sheet, int status,
                                   int level, int integer_flag, int multibyte_flag, int options) {
  (void)multibyte_flag;
  if (sheet == nullptr) return 0;
  const int end = static_cast<int>(sheet->GetRowCount());
  if (first_row >= end) return 0;
  // Room for the sheet's rows at once; a table filled from several sheets grows by doubling,
  // so that each sheet does not move every row before it.
  const size_t count = static_cast<size_t>(int64_t{end} - first_row);  // the rows added
  const size_t wanted = rows_.size() + count;
  if (wanted > rows_.capacity()) {
    rows_.reserve(std::max(wanted, rows_.capacity() * 2));
    support::AdviseHugePages(rows_.data(), rows_.capacity() * sizeof(BYTE*));
  }
  std::u16string text;  // one buffer for the cells that go through their texts
  int added = 0;
  int next = first_row;  // the next sheet row to add
  auto add = [&](std::span<const CXlsCell> cells) {
    ++next;
    const int row = NewRow(CountRow(), status, level);
    if (row < 0) return;
    ImportSheetCells(rows_[row], cells, first_column, integer_flag, options, text);
    ++added;
  };
  // The sheet's rows come in order, straight from the workbook; a row without cells (or
  // before the sheet's first) is added without cells, as ImportWorkbookRow adds it.
  sheet->ForEachRow([&](uint32_t r, std::span<const CXlsCell> cells) {
    if (static_cast<int64_t>(r) < first_row) return;
    while (next < static_cast<int64_t>(r)) add({});
    add(cells);
  });
  while (next < end) add({});
  return added;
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
        std::erase_if(value,
                      [](char16_t c) { return (c < u'0' || c > u'9') && c != u'.' && c != u'-'; });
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
