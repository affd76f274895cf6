// Colour names and colour text: lenient and strict reading, the name table, "#rrggbb" text.
#include "common/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/bstr.h"

namespace {

struct Case {
  const char16_t* text;
  LONG lenient;       // ParseColor with flag 0
  LONG strict_mode2;  // ParseColorStrict with mode 2 (the value found, even when invalid)
};

constexpr LONG kNo = kNoColor;
constexpr LONG kFails = -2;  // the lenient reading fails: kNoColor, or -1 with the flag

constexpr Case kCases[] = {
    {u"default", 0xFFFFFF, 0xFFFFFF},
    {u"DEFAULT", 0xFFFFFF, 0xFFFFFF},
    {u"DeFault", 0xFFFFFF, 0xFFFFFF},
    {u"none", 0xFF0000, 0xFF0000},  // blue, as the table has always had it
    {u"#FF0000", 0x0000FF, 0x0000FF},
    {u"#ff00", 0x0000FF, kNo},  // blue missing: lenient only
    {u"#1", 0x000010, kNo},
    {u"#", 0, kNo},
    {u"#12G456", 0x000012, kNo},
    {u"#1234567", 0x563412, kNo},  // seven digits: lenient stops after six
    {u"#a1B2c3", 0xC3B2A1, 0xC3B2A1},
    {u"16777215", 0xFFFFFF, 0xFFFFFF},
    {u"16777216", 0x1000000, 0x1000000},
    {u"123456789", 123456789, kNo},  // nine digits: strict refuses the text itself
    {u"255abc", 255, kNo},
    {u"99999999999999999999", 0x7FFFFFFF, kNo},
    {u"fuchsia", kFails, kNo},
    {u"cornflowerblue", kFails, kNo},
    {u"lightgray", kFails, kNo},
    {u"grey", kFails, kNo},
    {u"fuchia", 0xFF00FF, 0xFF00FF},
    {u"cornflower", 0xED9564, 0xED9564},
    {u"lightgrey", 0xD3D3D3, 0xD3D3D3},
    {u"darkseagreen", 0x8BBC8F, 0x8BBC8F},
    {u"darkviolet", 0xD30D94, 0xD30D94},
    {u"yellowgreen", 0x32CD9A, 0x32CD9A},
    {u"YellowGreen", 0x32CD9A, 0x32CD9A},  // folded from its first letter on
    {u"", kFails, kNo},
    {u"red ", kFails, kNo},
};

TEST(ColourTest, LenientAndStrictReading) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(ParseColor(c.text, FALSE), c.lenient == kFails ? kNo : c.lenient);
    EXPECT_EQ(ParseColor(c.text, TRUE), c.lenient == kFails ? -1 : c.lenient);
    EXPECT_EQ(ParseColorStrict(c.text, 2), c.strict_mode2);
    LONG valid = c.strict_mode2 < kNo ? c.strict_mode2 : -1;
    EXPECT_EQ(ParseColorStrict(c.text, 0), valid < 0 ? kNo : valid);
    EXPECT_EQ(ParseColorStrict(c.text, 1), valid);
  }
}

TEST(ColourTest, NullTextFails) {
  EXPECT_EQ(ParseColor(nullptr, FALSE), kNoColor);
  EXPECT_EQ(ParseColor(nullptr, TRUE), -1);
  EXPECT_EQ(ParseColorStrict(nullptr, 0), kNoColor);
  EXPECT_EQ(ParseColorStrict(nullptr, 1), -1);
  EXPECT_EQ(ParseColorStrict(nullptr, 7), kNoColor);
}

TEST(ColourTest, TableHoldsTheNamesInOrder) {
  auto table = ColorNameTable();
  ASSERT_EQ(table.size(), 142u);
  EXPECT_EQ(std::u16string(table[0].name), u"default");
  EXPECT_EQ(std::u16string(table[1].name), u"none");
  EXPECT_EQ(std::u16string(table[2].name), u"aliceblue");
  EXPECT_EQ(std::u16string(table[141].name), u"yellowgreen");
  // Names are unique and already lower case, so lookup order never hides a row.
  for (size_t i = 0; i < table.size(); ++i) {
    for (size_t j = i + 1; j < table.size(); ++j)
      EXPECT_NE(std::u16string(table[i].name), std::u16string(table[j].name));
    EXPECT_EQ(ParseColor(table[i].name, TRUE), static_cast<LONG>(table[i].value));
  }
}

TEST(ColourTest, ColorToHtmlWritesLowerCaseRrggbb) {
  struct Html {
    COLORREF colour;
    const char16_t* text;
  };
  constexpr Html kHtml[] = {{0x0000FF, u"#ff0000"},
                            {0xFF0000, u"#0000ff"},
                            {0x123456, u"#563412"},
                            {0xFF123456, u"#563412"},  // only the low 24 bits count
                            {0, u"#000000"}};
  for (const Html& h : kHtml) {
    plat::CComBSTR text;
    text.Attach(ColorToHtml(h.colour));
    EXPECT_EQ(text.view(), h.text);
    EXPECT_EQ(ParseColorStrict(text, 0), static_cast<LONG>(h.colour & 0xFFFFFF));
  }
}

}  // namespace
