// Workbook loads of the dataset control: the "Excel.Application" parameter text, loads
// through the spreadsheet connection (over the automation stand-in) and through the workbook
// reader, their messages, notices and events.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dataset/control/excel_parameters.h"
#include "dataset/control/tests/dataset_fixture.h"
#include "platform/office/excel_automation.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "testing/prompt_capture.h"

namespace {

using dstest::Log;
using plat::CComBSTR;

const std::string kBookPath = std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/book_import.xls";
const std::u16string kBook(kBookPath.begin(), kBookPath.end());

TEST(ExcelParameters, Fields) {
  struct Case {
    std::u16string_view text;
    bool found;
    std::u16string_view path;
    int first, last;
    bool keep;
    int run;
    bool clean, finish;
    std::u16string_view sheet;
    int options, column;
  };
  const Case kCases[] = {
      {u"/d/a.xls 2,100", true, u"/d/a.xls", 2, 100, false, 5, false, true, u"1", 0, 0},
      {u"'/d/my book.xlsx' 0,0,1", true, u"/d/my book.xlsx", 0, 0, true, 5, false, true, u"1", 0,
       0},
      {u"/d/a.xlsX1,2", true, u"/d/a.xls", 1, 2, false, 5, false, true, u"1", 0, 0},
      {u"/d/a.XLS,1,2,0,3,1,0,\"x,y\",32,4", true, u"/d/a.XLS", 1, 2, false, 3, true, false,
       u"\"x,y\"", 32, 4},
      {u"/d/a.xls", true, u"/d/a.xls", 0, 0, false, 5, false, true, u"1", 0, 0},
      {u"/d/a.csv 1,2", false, u"", 0, 0, false, 5, false, true, u"1", 0, 0},
      {u"/d/a.xls 7abc,-3", true, u"/d/a.xls", 7, 0, false, 5, false, true, u"1", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(dstest::Narrow(c.text));
    CExcelParameters p;
    ASSERT_EQ(p.Parse(c.text), c.found);
    if (!c.found) continue;
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.first_row, c.first);
    EXPECT_EQ(p.last_row, c.last);
    EXPECT_EQ(p.keep_open, c.keep);
    EXPECT_EQ(p.empty_run, c.run);
    EXPECT_EQ(p.clean_text, c.clean);
    EXPECT_EQ(p.finish, c.finish);
    EXPECT_EQ(p.sheet, c.sheet);
    EXPECT_EQ(p.options, c.options);
    EXPECT_EQ(p.first_column, c.column);
  }
}

class ExcelLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    plat::office::ClearAutomationJournal();
    plat::PromptService::ClearFileDialogs();
    ds_ = plat::MakeComObject<CLuDataSetU>();
    dstest::AddColumns(ds_.get());  // ID, NAME, QTY
    sink_ = dstest::AdviseScript(ds_.get(), &log_);
  }
  void TearDown() override { plat::PromptService::SetFileAnswerer(nullptr); }
  HRESULT Do(std::u16string_view method, std::u16string_view parameter) {
    return ds_->Do(CComBSTR(method), CComBSTR(parameter));
  }
  int Opens() const {
    int n = 0;
    for (const auto& call : plat::office::AutomationJournal())
      if (call.starts_with(u"Workbooks.Open")) ++n;
    return n;
  }
  std::u16string Cell(int row, int col) { return tabletest_cell(row, col); }
  std::u16string tabletest_cell(int row, int col) {
    CComBSTR s;
    ds_->Table().GetString(row, col, &s);
    return std::u16string(s.view());
  }

  testkit::PromptCapture prompts_;
  plat::CComPtr<CLuDataSetU> ds_;
  Log log_;
  plat::CComPtr<testkit::RecordingScriptSink> sink_;
};

TEST_F(ExcelLoad, ApplicationReadsARangeInATemporaryConnection) {
  // Rows 0 to 100 of sheet 1; three empty rows after row 2 end it with a run of 2.
  ASSERT_EQ(Do(u"Excel.Application", kBook + u" 0,100,0,2"), S_OK);
  EXPECT_EQ(prompts_.Count(), 0u);
  ASSERT_EQ(ds_->Table().CountRow(), 3);
  EXPECT_EQ(Cell(0, 0), u"abc");
  EXPECT_EQ(Cell(0, 1), u"42");
  EXPECT_EQ(Cell(2, 0), u"last");
  CComBSTR count;
  ds_->get_ExtProp(CComBSTR(u"ExcelReadCount"), nullptr, &count);
  EXPECT_EQ(count.view(), u"3");
  LONG status = 0;
  ds_->get_Status(&status);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(ds_->RowPos(), 0);
  EXPECT_EQ(log_, (Log{"E OnRowsetChanged", "E OnRowPosChanged(1)", "E OnLoadExcelSuccess"}));
  EXPECT_EQ(plat::office::LiveApplications(), 0);  // the temporary connection quit
}

TEST_F(ExcelLoad, KeptConnectionReadsAgainWithoutOpening) {
  const std::u16string parameter = u"'" + kBook + u"' 0,0,1,5,0,0,2,32";
  ASSERT_EQ(Do(u"Excel.Application", parameter), S_OK);  // sheet named "2", no finish
  ASSERT_EQ(ds_->Table().CountRow(), 1);
  EXPECT_EQ(Cell(0, 0), u"the sheet ");  // cut to the ID column's 10 characters
  ASSERT_EQ(Do(u"Excel.Application", parameter), S_OK);
  EXPECT_EQ(ds_->Table().CountRow(), 2);
  EXPECT_EQ(Opens(), 1);
  EXPECT_EQ(plat::office::LiveApplications(), 1);
  EXPECT_EQ(log_, (Log{"E OnLoadExcelSuccess", "E OnLoadExcelSuccess"}));
  ASSERT_EQ(Do(u"Excel.Close", u""), S_OK);
  EXPECT_EQ(plat::office::LiveApplications(), 0);
  // Sheet "0" is sheet 1 without the name bit.
  ASSERT_EQ(Do(u"Excel.Application", kBook + u" 0,0,1,5,0,0,0"), S_OK);
  EXPECT_EQ(Cell(2, 0), u"abc");
  Do(u"Excel.Close", u"");
}

TEST_F(ExcelLoad, ApplicationFailuresAreMessageBoxes) {
  ASSERT_EQ(Do(u"Excel.Application", u"/no/such.xls 0,0,1"), S_OK);
  ASSERT_EQ(Do(u"Excel.Application", kBook + u" 0,0,1,5,0,1,Nope,32"), S_OK);
  ASSERT_EQ(Do(u"Excel.Application", u"no workbook here"), S_OK);
  const auto boxes = prompts_.Records();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Can't Open Excel File.\r\nFile Name  : /no/such.xls");
  EXPECT_EQ(boxes[0].caption, u"Dataset");
  EXPECT_EQ(boxes[1].text, u"Failed in reading a Sheet File.\r\nSheet Name  : Nope");
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(plat::office::LiveApplications(), 0);
}

TEST_F(ExcelLoad, LoadExcelDataAppendsSheetRows) {
  ASSERT_EQ(Do(u"LoadExcelData", kBook + u",Data"), S_OK);
  EXPECT_EQ(prompts_.Count(), 0u);
  ASSERT_EQ(ds_->Table().CountRow(), 7);  // every row of the sheet, from row 0 and column 0
  EXPECT_EQ(Cell(0, 0), u"abc");
  EXPECT_EQ(Cell(1, 2), u"2147483647");  // 3e9 into an INT column: clamped, not undefined
  EXPECT_EQ(Cell(6, 0), u"after the ");
  EXPECT_EQ(ds_->Table().RowStatus(0), 1);
  EXPECT_EQ(log_, (Log{"E OnRowsetChanged", "E OnRowPosChanged(1)", "E OnLoadExcelSuccess"}));
}

TEST_F(ExcelLoad, LoadExcelDataKeepsTheCurrentRowAndFindsSheetsByIndexThenName) {
  dstest::AddRows(ds_.get(), {u"a,x,1", u"b,y,2", u"c,z,3"});
  ds_->SetRowPos(1);
  // Option bit 1, sheet "2" on a workbook of three sheets: index 2 is "Third".
  ASSERT_EQ(Do(u"LoadExcelData", kBook + u",2,0,0,1"), S_OK);
  ASSERT_EQ(ds_->Table().CountRow(), 4);
  EXPECT_EQ(Cell(3, 0), u"third");
  EXPECT_EQ(ds_->RowPos(), 1);
  EXPECT_EQ(ds_->Table().RowMark(0), 1);
  // Index 5 is outside: the text is looked up as a wide name, which "2" is not.
  ASSERT_EQ(Do(u"LoadExcelData", kBook + u",5,0,0,1"), S_OK);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].text, u"Failed in reading a Sheet File.\r\n Sheet Name  : 5");
  // A first row past the sheet adds nothing, sends no notices and still succeeds.
  log_.clear();
  ASSERT_EQ(Do(u"LoadExcelData", kBook + u",Data,100,0,0"), S_OK);
  EXPECT_EQ(ds_->Table().CountRow(), 4);
  EXPECT_EQ(log_, (Log{"E OnLoadExcelSuccess"}));
}

TEST_F(ExcelLoad, LoadExcelDataFileDialogAndFailures) {
  std::vector<plat::FileDialogRequest> asked;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& d) {
    asked.push_back(d);
    return plat::FileDialogAnswer{true, {std::u16string(kBook)}, 1};
  });
  ASSERT_EQ(Do(u"LoadExcelData", u",Data,6,0,2"), S_OK);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].buffer_chars, 256);
  ASSERT_EQ(asked[0].filters.size(), 3u);
  EXPECT_EQ(asked[0].filters[1].second, u"*.xlsx");
  ASSERT_EQ(ds_->Table().CountRow(), 1);
  EXPECT_EQ(Cell(0, 0), u"after the ");

  plat::PromptService::SetFileAnswerer(
      [](const plat::FileDialogRequest&) { return plat::FileDialogAnswer{}; });
  ASSERT_EQ(Do(u"LoadExcelData", u",Data,0,0,2"), S_OK);
  // The option bits are kept from call to call until they are given again.
  ASSERT_EQ(Do(u"LoadExcelData", u",Data,0,0,0"), S_OK);
  ASSERT_EQ(Do(u"LoadExcelData", u"/no/such.xls,Data"), S_OK);
  ASSERT_EQ(Do(u"LoadExcelData", kBook + u",data"), S_OK);  // names compare exactly
  const auto boxes = prompts_.Records();
  ASSERT_EQ(boxes.size(), 4u);
  // The system locale is Korean by default.
  EXPECT_EQ(boxes[0].text, u"\uC0AC\uC6A9\uC790\uC5D0 \uC758\uD574 LoadExcelData \uC791\uC5C5\uC774 "
                           u"\uC885\uB8CC\uB418\uC5C8\uC2B5\uB2C8\uB2E4.");
  EXPECT_EQ(boxes[1].text, u"Failed in opening a Excel File.\r\n File Name  : ");
  EXPECT_EQ(boxes[2].text, u"Failed in opening a Excel File.\r\n File Name  : /no/such.xls");
  EXPECT_EQ(boxes[3].text, u"Failed in reading a Sheet File.\r\n Sheet Name  : data");
  EXPECT_EQ(ds_->Table().CountRow(), 1);
}

TEST_F(ExcelLoad, ReadOnlyWorkbookLoads) {
  // A workbook the user may read but not write loads; as root every file is writable, so
  // the load runs in a child that has dropped to an unprivileged user.
  const std::string dir = std::string(PLEXO_BINARY_DIR) + "/dataset_readonly";
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/readonly.xls";
  {
    std::ifstream in(kBookPath, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
  }
  ::chmod(path.c_str(), 0444);
  ::chmod(PLEXO_BINARY_DIR, 0755);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    if (::access(path.c_str(), W_OK) == 0) ::_exit(4);
    Do(u"LoadExcelData", std::u16string(path.begin(), path.end()) + u",Data");
    ::_exit(ds_->Table().CountRow() == 7 && prompts_.Count() == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::unlink(path.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// The .xlsx twin of the workbook (the same cells, written by another program) loads into the
// same rows as the .xls, by both commands, into columns of every type.
TEST(ExcelLoadXlsx, LoadsExactlyAsTheXlsDoes) {
  ASSERT_EQ(RegisterLuDataSetU(), S_OK);
  testkit::PromptCapture prompts;
  const std::u16string xlsx = kBook + u"x";
  auto load = [](std::u16string_view command, const std::u16string& parameter) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    auto& t = ds->Table();
    const struct {
      const char16_t* name;
      int type, size, decimals;
    } kColumns[] = {{u"A", CDataTable::kTypeString, 20, 0}, {u"B", CDataTable::kTypeDecimal, 15, 3},
                    {u"C", CDataTable::kTypeInt, 10, 0},    {u"D", CDataTable::kTypeDate, 8, 0},
                    {u"E", CDataTable::kTypeString, 20, 0}, {u"F", CDataTable::kTypeString, 20, 0},
                    {u"G", CDataTable::kTypeDecimal, 15, 2}, {u"H", CDataTable::kTypeString, 20, 0},
                    {u"I", CDataTable::kTypeDecimal, 9, 1}, {u"J", CDataTable::kTypeString, 5, 0}};
    for (const auto& c : kColumns) {
      CComBSTR name(c.name);
      t.AddColumn(name, c.type, CDataTable::kKindNormal, c.size, c.decimals);
    }
    ds->Do(CComBSTR(command), CComBSTR(parameter));
    std::vector<std::u16string> cells;
    for (int r = 0; r < t.CountRow(); ++r)
      for (int c = 0; c < t.CountColumn(); ++c) {
        CComBSTR s;
        t.GetString(r, c, &s);
        cells.emplace_back(s.view());
      }
    return cells;
  };
  for (const char16_t* options : {u" 0,100,0,5", u" 0,100,0,5,0,1,1,16"}) {
    SCOPED_TRACE(plat::utf8::FromUtf16(options));
    const auto from_xls = load(u"Excel.Application", kBook + options);
    ASSERT_EQ(from_xls.size(), 70u);
    EXPECT_EQ(load(u"Excel.Application", xlsx + options), from_xls);
  }
  const auto from_xls = load(u"LoadExcelData", kBook + u",Data");
  ASSERT_EQ(from_xls.size(), 70u);
  EXPECT_EQ(load(u"LoadExcelData", xlsx + u",Data"), from_xls);
  EXPECT_EQ(prompts.Count(), 0u);
}
