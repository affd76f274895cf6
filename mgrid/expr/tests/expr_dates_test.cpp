// Date functions on a fixed clock under two locales, and DISPLAYFORMAT's picture machine.
#include <gtest/gtest.h>

#include "mgrid/expr/display_format.h"
#include "mgrid/expr/tests/expr_test_util.h"
#include "platform/sys/settings.h"

namespace mgrid_test {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

DATE At(int y, int mo, int d, int h, int mi, int s) {
  DATE v = 0;
  plat::DateFromParts(y, mo, d, h, mi, s, &v);
  return v;
}

class MGridExprDates : public ::testing::Test {
 protected:
  MGridExprDates() : clock(At(2024, 3, 5, 1, 0, 5)) { f.host.clock = &clock; }
  void Check(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].text);
      EXPECT_EQ(f.Run(cases[i].text), cases[i].expected);
    }
  }
  FixedClock clock;
  Fixture f;
};

TEST_F(MGridExprDates, BuildingAndTakingApart) {
  plat::settings::ScopedSetting locale("system_locale", "1033");
  static const Case kCases[] = {
      {"DATE(2024, 2, 29)", "D:2024-02-29"},
      {"DATE(2024, 2, 29) - DATE(1899, 12, 30) + 0", "C:Operator/operand type mismatch."},
      {"DATE()", "D:2024-03-05 01:00:05"},
      {"DATE(2023, 13, 1)", "E:Invalid arguments for function DATE()"},
      {"DATE(2023, 2, 29)", "E:Invalid arguments for function DATE()"},
      {"DATETIME(0, 0, 0, 13, 30, 0)", "D:2024-03-05 13:30:00"},
      {"DATETIME()", "D:2024-03-05 01:00:05"},
      {"DATETIME(2024, 1, 2, 3, 4, 5)", "D:2024-01-02 03:04:05"},
      {"DATETIME(2024, 1, 2, 24)", "E:Invalid arguments for function DATE()"},
      {"CTOD('2024-03-05')", "D:2024-03-05"},
      {"CTOT('2024/03/05 10:11:12')", "D:2024-03-05 10:11:12"},
      {"CTOD('05/03/2024')", "E:Invalid arguments for function DATE()"},
      {"YEAR({2024-03-05 10:11:12})", "N:2024"},
      {"MONTH({2024-03-05 10:11:12})", "N:3"},
      {"DAY({2024-03-05 10:11:12})", "N:5"},
      {"HOUR({2024-03-05 10:11:12})", "N:10"},
      {"MINUTE({2024-03-05 10:11:12})", "N:11"},
      {"SEC({2024-03-05 10:11:12})", "N:12"},
      {"YEAR(IIF(.T., 1000000000, 0))", "E:Invalid arguments for function DATE()"},
      {"SECONDS()", "N:3605"},
      {"TIME()", "S:01:00:05"},
      {"TIME(0.75)", "S:18:00:00"},
      {"DTOC({2024-03-05})", "S:2024-03-05"},
      {"DTOC({2024-03-05}, 1)", "S:20240305"},
      {"DTOS({2024-03-05})", "S:20240305"},
      {"CDOW({2024-03-05})", "S:Tuesday"},
      {"CMONTH({2024-03-05})", "S:March"},
      {"DMY({2024-03-05})", "S:05 March 24"},
      {"MDY({2024-03-05})", "S:March 05, 24"},
  };
  Check(kCases, std::size(kCases));
  // The serial of DATE(2024, 2, 29), checked against Python's datetime.
  EXPECT_EQ(f.Run("DATE(2024, 2, 29) + 0 = {2024-02-29}"), "L:T");
  CMGridExpr expr(&f.host);
  XExprParserException errors;
  ASSERT_EQ(f.compiler.Compile(u"DATE(2024, 2, 29)", &expr, &errors), 1);
  EXPECT_EQ(expr.Evaluate(&errors)->date, 45351.0);
}

TEST_F(MGridExprDates, NamesFollowTheSystemLocale) {
  struct LocaleCase {
    const char* locale;
    const char* cdow;
    const char* dmy;
  };
  static const LocaleCase kCases[] = {
      {"1042", "S:화요일", "S:05 3월 24"},    {"1041", "S:火曜日", "S:05 3月 24"},
      {"2052", "S:星期二", "S:05 三月 24"},   {"1033", "S:Tuesday", "S:05 March 24"},
      {"1036", "S:Tuesday", "S:05 March 24"},  // languages without a table read English
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    plat::settings::ScopedSetting locale("system_locale", c.locale);
    EXPECT_EQ(f.Run("CDOW({2024-03-05})"), c.cdow);
    EXPECT_EQ(f.Run("DMY({2024-03-05})"), c.dmy);
  }
}

TEST_F(MGridExprDates, DisplayFormat) {
  static const Case kCases[] = {
      {"DISPLAYFORMAT(1234567.891, '#,###.00')", "S:1,234,567.89"},
      {"DISPLAYFORMAT(1234567.891, '#,##0')", "S:1,234,567"},
      {"DISPLAYFORMAT(1234567.891, '###')", "S:1234567"},
      {"DISPLAYFORMAT(1234567.891, '####')", "S:"},
      {"DISPLAYFORMAT(1234.5, '$#,###.##')", "S:$1,234.5"},
      {"DISPLAYFORMAT(1234, '#,###.##')", "S:1,234"},
      {"DISPLAYFORMAT(-1234.5, '#,###.00')", "S:-1,234.50"},
      {"DISPLAYFORMAT(-123.5, '#,###.00')", "S:-123.50"},
      {"DISPLAYFORMAT(1234.5, '#,##0.00')", "S:"},
      {"DISPLAYFORMAT(1234.5, '##')", "S:"},
      {"DISPLAYFORMAT(1234.5, '#')", "S:"},
      {"DISPLAYFORMAT(1234.5, '0.00')", "S:"},
      {"DISPLAYFORMAT(1234.5, '#,###')", "S:"},
      {"DISPLAYFORMAT(1234.5, '#.00')", "S:"},
      {"DISPLAYFORMAT('1234567', 'XXX-XXXX')", "S:123-4567"},
      {"DISPLAYFORMAT('1234567', 'XX')", "S:12"},
      {"DISPLAYFORMAT('12', 'XXXX')", "S:12"},
      {"DISPLAYFORMAT('7', '!#X')", "S:#7"},
      {"DISPLAYFORMAT('7', 'X#')", "S:"},
      {"DISPLAYFORMAT('7', 'X!')", "S:7"},  // a trailing "!" is dropped
      {"DISPLAYFORMAT(1.23456789, '##.0000000')", "S:1.2345680"},
      {"DISPLAYFORMAT(1234.5, '##.00')", "S:1234.50"},
      {"DISPLAYFORMAT(1234.5, '##.00 EUR')", "S:1234.50 EUR"},
      {"DISPLAYFORMAT({2024-01-01}, '###')", "S:"},
      {"DISPLAYFORMAT('', 'XX')", "S:"},
      {"DISPLAYFORMAT(TOINT('9007199254740993'), '#,##0')", "S:9,007,199,254,740,993"},
  };
  Check(kCases, std::size(kCases));
  EXPECT_EQ(ApplyDisplayFormat(u"-123456", u"#,##0"), u"-123,456");
  EXPECT_EQ(ApplyDisplayFormat(u"-123", u"#,##0"), u"-123");
}

}  // namespace
}  // namespace mgrid_test
