// The text pieces of the HTML exports: title items and their CSS, cell texts with their
// blanks and escapes, and the number formats of columns.
#include "grid/export/html_text.h"

#include <gtest/gtest.h>

namespace {

using namespace gridexport;

TEST(TitleItem, PairsTextSkipRowsAndCss) {
  struct Case {
    std::u16string_view title;
    std::u16string_view text;
    int skip;
    std::u16string_view css;
  };
  const Case kCases[] = {
      {u"value:Sales total;font-bold;skiprow:1;", u"Sales total", 1, u"font-weight:700;"},
      // Blanks are dropped outside the value; keys in any case.
      {u" VALUE:a  b; Font-Size : 12 ;", u"a  b", 0, u"font-size:12;"},
      // A pair without its closing ";" is lost.
      {u"value:x;font-size:12", u"x", 0, u""},
      {u"value:x", u"", 0, u""},
      {u"line-color:red;align:center;", u"", 0,
       u"border-left:solid red;border-top:solid red;border-right:solid red;"
       u"border-bottom:solid red;text-align:center;"},
      // Unknown keys and values that would leave the declaration are not written; a flag
      // key stays a flag whatever value it carries.
      {u"color:red;bgcolor:red}body{x:y;font-face:a\"b;font-italic:1;", u"", 0,
       u"font-style:italic;"},
      {u"skiprow:99999999;", u"", kMaxTitleSkipRows, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.title.begin(), c.title.end()));
    const TitleItem item = ParseTitleItem(c.title);
    EXPECT_EQ(item.text, c.text);
    EXPECT_EQ(item.skip_rows, c.skip);
    EXPECT_EQ(TitleCss(item), c.css);
  }
}

TEST(TitleItem, TextLinesBlanksAndEscapes) {
  std::u16string out;
  EXPECT_EQ(AppendTitleText(&out, u"a b\n<c>"), 1);
  EXPECT_EQ(out, u"a<span style='mso-spacerun:yes'>&nbsp</span>b<BR>&lt;c&gt;");
}

TEST(CellText, BlankRunsLineBreaksAndEscapes) {
  struct Case {
    std::u16string_view text;
    bool breaks;
    std::u16string_view html;
  };
  const Case kCases[] = {
      {u"  x ", false,
       u"<span style='mso-spacerun:yes'>&nbsp;&nbsp;</span>x"
       u"<span style='mso-spacerun:yes'>&nbsp;</span>"},
      {u"a<b&\"x", false, u"a&lt;b&amp;&quot;x"},
      {u"a\r\nb\nc", true, u"a<br>b<br>c"},
      {u"a\nb", false, u"a\nb"},
  };
  for (const Case& c : kCases) {
    std::u16string out;
    AppendCellText(&out, c.text, c.breaks);
    EXPECT_EQ(out, c.html);
  }
  EXPECT_EQ(HtmlColour(0x0A780A), u"#0a780a");
  EXPECT_EQ(HtmlColour(0x00FF8000), u"#0080ff");
}

TEST(NumberFormat, ByTypeTextAndDatasetType) {
  constexpr int32_t kTrim = 0x7FFF0000;
  struct Case {
    std::u16string_view type;
    bool summary;
    int data_type;
    int32_t decimals;
    std::u16string_view cell;
    std::u16string_view css;
  };
  const Case kCases[] = {
      {u"", true, 3, 2, u"", u"mso-number-format:'@';"},
      {u"", false, 2, -1, u"", u"mso-number-format:'#,##0_ ';"},
      {u"", false, 9, -1, u"", u"mso-number-format:'#,##0_ ';"},
      {u"", false, 1, -1, u"", u"mso-number-format:'@';"},
      // DECIMAL with dec 2, with round 2 (stored 300), with the declared 3 decimals, and
      // with decimals that drop trailing zeros (the cell's own digits count).
      {u"", false, 3, 2, u"", u"mso-number-format:'#,##0.00_ ';"},
      {u"", false, 3, 300, u"", u"mso-number-format:'#,##0.00_ ';"},
      {u"", false, 3, -1, u"", u"mso-number-format:'#,##0.000_ ';"},
      {u"", false, 3, kTrim | 4, u"1.5", u"mso-number-format:'#,##0.0_ ';"},
      {u"general", false, 3, 2, u"", u"mso-number-format:general;"},
      {u"TEXT", false, 3, 2, u"", u"mso-number-format:'@';"},
      {u"number:2:true", false, 3, 3, u"", u"mso-number-format:'#,##0.000_ ';"},
      {u"number:2:false", false, 3, -1, u"", u"mso-number-format:'0.00_ ';"},
      {u"currency:0:us$", false, 3, 2, u"", u"mso-number-format:'\\0022US$\\0022#,##0';"},
      {u"currency:2:$", false, 3, 2, u"", u"mso-number-format:'\\$#,##0.00';"},
      {u"currency:0:\\", false, 3, 2, u"", u"mso-number-format:'\\0022\\\\\\0022#,##0';"},
      {u"percent:1", false, 3, 2, u"", u"mso-number-format:'0\\.0%';"},
      {u"percent", false, 3, 2, u"", u"mso-number-format:'0%';"},
      {u"date:1", false, 4, -1, u"", u"mso-number-format:'0022'''0022'#','#'#0'.00';"},
      {u"date", false, 4, -1, u"", u"mso-number-format:'@';"},
      {u"number", false, 3, 2, u"", u""},
      {u"words", false, 3, 2, u"", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type.begin(), c.type.end()));
    EXPECT_EQ(ExcelNumberFormatCss(c.type, c.summary, c.data_type, c.decimals, 3, c.cell), c.css);
  }
}

}  // namespace
