// GridToNexcel and SetNexcelTitle on a grid bound to a dataset control: the file as Python's
// html.parser reads it (titles, header bands, cells, spans), its bytes (byte-order mark,
// META), the style sheet, merged runs, summaries, and the failures that leave no file.
#include "grid/export/html_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/grid_export.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/win/message_queue.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class NexcelExport : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    // The progress dialog's one-second ticks pass at once whenever the page thread idles.
    plat::win::SetIdleHandler([this] {
      // A tick about every 20 ms: the dialog does not repaint its labels in a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock_.Advance(50);
      return true;
    });
  }
  void TearDown() override {
    plat::win::SetIdleHandler(nullptr);
    GridPage::TearDown();
  }

  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  void Export(const std::string& path, long flags) {
    Call(u"GridToNexcel", {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(flags)});
  }
  LONG ErrorCode() { return Get(u"ErrorCode").lVal; }
  // The file's tables as Python's html.parser reads them.
  std::string Read(const std::string& path) {
    const testkit::Outcome o = testkit::RunProgram(
        "/usr/bin/python3",
        std::string(PLEXO_SOURCE_DIR) + "/grid/export/tests/html_table_reader.py '" + path + "'",
        dir_);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    return o.out;
  }

  plat::MessageLoop loop_;
  plat::ManualClock clock_;
  plat::ScopedClock use_clock_{clock_};
  testkit::TempDir dir_;
};

TEST_F(NexcelExport, TitlesHeaderAndRowsAsAReaderSeesThem) {
  Bound(u"<C>id=ID title=Code</C><C>id=NAME title='Full;Name'</C><C>id=AMT title=Amount</C>");
  Call(u"SetNexcelTitle",
       {CComVariant(1L), CComVariant(u"value:Sales total;font-bold;skiprow:1;")});
  const std::string path = dir_ / "rows.html";
  Export(path, 8);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Read(path),
            "TABLE\n"
            "Sales_total{c3}\n"
            "\n"
            "TABLE\n"
            "Code | Full/Name | Amount\n"
            "TABLE\n"
            "a | Kim | 12.34\n"
            "b | Lee | 3.00\n"
            "c | Park | 0.50\n");
  // The file passes an HTML checker.
  const testkit::Outcome lint =
      testkit::RunProgram("xmllint", "--html --noout --encode utf-8 '" + path + "'", dir_);
  EXPECT_EQ(lint.err, "");
}

TEST_F(NexcelExport, BytesStyleSheetAndEscapes) {
  Bound(u"<C>id=NAME</C><C>id=QTY</C>");
  ds_->put_NameValue(1, CComBSTR(u"NAME"), CComVariant(u"a<b&\"x"));
  Call(u"SetNexcelTitle", {CComVariant(1L), CComVariant(u"value:T;font-face:Malgun Gothic;")});
  Put(u"FontName", CComVariant(u"Malgun Gothic"));
  const std::string path = dir_ / "bytes.htm";
  Export(path, 8);
  const std::string bytes = testkit::ReadFile(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  EXPECT_EQ(text.rfind(u"<HTML><HEAD><meta http-equiv=\"Content-Type\" "
                       u"content=\"text/html;charset=utf-16\"><STYLE>.0{mso-number-format:\"@\";"
                       u"vertical-align:middle;font-family:MalgunGothic;}"
                       u".1{vertical-align:middle;mso-number-format:'@';}"
                       u".2{vertical-align:middle;mso-number-format:'#,##0_ ';}</STYLE>",
                       0),
            0u);
  EXPECT_NE(text.find(u"<TD class=\"1\" align=\"left\" bgcolor=\"#ffffff\" style=\"color:#000000\">"
                      u"<FONT face=\"Malgun Gothic\" style=\"font-size:11pt;\">a&lt;b&amp;&quot;x"
                      u"</FONT></TD>"),
            std::u16string::npos);
  EXPECT_EQ(text.substr(text.size() - 14), u"</BODY></HTML>");
  if (testing::Test::HasFailure()) ADD_FAILURE() << plat::utf8::FromUtf16(text);
  EXPECT_NE(Read(path).find("a<b&\"x | 1"), std::string::npos);
}

TEST_F(NexcelExport, HeaderBandsPlaceTheirCells) {
  struct Case {
    std::u16string_view format;
    std::string header;
  };
  const Case kCases[] = {
      {u"<C>id=ID title=ID</C><C>id=NAME title=NAME</C>", "ID | NAME\n"},
      {u"<G>id=g title=Grp<C>id=ID title=ID</C><C>id=NAME title=NAME</C></G>"
       u"<C>id=QTY title=QTY</C>",
       "Grp{c2} | QTY{r2}\nID | NAME\n"},
      {u"<X>id=x title=Top<C>id=ID title=ID</C><C>id=NAME title=NAME</C></X>"
       u"<C>id=QTY title=QTY</C>",
       "Top{c2} | QTY{r2}\nID | NAME\n"},
      {u"<X>id=x title=Top<G>id=g title=Grp<C>id=ID title=ID</C><C>id=NAME title=NAME</C></G>"
       u"<C>id=AMT title=AMT</C></X><C>id=QTY title=QTY</C>",
       "Top{c3} | QTY{r3}\nGrp{c2} | AMT{r2}\nID | NAME\n"},
      // A hidden column inside a band is not counted in its span.
      {u"<G>id=g title=Grp<C>id=ID title=ID</C><C>id=NAME title=NAME show=false</C>"
       u"<C>id=AMT title=AMT</C></G>",
       "Grp{c2}\nID | AMT\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.format));
    Bound(c.format);
    const std::string path = dir_ / "bands.html";
    Export(path, 8);
    const std::string tables = Read(path);
    const size_t header = tables.find("TABLE\n", 1);
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(tables.substr(header + 6, c.header.size()), c.header);
  }
}

TEST_F(NexcelExport, MergedRunsAndSummaryRows) {
  Bound(u"<C>id=FLAG suppress=1</C><C>id=QTY sum=@sum</C>");
  Put(u"ViewSummary", CComVariant(1L));
  const std::string path = dir_ / "merge.html";
  Export(path, 1 | 8);
  // FLAG holds T, F, T: no run; a fourth row T after T makes one.
  ds_->Table().AppendRow(u"d,Choi,4,1,T", CDataTable::kRowNormal, 0);
  Export(path, 1 | 8);
  const std::string tables = Read(path);
  EXPECT_NE(tables.find("TABLE\nT | 1\nF | 2\nT{r2} | 3\n4\n | 10\n"), std::string::npos) << tables;
}

// A colour the page answers: OnUserColor fired from the worker runs on the page thread while
// the dialog's loop runs, once per row.
TEST_F(NexcelExport, PageAnswersColoursWhileTheWorkerWaits) {
  Bound(u"<C>id=NAME title=N bgcolor=@shade</C>");
  script_->SetAnswer(GRIDEVENT_OnUserColor, CComVariant(u"#ff0000"));
  const std::string path = dir_ / "colours.html";
  Export(path, 8);
  EXPECT_EQ(ErrorCode(), 0);
  const std::string bytes = testkit::ReadFile(path);
  const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                            (bytes.size() - 2) / 2);
  size_t red = 0;
  for (size_t at = 0; (at = text.find(u"bgcolor=\"#ff0000\"", at)) != std::u16string::npos; ++at) {
    ++red;
  }
  EXPECT_EQ(red, 3u);
  int asked = 0;
  for (const auto& call : script_->calls()) asked += call.id == GRIDEVENT_OnUserColor;
  EXPECT_EQ(asked, 3);
}

TEST_F(NexcelExport, FailuresLeaveNoFileAndHiddenColumns) {
  struct Case {
    const char* name;
    long flags;
    bool bind;
    LONG error;
    bool written;
  };
  const Case kCases[] = {
      {"print.html", 4, true, 0, false},         // print without save: nothing at all
      {"script.sh", 8, true, 40063, false},      // not a name the export writes
      {"unbound.html", 8, false, 40061, false},  // no dataset
      {"hidden.html", 8, true, 40062, false},    // every column hidden
      {"hidden.xls", 8 | 2, true, 0, true},      // hidden columns go out with 0x2
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bind) {
      Bound(u"<C>id=ID show=false</C>");
    } else {
      MakeGrid();
      Put(u"Format", CComVariant(u"<C>id=ID</C>"));
    }
    Export(dir_ / c.name, c.flags);
    EXPECT_EQ(ErrorCode(), c.error);
    EXPECT_EQ(std::filesystem::exists(dir_ / c.name), c.written);
  }
}

TEST_F(NexcelExport, ColumnModelHeldWhileTheExportRuns) {
  CLuGridU* grid = Bound(u"<C>id=ID</C>");
  grid->Exports().SetRunning(true);
  EXPECT_EQ(Put(u"Format", CComVariant(u"<C>id=NAME</C>")), E_ACCESSDENIED);
  EXPECT_EQ(ErrorCode(), GRIDERR_EXPORT_RUNNING);
  grid->Exports().SetRunning(false);
  EXPECT_EQ(Put(u"Format", CComVariant(u"<C>id=NAME</C>")), S_OK);
}

}  // namespace

namespace {

// Rows of each table of a reader's listing: the counts of the lines under each "TABLE".
std::vector<int> TableSizes(const std::string& listing) {
  std::vector<int> sizes;
  size_t at = 0;
  while (at < listing.size()) {
    const size_t end = listing.find('\n', at);
    const std::string line = listing.substr(at, end - at);
    if (line == "TABLE") {
      sizes.push_back(0);
    } else if (!sizes.empty()) {
      ++sizes.back();
    }
    at = end == std::string::npos ? listing.size() : end + 1;
  }
  return sizes;
}

// 70000 rows below 3 title rows, scaled down a hundredfold: sheets of 655 rows, tables of 10.
TEST_F(NexcelExport, SheetsOfRowsBelowTheTitles) {
  for (int i = 3; i < 700; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  CLuGridU* grid = Bound(u"<C>id=QTY title=Q</C>");
  Call(u"SetNexcelTitle", {CComVariant(1L), CComVariant(u"value:a\nb;skiprow:1;")});
  const std::string path = dir_ / "big.html";
  ASSERT_EQ(gridexport::WriteHtmlTableFile(*grid, plat::utf8::ToUtf16(path), 8,
                                           gridexport::HtmlTableLimits{655, 10}),
            1);
  // Sheet 1: titles (3 rows), header, 65 tables of 10 and one of 2 (652 rows); sheet 2:
  // titles, header, 4 tables of 10 and one of 8 (48 rows).
  std::vector<int> want = {2, 1};
  want.insert(want.end(), 65, 10);
  want.push_back(2);
  want.insert(want.end(), {2, 1, 10, 10, 10, 10, 8});
  EXPECT_EQ(TableSizes(Read(path)), want);
}

TEST_F(NexcelExport, TitleRowsLeavingNoRoomFail) {
  CLuGridU* grid = Bound(u"<C>id=QTY title=Q</C>");
  Call(u"SetNexcelTitle", {CComVariant(1L), CComVariant(u"value:a;skiprow:65535;")});
  const std::string path = dir_ / "titles.html";
  EXPECT_EQ(gridexport::WriteHtmlTable(*grid, plat::utf8::ToUtf16(path), 8, 0), 0);
  EXPECT_EQ(gridexport::ExportState(*grid).m_workerError, 40064);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(NexcelExport, MergedRunCrossingABlockStaysWhole) {
  // QTY 1..2000, except rows 998 to 1002 (0-based), which hold one value.
  for (int i = 3; i < 2000; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  for (LONG row = 1; row <= 2000; ++row) {
    const LONG value = row >= 999 && row <= 1003 ? 999 : row;
    ds_->put_NameValue(row, CComBSTR(u"QTY"), CComVariant(value));
  }
  Bound(u"<C>id=QTY title=Q suppress=1</C>");
  const std::string path = dir_ / "run.html";
  Export(path, 1 | 8);
  const std::string listing = Read(path);
  EXPECT_EQ(TableSizes(listing), (std::vector<int>{0, 1, 1003, 997}));
  // Block 0 ends after the run (row 1002); block 1 starts after it.
  EXPECT_NE(listing.find("\n998\n999{r5}\n\n\n\n\nTABLE\n1,004\n"), std::string::npos);
}

}  // namespace
