// GridToOffice on a grid bound to a dataset control: the workbook each target type gets, read
// back by xlrd, openpyxl and odfpy (titles, header, rows with numbers as numbers), the column
// limits and error ids per type, sheets split by the row limit, cell text rules, append mode,
// temporary names, refused paths and a cancelled export that keeps the old file.
#include "grid/export/grid_to_office.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/export_cells.h"
#include "grid/export/export_dialog.h"
#include "grid/export/grid_export.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/process.h"
#include "platform/sys/temp.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/command.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

const std::string kChecker =
    std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/book_check.py";

std::string Lines(const std::string& dump, std::initializer_list<std::string> words) {
  std::string out;
  size_t at = 0;
  while (at < dump.size()) {
    const size_t end = dump.find('\n', at);
    const std::string line = dump.substr(at, end - at);
    for (const auto& w : words)
      if (line.rfind(w + " ", 0) == 0) out += line + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

class OfficeExport : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    plat::win::SetIdleHandler([this] {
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
  CComVariant Export(const std::string& path, long flags, long open_type = 0,
                     std::u16string_view sheet = u"Rows") {
    return Call(u"GridToOffice", {CComVariant(sheet), CComVariant(plat::utf8::ToUtf16(path)),
                                  CComVariant(flags), CComVariant(open_type)});
  }
  LONG ErrorCode() { return Get(u"ErrorCode").lVal; }
  std::string Check(const char* kind, const std::string& path) {
    return testkit::RunCommand("/usr/bin/python3 " + kChecker + " " + kind + " '" + path +
                               "' 2>&1");
  }
  bool Fired(DISPID id) {
    const auto ids = script_->ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  plat::MessageLoop loop_;
  plat::ManualClock clock_;
  plat::ScopedClock use_clock_{clock_};
  testkit::TempDir dir_;
  testkit::PromptCapture prompts_;
};

// The Done-when road: titles, the header and three rows in each target type, numbers as
// numbers, read by a reader no one here wrote.
TEST_F(OfficeExport, EachTypeReadsBackWithTitlesHeaderAndRows) {
  Bound(
      u"<C>id=ID title=Code</C><C>id=NAME title=Name</C><C>id=QTY title=Qty</C>"
      u"<C>id=AMT title=Amount</C>");
  Call(u"SetExcelTitle", {CComVariant(1L), CComVariant(u"value:Sales total;font-bold;")});
  // The records are the process's: other exports may have opened files before.
  const size_t opened = plat::DesktopOpenRecords().size();
  const std::string expected =
      "cell 0 0 0 str 'Sales total'\n"
      "cell 0 1 0 str 'Code'\ncell 0 1 1 str 'Name'\ncell 0 1 2 str 'Qty'\ncell 0 1 3 str "
      "'Amount'\n"
      "cell 0 2 0 str 'a'\ncell 0 2 1 str 'Kim'\ncell 0 2 2 num 1.0\ncell 0 2 3 num 12.34\n"
      "cell 0 3 0 str 'b'\ncell 0 3 1 str 'Lee'\ncell 0 3 2 num 2.0\ncell 0 3 3 num 3.0\n"
      "cell 0 4 0 str 'c'\ncell 0 4 1 str 'Park'\ncell 0 4 2 num 3.0\ncell 0 4 3 num 0.5\n"
      "merge 0 0 0 0 3\n";
  for (const char* kind : {"xls", "xlsx", "ods"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir_ / (std::string("rows.") + kind);
    script_->Clear();
    Export(path, 4);
    EXPECT_EQ(ErrorCode(), 0) << plat::utf8::FromUtf16(plat::BstrView(Get(u"ErrorMsg").bstrVal));
    EXPECT_TRUE(Fired(GRIDEVENT_OnGridToExcelSuccess));
    const std::string dump = Check(kind, path);
    EXPECT_EQ(Lines(dump, {"cell", "merge"}), expected) << dump;
    EXPECT_NE(dump.find("sheet 0 'Rows'"), std::string::npos);
  }
  EXPECT_EQ(plat::DesktopOpenRecords().size(), opened) << "bit 4 saves without opening";
}

TEST_F(OfficeExport, ColumnLimitsAndErrorIdsByType) {
  std::u16string format;
  for (int i = 0; i < 257; ++i) format += u"<C>id=ID</C>";
  Bound(format);
  struct Case {
    const char* name;
    LONG error;
  };
  const Case kCases[] = {{"wide.xls", 40001},
                         {"wide.nxl", 40021},
                         {"wide.cell", 40021},
                         {"wide.ods", 0},
                         {"wide.XLSX", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Export(dir_ / c.name, 4);
    EXPECT_EQ(ErrorCode(), c.error);
    EXPECT_EQ(std::filesystem::exists(dir_ / c.name), c.error == 0);
  }
  EXPECT_EQ(gridexport::OfficeErrorId(40006, gridexport::kTargetOds), 40046);
  EXPECT_EQ(gridexport::OfficeErrorId(40011, gridexport::kTargetCell), 40031);
}

// Rows past a sheet go to "<name> - 1", which repeats the titles and the header.
TEST_F(OfficeExport, SheetsSplitByTheRowLimit) {
  for (int i = 0; i < 7; ++i) ds_->Table().AppendRow(u"x,y,9,1.5,T", CDataTable::kRowNormal, 0);
  CLuGridU* grid = Bound(u"<C>id=ID title=Code</C><C>id=QTY title=Qty</C>");
  Call(u"SetExcelTitle", {CComVariant(1L), CComVariant(u"value:One;")});
  Call(u"SetExcelTitle", {CComVariant(1L), CComVariant(u"value:Two;")});
  gridexport::ExportState(*grid).m_officeSheetRows = 7;  // 2 titles + 1 header + 4 rows
  const std::string path = dir_ / "split.xls";
  Export(path, 4, 0, u"Data");
  EXPECT_EQ(ErrorCode(), 0);
  const std::string dump = Check("xls", path);
  EXPECT_EQ(Lines(dump, {"sheet"}), "sheet 0 'Data'\nsheet 1 'Data - 1'\nsheet 2 'Data - 2'\n");
  EXPECT_NE(dump.find("cell 1 0 0 str 'One'\ncell 1 1 0 str 'Two'\ncell 1 2 0 str 'Code'\n"
                      "cell 1 2 1 str 'Qty'\ncell 1 3 0 str 'x'\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("cell 2 4 1 num 9.0\n"), std::string::npos) << "the tenth row: 4 + 4 + 2";
  EXPECT_EQ(dump.find("cell 2 5 "), std::string::npos);
}

// Italic markers become italics (nothing else of the text changes), line breaks become
// blanks without bit 0x80, password columns are stars and numbers lose their separators.
TEST_F(OfficeExport, CellTextRules) {
  ds_->put_NameValue(1, CComBSTR(u"NAME"), CComVariant(u"<i>lean</i> a<b"));
  ds_->put_NameValue(2, CComBSTR(u"NAME"), CComVariant(u"two\r\nlines"));
  ds_->put_NameValue(1, CComBSTR(u"AMT"), CComVariant(1234567.5));
  Bound(u"<C>id=NAME</C><C>id=ID password=true</C><C>id=AMT</C>");
  Put(u"ViewHeader", CComVariant(false));
  const std::string path = dir_ / "rules.xlsx";
  Export(path, 4);
  EXPECT_EQ(ErrorCode(), 0);
  const std::string dump = Check("xlsx", path);
  EXPECT_EQ(
      Lines(dump, {"cell", "font"}),
      "cell 0 0 0 str 'lean a<b'\nfont 0 0 0 italic\ncell 0 0 1 str '*'\ncell 0 0 2 num 1234567.5\n"
      "cell 0 1 0 str 'two lines'\ncell 0 1 1 str '*'\ncell 0 1 2 num 3.0\n"
      "cell 0 2 0 str 'Park'\ncell 0 2 1 str '*'\ncell 0 2 2 num 0.5\n")
      << dump;
}

// Append mode keeps the old sheets of an .xls or .xlsx and adds one; a workbook the readers
// cannot read is an error and stays untouched.
TEST_F(OfficeExport, AppendKeepsTheOldSheets) {
  Bound(u"<C>id=ID</C><C>id=QTY</C>");
  for (const char* kind : {"xls", "xlsx"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir_ / (std::string("book.") + kind);
    Export(path, 4, 0, u"First");
    EXPECT_EQ(ErrorCode(), 0);
    const std::string first = Check(kind, path);
    Export(path, 4 | 0x20, 0, u"First");
    EXPECT_EQ(ErrorCode(), 0);
    const std::string both = Check(kind, path);
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_NE(both.find("sheet 1 'First - 1'\n"), std::string::npos) << both;
  }

  const std::string bad = dir_ / "bad.xls";
  {
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("no workbook", f);
    std::fclose(f);
  }
  Export(bad, 4 | 0x20);
  EXPECT_EQ(ErrorCode(), 40003);
  EXPECT_EQ(testkit::ReadFile(bad), "no workbook");
}

TEST_F(OfficeExport, TemporaryNamesAndRefusedPaths) {
  Bound(u"<C>id=ID</C>");
  // Without bit 4 the file is also opened (the desktop's opener, recorded here).
  const size_t opened = plat::DesktopOpenRecords().size();
  const CComVariant name = Export("", 0);
  EXPECT_EQ(ErrorCode(), 0);
  ASSERT_EQ(plat::DesktopOpenRecords().size(), opened + 1);
  ASSERT_EQ(name.vt, VT_BSTR);
  const std::string temp = plat::utf8::FromUtf16(plat::BstrView(name.bstrVal));
  const std::string folder = plat::PrivateTempFolder() + "/GTO";
  EXPECT_EQ(temp.rfind(folder, 0), 0u) << temp;
  EXPECT_EQ(temp.substr(temp.size() - 4), ".xls");
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_EQ(plat::DesktopOpenRecords().back(), temp);
  std::filesystem::remove(temp);

  Export(dir_ / "run.hta", 4);
  EXPECT_EQ(ErrorCode(), 40003);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run.hta"));
  const CComVariant none = Export(dir_ / "kept.ods", 4);
  EXPECT_EQ(none.vt, VT_BSTR);
  EXPECT_EQ(none.bstrVal, nullptr);
}

// Cancel once the header is written: the old file is byte for byte what it was.
TEST_F(OfficeExport, CancelledExportKeepsTheOldFile) {
  for (int i = 0; i < 300; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  Bound(u"<C>id=ID</C><C>id=QTY</C>");
  const std::string path = dir_ / "old.xlsx";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("the old file", f);
    std::fclose(f);
  }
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
  prompts_.AnswerAlways(IDOK);  // replace the old file
  Export(path, 4);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(ErrorCode(), 40006);
  EXPECT_EQ(testkit::ReadFile(path), "the old file");
  EXPECT_FALSE(Fired(GRIDEVENT_OnGridToExcelSuccess));
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left beside it";
}

// A cell read from the dataset's row in place is the cell read the grid's way, whatever the
// column does to it: masks, list codes, dates, colour by sign, passwords, styles.
TEST_F(OfficeExport, CellsReadInPlaceAreTheCellsReadOneByOne) {
  auto& t = ds_->Table();
  CComBSTR day(u"DAY");
  t.AddColumn(day, CDataTable::kTypeDate, CDataTable::kKindNormal, 8, 0);
  t.AppendRow(u"b,Choi,-4,-0.25,-1", CDataTable::kRowNormal, 0);
  t.AppendRow(u",,0,0,", CDataTable::kRowNormal, 0);
  t.SetString(0, 5, u"20240131", 0);
  t.SetString(3, 5, u"19991231", 0);
  CLuGridU* grid = Bound(
      u"<C>id=ID</C><C>id=NAME mask={decode(ID,'a','X-XX','XX-X')}</C>"
      u"<C>id=ID editstyle=combo data='a:Apple,b:Banana,:Nothing'</C>"
      u"<C>id=QTY textcolor=$$</C><C>id=AMT textcolor=$$ dec=1</C><C>id=DAY</C>"
      u"<C>id=NAME password=true</C><C>id=FLAG textcolor=$$ fontstyle={decode(FLAG,'T','bold','')}</C>"
      u"<C>id=AMT</C><C>id=QTY</C>");
  gridexport::CompileExpressions(*grid);
  const auto& columns = grid->Columns();
  std::vector<LONG> ids;
  for (const CGridColumn& c : columns) ids.push_back(c.m_valueIndex);
  auto cells = plat::ComQuery<IDataSetUCells>(grid->DataSet());
  ASSERT_TRUE(cells);
  std::vector<DataSetCellRef> read(ids.size());
  gridexport::BodyCell got;
  for (LONG row = 0; row < grid->GetRowCount(); ++row) {
    ASSERT_EQ(cells->ReadRowCells(row + 1, static_cast<LONG>(ids.size()), ids.data(), read.data()),
              S_OK);
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << col);
      const gridexport::BodyCell want = gridexport::ReadBodyCell(*grid, row, col, false, true);
      // The cell of the column before stays in `got`: nothing of it may show through.
      gridexport::ReadBodyCellInto(*grid, row, col, false, true, &read[static_cast<size_t>(col)],
                                   &got);
      EXPECT_EQ(plat::utf8::FromUtf16(got.text), plat::utf8::FromUtf16(want.text));
      EXPECT_EQ(got.vt, want.vt);
      EXPECT_EQ(got.back, want.back);
      EXPECT_EQ(got.fore, want.fore);
      EXPECT_EQ(got.align, want.align);
      EXPECT_EQ(got.font_style, want.font_style);
      EXPECT_EQ(got.decimals, want.decimals);
    }
  }
}

TEST(OfficeNumberFormat, DescriptorsFromTheExportType) {
  using gridexport::GetCellNumberFormat;
  struct Case {
    std::u16string_view type;
    int data_type;
    int32_t decimals;
    std::u16string_view text;
    std::u16string_view kind;  // empty: none
    int d, option;
  };
  const Case kCases[] = {
      {u"number:2:true", 3, -1, u"1.5", u"number", 2, 1},
      {u"NUMBER:2:false", 3, 3, u"1.5", u"number", 3, 0},
      {u"number:-1:true", 3, -1, u"1.2345", u"number", 4, 1},
      {u"number:2", 3, -1, u"1.5", u"", 0, 0},  // both further parts are needed
      {u"currency:2:us$", 3, -1, u"", u"currency", 2, 3},
      {u"currency:0:\\", 3, -1, u"", u"currency", 0, 1},
      {u"currency:1:$", 3, -1, u"", u"currency", 1, 2},
      {u"currency:1:eur", 3, -1, u"", u"currency", 1, 0},
      {u"percent:1", 3, -1, u"", u"percent", 1, 0},
      {u"percent", 3, -1, u"", u"percent", 0, 0},
      {u"date:1", 4, -1, u"", u"date", 0, 1},
      {u"date", 4, -1, u"", u"date", 0, 0},
      {u"text", 1, -1, u"", u"text", 0, 0},
      {u"", 3, -1, u"12.125", u"", 3, 0},
      {u"", 1, -1, u"12.125", u"", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.type));
    const auto f = GetCellNumberFormat(c.type, c.data_type, c.decimals, c.text);
    EXPECT_EQ(f.kind ? std::u16string_view(f.kind) : std::u16string_view(), c.kind);
    EXPECT_EQ(f.decimals, c.d);
    EXPECT_EQ(f.option, c.option);
  }
}

}  // namespace

namespace {

// With bit 0x10 the file comes from the Save As dialog: its filter names the type, and a name
// without the filter's extension gets it; Cancel reports 40002 (40042 for .ods).
TEST_F(OfficeExport, SaveAsDialogChoosesTheFileAndType) {
  Bound(u"<C>id=ID</C>");
  struct Case {
    const char* typed;
    int filter;
    const char* written;
    const char* kind;
  };
  const Case kCases[] = {{"a", 1, "a.xlsx", "xlsx"},
                         {"b.ods", 1, "b.ods.xlsx", "xlsx"},
                         {"c.XLS", 2, "c.XLS", "xls"},
                         {"d", 5, "d.ods", "ods"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    const std::string typed = dir_ / c.typed;
    plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
      EXPECT_TRUE(r.save);
      EXPECT_EQ(r.filters.size(), 6u);
      EXPECT_EQ(r.buffer_chars, 512);
      plat::FileDialogAnswer a;
      a.ok = true;
      a.files = {plat::utf8::ToUtf16(typed)};
      a.filter_index = c.filter;
      return a;
    });
    Export(dir_ / "start.xlsx", 4 | 0x10);
    EXPECT_EQ(ErrorCode(), 0);
    // The kind by the file's own bytes: a compound document, a package, or an ODF package.
    const std::string bytes = testkit::ReadFile(dir_ / c.written);
    const std::string kind = bytes.rfind("\xD0\xCF\x11\xE0", 0) == 0             ? "xls"
                             : bytes.find("mimetypeapplication/vnd.oasis") == 30 ? "ods"
                             : bytes.rfind("PK", 0) == 0                         ? "xlsx"
                                                                                 : "none";
    EXPECT_EQ(kind, c.kind);
  }
  plat::PromptService::SetFileAnswerer([](const plat::FileDialogRequest& r) {
    EXPECT_EQ(r.filter_index, 5);  // the dialog starts on the path's type
    return plat::FileDialogAnswer();
  });
  Export(dir_ / "x.ods", 4 | 0x10);
  EXPECT_EQ(ErrorCode(), 40042);
  plat::PromptService::SetFileAnswerer(nullptr);
}

}  // namespace

namespace {

// Header bands as merged cells: a band over its exported columns, a column title down to the
// last header row, a hidden column not counted in its band.
TEST_F(OfficeExport, HeaderBandsBecomeMergedCells) {
  struct Case {
    std::u16string_view format;
    int rows;              // header rows
    const char* expected;  // header cells and merges as openpyxl reads them
  };
  const Case kCases[] = {
      {u"<G>id=g title=Grp<C>id=ID title=ID</C><C>id=NAME title=NAME</C></G><C>id=QTY "
       u"title=QTY</C>",
       2,
       "cell 0 0 0 str 'Grp'\ncell 0 0 2 str 'QTY'\ncell 0 1 0 str 'ID'\ncell 0 1 1 str 'NAME'\n"
       "merge 0 0 0 0 1\nmerge 0 0 1 2 2\n"},
      {u"<X>id=x title=Top<G>id=g title=Grp<C>id=ID title=ID</C><C>id=NAME title=NAME</C></G>"
       u"<C>id=AMT title=AMT</C></X><C>id=QTY title=QTY</C>",
       3,
       "cell 0 0 0 str 'Top'\ncell 0 0 3 str 'QTY'\ncell 0 1 0 str 'Grp'\ncell 0 1 2 str 'AMT'\n"
       "cell 0 2 0 str 'ID'\ncell 0 2 1 str 'NAME'\n"
       "merge 0 0 0 0 2\nmerge 0 0 2 3 3\nmerge 0 1 1 0 1\nmerge 0 1 2 2 2\n"},
      {u"<G>id=g title=Grp<C>id=ID title=ID</C><C>id=NAME title=NAME show=false</C>"
       u"<C>id=AMT title=AMT</C></G>",
       2, "cell 0 0 0 str 'Grp'\ncell 0 1 0 str 'ID'\ncell 0 1 1 str 'AMT'\nmerge 0 0 0 0 1\n"},
  };
  std::string files;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    Bound(kCases[i].format);
    const std::string path = dir_ / ("bands" + std::to_string(i) + ".xlsx");
    Export(path, 4);
    EXPECT_EQ(ErrorCode(), 0);
    files += " xlsx '" + path + "'";
  }
  // One run of the checker for the three files; each dump opens with "== <n>".
  const std::string all = testkit::RunCommand("/usr/bin/python3 " + kChecker + files + " 2>&1");
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(plat::utf8::FromUtf16(c.format));
    const size_t from = all.find("== " + std::to_string(i) + "\n");
    ASSERT_NE(from, std::string::npos) << all;
    const size_t to = all.find("== ", from + 3);
    const std::string dump =
        all.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::string header;
    for (const std::string& line : {Lines(dump, {"cell"}), Lines(dump, {"merge"})}) {
      size_t at = 0;
      while (at < line.size()) {
        const size_t end = line.find('\n', at);
        const std::string one = line.substr(at, end - at + 1);
        if (one.rfind("merge", 0) == 0 || std::stoi(one.substr(7)) < c.rows) header += one;
        at = end + 1;
      }
    }
    EXPECT_EQ(header, c.expected) << dump;
  }
}

}  // namespace

namespace {

// Bit 1 merges runs of equal cells of a suppressing column (one cell, top-aligned, over the
// run); ViewSummary 1 writes the summary row after the rows, numbers as numbers.
TEST_F(OfficeExport, MergedRunsAndSummaryRow) {
  ds_->Table().AppendRow(u"d,Choi,4,1,T", CDataTable::kRowNormal, 0);
  Bound(u"<C>id=FLAG title=F suppress=1</C><C>id=QTY title=Q sum=@sum</C>");
  Put(u"ViewSummary", CComVariant(1L));
  const std::string path = dir_ / "runs.xls";
  Export(path, 1 | 4);
  EXPECT_EQ(ErrorCode(), 0);
  const std::string dump = Check("xls", path);
  EXPECT_EQ(Lines(dump, {"cell", "merge"}),
            "cell 0 0 0 str 'F'\ncell 0 0 1 str 'Q'\n"
            "cell 0 1 0 str 'T'\ncell 0 1 1 num 1.0\ncell 0 2 0 str 'F'\ncell 0 2 1 num 2.0\n"
            "cell 0 3 0 str 'T'\ncell 0 3 1 num 3.0\ncell 0 4 1 num 4.0\n"
            "cell 0 5 1 num 10.0\n"
            "merge 0 3 4 0 0\n")
      << dump;
  // ViewMultiSummary: the second summary row comes before the main one.
  Put(u"Format", CComVariant(u"<C>id=QTY title=Q sum=@sum sumtext2=@max</C>"));
  Put(u"ViewMultiSummary", CComVariant(true));
  Export(path, 4);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Lines(Check("xls", path), {"cell"}),
            "cell 0 0 0 str 'Q'\ncell 0 1 0 num 1.0\ncell 0 2 0 num 2.0\ncell 0 3 0 num 3.0\n"
            "cell 0 4 0 num 4.0\ncell 0 5 0 num 4.0\ncell 0 6 0 num 10.0\n");
}

}  // namespace
