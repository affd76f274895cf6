// Cells of a workbook file as the automation objects give them: values typed as the
// application types them (dates by their number format), number formats from the XF and
// FORMAT records, and displayed texts for general, fixed-decimal, percent and date formats.
#include "platform/office/workbook_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/text/code_page.h"
#include "support/calendar.h"

namespace plat::office {

namespace {

// The built-in number formats a workbook names by index without a FORMAT record; the short
// date follows the Korean system locale, the default setting.
std::u16string_view BuiltInFormat(uint16_t index) {
  switch (index) {
    case 1: return u"0";
    case 2: return u"0.00";
    case 3: return u"#,##0";
    case 4: return u"#,##0.00";
    case 9: return u"0%";
    case 10: return u"0.00%";
    case 11: return u"0.00E+00";
    case 14: return u"yyyy-mm-dd";
    case 15: return u"d-mmm-yy";
    case 16: return u"d-mmm";
    case 17: return u"mmm-yy";
    case 18: return u"h:mm AM/PM";
    case 19: return u"h:mm:ss AM/PM";
    case 20: return u"h:mm";
    case 21: return u"h:mm:ss";
    case 22: return u"yyyy-mm-dd h:mm";
    case 49: return u"@";
    default: return u"General";
  }
}

std::u16string Widen(std::string_view narrow) {
  std::u16string out;
  for (unsigned char c : narrow) out.push_back(c);
  return out;
}

std::u16string Text(const CXlsText& t) { return t.wide ? t.wide_text : Widen(t.narrow); }

std::u16string Ascii(const char* s) { return Widen(s); }

std::u16string FixedText(double value, std::u16string_view format) {
  const bool percent = format.find(u'%') != std::u16string_view::npos;
  if (percent) value *= 100;
  int decimals = 0;
  const size_t point = format.find(u'.');
  if (point != std::u16string_view::npos)
    while (point + 1 + decimals < format.size() && format[point + 1 + decimals] == u'0') ++decimals;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (format.find(u',') != std::u16string_view::npos) {
    // Thousands separators in the whole part.
    const size_t start = text[0] == '-' ? 1 : 0;
    const size_t end = std::min(text.find('.'), text.size());
    std::string grouped = text.substr(0, start);
    for (size_t i = start; i < end; ++i) {
      if (i > start && (end - i) % 3 == 0) grouped += ',';
      grouped += text[i];
    }
    text = grouped + text.substr(end);
  }
  if (percent) text += "%";
  return Widen(text);
}

}  // namespace

double SerialToDate(double serial) { return support::DateFromWorkbookSerial(serial); }

bool IsDateFormat(std::u16string_view format) {
  bool quoted = false, bracket = false;
  for (char16_t c : format) {
    if (c == u'"') quoted = !quoted;
    else if (!quoted && c == u'[') bracket = true;
    else if (!quoted && c == u']') bracket = false;
    else if (!quoted && !bracket && (c == u'y' || c == u'Y' || c == u'd' || c == u'D'))
      return true;
  }
  return false;
}

std::u16string FormatDate(double date, std::u16string_view format) {
  // A cell's number outside the date type's years 100 to 9999 is no date: no text, as for
  // the platform's own date texts.
  if (!(date >= support::kMinDate && date < support::kMaxDateExclusive)) return {};
  const double day = std::floor(date);
  const support::CivilDate civil = support::CivilFromDateDay(static_cast<int64_t>(day));
  const int y = civil.year, m = civil.month, d = civil.day;
  const int64_t seconds = std::llround((date - day) * 86400.0);
  const int hour = static_cast<int>(seconds / 3600), minute = static_cast<int>(seconds / 60 % 60),
            second = static_cast<int>(seconds % 60);
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::u16string out;
  char buffer[16];
  bool after_hour = false;
  for (size_t i = 0; i < format.size();) {
    const char16_t c = format[i] | 0x20;
    size_t run = 1;
    while (i + run < format.size() && (format[i + run] | 0x20) == c) ++run;
    if (c == u'y') {
      std::snprintf(buffer, sizeof buffer, run <= 2 ? "%02d" : "%04d", run <= 2 ? y % 100 : y);
      out += Ascii(buffer);
    } else if (c == u'm') {
      // "m" after an hour or before seconds is minutes.
      const bool minutes = after_hour || format.find_first_of(u"sS", i + run) != std::u16string_view::npos;
      if (minutes && run <= 2) {
        std::snprintf(buffer, sizeof buffer, run == 2 ? "%02d" : "%d", minute);
        out += Ascii(buffer);
      } else if (run >= 3) {
        out += Ascii(kMonths[m - 1]);
      } else {
        std::snprintf(buffer, sizeof buffer, run == 2 ? "%02d" : "%d", m);
        out += Ascii(buffer);
      }
      after_hour = false;
    } else if (c == u'd') {
      std::snprintf(buffer, sizeof buffer, run >= 2 ? "%02d" : "%d", d);
      out += Ascii(buffer);
    } else if (c == u'h') {
      std::snprintf(buffer, sizeof buffer, run >= 2 ? "%02d" : "%d", hour);
      out += Ascii(buffer);
      after_hour = true;
    } else if (c == u's') {
      std::snprintf(buffer, sizeof buffer, run >= 2 ? "%02d" : "%d", second);
      out += Ascii(buffer);
    } else if (format[i] == u'"') {
      const size_t close = format.find(u'"', i + 1);
      const size_t end = close == std::u16string_view::npos ? format.size() : close;
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    } else if (format[i] == u'\\' && i + 1 < format.size()) {
      out += format[i + 1];
      i += 2;
      continue;
    } else {
      out.append(format.substr(i, run));
    }
    i += run;
  }
  return out;
}

bool WorkbookFile::Load(std::u16string_view path) {
  book_.reset();
  auto book = std::make_unique<CXlsBook>();
  if (!book->Load(path)) return false;
  book_ = std::move(book);
  return true;
}

std::u16string WorkbookFile::SheetName(int index) const {
  const auto& entries = book_->globals().sheets;
  return index >= 0 && static_cast<size_t>(index) < entries.size() ? Text(entries[index].name)
                                                                    : std::u16string();
}

int WorkbookFile::FindSheet(std::u16string_view name) const {
  for (int i = 0; i < SheetCount(); ++i)
    if (EqualNoCaseAscii(SheetName(i), name)) return i;
  return -1;
}

std::u16string WorkbookFile::FormatOf(uint16_t xf) const {
  const auto& globals = book_->globals();
  if (xf >= globals.xfs.size()) return u"General";
  const uint16_t index = globals.xfs[xf].format;
  for (const auto& f : globals.formats)
    if (f.index == index) return Text(f.text);
  return std::u16string(BuiltInFormat(index));
}

CellData WorkbookFile::Cell(int sheet, uint32_t row, uint32_t column) const {
  CellData out;
  if (!book_ || sheet < 0 || sheet >= SheetCount()) return out;
  const CXlsCell* cell = book_->GetSheet(sheet)->Find(row, column);
  if (cell == nullptr) return out;
  out.format = FormatOf(cell->GetXf());
  switch (cell->GetKind()) {
    case CXlsCell::kInteger:  // the reader's integers are the workbook's Booleans
      out.kind = CellData::Kind::kBoolean;
      out.number = cell->GetInteger() != 0;
      break;
    case CXlsCell::kDouble:
      if (IsDateFormat(out.format)) {
        out.kind = CellData::Kind::kDate;
        out.number = SerialToDate(cell->GetDouble());
      } else {
        out.kind = CellData::Kind::kNumber;
        out.number = cell->GetDouble();
      }
      break;
    case CXlsCell::kNarrowText:
      out.kind = CellData::Kind::kText;
      out.text = Widen(cell->GetString());
      break;
    case CXlsCell::kWideText:
      out.kind = CellData::Kind::kText;
      out.text = cell->GetWString();
      break;
    default:
      break;
  }
  return out;
}

std::u16string WorkbookFile::DisplayText(const CellData& cell) {
  switch (cell.kind) {
    case CellData::Kind::kText:
      return cell.text;
    case CellData::Kind::kBoolean:
      return cell.number != 0 ? u"TRUE" : u"FALSE";
    case CellData::Kind::kDate:
      return FormatDate(cell.number, cell.format);
    case CellData::Kind::kNumber:
      if (cell.format == u"General" || cell.format == u"@") return NumberToText(cell.number, 11);
      return FixedText(cell.number, cell.format);
    default:
      return {};
  }
}

}  // namespace plat::office
