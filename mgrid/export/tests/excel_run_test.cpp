// GridToExcel's run on the office stand-in: the call script of an empty dataset, the roll-over
// to a further sheet at 65,535 rows with SUPPRESS spans kept on their sheet, a held workbook
// (11), a failing save (12 with the workbook discarded and the old target kept), a cancel, and
// the column letters of the ranges.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "mgrid/export/excel_export.h"
#include "mgrid/export/export_run.h"
#include "mgrid/export/tests/export_fixture.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/office/spreadsheet_book.h"
#include "platform/sys/process.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/temp.h"
#include "platform/win/window.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using exporttest::Utf8;

// Two sheet rows per record; CODE is suppressed over equal codes.
constexpr char16_t kTwoRowLayout[] =
    u"<L><COLUMN id='code' refcolid='CODE'>"
    u"<HEADER left='0' top='0' right='54' bottom='20' text='Code'/>"
    u"<VIEW left='0' top='0' right='54' bottom='40'/>"
    u"<SUPPRESS><REFCOLID>CODE</REFCOLID></SUPPRESS></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME'><HEADER left='54' top='0' right='99' bottom='20' "
    u"text='Name'/><VIEW left='54' top='0' right='99' bottom='20'/></COLUMN>"
    u"<COLUMN id='qty' refcolid='QTY'><HEADER left='54' top='20' right='99' bottom='40' "
    u"text='Qty'/><VIEW left='54' top='20' right='99' bottom='40'/></COLUMN></L>";

class ExcelRun : public exporttest::ExportTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(PLEXO_BINARY_DIR) / "mgrid_excel_run_test";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Workbooks shown without a save go to a private folder of the test's own.
    private_.emplace("temp_folder", (dir_ / "private").string());
    plat::office::RegisterExcelAutomation();
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
    plat::PromptService::ClearRecords();
    plat::PromptService::SetEcho(false);
  }
  void TearDown() override {
    private_.reset();
    plat::office::UnregisterExcelAutomation();
    plat::PromptService::SetAnswerer(nullptr);
    plat::PromptService::SetEcho(true);
    ExportTest::TearDown();
  }
  void Prepare(std::vector<std::u16string> rows, long view_summary,
               std::vector<std::u16string> footer) {
    Fill({});
    for (const std::u16string& r : rows)
      ds_->Table().AppendRow(r.c_str(), CDataTable::kRowNormal, 0);
    engine_.Layout(kTwoRowLayout);
    engine_.Props().view_summary = view_summary;
    engine_.TitleLines() = {u"value:Goods list"};
    engine_.FooterLines() = std::move(footer);
  }
  // The journal without the range selections and the widths and heights they carry.
  static std::vector<std::u16string> Script() {
    std::vector<std::u16string> out;
    for (const std::u16string& call : plat::office::AutomationJournal()) {
      if (call.rfind(u"Range", 0) != 0) out.push_back(call);
    }
    return out;
  }
  std::u16string Path(const char* name) const {
    return plat::utf8::ToUtf16((dir_ / name).string());
  }
  fs::path dir_;
  std::optional<plat::settings::ScopedSetting> private_;
};

TEST_F(ExcelRun, EmptyDatasetPastesTitleHeaderSummaryAndFooterThenShows) {
  Prepare({}, 1, {u"value:End"});
  const size_t opened = plat::DesktopOpenRecords().size();
  CMGridExporter exporter(engine_);
  exporter.GridToExcel(u"Goods", u"", 0);
  EXPECT_TRUE(engine_.errors.empty());
  // Title 1 row, header 2 rows; an empty chunk; summary and footer below it. Nothing stays
  // open to show the workbook: it is saved into the private folder and that file opened.
  std::vector<std::u16string> script = Script();
  ASSERT_EQ(script.size(), 10u);
  const std::u16string saved = script[8];
  script[8] = u"Sheet.SaveAs";
  const std::vector<std::u16string> want = {
      u"Workbooks.Add -4167", u"Worksheets #1",  u"Sheet.Name=Goods", u"Sheet.Paste A1",
      u"Sheet.Paste A2",      u"Sheet.Paste A4", u"Sheet.Paste A4",   u"Sheet.Paste A6",
      u"Sheet.SaveAs",        u"Visible=1"};
  EXPECT_EQ(script, want);
  const std::string shown = plat::PrivateTempFolder() + "/MGX-";
  EXPECT_EQ(Utf8(saved).substr(0, 13 + shown.size()), "Sheet.SaveAs " + shown) << Utf8(saved);
  ASSERT_EQ(plat::DesktopOpenRecords().size(), opened + 1);
  EXPECT_EQ("Sheet.SaveAs " + plat::DesktopOpenRecords().back(), Utf8(saved));
  EXPECT_EQ(exporttest::ReadFile(plat::DesktopOpenRecords().back()).substr(0, 2), "PK");
  const auto books = plat::office::WorkbookModels();
  ASSERT_EQ(books.size(), 1u);
  const plat::office::SheetModel& sheet = *books[0]->sheets[0];
  ASSERT_EQ(sheet.pasted.size(), 5u);
  EXPECT_EQ(Utf8(sheet.pasted[2].html).find("<TR>"), std::string::npos);  // no records
  EXPECT_NE(Utf8(sheet.pasted[4].html).find(">End</TD>"), std::string::npos);
  // Widths once per sheet (54 and 45 pixels at 9 per character); the header's heights (15
  // points per 20 pixels) on rows 2 and 3, the summary's on 4 and 5.
  EXPECT_EQ(sheet.column_widths, (std::map<uint32_t, double>{{0, 6}, {1, 5}, {2, 0}}));
  EXPECT_EQ(sheet.row_heights.size(), 4u);
  EXPECT_EQ(sheet.row_heights.begin()->first, 1u);
  EXPECT_EQ(plat::office::LiveApplications(), 0);
}

TEST_F(ExcelRun, SheetRollsOverWithTitleHeaderAndSpansKeptOnTheirSheet) {
  // Sheets of 2,041 rows stand for 65,535 here. Title 1 + header 2 rows; trailer = footer 3 +
  // summary 2 = 5: records start at row 3 and end by row 2036, which leaves 1,016 records of
  // two rows on sheet 1, in chunks of 1000 rows.
  constexpr int kSheetRows = 2041;
  constexpr int kFit = 1016;
  std::vector<std::u16string> rows;
  for (int i = 1; i < kFit; ++i)
    rows.push_back(u"C" + plat::utf8::ToUtf16(std::to_string(i)) + u",n,1");
  for (int i = 0; i < 3; ++i) rows.push_back(u"Z,z,2");  // one on sheet 1, two on sheet 2
  Prepare(rows, 1, {u"value:f1", u"value:f2", u"value:f3"});
  CMGridExporter exporter(engine_);
  exporter.SetExcelWorker([](MGridExcelJob& job) {
    EXPECT_EQ(job.sheet_rows, 65535);
    job.sheet_rows = kSheetRows;
    return ExportToExcel(job);
  });
  exporter.GridToExcel(u"Goods", u"", 0);
  EXPECT_TRUE(engine_.errors.empty());
  const auto books = plat::office::WorkbookModels();
  ASSERT_EQ(books.size(), 1u);
  ASSERT_EQ(books[0]->sheets.size(), 2u);
  const plat::office::SheetModel& first = *books[0]->sheets[0];
  const plat::office::SheetModel& second = *books[0]->sheets[1];
  EXPECT_EQ(first.name, u"Goods");
  EXPECT_EQ(second.name, u"Goods - 1");
  // Sheet 1: title, header, chunks from rows 3, 1003 and 2003, summary at 2035 and the footer
  // at 2037, whose last row is the sheet's last.
  std::vector<uint32_t> at;
  for (const auto& p : first.pasted) at.push_back(p.row);
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 1, 3, 1003, 2003, 2035, 2037}));
  EXPECT_EQ(first.row_heights.rbegin()->first, 2036u);
  // The last record of sheet 1 spans one record though the next two share its code.
  const std::string last_chunk = Utf8(first.pasted[4].html);
  const std::string z = last_chunk.substr(last_chunk.rfind("<TR><TD class=0"));
  EXPECT_NE(z.find("rowspan=2 "), std::string::npos) << z;
  EXPECT_NE(z.find(">Z</FONT>"), std::string::npos) << z;
  // Sheet 2 repeats title and header, and its two records share one span.
  ASSERT_EQ(second.pasted.size(), 5u);
  EXPECT_EQ(Utf8(second.pasted[0].html), Utf8(first.pasted[0].html));
  EXPECT_EQ(Utf8(second.pasted[1].html), Utf8(first.pasted[1].html));
  EXPECT_EQ(second.pasted[2].row, 3u);
  const std::string chunk = Utf8(second.pasted[2].html);
  EXPECT_NE(chunk.find("<TR><TD class=0 rowspan=4 "), std::string::npos) << chunk;
  EXPECT_EQ(second.pasted[3].row, 7u);
  EXPECT_EQ(second.pasted[4].row, 9u);
  EXPECT_EQ(second.column_widths, first.column_widths);
}

TEST_F(ExcelRun, HeldWorkbookFailedSaveAndCancel) {
  Prepare({u"A,x,1", u"B,y,2"}, 0, {});
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDOK; });
  const std::u16string book = Path("book.xls");
  { std::ofstream(dir_ / "book.xls") << "old"; }
  {
    // Another program holds the workbook: nothing to attach to, nothing started.
    const int fd = ::open((dir_ / "book.xls").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    CMGridExporter exporter(engine_);
    exporter.GridToExcel(u"Goods", book, kExcelOpenExisting | kExcelSave);
    ::close(fd);
    EXPECT_EQ(engine_.errors, std::vector<long>{11});
    EXPECT_TRUE(plat::office::AutomationJournal().empty());
  }
  {
    // The save fails (another program takes the file while the rows are written): 12, the
    // workbook closed unsaved, and the confirmed target still holds what it held.
    engine_.errors.clear();
    const int fd = ::open((dir_ / "book.xls").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    CMGridExporter exporter(engine_);
    exporter.GridToExcel(u"Goods", book, kExcelSave);
    ::close(fd);
    EXPECT_EQ(engine_.errors, std::vector<long>{12});
    const auto script = Script();
    ASSERT_GE(script.size(), 4u);
    EXPECT_EQ(script[script.size() - 4], u"Sheet.SaveAs " + book);
    EXPECT_EQ(
        std::vector<std::u16string>(script.end() - 3, script.end()),
        (std::vector<std::u16string>{u"Workbook.Close", u"Workbooks.Close", u"Application.Quit"}));
    EXPECT_EQ(exporttest::ReadFile((dir_ / "book.xls").string()), "old");
    EXPECT_EQ(engine_.ExportPath(), u"");
  }
  {
    // Cancelled during the rows: discarded, no OnError, the target as it was.
    engine_.errors.clear();
    plat::office::ClearAutomationJournal();
    CMGridExporter exporter(engine_);
    ds_->on_row = [&](LONG) { exporter.Stop(); };
    exporter.GridToExcel(u"Goods", book, kExcelSave);
    ds_->on_row = nullptr;
    EXPECT_EQ(exporttest::ReadFile((dir_ / "book.xls").string()), "old");
    EXPECT_TRUE(engine_.errors.empty());
    const auto script = Script();
    EXPECT_EQ(
        std::vector<std::u16string>(script.end() - 3, script.end()),
        (std::vector<std::u16string>{u"Workbook.Close", u"Workbooks.Close", u"Application.Quit"}));
    EXPECT_EQ(std::count(script.begin(), script.end(), u"Visible=1"), 0);
  }
}

TEST_F(ExcelRun, OpenExistingAddsASheetOrStartsANewWorkbook) {
  Prepare({u"A,x,1"}, 0, {});
  const std::u16string book = Path("old.xls");
  {
    auto written = plat::office::Book::Create(plat::office::BookType::kXls);
    plat::office::Sheet* sheet = written->AddSheet(u"Old");
    ASSERT_TRUE(sheet && sheet->WriteStr(0, 0, u"kept"));
    ASSERT_TRUE(written->Save((dir_ / "old.xls").string()));
  }
  const std::string before = exporttest::ReadFile((dir_ / "old.xls").string());
  struct Case {
    std::u16string path;
    std::vector<std::u16string> start;  // the script up to the first paste
    std::u16string save;                // the save call
  };
  const Case cases[] = {
      // The workbook's file is opened and a sheet added to it; its own Save is asked for.
      {book, {u"Workbooks.Open " + book, u"Worksheets.Add Sheet1", u"Sheet.Name=Goods"}, u""},
      // A missing file: a new workbook, and SaveAs since no file of the name exists.
      {Path("missing.xls"),
       {u"Workbooks.Open " + Path("missing.xls"), u"Workbooks.Add -4167", u"Worksheets #1",
        u"Sheet.Name=Goods"},
       u"Sheet.SaveAs " + Path("missing.xls")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    engine_.errors.clear();
    plat::office::ClearAutomationJournal();
    CMGridExporter exporter(engine_);
    exporter.GridToExcel(u"Goods", c.path, kExcelOpenExisting | kExcelSave);
    const auto script = Script();
    ASSERT_GT(script.size(), c.start.size());
    EXPECT_EQ(std::vector<std::u16string>(script.begin(), script.begin() + c.start.size()),
              c.start);
    EXPECT_TRUE(engine_.errors.empty());
    if (!c.save.empty()) {
      EXPECT_NE(std::find(script.begin(), script.end(), c.save), script.end());
    }
    // Saved, the application is left to show it.
    EXPECT_EQ(script.back(), u"Visible=1");
  }
  // The opened workbook keeps its sheet and gains the grid's; the new one has the grid's.
  EXPECT_NE(exporttest::ReadFile((dir_ / "old.xls").string()), before);
  testkit::TempDir scratch;
  const testkit::Outcome dump = testkit::RunProgram(
      "/usr/bin/python3",
      "-c 'import sys, xlrd\n"
      "for p in sys.argv[1:]:\n"
      "  b = xlrd.open_workbook(p)\n"
      "  print(b.sheet_names(), b.sheet_by_index(0).cell_value(0, 0),"
      " b.sheet_by_name(\"Goods\").cell_value(1, 0))' '" +
          (dir_ / "old.xls").string() + "' '" + (dir_ / "missing.xls").string() + "'",
      scratch);
  EXPECT_EQ(dump.out, "['Old', 'Goods'] kept Code\n['Goods'] Goods list Code\n") << dump.err;
}

TEST_F(ExcelRun, ColumnsBeyondTheWorkbookTypeFailTheRun) {
  // 300 columns of 9 pixels: an .xls sheet has 256 columns, an .xlsx sheet enough.
  std::u16string layout = u"<L>";
  for (int i = 0; i < 300; ++i) {
    const std::u16string l = plat::utf8::ToUtf16(std::to_string(9 * i));
    const std::u16string r = plat::utf8::ToUtf16(std::to_string(9 * i + 9));
    layout += u"<COLUMN id='c" + l + u"' refcolid='CODE'><HEADER left='" + l +
              u"' top='0' right='" + r + u"' bottom='20'/><VIEW left='" + l + u"' top='0' right='" +
              r + u"' bottom='20'/></COLUMN>";
  }
  layout += u"</L>";
  Fill({u"A,x,1"});
  engine_.Layout(layout);
  struct Case {
    const char* file;
    long option;
    std::vector<long> errors;
    size_t pastes;
  };
  const Case cases[] = {
      {"wide.xls", kExcelSave, {12}, 0},  // the 257th width fails before the header's paste
      {"", 0, {}, 2},                     // the header and the one chunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine_.errors.clear();
    plat::office::ClearAutomationJournal();
    CMGridExporter exporter(engine_);
    exporter.GridToExcel(u"Goods", *c.file ? Path(c.file) : u"", c.option);
    EXPECT_EQ(engine_.errors, c.errors);
    const auto script = Script();
    EXPECT_EQ(static_cast<size_t>(std::count_if(
                  script.begin(), script.end(),
                  [](const std::u16string& call) { return call.rfind(u"Sheet.Paste", 0) == 0; })),
              c.pastes);
  }
  EXPECT_FALSE(fs::exists(dir_ / "wide.xls"));
}

TEST_F(ExcelRun, VisibleRowsOnlyLeavesOutRowsUnderCollapsedParents) {
  Fill({u"A,top,1", u"B,child,2", u"C,grandchild,3", u"D,top2,1", u"E,child2,2"});
  engine_.Layout(
      u"<L><COLUMN id='name' refcolid='NAME'><TREE type='2' levelcolumn='QTY'/>"
      u"<HEADER left='0' top='0' right='100' bottom='20' text='Name'/>"
      u"<VIEW left='0' top='0' right='100' bottom='20'/></COLUMN></L>");
  engine_.ExpandAllRows();
  CMGridRowTree& tree = engine_.Tree();
  // Collapse "child": "grandchild" is hidden; "top2" collapsed hides "child2".
  for (CMGridRowNode* n = tree.NextNode(tree.GetRoot(), true); n; n = tree.NextNode(n, true)) {
    if (n->row == 2 || n->row == 4) tree.Collapse(n);
  }
  struct Case {
    long option;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {kExcelVisibleOnly, {"top", "child", "top2"}},
      {0, {"top", "child", "grandchild", "top2", "child2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    plat::office::ClearWorkbookModels();
    CMGridExporter exporter(engine_);
    exporter.GridToExcel(u"Goods", u"", c.option);
    const auto books = plat::office::WorkbookModels();
    ASSERT_EQ(books.size(), 1u);
    const std::string chunk = Utf8(books[0]->sheets[0]->pasted.at(1).html);
    std::vector<std::string> names;
    for (size_t at = chunk.find("\">"); at != std::string::npos; at = chunk.find("\">", at + 1)) {
      const size_t end = chunk.find('<', at);
      if (end > at + 2) names.push_back(chunk.substr(at + 2, end - at - 2));
    }
    EXPECT_EQ(names, c.names) << chunk;
  }
}

}  // namespace
