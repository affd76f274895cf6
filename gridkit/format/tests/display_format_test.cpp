// The display-format picture machine: numbers, masks and failures alike under both grids'
// rules, and the two places where the rules part.
#include "gridkit/format/display_format.h"

#include <gtest/gtest.h>

namespace {

using gridkit::ApplyDisplayFormat;
using gridkit::DisplayFormatRules;

constexpr DisplayFormatRules kGrid{};
constexpr DisplayFormatRules kMultiRow{.drop_trailing_escape = true, .sign_anywhere = true};

TEST(DisplayFormat, PicturesBothGridsReadAlike) {
  struct Case {
    std::u16string_view value, picture, want;
  };
  const Case kCases[] = {
      {u"1234567.891", u"#,###.##", u"1,234,567.89"},  // decimals cut, never rounded
      {u"1234567.8", u"#,###.##", u"1,234,567.8"},
      {u"1234567", u"#,###.00", u"1,234,567.00"},
      {u"-1234.5", u"#,##0", u"-1,234"},
      {u"-123", u"#,##0", u"-123"},
      {u"1234.5", u"##.##", u"1234.5"},
      {u"1234.5", u"###", u"1234"},
      {u"1234.5", u"##.00 EUR", u"1234.50 EUR"},
      {u"abcdefghij", u"XXX-XX-XXXXX", u"abc-de-fghij"},
      {u"ab", u"XXXX", u"ab"},
      {u"7", u"!#X", u"#7"},
      {u"1234.5", u"#,##0.00", u""},  // the number ends inside the group digits
      {u"1234", u"#,###", u""},
      {u"12", u"X#", u""},  // a mask and a number mixed
      {u"12", u"#X", u""},
      {u"", u"XX", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.picture)));
    EXPECT_EQ(ApplyDisplayFormat(c.value, c.picture, kGrid), c.want);
    EXPECT_EQ(ApplyDisplayFormat(c.value, c.picture, kMultiRow), c.want);
  }
}

TEST(DisplayFormat, WhereTheRulesPart) {
  // A "!" that ends the picture: an ordinary "!" for the grid, dropped by the multi-row grid.
  EXPECT_EQ(ApplyDisplayFormat(u"7", u"X!", kGrid), u"7!");
  EXPECT_EQ(ApplyDisplayFormat(u"7", u"X!", kMultiRow), u"7");
  // A "-" inside the integer part keeps the first place out of the groups only for the
  // multi-row grid.
  EXPECT_EQ(ApplyDisplayFormat(u"1-23456", u"#,##0", kGrid), u"1,-23,456");
  EXPECT_EQ(ApplyDisplayFormat(u"1-23456", u"#,##0", kMultiRow), u"1-23,456");
}

}  // namespace
