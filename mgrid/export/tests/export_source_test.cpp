// The records the page thread makes for the writers: cells read in place from the dataset's
// rows give the texts the engine's own cell road gives, and a chunk written over an earlier
// one keeps nothing of it.
#include "mgrid/export/export_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mgrid/export/export_run.h"
#include "mgrid/export/tests/export_fixture.h"

namespace {

using exporttest::ExportTest;
using plat::CComBSTR;

std::string Render(const MGridExportCellText& c) {
  const MGridExportFormat& f = c.format;
  return exporttest::Utf8(c.text) + "|" + std::to_string(c.rowspan) + "," +
         std::to_string(c.colspan) + "," + std::to_string(c.height) + "," +
         std::to_string(c.indent) + "," + std::to_string(c.number) + "," +
         std::to_string(c.first_in_row) + std::to_string(c.skip) + std::to_string(c.tree_column) +
         std::to_string(c.at_left) + "|" + std::to_string(f.align) + "," + std::to_string(f.back) +
         "," + std::to_string(f.text) + "," + std::to_string(f.border_style) + "," +
         std::to_string(f.border) + "," + exporttest::Utf8(f.face) + "," + std::to_string(f.size) +
         "," + std::to_string(f.style);
}

std::vector<std::string> Render(const std::vector<MGridExportRecord>& records) {
  std::vector<std::string> out;
  for (const MGridExportRecord& r : records) {
    out.push_back("row " + std::to_string(r.row) + " depth " + std::to_string(r.depth) + " level " +
                  std::to_string(r.level));
    for (const MGridExportCellText& c : r.cells) out.push_back(Render(c));
  }
  return out;
}

class ExportSource : public ExportTest {
 protected:
  // Text, integer, two decimal, whole decimal, 64-bit and date columns; the view cells read
  // them plainly, through a display format, as a static text, from a missing column and
  // under SUPPRESS.
  void SetUp() override {
    ds_ = plat::MakeComObject<exporttest::LevelDataSet>();
    auto& t = ds_->Table();
    t.AddColumn(CComBSTR(u"S"), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    t.AddColumn(CComBSTR(u"I"), CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
    t.AddColumn(CComBSTR(u"D"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 20, 2);
    t.AddColumn(CComBSTR(u"E"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 20, 0);
    t.AddColumn(CComBSTR(u"B"), CDataTable::kTypeBigInt, CDataTable::kKindNormal, 20, 0);
    t.AddColumn(CComBSTR(u"T"), CDataTable::kTypeDate, CDataTable::kKindNormal, 8, 0);
    for (const char16_t* line :
         {u"plain,1,1.005,2.5,9007199254740993,20240305", u",-7,-0.004,-0.5,-1,",
          u"a<b & c,2147483647,123456789012.345,0,0,19991231", u"  spaced ,0,0,1e3,12,20240229",
          u"last,-2147483648,99.999,3.5,-9007199254740993,20000101"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
    ds_->levels = {0, 0, 0, 1, 0};
    engine_.Bind(ds_.get());
    std::u16string layout = u"<L>";
    const char16_t* const kViews[][2] = {
        {u"s", u"S"}, {u"i", u"I"}, {u"d", u"D"}, {u"e", u"E"},    {u"b", u"B"},
        {u"t", u"T"}, {u"f", u"I"}, {u"x", u"S"}, {u"m", u"NOPE"},
    };
    int left = 0;
    for (const auto& v : kViews) {
      const std::u16string id = v[0];
      std::u16string extra;
      if (id == u"f") extra = u" displayformat='#,##0'";
      if (id == u"x") extra = u" text='fixed'";
      const std::u16string box =
          u" left='" + Number(left) + u"' top='0' right='" + Number(left + 50) + u"' bottom='20'";
      layout += u"<COLUMN id='" + id + u"' refcolid='" + v[1] + u"'><HEADER" + box + u"/><VIEW" +
                box + extra + u"/></COLUMN>";
      left += 50;
    }
    layout +=
        u"<COLUMN id='u' refcolid='S'><HEADER left='0' top='20' right='50' bottom='40'/>"
        u"<VIEW left='0' top='20' right='50' bottom='40'/>"
        u"<SUPPRESS><REFCOLID>S</REFCOLID></SUPPRESS></COLUMN></L>";
    engine_.Layout(layout);
  }
  static std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
};

TEST_F(ExportSource, CellsReadInPlaceGiveTheEnginesTexts) {
  CMGridExportSource source(engine_);
  std::vector<MGridExportRecord> records;
  EXPECT_FALSE(source.NextRecords(100, kHtmlSpanLimit, &records));
  ASSERT_EQ(records.size(), 5u);
  const CMGridExportLayout& layout = source.Layout();
  ASSERT_EQ(layout.view_cells.size(), 10u);
  for (const MGridExportRecord& r : records) {
    SCOPED_TRACE(r.row);
    ASSERT_EQ(r.cells.size(), layout.view_cells.size());
    for (size_t i = 0; i < r.cells.size(); ++i) {
      const CMGridExportCell& cell = layout.view_cells[i];
      SCOPED_TRACE(exporttest::Utf8(cell.column->id));
      long level = 0;
      engine_.SetExpressionRow(r.row);
      EXPECT_EQ(r.cells[i].text, engine_.RowText(*cell.column, r.row, cell.dataset_column, &level));
    }
  }
  // A few texts spelt out: digits, decimals by the dataset column, the text as stored.
  EXPECT_EQ(exporttest::Utf8(records[0].cells[1].text), "1");
  EXPECT_EQ(exporttest::Utf8(records[1].cells[2].text), "-0.00");
  EXPECT_EQ(exporttest::Utf8(records[0].cells[4].text), "9007199254740993");
  EXPECT_EQ(exporttest::Utf8(records[2].cells[0].text), "a<b & c");
  EXPECT_EQ(exporttest::Utf8(records[2].cells[6].text), "2,147,483,647");
}

// Chunks written over the records of earlier ones (as the HTML worker's two chunks are)
// equal records made afresh, field by field.
TEST_F(ExportSource, ChunksWrittenInPlaceEqualFreshRecords) {
  CMGridExportSource fresh(engine_);
  std::vector<MGridExportRecord> expected;
  fresh.NextRecords(100, kHtmlSpanLimit, &expected);

  CMGridExportSource source(engine_);
  std::vector<MGridExportRecord> reused, got;
  for (size_t chunk : {3u, 1u, 2u}) {
    const bool more = source.FillRecords(chunk, kHtmlSpanLimit, &reused);
    got.insert(got.end(), reused.begin(), reused.end());
    if (!more) break;
  }
  EXPECT_EQ(Render(got), Render(expected));
}

// SUPPRESS spans in records asked for in chunks of every size and under a small span limit
// equal the engine's own merging of each row read afresh: a cell suppressed on its own text,
// one on another column's and one on two columns, over runs of one, two and more rows.
TEST_F(ExportTest, SuppressSpansInChunksEqualTheEnginesMerging) {
  Fill({u"a,x,1", u"a,x,2", u"b,x,3", u"c,y,4", u"c,y,5", u"c,z,6", u"d,z,7", u"d,z,8", u"e,z,9"});
  engine_.Layout(
      u"<L><COLUMN id='CODE' refcolid='CODE'><HEADER left='0' top='0' right='50' bottom='20'/>"
      u"<VIEW left='0' top='0' right='50' bottom='20'/>"
      u"<SUPPRESS><REFCOLID>CODE</REFCOLID></SUPPRESS></COLUMN>"
      u"<COLUMN id='q' refcolid='QTY'><HEADER left='50' top='0' right='100' bottom='20'/>"
      u"<VIEW left='50' top='0' right='100' bottom='20'/>"
      u"<SUPPRESS><REFCOLID>NAME</REFCOLID></SUPPRESS></COLUMN>"
      u"<COLUMN id='NAME' refcolid='NAME'><HEADER left='100' top='0' right='150' bottom='20'/>"
      u"<VIEW left='100' top='0' right='150' bottom='20'/>"
      u"<SUPPRESS><REFCOLID>CODE</REFCOLID><REFCOLID>NAME</REFCOLID></SUPPRESS></COLUMN></L>");
  const long rows = 9;
  for (long limit : {2L, kHtmlSpanLimit}) {
    // What each cell shows, row by row, from the engine alone.
    std::vector<std::string> expected;
    {
      CMGridExportSource plan(engine_);
      std::vector<MGridExportRecord> first;
      plan.NextRecords(1, limit, &first);
      const CMGridExportLayout& layout = plan.Layout();
      std::vector<long> end(layout.view_cells.size(), 0);
      for (long r = 1; r <= rows; ++r) {
        for (size_t i = 0; i < layout.view_cells.size(); ++i) {
          const CMGridExportCell& cell = layout.view_cells[i];
          if (end[i] >= r) {
            expected.push_back("skip");
            continue;
          }
          const long most = std::max(1L, std::min(limit, rows - r + 1));
          MGridMergedText m =
              engine_.MergedText(*cell.column, r, cell.dataset_column, most, nullptr);
          end[i] = r + m.span - 1;
          expected.push_back(exporttest::Utf8(m.text) + "x" + std::to_string(m.span));
        }
      }
    }
    for (size_t chunk : {1u, 2u, 3u, 4u, 9u}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", chunks of " + std::to_string(chunk));
      CMGridExportSource source(engine_);
      std::vector<MGridExportRecord> records;
      std::vector<std::string> got;
      for (bool more = true; more;) {
        more = source.FillRecords(chunk, limit, &records);
        for (const MGridExportRecord& r : records) {
          for (size_t i = 0; i < r.cells.size(); ++i) {
            const MGridExportCellText& c = r.cells[i];
            got.push_back(c.skip ? "skip"
                                 : exporttest::Utf8(c.text) + "x" +
                                       std::to_string(c.rowspan /
                                                      source.Layout().view_cells[i].rowspan));
          }
        }
      }
      EXPECT_EQ(got, expected);
    }
  }
  // A row changed between two requests shows its new text: nothing read for it before is kept.
  CMGridExportSource source(engine_);
  std::vector<MGridExportRecord> records;
  source.FillRecords(2, kHtmlSpanLimit, &records);
  ds_->Table().SetString(2, 0, u"changed", 0);
  source.FillRecords(1, kHtmlSpanLimit, &records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].row, 3);
  EXPECT_EQ(exporttest::Utf8(records[0].cells[0].text), "changed");
}

}  // namespace
