// The Excel-HTML documents: title documents of both dialects, body blocks (classes, number
// formats, merged runs, escapes, italic markers, summaries), the block arithmetic over a
// sheet, the header written through the automation client, and the text helpers.
#include "grid/export/excel_html.h"

#include <gtest/gtest.h>

#include "grid/core/tests/grid_fixture.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/message_loop.h"
#include "platform/xml/html_parser.h"
#include "testing/prompt_capture.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;
using namespace gridexport;

const ExportFont kFont{u"Arial", 10};

class ExcelHtml : public gridtest::GridPage {
 protected:
  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  // The cells of a document's rows as the HTML parser of the platform reads them.
  static std::vector<std::vector<std::u16string>> Rows(const std::u16string& html) {
    const std::string bytes = plat::utf8::FromUtf16(html);
    std::vector<plat::xml::HtmlElement> elements;
    EXPECT_EQ(plat::xml::ParseHtml(bytes, "utf-8", &elements), plat::xml::kHtmlParsed);
    std::vector<std::vector<std::u16string>> rows;
    std::vector<int> row_of(elements.size(), -1);
    for (size_t i = 0; i < elements.size(); ++i) {
      const auto& e = elements[i];
      if (e.tag == u"TR") {
        row_of[i] = static_cast<int>(rows.size());
        rows.emplace_back();
      } else if (e.tag == u"TD" && e.parent >= 0 && row_of[e.parent] >= 0) {
        rows[row_of[e.parent]].push_back(CellText(elements, static_cast<int>(i)));
      }
    }
    return rows;
  }
  static std::u16string CellText(const std::vector<plat::xml::HtmlElement>& elements, int cell) {
    std::u16string text = elements[cell].text;
    for (size_t j = cell + 1; j < elements.size(); ++j) {
      int p = elements[j].parent;
      while (p > cell) p = elements[p].parent;
      if (p != cell) break;
      text += elements[j].text;
    }
    return text;
  }
  plat::MessageLoop loop_;
};

TEST_F(ExcelHtml, TitleDocuments) {
  CLuGridU* grid = Bound(u"<C>id=ID</C><C>id=NAME</C>");
  long long rows = 0;
  EXPECT_EQ(BuildExcelTitleDocument(*grid, {u"value:Sales total;font-bold;skiprow:1;"}, 2, &rows),
            u"<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html;charset=\">"
            u"<STYLE>.0{mso-number-format:\"@\";vertical-align:middle;font-weight:700;}</STYLE>"
            u"</HEAD><BODY><TABLE><TR><TD colspan=\"2\" class=\"0\">Sales<span "
            u"style='mso-spacerun:yes'>&nbsp</span>total</TD></TR><TR><TD></TD></TR></TABLE>"
            u"</BODY></HTML>");
  EXPECT_EQ(rows, 2);
  EXPECT_NE(BuildExcelTitleDocument(*grid, {}, 2, &rows).find(u"<TABLE></TABLE>"),
            std::u16string::npos);
  EXPECT_EQ(rows, 0);

  const std::u16string doc97 = BuildExcel97TitleDocument(
      *grid, {u"value:a\nb;font-bold;skiprow:2;font-size:28;", u"value:lost"}, 2, &rows);
  EXPECT_EQ(rows, 4 + 1);  // 1 + a line feed + 2 empty rows, then the item with no closed pair
  EXPECT_NE(doc97.find(u"<TR><TD colspan=\"2\" valign=\"middle\" align=\"middle\" "
                       u"bgcolor=\"white\"><FONT face=\"돋움\" color=\"black\" size=\"7\"><B>a<BR>b"
                       u"</B></FONT></TD></TR><TR><TD></TD></TR><TR><TD></TD></TR>"),
            std::u16string::npos)
      << plat::utf8::FromUtf16(doc97);
  EXPECT_NE(doc97.find(u"size=\"3\"></FONT>"), std::u16string::npos);
}

TEST_F(ExcelHtml, BodyCellsMergesEscapesAndItalics) {
  ds_->put_NameValue(1, CComBSTR(u"NAME"), CComVariant(u"a<b&\"x"));
  ds_->put_NameValue(2, CComBSTR(u"NAME"), CComVariant(u"<i>it</i>"));
  ds_->Table().AppendRow(u"d,Choi,4,7,F", CDataTable::kRowNormal, 0);
  // FLAG: T, F, T, F -> no runs; ID a, b, c, d; set FLAG to A, A, A, B.
  for (LONG row = 1; row <= 4; ++row) {
    ds_->put_NameValue(row, CComBSTR(u"FLAG"), CComVariant(row < 4 ? u"A" : u"B"));
  }
  CLuGridU* grid = Bound(u"<C>id=FLAG suppress=1</C><C>id=NAME</C><C>id=AMT dec=2</C>");
  const ColumnMap map = BuildColumnMap(*grid, 0);
  LONG carry = 0;
  ExcelDocument doc;
  ExcelBodyOptions options = ExcelBodyOptions::FromFlags(kOptMerge);
  ASSERT_TRUE(BuildExcelRowBlock(*grid, kFont, map, options, {0, 0, 4, 3}, &carry, &doc));
  EXPECT_EQ(doc.paste_row, 3);
  EXPECT_EQ(carry, 0);
  const auto& html = doc.html;
  EXPECT_NE(html.find(u".0top{vertical-align:top;mso-number-format:'@';}"), std::u16string::npos);
  EXPECT_NE(html.find(u".2{vertical-align:middle;mso-number-format:'#,##0.00_ ';}"),
            std::u16string::npos);
  EXPECT_NE(html.find(u"<TABLE border=\"1\" bordercolor=\"black\">"), std::u16string::npos);
  EXPECT_NE(html.find(u"<TD class=\"0top\" rowspan=\"3\" align=\"left\""), std::u16string::npos);
  EXPECT_NE(html.find(u"a&lt;b&amp;&quot;x"), std::u16string::npos);
  EXPECT_NE(html.find(u"<i>it</i>"), std::u16string::npos);  // italic markers stay markup
  const auto rows = Rows(html);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::u16string>{u"A", u"a<b&\"x", u"12.34"}));
  EXPECT_EQ(rows[1], (std::vector<std::u16string>{u"it", u"3.00"}));
  EXPECT_EQ(rows[3], (std::vector<std::u16string>{u"B", u"Choi", u"7.00"}));

  // Kept as text with 0x200.
  options = ExcelBodyOptions::FromFlags(kOptEscapeLt);
  ASSERT_TRUE(BuildExcelRowBlock(*grid, kFont, map, options, {0, 0, 4, 3}, &carry, &doc));
  EXPECT_NE(doc.html.find(u"&lt;i&gt;it&lt;/i&gt;"), std::u16string::npos);

  // The Excel 97 dialect of the same block.
  ASSERT_TRUE(BuildExcel97RowBlock(*grid, kFont, map, ExcelBodyOptions::FromFlags(kOptMerge),
                                   {0, 0, 4, 3}, &carry, &doc));
  EXPECT_NE(doc.html.find(u"<TD rowspan=\"3\" valign=\"top\" align=\"left\" bgcolor=\"#ffffff\" "
                          u"style=\"vnd.ms-excel.numberformat:@\"><FONT face=\"Arial\" "
                          u"color=\"#000000\" size=\"3\">A</FONT></TD>"),
            std::u16string::npos)
      << plat::utf8::FromUtf16(doc.html);
  EXPECT_EQ(Rows(doc.html)[1], (std::vector<std::u16string>{u"it", u"3.00"}));
}

// 2500 rows in blocks of 1000, scaled down a hundredfold: 25 rows in blocks of 10.
TEST_F(ExcelHtml, BlocksOfASheetAndRunsAcrossThem) {
  for (int i = 3; i < 25; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  for (LONG row = 1; row <= 25; ++row) {
    const LONG value = row >= 9 && row <= 13 ? 9 : row;
    ds_->put_NameValue(row, CComBSTR(u"QTY"), CComVariant(value));
  }
  CLuGridU* grid = Bound(u"<C>id=QTY suppress=1</C>");
  const ColumnMap map = BuildColumnMap(*grid, 0);
  struct Case {
    LONG view_summary;
    bool merge;
    std::vector<LONG> paste_rows, rows, carries;
  };
  const Case kCases[] = {
      {0, false, {5, 15, 25}, {10, 10, 5}, {0, 0, 0}},
      // The summary row on top takes a row of the first block.
      {2, false, {5, 16, 26}, {11, 10, 5}, {0, 0, 0}},
      // A run of 5 from row 8: block 0 ends after row 12, block 1 starts at row 13.
      {0, true, {5, 18, 25}, {13, 7, 5}, {3, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.view_summary * 10 + c.merge);
    Put(u"ViewSummary", CComVariant(c.view_summary));
    ExcelBodyOptions options;
    options.merge = c.merge;
    LONG carry = 0;
    for (int b = 0; b < 3; ++b) {
      ExcelDocument doc;
      ExcelBlock where{0, b, 25, 5};
      where.block_rows = 10;
      ASSERT_TRUE(BuildExcelRowBlock(*grid, kFont, map, options, where, &carry, &doc));
      EXPECT_EQ(doc.paste_row, c.paste_rows[b]);
      EXPECT_EQ(static_cast<LONG>(Rows(doc.html).size()), c.rows[b]);
      EXPECT_EQ(carry, c.carries[b]);
    }
  }
}

TEST_F(ExcelHtml, SummaryRowsAndEmptyGrid) {
  // "@avg" needs a number column; "@sum" is asked of the dataset for any column (a text
  // column answers no sum).
  CLuGridU* grid = Bound(
      u"<C>id=NAME sum=@avg</C><C>id=QTY sum=@cnt</C><C>id=AMT sum=@sum</C><C>id=ID sum=@sum</C>");
  Put(u"ViewSummary", CComVariant(1L));
  const ColumnMap map = BuildColumnMap(*grid, 0);
  std::u16string out;
  AppendExcelSummaryRow(*grid, &out, kFont, map);
  EXPECT_EQ(Rows(out), (std::vector<std::vector<std::u16string>>{{u"", u"3", u"15.84", u""}}));
  out.clear();
  AppendExcel97SummaryRow(*grid, &out, kFont, map);
  EXPECT_EQ(Rows(out)[0][1], u"3");

  testkit::PromptCapture prompts;
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  plat::office::ClearWorkbookModels();
  CExcelAutomation xl;
  ASSERT_EQ(xl.Open(0, false), S_OK);
  ds_->Table().DeleteAll(1);
  ASSERT_EQ(grid->GetRowCount(), 0);
  LONG carry = 0;
  EXPECT_EQ(WriteExcel97Rows(*grid, xl, kFont, map, {}, {0, 0, 0, 0}, &carry), 1);
  EXPECT_EQ(WriteExcelRowBlock(*grid, xl, kFont, map, {}, {0, 0, 0, 0}, &carry), 1);
  EXPECT_TRUE(plat::office::WorkbookModels().at(0)->sheets.at(0)->pasted.empty());
}

TEST_F(ExcelHtml, HeaderCellsThroughTheClient) {
  testkit::PromptCapture prompts;
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  CLuGridU* grid = Bound(
      u"<X>id=x title=Top<G>id=g title=Grp<C>id=ID title=Id width=90</C><C>id=NAME title=Nm</C>"
      u"</G></X><C>id=QTY title='Qty;pcs'</C>");
  const ColumnMap map = BuildColumnMap(*grid, 0);
  CExcelAutomation xl;
  ASSERT_EQ(xl.Open(0, false), S_OK);
  plat::office::ClearAutomationJournal();
  int rows = 0;
  ASSERT_EQ(WriteExcelHeader(*grid, xl, &rows, 2, kFont, map, false), 1);
  EXPECT_EQ(rows, 3);
  std::vector<std::u16string> ranges, values;
  for (const std::u16string& call : plat::office::AutomationJournal()) {
    if (call.rfind(u"Range.Merge ", 0) == 0) ranges.push_back(call.substr(12));
    if (call.rfind(u"Range.Value=", 0) == 0) values.push_back(call.substr(12));
  }
  EXPECT_EQ(ranges,
            (std::vector<std::u16string>{u"A3:B3", u"A4:B4", u"A5:A5", u"B5:B5", u"C3:C5"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"Top", u"Grp", u"Id", u"Nm", u"Qty\npcs"}));
  const auto journal = plat::office::AutomationJournal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], u"Range A1:A1");
  EXPECT_EQ(journal[1], u"Range.ColumnWidth=10");
  EXPECT_TRUE(prompts.Records().empty());
}

TEST(ExcelHtmlText, ItalicTagsFontSizesAndNumberFormats) {
  std::u16string out = u"kept";
  EXPECT_FALSE(EscapeItalicTags(u"plain </i>", &out));
  EXPECT_EQ(out, u"kept");
  ASSERT_TRUE(EscapeItalicTags(u"<i>a</i><I>b", &out));
  EXPECT_EQ(out, u"&lt;i&gt;a</i>&lt;I&gt;b");
  EXPECT_EQ(HtmlEscapeLt(u"a<b<"), u"a&lt;b&lt;");
  for (auto [points, size] :
       {std::pair{7, 1}, {8, 2}, {10, 3}, {11, 3}, {14, 4}, {20, 5}, {27, 6}, {28, 7}}) {
    EXPECT_EQ(HtmlFontSize(points), size) << points;
  }
  constexpr int32_t kTrim = 0x7FFF0000;
  struct Case {
    std::u16string_view type;
    bool summary;
    int data_type;
    int32_t decimals;
    std::u16string_view text, css;
  };
  const Case kCases[] = {
      {u"number:2:true", false, 3, 3, u"", u"vnd.ms-excel.numberformat:#,##0.000"},
      {u"number:2:FALSE", false, 3, -1, u"", u"vnd.ms-excel.numberformat:0.00"},
      {u"currency:0:us$", false, 3, 2, u"", u"vnd.ms-excel.numberformat:\"US$\"#,##0"},
      {u"currency:2:\\", false, 3, 2, u"", u"vnd.ms-excel.numberformat:\\#,##0.00"},
      {u"percent:1", false, 3, 2, u"", u"vnd.ms-excel.numberformat:0.0%"},
      {u"percent", false, 3, 2, u"", u"vnd.ms-excel.numberformat:0%"},
      {u"", false, 3, kTrim | 4, u"1.25", u"vnd.ms-excel.numberformat:#,##0.00"},
      {u"", false, 9, -1, u"", u"vnd.ms-excel.numberformat:#,##0"},
      {u"", true, 3, 2, u"", u"vnd.ms-excel.numberformat:@"},
      {u"date:1", false, 4, -1, u"", u"mso-number-format:'0022'''0022'#','#'#0'.00';"},
      {u"currency", false, 3, 2, u"", u""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Excel97NumberFormat(c.type, c.summary, c.data_type, c.decimals, 2, c.text), c.css)
        << plat::utf8::FromUtf16(c.type);
  }
}

}  // namespace

TEST(ExcelHtmlText, CellTextKeepsItalicTagsAsMarkup) {
  struct Case {
    std::u16string_view text;
    bool italics_as_text;
    std::u16string_view html;
  };
  const Case kCases[] = {
      {u"plain", false, u"plain"},
      {u"a<b", false, u"a&lt;b"},
      {u"<i>x</i>", false, u"<i>x</i>"},
      {u"<<i>y<", false, u"&lt;<i>y&lt;"},
      {u"x<I>y</I>z <u>", false,
       u"x<I>y</I>z<span style='mso-spacerun:yes'>&nbsp;</span>&lt;u&gt;"},
      {u"<i>x</i>", true, u"&lt;i&gt;x&lt;/i&gt;"},
      {u"", false, u""},
  };
  for (const Case& c : kCases) {
    std::u16string out = u"[";
    AppendExcelCellText(&out, c.text, false, c.italics_as_text);
    EXPECT_EQ(out, u"[" + std::u16string(c.html)) << plat::utf8::FromUtf16(c.text);
  }
}
