// The shared text pieces of the export documents: escaping under each choice of entities,
// spacerun text in the writers' styles, title CSS, value checks, counts and UTF-16LE bytes.
#include "gridkit/writers/markup_text.h"

#include <gtest/gtest.h>

namespace {

using namespace gridkit;

TEST(MarkupText, EscapesWhatTheWriterAsks) {
  struct Case {
    std::u16string_view text;
    unsigned escape;
    std::u16string_view want;
  };
  const Case kCases[] = {
      {u"a<b>&\"c d", kEscapeBasic, u"a&lt;b&gt;&amp;\"c d"},
      {u"a<b>&\"c d", kEscapeQuotes, u"a&lt;b&gt;&amp;&quot;c d"},
      {u"a<b>&\"c d", kEscapeSpaces, u"a&lt;b&gt;&amp;\"c&nbsp;d"},
      {u"&lt; \"", kEscapeQuotes | kEscapeSpaces, u"&amp;lt;&nbsp;&quot;"},
      {u"", kEscapeQuotes, u""},
      {u"plain", kEscapeQuotes, u"plain"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(Escaped(c.text, c.escape), c.want);
    std::u16string out = u"x";
    AppendEscaped(&out, c.text, c.escape);
    EXPECT_EQ(out, u"x" + std::u16string(c.want));
  }
}

TEST(MarkupText, SpacerunTextInEachStyle) {
  const SpacerunStyle per_blank{};
  const SpacerunStyle cell{.escape = kEscapeQuotes,
                           .span_per_run = true,
                           .blank = u"&nbsp;",
                           .line_break = u"<br>",
                           .crlf_break = true};
  const SpacerunStyle title{.escape = kEscapeQuotes, .line_break = u"<BR>"};
  struct Case {
    std::u16string_view text;
    const SpacerunStyle* style;
    std::u16string_view want;
    int breaks;
  };
  const Case kCases[] = {
      {u"a  b", &per_blank,
       u"a<span style='mso-spacerun:yes'>&nbsp</span><span style='mso-spacerun:yes'>&nbsp</span>b",
       0},
      {u"\"x\"\n", &per_blank, u"\"x\"\n", 0},
      {u"a  b", &cell, u"a<span style='mso-spacerun:yes'>&nbsp;&nbsp;</span>b", 0},
      {u"1\r\n2\n3\r4", &cell, u"1<br>2<br>3\r4", 2},
      {u"<\"> \n", &title, u"&lt;&quot;&gt;<span style='mso-spacerun:yes'>&nbsp</span><BR>", 1},
      {u"a\r\nb", &title, u"a\r<BR>b", 1},
      {u"", &cell, u"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    std::u16string out;
    EXPECT_EQ(AppendSpacerun(&out, c.text, *c.style), c.breaks);
    EXPECT_EQ(out, c.want);
  }
}

TEST(MarkupText, TitleCssAndValueChecks) {
  struct Case {
    std::u16string_view key, value, css;
  };
  const Case kCases[] = {
      {u"FONT-BOLD", u"ignored", u"font-weight:700;"},
      {u"font-italic", u"", u"font-style:italic;"},
      {u"font-underline", u"", u"text-decoration:underline;text-underline-style:single;"},
      {u"align", u"center", u"text-align:center;"},
      {u"font-face", u"Dotum", u"font-family:Dotum;"},
      {u"font-size", u"9pt", u"font-size:9pt;"},
      {u"font-color", u"red", u"color:red;"},
      {u"bgcolor", u"#ffffff", u"background:#ffffff;"},
      {u"line-width", u"1px", u"border:1px;"},
      {u"line-color", u"red",
       u"border-left:solid red;border-top:solid red;border-right:solid red;border-bottom:solid "
       u"red;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.key)));
    const TitleKey* k = FindTitleKey(c.key);
    ASSERT_NE(k, nullptr);
    std::u16string css;
    AppendTitleCss(&css, *k, c.value);
    EXPECT_EQ(css, c.css);
  }
  EXPECT_EQ(FindTitleKey(u"value"), nullptr);
  EXPECT_EQ(FindTitleKey(u"skiprow"), nullptr);

  struct Check {
    std::u16string_view value;
    bool plain, strict;
  };
  const Check kChecks[] = {
      {u"#ff0000", true, true}, {u"", true, false},     {u"a&b", true, false},
      {u"a/*b", true, false},   {u"a\tb", true, false}, {u"red}", false, false},
      {u"x<y", false, false},   {u"a\"", false, false}, {u"a'", false, false},
      {u"a\\b", false, false},  {u"a;b", false, false}};
  for (const Check& c : kChecks) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.value)));
    EXPECT_EQ(SafeCssValue(c.value, CssValueCheck::kPlain), c.plain);
    EXPECT_EQ(SafeCssValue(c.value, CssValueCheck::kStrict), c.strict);
  }
}

TEST(MarkupText, CountsColoursAndBytes) {
  EXPECT_EQ(LeadingNumber(u"12x", 1000), 12);
  EXPECT_EQ(LeadingNumber(u"99999999999999999999", 1000), 1000);
  EXPECT_EQ(LeadingNumber(u"x12", 1000), 0);
  EXPECT_EQ(HtmlColour(0x0A780A), u"#0a780a");
  EXPECT_EQ(HtmlColour(0x00FF8000), u"#0080ff");
  std::string bytes = "B";
  AppendUtf16Le(&bytes, u"A\u00e9\uac00");
  EXPECT_EQ(bytes, std::string("BA\0\xe9\0\0\xac", 7));
}

}  // namespace
