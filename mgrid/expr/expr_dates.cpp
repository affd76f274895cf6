// The date and time functions and DISPLAYFORMAT. Dates are read and written through the
// platform's locale-free date helpers; day and month names come from small per-language
// tables chosen on each call by the system locale setting (the process locale is never
// changed). Every failing date function names DATE in its message.
#include <cstdio>
#include <string>

#include "mgrid/expr/display_format.h"
#include "mgrid/expr/expr_functions.h"
#include "mgrid/expr/expr_values.h"
#include "platform/com/variant.h"
#include "platform/sys/settings.h"
#include "support/calendar.h"

namespace mgrid_expr {
namespace {

constexpr std::u16string_view kDateName = u"DATE";

struct NameTable {
  std::u16string_view days[7];     // Sunday first
  std::u16string_view months[12];  // January first
};

constexpr NameTable kEnglish = {
    {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
    {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",
     u"October", u"November", u"December"}};
constexpr NameTable kKorean = {
    {u"일요일", u"월요일", u"화요일", u"수요일", u"목요일", u"금요일", u"토요일"},
    {u"1월", u"2월", u"3월", u"4월", u"5월", u"6월", u"7월", u"8월", u"9월", u"10월", u"11월",
     u"12월"}};
constexpr NameTable kJapanese = {
    {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"},
    {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月",
     u"12月"}};
constexpr NameTable kChinese = {
    {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"},
    {u"一月", u"二月", u"三月", u"四月", u"五月", u"六月", u"七月", u"八月", u"九月", u"十月",
     u"十一月", u"十二月"}};

// By the primary language of the system locale: Korean, Japanese, Chinese, else English.
const NameTable& Names() {
  switch (plat::settings::SystemLocale() & 0x3FF) {
    case 0x12:
      return kKorean;
    case 0x11:
      return kJapanese;
    case 0x04:
      return kChinese;
    default:
      return kEnglish;
  }
}

bool FailDate(const ExprCall& c) { return c.Fail(kExprInvalidArguments, kDateName); }

bool DateArg(const ExprCall& c, size_t i, plat::DateParts* parts) {
  DATE d;
  return ReadDate(c.arg(i), &d) && plat::PartsFromDate(d, parts);
}

// 0 for Sunday.
int WeekDay(const plat::DateParts& p) {
  return support::WeekdayOfDays(support::DaysFromCivil(p.year, p.month, p.day));
}

std::u16string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// The strftime conversions the date functions use: %A %B %d %m %y %Y %H %M %S.
std::u16string FormatDate(const plat::DateParts& p, std::u16string_view format) {
  std::u16string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
      case u'A':
        out += Names().days[WeekDay(p)];
        break;
      case u'B':
        out += Names().months[p.month - 1];
        break;
      case u'd':
        out += Digits(p.day, 2);
        break;
      case u'm':
        out += Digits(p.month, 2);
        break;
      case u'y':
        out += Digits(p.year % 100, 2);
        break;
      case u'Y':
        out += Digits(p.year, 1);
        break;
      case u'H':
        out += Digits(p.hour, 2);
        break;
      case u'M':
        out += Digits(p.minute, 2);
        break;
      case u'S':
        out += Digits(p.second, 2);
        break;
      default:
        out += format[i];
        break;
    }
  }
  return out;
}

bool PrintDate(const ExprCall& c, std::u16string_view format) {
  plat::DateParts p;
  if (!DateArg(c, 0, &p)) return FailDate(c);
  SetText(c.result, FormatDate(p, format));
  return true;
}

DATE Now(const ExprCall& c) {
  if (c.host) return c.host->LocalNow();
  return CMGridExprHost{}.LocalNow();
}

template <int plat::DateParts::*kField>
bool Field(const ExprCall& c) {
  plat::DateParts p;
  if (!DateArg(c, 0, &p)) return FailDate(c);
  SetNumber(c.result, p.*kField);
  return true;
}

}  // namespace

bool FnDate(const ExprCall& c) {
  int64_t y, m, d;
  if (!ReadInt(c.arg(0), &y) || !ReadInt(c.arg(1), &m) || !ReadInt(c.arg(2), &d))
    return FailDate(c);
  if (y == 0 && m == 0 && d == 0) {
    SetDate(c.result, Now(c));
    return true;
  }
  DATE value;
  if (!plat::DateFromParts(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), 0, 0, 0,
                           &value))
    return FailDate(c);
  SetDate(c.result, value);
  return true;
}

bool FnDateTime(const ExprCall& c) {
  int64_t f[6];
  for (size_t i = 0; i < 6; ++i)
    if (!ReadInt(c.arg(i), &f[i])) return FailDate(c);
  DATE now = Now(c);
  if (f[0] == 0 && f[1] == 0 && f[2] == 0) {
    if (f[3] == 0 && f[4] == 0 && f[5] == 0) {
      SetDate(c.result, now);
      return true;
    }
    plat::DateParts today;
    if (!plat::PartsFromDate(now, &today)) return FailDate(c);
    f[0] = today.year;
    f[1] = today.month;
    f[2] = today.day;
  }
  DATE value;
  if (!plat::DateFromParts(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]),
                           static_cast<int>(f[3]), static_cast<int>(f[4]), static_cast<int>(f[5]),
                           &value))
    return FailDate(c);
  SetDate(c.result, value);
  return true;
}

bool FnCtod(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view text;
  DATE value;
  if (!ReadText(c.arg(0), &h, &text) || FAILED(plat::TextToDate(text, &value))) return FailDate(c);
  SetDate(c.result, value);
  return true;
}

bool FnDay(const ExprCall& c) { return Field<&plat::DateParts::day>(c); }
bool FnMonth(const ExprCall& c) { return Field<&plat::DateParts::month>(c); }
bool FnYear(const ExprCall& c) { return Field<&plat::DateParts::year>(c); }
bool FnHour(const ExprCall& c) { return Field<&plat::DateParts::hour>(c); }
bool FnMinute(const ExprCall& c) { return Field<&plat::DateParts::minute>(c); }
bool FnSec(const ExprCall& c) { return Field<&plat::DateParts::second>(c); }

bool FnSeconds(const ExprCall& c) {
  plat::DateParts p;
  if (!plat::PartsFromDate(Now(c), &p)) return FailDate(c);
  SetNumber(c.result, p.hour * 3600 + p.minute * 60 + p.second);
  return true;
}

bool FnCdow(const ExprCall& c) { return PrintDate(c, u"%A"); }
bool FnCmonth(const ExprCall& c) { return PrintDate(c, u"%B"); }
bool FnDmy(const ExprCall& c) { return PrintDate(c, u"%d %B %y"); }
bool FnMdy(const ExprCall& c) { return PrintDate(c, u"%B %d, %y"); }
bool FnDtos(const ExprCall& c) { return PrintDate(c, u"%Y%m%d"); }

bool FnDtoc(const ExprCall& c) {
  int64_t mode;
  if (!ReadInt(c.arg(1), &mode)) return FailDate(c);
  return PrintDate(c, mode == 1 ? u"%Y%m%d" : u"%Y-%m-%d");
}

bool FnTime(const ExprCall& c) {
  DATE value;
  if (!ReadDate(c.arg(0), &value)) return FailDate(c);
  if (value == 0) value = Now(c);
  plat::DateParts p;
  if (!plat::PartsFromDate(value, &p)) return FailDate(c);
  SetText(c.result, FormatDate(p, u"%H:%M:%S"));
  return true;
}

bool FnDisplayFormat(const ExprCall& c) {
  plat::CComVariant h;
  std::u16string_view picture;
  // DISPLAYFORMAT never fails: a picture that is no text lays nothing out.
  if (!ReadText(c.arg(1), &h, &picture)) picture = {};
  SetLongText(c.result, ApplyDisplayFormat(DisplayFormatValueText(*c.arg(0)), picture));
  return true;
}

}  // namespace mgrid_expr
