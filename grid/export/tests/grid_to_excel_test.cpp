// GridToExcel and GridToExcel97 on the office stand-in: the call script and the sheet the
// application keeps (titles, header cells, pasted rows, further sheets "<name> - k"), the
// refusals before the dialog (lengths, 0x4 alone, no application, too many columns, a
// cancelled Save As), the extension table, the target names saved, a cancel, the HideColumn
// list and the print properties.
#include "grid/export/grid_to_excel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/grid_export.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/command.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComVariant;
using plat::office::AutomationJournal;

// Removes the workbooks this process saved in the private folder to be shown.
void RemoveShownWorkbooks() {
  const std::string prefix = "Excel-" + std::to_string(::getpid()) + "-";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(plat::PrivateTempFolder(), ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(e.path(), ec);
}

class GridToExcel : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
    plat::office::SetApplicationVersion(u"11.0");
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
    plat::win::SetIdleHandler([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock_.Advance(50);
      return true;
    });
  }
  void TearDown() override {
    RemoveShownWorkbooks();
    plat::win::SetIdleHandler(nullptr);
    plat::office::SetApplicationVersion({});
    plat::office::RegisterExcelAutomation();
    GridPage::TearDown();
  }
  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  CComVariant Export(std::u16string_view path, long flags, std::u16string_view sheet = u"Rows",
                     std::u16string_view method = u"GridToExcel") {
    return Call(method, {CComVariant(sheet), CComVariant(path), CComVariant(flags)});
  }
  LONG ErrorCode() { return Get(u"ErrorCode").lVal; }
  bool Fired(DISPID id) {
    const auto ids = script_->ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  // The journal's workbook, sheet and application calls (no ranges, no cell properties).
  static std::vector<std::u16string> Script() {
    std::vector<std::u16string> out;
    for (const std::u16string& call : AutomationJournal()) {
      for (std::u16string_view kind : {u"Workbooks.", u"Sheet.", u"Visible", u"Application.Quit"})
        if (call.rfind(kind, 0) == 0) out.push_back(call);
    }
    return out;
  }
  static bool Journaled(std::u16string_view prefix) {
    for (const std::u16string& call : AutomationJournal())
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::u16string Path(const char* name) { return plat::utf8::ToUtf16(dir_ / name); }
  // The readers' dump of a workbook (platform/office's book_check.py), and its cell lines.
  std::string Check(const char* kind, const std::string& path) {
    return testkit::RunCommand("/usr/bin/python3 " + std::string(PLEXO_SOURCE_DIR) +
                               "/platform/office/tests/data/book_check.py " + kind + " '" + path +
                               "' 2>&1");
  }
  static std::string Cells(const std::string& dump, int sheet = 0) {
    const std::string prefix = "cell " + std::to_string(sheet) + " ";
    std::string out;
    size_t at = 0;
    while (at < dump.size()) {
      const size_t end = dump.find('\n', at);
      const std::string line = dump.substr(at, end - at);
      if (line.rfind(prefix, 0) == 0) out += line + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }
  // The start of the names of workbooks saved in the private folder to be shown.
  static std::u16string PrivateFile() {
    return plat::utf8::ToUtf16(plat::PrivateTempFolder() + "/Excel-" + std::to_string(::getpid()) +
                               "-");
  }

  plat::MessageLoop loop_;
  plat::ManualClock clock_;
  plat::ScopedClock use_clock_{clock_};
  testkit::TempDir dir_;
  testkit::PromptCapture prompts_;
};

TEST_F(GridToExcel, TitlesHeaderAndRowsReachTheSheetThenItShows) {
  Bound(u"<C>id=ID title=Code</C><C>id=QTY title=Qty</C><C>id=FLAG title=F show=false</C>");
  Call(u"SetExcelTitle", {CComVariant(1L), CComVariant(u"value:Stock;")});
  const CComVariant temp = Export(u"", 0);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(Fired(GRIDEVENT_OnGridToExcelSuccess));
  EXPECT_EQ(gridtest::Text(temp), u"");
  const std::vector<std::u16string> want = {u"Workbooks.Add -4167", u"Sheet.Name=Rows",
                                            u"Sheet.Paste A1", u"Sheet.Paste A3", u"Visible=1"};
  std::vector<std::u16string> script = Script();
  ASSERT_GE(script.size(), want.size());
  EXPECT_EQ(std::vector<std::u16string>(script.begin(), script.begin() + 5), want);
  // The application stays shown: the workbook is saved in the private folder to be opened.
  EXPECT_TRUE(Journaled(u"Sheet.SaveAs " + PrivateFile()));
  const auto books = plat::office::WorkbookModels();
  ASSERT_EQ(books.size(), 1u);
  const plat::office::SheetModel& sheet = *books[0]->sheets[0];
  // The title takes row 1, the header row 2 (FLAG is hidden); the rows are pasted at row 3.
  EXPECT_EQ(sheet.cells.at({1, 0}).value, u"Code");
  EXPECT_EQ(sheet.cells.at({1, 1}).value, u"Qty");
  EXPECT_EQ(sheet.cells.count({1, 2}), 0u);
  ASSERT_EQ(sheet.pasted.size(), 2u);
  EXPECT_NE(sheet.pasted[0].html.find(u"Stock"), std::u16string::npos);
  EXPECT_NE(sheet.pasted[1].html.find(u">b<"), std::u16string::npos);
  EXPECT_EQ(sheet.pasted[1].html.find(u"T<"), std::u16string::npos);
}

TEST_F(GridToExcel, RowsRollOverToFurtherSheetsWithTitlesAndHeader) {
  for (int i = 0; i < 4; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  CLuGridU* grid = Bound(u"<C>id=ID title=Code</C>");
  // Sheets of 4 rows under one header row: 3 rows a sheet, 7 rows in 3 sheets; blocks of 2.
  auto& state = gridexport::ExportState(*grid);
  state.m_excelSheetRows = 4;
  state.m_excelBlockRows = 2;
  Export(u"", 0);
  EXPECT_EQ(ErrorCode(), 0);
  const auto books = plat::office::WorkbookModels();
  ASSERT_EQ(books.size(), 1u);
  ASSERT_EQ(books[0]->sheets.size(), 3u);
  std::vector<std::u16string> names;
  std::vector<uint32_t> pasted_rows;
  for (const auto& sheet : books[0]->sheets) {
    names.push_back(sheet->name);
    EXPECT_EQ(sheet->cells.at({0, 0}).value, u"Code");
    for (const auto& doc : sheet->pasted) pasted_rows.push_back(doc.row);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Rows", u"Rows - 1", u"Rows - 2"}));
  // Each sheet: the (empty) title document at row 0, then blocks at rows 1 and 3.
  EXPECT_EQ(pasted_rows, (std::vector<uint32_t>{0, 1, 3, 0, 1, 3, 0, 1}));
}

// A summary row keeps its row on every sheet: on top of each sheet (ViewSummary 2) or below
// the last data row (ViewSummary 1, two rows with ViewMultiSummary in the later dialect), so
// a full sheet never runs past its last row. Sheets are scaled down to a few rows.
TEST_F(GridToExcel, SummaryRowsKeepTheirRowOnEverySheet) {
  ds_->Table().AppendRow(u"d,Choi,4,1,F", CDataTable::kRowNormal, 0);
  CLuGridU* grid = Bound(u"<C>id=ID title=Code sum=Total sumtext2=Sub</C>");
  struct Case {
    const char16_t* method;
    LONG view_summary;
    bool multi;
    LONG sheet_rows;
    std::vector<std::u16string> sheets;  // column A of each sheet, top down
  };
  const Case kCases[] = {
      {u"GridToExcel", 2, false, 4, {u"Code Total a b", u"Code Total c d"}},
      {u"GridToExcel97", 2, false, 4, {u"Code Total a b", u"Code Total c d"}},
      // Four rows fill a sheet of five exactly: the summary needs the row below them.
      {u"GridToExcel", 1, false, 5, {u"Code a b c", u"Code d Total"}},
      {u"GridToExcel97", 1, false, 5, {u"Code a b c", u"Code d Total"}},
      {u"GridToExcel", 1, true, 6, {u"Code a b c", u"Code d Sub Total"}},
      {u"GridToExcel97", 1, true, 5, {u"Code a b c", u"Code d Total"}},
  };
  plat::office::SetApplicationVersion(u"8.0");
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.method) + " ViewSummary " +
                 std::to_string(c.view_summary) + (c.multi ? " multi" : ""));
    Put(u"ViewSummary", CComVariant(c.view_summary));
    Put(u"ViewMultiSummary", CComVariant(c.multi));
    gridexport::ExportState(*grid).m_excelSheetRows = c.sheet_rows;
    plat::office::ClearWorkbookModels();
    Export(u"", 0, u"Rows", c.method);
    EXPECT_EQ(ErrorCode(), 0);
    const auto books = plat::office::WorkbookModels();
    ASSERT_EQ(books.size(), 1u);
    std::vector<std::u16string> sheets;
    for (const auto& sheet : books[0]->sheets) {
      std::u16string column;
      for (const auto& [at, cell] : sheet->cells) {
        EXPECT_LT(at.first, static_cast<uint32_t>(c.sheet_rows))
            << plat::utf8::FromUtf16(cell.value);
        if (at.second != 0) continue;
        column += (column.empty() ? u"" : u" ") + cell.value;
      }
      sheets.push_back(column);
    }
    EXPECT_EQ(sheets, c.sheets);
  }
}

// GridToExcel97 takes the Excel 97 documents when the application is "8.0"; GridToExcel
// never does.
TEST_F(GridToExcel, Excel97DocumentsOnlyForGridToExcel97OnVersion8) {
  Bound(u"<C>id=ID title=Code</C><C>id=AMT title=Amt</C>");
  struct Case {
    const char16_t* method;
    const char16_t* version;
    bool dialect97;
  };
  const Case kCases[] = {{u"GridToExcel97", u"8.0", true},
                         {u"GridToExcel", u"8.0", false},
                         {u"GridToExcel97", u"11.0", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.method) + " " + plat::utf8::FromUtf16(c.version));
    plat::office::SetApplicationVersion(c.version);
    plat::office::ClearWorkbookModels();
    Export(u"", 0, u"Rows", c.method);
    EXPECT_EQ(ErrorCode(), 0);
    const plat::office::SheetModel& sheet = *plat::office::WorkbookModels()[0]->sheets[0];
    ASSERT_EQ(sheet.pasted.size(), 2u);
    EXPECT_EQ(sheet.pasted[1].html.find(u"mso-number-format") == std::u16string::npos, c.dialect97);
  }
}

TEST_F(GridToExcel, RefusalsBeforeTheExport) {
  const std::u16string long_path = u"/" + std::u16string(254, u'a') + u"x";  // 256
  struct Case {
    const char* what;
    const char16_t* method;
    std::u16string path;
    std::u16string sheet;
    long flags;
    const char16_t* box;  // the caption shown, or null
    LONG error;
  };
  const Case kCases[] = {
      {"0x4 without 0x8", u"GridToExcel", u"", u"Rows", 0x4, nullptr, 0},
      {"256-character path", u"GridToExcel", long_path, u"Rows", 0,
       u"GridToExcel-SavePath SizeOver", 0},
      {"31-character sheet name", u"GridToExcel", u"", std::u16string(31, u's'), 0,
       u"GridToExcel-SheetName SizeOver", 0},
      {"32-character sheet name (97)", u"GridToExcel97", u"", std::u16string(32, u's'), 0,
       u"GridToExcel-SheetName SizeOver", 0},
      {"Save As cancelled with 0x40", u"GridToExcel", u"", u"Rows", 0x8 | 0x10 | 0x40, nullptr,
       40002},
      {"Save As cancelled with 0x4", u"GridToExcel97", u"", u"Rows", 0x8 | 0x10 | 0x4, nullptr,
       40002},
  };
  Bound(u"<C>id=ID</C>");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testkit::PromptCapture boxes;
    plat::PromptService::SetFileAnswerer(
        [](const plat::FileDialogRequest&) { return plat::FileDialogAnswer{}; });
    plat::office::ClearAutomationJournal();
    script_->Clear();
    Export(c.path, c.flags, c.sheet, c.method);
    plat::PromptService::SetFileAnswerer(nullptr);
    ASSERT_EQ(boxes.Count(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.Records()[0].caption, c.box);
    }
    EXPECT_EQ(ErrorCode(), c.error);
    EXPECT_FALSE(Journaled(u"Workbooks.Add"));
    EXPECT_TRUE(script_->ids().empty()) << "no event";
  }
  // A 31-character sheet name passes GridToExcel97.
  Export(u"", 0, std::u16string(31, u's'), u"GridToExcel97");
  EXPECT_TRUE(Journaled(u"Sheet.Name=sssssssssssssssssssssssssssssss"));
}

TEST_F(GridToExcel, WithoutTheApplication) {
  Bound(u"<C>id=ID</C>");
  ASSERT_EQ(plat::office::UnregisterExcelAutomation(), S_OK);
  Export(u"", 0);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].caption, u"Excel Error");
  EXPECT_EQ(ErrorCode(), 40012);
  EXPECT_TRUE(Fired(GRIDEVENT_OnError));
  // 0x2000: no box; the rows go to a text file instead, through ExportFile2's dialog.
  std::vector<plat::FileDialogRequest> asked;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    return plat::FileDialogAnswer{};
  });
  Export(u"", 0x2000);
  plat::PromptService::SetFileAnswerer(nullptr);
  EXPECT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(ErrorCode(), 40012);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].initial_file, u"ExportFile");
}

TEST_F(GridToExcel, MoreThan256ColumnsNeedALaterApplication) {
  std::u16string format;
  for (int i = 0; i < 257; ++i) format += u"<C>id=ID</C>";
  Bound(format);
  Export(u"", 0);
  EXPECT_EQ(ErrorCode(), 40001);
  EXPECT_FALSE(Fired(GRIDEVENT_OnError));
  EXPECT_FALSE(Journaled(u"Workbooks.Add"));
  plat::office::SetApplicationVersion(u"12.0");
  Export(u"", 0);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(Journaled(u"Workbooks.Add"));
}

// Real workbooks, read by readers this project did not write (openpyxl for .xlsx, xlrd for
// the 97-2003 .xls): the title, the header, the rows with numbers as numbers, and the rows
// that pass a sheet on a second sheet "Rows - 1" with title and header again.
TEST_F(GridToExcel, WorkbooksReadBackByOpenpyxlAndXlrd) {
  CLuGridU* grid = Bound(u"<C>id=ID title=Code</C><C>id=QTY title=Qty</C>");
  Call(u"SetExcelTitle", {CComVariant(1L), CComVariant(u"value:Stock;")});
  plat::office::SetApplicationVersion(u"12.0");
  const std::string rows =
      "cell 0 0 0 str 'Stock'\ncell 0 1 0 str 'Code'\ncell 0 1 1 str 'Qty'\n"
      "cell 0 2 0 str 'a'\ncell 0 2 1 num 1.0\ncell 0 3 0 str 'b'\ncell 0 3 1 num 2.0\n"
      "cell 0 4 0 str 'c'\ncell 0 4 1 num 3.0\n";
  for (const char* kind : {"xlsx", "xls"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir_ / (std::string("book.") + kind);
    Export(plat::utf8::ToUtf16(path), 0xC);
    EXPECT_EQ(ErrorCode(), 0) << plat::utf8::FromUtf16(gridtest::Text(Get(u"ErrorMsg")));
    const std::string dump = Check(kind, path);
    EXPECT_NE(dump.find("sheet 0 'Rows'\n"), std::string::npos) << dump;
    EXPECT_EQ(Cells(dump), rows) << dump;
  }
  // Sheets of 4 rows: title and header take 2, so the three rows need two sheets.
  gridexport::ExportState(*grid).m_excelSheetRows = 4;
  const std::string path = dir_ / "two.xlsx";
  Export(plat::utf8::ToUtf16(path), 0xC);
  const std::string dump = Check("xlsx", path);
  EXPECT_NE(dump.find("sheet 1 'Rows - 1'\n"), std::string::npos) << dump;
  EXPECT_EQ(Cells(dump, 1),
            "cell 1 0 0 str 'Stock'\ncell 1 1 0 str 'Code'\ncell 1 1 1 str 'Qty'\n"
            "cell 1 2 0 str 'c'\ncell 1 2 1 num 3.0\n")
      << dump;
}

// GridToExcel97 on version 8.0 writes the older dialect's number formats: the saved workbook
// keeps a code of digits as text and each column's format (read back by xlrd).
TEST_F(GridToExcel, Excel97FormatsReachTheWorkbook) {
  Bound(u"<C>id=ID title=Code</C><C>id=QTY title=Qty</C><C>id=AMT title=Amt</C>");
  ds_->Table().SetString(0, 0, u"00012", 0);
  plat::office::SetApplicationVersion(u"8.0");
  const std::string path = dir_ / "old.xls";
  Export(plat::utf8::ToUtf16(path), 0xC, u"Rows", u"GridToExcel97");
  EXPECT_EQ(ErrorCode(), 0);
  const std::string dump = Check("xls", path);
  std::string first_row;
  for (size_t at = 0; at < dump.size();) {
    const size_t end = std::min(dump.find('\n', at), dump.size());
    const std::string line = dump.substr(at, end - at);
    if (line.rfind("cell 0 1 ", 0) == 0 || line.rfind("fmt 0 1 ", 0) == 0) first_row += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(first_row,
            "cell 0 1 0 str '00012'\nfmt 0 1 0 '@'\ncell 0 1 1 num 1.0\nfmt 0 1 1 '#,##0'\n"
            "cell 0 1 2 num 12.34\nfmt 0 1 2 '#,##0.00'\n")
      << dump;
}

// A merged header cell shows its text once: the cells it covers are blank in both kinds.
TEST_F(GridToExcel, MergedHeaderTextOnlyInItsFirstCell) {
  Bound(u"<X>id=x title=Stock<C>id=ID title=Code</C><C>id=QTY title=Qty</C></X>");
  plat::office::SetApplicationVersion(u"12.0");
  for (const char* kind : {"xlsx", "xls"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir_ / (std::string("merged.") + kind);
    Export(plat::utf8::ToUtf16(path), 0xC);
    EXPECT_EQ(ErrorCode(), 0);
    const std::string dump = Check(kind, path);
    EXPECT_NE(dump.find("merge 0 0 0 0 1\n"), std::string::npos) << dump;
    EXPECT_EQ(Cells(dump).rfind("cell 0 0 0 str 'Stock'\ncell 0 1 0 str 'Code'\n", 0), 0u) << dump;
    EXPECT_EQ(dump.find("cell 0 0 1 "), std::string::npos) << dump;
  }
}

TEST(FixExcelFileExtension, AppendsWhatTheTypeNeeds) {
  struct Case {
    const char16_t* name;
    int type;
    bool new_excel;
    const char16_t* want;
    int save_as_97;
  };
  const Case kCases[] = {
      {u"/d/data.XLSX", 1, true, u"/d/data.XLSX", 0},
      {u"/d/data.csv", 1, true, u"/d/data.csv.xlsx", 0},
      {u"/d/data", 1, true, u"/d/data.xlsx", 0},
      {u"/d/data.Xls", 2, true, u"/d/data.Xls", 1},
      {u"/d/data.xlsx", 2, true, u"/d/data.xlsx.xls", 1},
      {u"/d/data.txt", 3, true, u"/d/data.txt", 0},
      {u"/d/data.xls", 4, true, u"/d/data.xls.xls", 0},
      {u"/d/data.xls", 1, false, u"/d/data.xls", 0},
      {u"/d/data", 1, false, u"/d/data.xls", 0},
      {u"/d/.hidden", 1, false, u"/d/.hidden.xls", 0},
      {u"/d.x/data", 1, false, u"/d.x/data.xls", 0},
      {u"/d/data.txt", 2, false, u"/d/data.txt", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.name));
    int save_as_97 = 0;
    EXPECT_EQ(gridexport::FixExcelFileExtension(c.name, c.type, c.new_excel, &save_as_97), c.want);
    EXPECT_EQ(save_as_97, c.save_as_97);
  }
}

// Which save call a target gets, and the names kept for Cargo and GetGTESaveFileName.
TEST_F(GridToExcel, TargetsAreFixedAndSaved) {
  Bound(u"<C>id=ID</C>");
  struct Case {
    const char16_t* version;
    const char* file;
    long flags;
    const char* saved;  // the file named by the save call
    const char16_t* call;
  };
  const Case kCases[] = {
      {u"12.0", "sub/data.XLS", 0xC, "sub/data.XLS", u"Workbook.SaveAs "},
      {u"12.0", "sub/data.csv", 0xC, "sub/data.csv.xlsx", u"Sheet.SaveAs "},
      {u"11.0", "sub/data", 0xC, "sub/data.xls", u"Sheet.SaveAs "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    plat::office::SetApplicationVersion(c.version);
    plat::office::ClearAutomationJournal();
    Export(Path(c.file), c.flags);
    const std::u16string saved = Path(c.saved);
    bool found = false;
    for (const std::u16string& call : AutomationJournal())
      found = found || call.rfind(c.call + saved, 0) == 0;
    EXPECT_TRUE(found) << plat::utf8::FromUtf16(saved);
    EXPECT_EQ(gridtest::Text(Get(u"Cargo")), saved);
    EXPECT_EQ(gridtest::Text(Call(u"GetGTESaveFileName", {})), saved);
    EXPECT_TRUE(Journaled(u"Application.Quit"));
  }
  // A path without a folder saves nothing (0x4: nothing stays shown either).
  plat::office::ClearAutomationJournal();
  Export(u"data.xls", 0xC);
  EXPECT_FALSE(Journaled(u"Sheet.SaveAs"));
  EXPECT_FALSE(Journaled(u"Workbook.SaveAs"));
  // A sheet added to a named file other than a workbook is refused.
  Export(Path("run.sh"), 0x28);
  EXPECT_EQ(ErrorCode(), 40003);
}

// A workbook password the writer cannot apply fails the save: 30006 with the file and the
// application's cause, no file, no success.
TEST_F(GridToExcel, AFailedSaveIsAnErrorWithItsCause) {
  Bound(u"<C>id=ID</C>");
  plat::office::SetApplicationVersion(u"12.0");
  Call(u"DoMethod", {CComVariant(u"ExcelPassword"), CComVariant(u"secret")});
  const std::u16string path = Path("locked.xlsx");
  Export(path, 0xC);
  EXPECT_EQ(ErrorCode(), 30006);
  const std::u16string message = gridtest::Text(Get(u"ErrorMsg"));
  EXPECT_NE(message.find(path + u": "), std::u16string::npos) << plat::utf8::FromUtf16(message);
  EXPECT_TRUE(Fired(GRIDEVENT_OnError));
  EXPECT_FALSE(Fired(GRIDEVENT_OnGridToExcelSuccess));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "locked.xlsx"));
}

TEST_F(GridToExcel, SaveAsCancelledStillExportsUnsaved) {
  Bound(u"<C>id=ID</C>");
  std::vector<plat::FileDialogRequest> asked;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    return plat::FileDialogAnswer{};
  });
  plat::office::SetApplicationVersion(u"12.0");
  Export(Path("start.xlsx"), 0x8 | 0x10 | 0x1000);
  plat::PromptService::SetFileAnswerer(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].filters.size(), 3u);
  EXPECT_EQ(asked[0].filter_index, 2);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(Fired(GRIDEVENT_OnGridToExcelSuccess));
  EXPECT_TRUE(Journaled(u"Visible=1"));
  EXPECT_FALSE(Journaled(u"Sheet.SaveAs " + Path("start")));
  EXPECT_TRUE(Journaled(u"Sheet.SaveAs " + PrivateFile()));
}

TEST_F(GridToExcel, CancelDuringTheRowsSavesNothing) {
  for (int i = 0; i < 300; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  Bound(u"<C>id=ID</C><C>id=QTY</C>");
  static HHOOK hook = nullptr;
  hook = SetWindowsHookExW(
      WH_CALLWNDPROCRET,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(l);
        if (m->message == gridexport::ExportProgress && m->wParam == 3 && IsWindow(m->hwnd))
          SendMessageW(m->hwnd, WM_COMMAND, IDCANCEL, 0);
        return CallNextHookEx(nullptr, code, w, l);
      },
      nullptr, 0);
  Export(Path("cancelled.xls"), 0xC);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(ErrorCode(), 40010);
  EXPECT_FALSE(Fired(GRIDEVENT_OnGridToExcelSuccess));
  EXPECT_FALSE(Journaled(u"Sheet.SaveAs"));
  EXPECT_TRUE(Journaled(u"Application.Quit"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(GridToExcel, HideColumnListAndPrintProperties) {
  Bound(u"<C>id=ID title=Code</C><C>id=QTY title=Qty</C><C>id=AMT title=Amt</C>");
  ASSERT_EQ(Put(u"GridToExcelExtProp", CComVariant(u"x")), S_OK);  // no parameter: ignored
  const CComVariant parameter(u"hidecolumn"), ids(u" qty ; \"a;b\";;");
  VARIANT args[] = {parameter, ids};
  ASSERT_EQ(
      plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), u"GridToExcelExtProp",
                               DISPATCH_PROPERTYPUT, std::span<const VARIANT>(args, 2), nullptr),
      S_OK);
  EXPECT_EQ(gridtest::Text(Get(u"GridToExcelExtProp", {CComVariant(u"HideColumn")})), u"qty;a;b;");
  EXPECT_EQ(gridtest::Text(Get(u"GridToExcelExtProp", {CComVariant(u"Other")})), u"");
  Put(u"ExcelToAutoPrint", CComVariant(LONG{0x1FFFF}));
  EXPECT_EQ(Get(u"ExcelToAutoPrint").boolVal, VARIANT_TRUE);
  Put(u"ExcelToPrintTopMargin", CComVariant(LONG{20}));
  Put(u"ExcelToPrintLandScape", CComVariant(LONG{2}));
  Export(u"", 0);
  const plat::office::SheetModel& sheet = *plat::office::WorkbookModels()[0]->sheets[0];
  EXPECT_EQ(sheet.cells.at({0, 0}).value, u"Code");
  EXPECT_EQ(sheet.cells.at({0, 1}).value, u"Amt");
  EXPECT_EQ(sheet.page_setup,
            (std::map<std::u16string, double>{{u"TopMargin", 20}, {u"Orientation", 2}}));
  // No application prints here: the client's box tells it, and the export still succeeds.
  EXPECT_TRUE(Journaled(u"Sheet.PrintOut"));
  EXPECT_EQ(ErrorCode(), 0);
  Put(u"ExcelToAutoPrint", CComVariant(LONG{1}));
  EXPECT_EQ(Get(u"ExcelToAutoPrint").boolVal, VARIANT_FALSE);
}

}  // namespace
