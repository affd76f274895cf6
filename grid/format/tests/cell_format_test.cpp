// The cell formatters: numbers by decimals code and precision mode with the grid's
// separators, display masks with and without the part mask, and date reordering both ways.
#include "grid/format/cell_format.h"

#include <gtest/gtest.h>

#include "platform/sys/utf8.h"

namespace {

constexpr NumberSeparators kPlain{u'.', u','};
constexpr NumberSeparators kSwapped{u',', u'.'};

TEST(CellFormat, FormatDouble) {
  struct Case {
    double value;
    int32_t code;
    int mode;
    NumberSeparators seps;
    const char16_t* text;
  };
  const Case cases[] = {
      {1234567.891, 2, kPrecisionExact, kPlain, u"1,234,567.89"},
      {1234567.891, 2, kPrecisionExact, kSwapped, u"1.234.567,89"},
      {-1234.5, 0, kPrecisionOneMore, kPlain, u"-1,234"},  // truncated
      {-1234.5, 100, kPrecisionOneMore, kPlain, u"-1,235"},
      {2.5, 100, kPrecisionOneMore, kPlain, u"3"},
      {-0.4, 0, kPrecisionOneMore, kPlain, u"0"},
      {-0.7, 0, kPrecisionOneMore, kPlain, u"0"},
      {2.7, 0, kPrecisionOneMore, kPlain, u"2"},
      {1.2, 0x7FFF0003, kPrecisionExact - 4, kPlain, u"1.2"},
      {5.0, 0x7FFF0003, kPrecisionExact - 4, kPlain, u"5"},
      {1.239, 2, kPrecisionOneMore, kPlain, u"1.23"},
      {1.2399, 2, kPrecisionOneMore, kPlain, u"1.24"},
      {3.5, -1, kPrecisionOneMore, kPlain, u"3.500000"},
      {1234567.0, -1, kPrecisionOneMore, kPlain, u"1234567.000000"},
      {1.256, 300, kPrecisionExact, kPlain, u"1.26"},  // "round" of 2
      {-999.5, 0, kPrecisionExact, kPlain, u"-999"},
      {123.0, 2, kPrecisionExact, NumberSeparators{0, 0}, u"123.00"},  // empty: no change
      {1234.5, 1, kPrecisionExact, NumberSeparators{u'.', 0}, u"1,234.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    EXPECT_EQ(FormatDouble(c.value, c.code, c.mode, c.seps), c.text);
  }
}

// Huge magnitudes and decimals codes print every digit without running past a buffer,
// and absurd codes end.
TEST(CellFormat, FormatDoubleBounds) {
  std::u16string big = FormatDouble(1e300, 2, kPrecisionExact, kPlain);
  EXPECT_EQ(big.size(), 301u + 100u + 3u);  // digits, commas, ".00"
  EXPECT_EQ(big.substr(0, 2), u"1,");
  EXPECT_EQ(big.substr(big.size() - 3), u".00");
  EXPECT_EQ(FormatDouble(-1e300, -1, kPrecisionExact, kPlain).size(), 302u + 7u);
  EXPECT_EQ(FormatDouble(1e300, 0, kPrecisionExact, kPlain).size(), 301u + 100u);
  EXPECT_EQ(FormatDouble(1.5, 99, kPrecisionExact, kPlain).size(), 2u + 99u);
  EXPECT_EQ(FormatDouble(1.5, 0x7FFEFFFF, kPrecisionExact, kPlain).size(),
            2u + kMaxFormatDecimals);
  EXPECT_EQ(FormatDouble(1.5, 150, kPrecisionExact, kPlain), u"2");  // rounds at 0 decimals
  // Modes from a page far outside 0..128 print as their nearest neighbours inside do.
  EXPECT_EQ(FormatDouble(1.25, 2, INT32_MIN, kPlain), FormatDouble(1.25, 2, -1, kPlain));
  EXPECT_EQ(FormatDouble(1.25, 2, INT32_MAX, kPlain), FormatDouble(1.25, 2, 129, kPlain));
  EXPECT_EQ(FormatDouble(1.25, 2, 129, kPlain), u"1.25");
}

TEST(CellFormat, FormatInt64) {
  EXPECT_EQ(FormatInt64(1234567, 2, kPlain), u"1,234,567.00");
  EXPECT_EQ(FormatInt64(-1234567, 0, kPlain), u"-1,234,567");
  EXPECT_EQ(FormatInt64(INT64_MIN, 0, kPlain), u"-9,223,372,036,854,775,808");
  EXPECT_EQ(FormatInt64(5, 0x7FFF0003, kPlain), u"5");
  EXPECT_EQ(FormatInt64(12, -1, kPlain), u"12.000000");
  EXPECT_EQ(FormatInt64(1234, 1, kSwapped), u"1.234,0");
}

TEST(CellFormat, DisplayMask) {
  struct Case {
    const char16_t* text;
    const char16_t* mask;
    bool part;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"1234567", u"XXX-XXXX", false, u"123-4567"},
      {u"12", u"XXX-XXXX", false, u"12 -    "},
      {u"123456789", u"XXX-XX", false, u"123-45"},  // the rest is dropped
      {u"ab", u"**-*", true, u"**- "},
      {u"ab", u"**-*", false, u"**-*"},
      {u"abc", u"@_@ @", false, u"a b c"},
      {u"", u"XXX", false, u""},
      {u"abc", u"", false, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.mask));
    EXPECT_EQ(ApplyDisplayMask(c.text, c.mask, c.part), c.out);
  }
}

TEST(CellFormat, DateReorderRoundTrip) {
  EXPECT_EQ(ReorderDateText(u"20240131", u"YYYY/MM/DD", u"YYYYMMDD", false), u"2024/01/31");
  EXPECT_EQ(ReorderDateText(u"20240131", u"DD.MM.YYYY", u"YYYYMMDD", false), u"31.01.2024");
  EXPECT_EQ(ReorderDateText(u"20240131", u"DD.MM.YYYY", u"YYYYMMDD", true), u"31012024");
  EXPECT_EQ(ReorderDateText(u"2024013", u"YYYY/MM/DD", u"YYYYMMDD", false), u"");
  EXPECT_EQ(ReorderDateText(u"20240131", u"YYYY/MM/DD", u"YYMMDD", false), u"");
  // Typed in the pattern's order, stored in the dataset's.
  EXPECT_EQ(NormalizeDateText(u"31012024", u"DD.MM.YYYY", u"YYYYMMDD"), u"20240131");
  EXPECT_EQ(NormalizeDateText(u"3101202", u"DD.MM.YYYY", u"YYYYMMDD"), u"");
  std::u16string shown = ReorderDateText(u"20240131", u"MM-DD-YYYY", u"YYYYMMDD", true);
  EXPECT_EQ(NormalizeDateText(shown, u"MM-DD-YYYY", u"YYYYMMDD"), u"20240131");
}

}  // namespace
