// Worksheet import: sheet rows of the workbook reader into table rows, and rows read through
// the spreadsheet connection (over the automation stand-in and a workbook written by xlwt).
#include <gtest/gtest.h>

#include <string>

#include "dataset/table/data_table.h"
#include "dataset/table/excel_app.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/office/excel_automation.h"

namespace {

using tabletest::Add;
using tabletest::Cell;

const std::string kBookPath = std::string(PLEXO_SOURCE_DIR) + "/formats/tests/data/book_import.xls";
const std::u16string kBook(kBookPath.begin(), kBookPath.end());

TEST(WorksheetImport, WorkbookRowTextsByCellKindAndColumnType) {
  struct Case {
    const char* what;
    int type;
    int size, decimals;
    int options, integer_flag;
    void (*set)(CXlsCell&);
    std::u16string_view stored;
  };
  const Case kCases[] = {
      {"42 into text, bit 4", CDataTable::kTypeString, 20, 0, 4, 0,
       [](CXlsCell& c) { c.SetDouble(42.0); }, u"42"},
      {"3.5 into text, bit 4", CDataTable::kTypeString, 20, 0, 4, 0,
       [](CXlsCell& c) { c.SetDouble(3.5); }, u"3.5"},
      {"%g without flags", CDataTable::kTypeString, 20, 0, 0, 0,
       [](CXlsCell& c) { c.SetDouble(1e12); }, u"1e+12"},
      {"unsigned range", CDataTable::kTypeString, 20, 0, 0, 1,
       [](CXlsCell& c) { c.SetDouble(3000000000.7); }, u"3000000000"},
      {"64-bit range", CDataTable::kTypeString, 20, 0, 0, 1,
       [](CXlsCell& c) { c.SetDouble(1e12); }, u"1000000000000"},
      {"negative whole", CDataTable::kTypeString, 20, 0, 0, 1,
       [](CXlsCell& c) { c.SetDouble(-5.9); }, u"-5"},
      {"date", CDataTable::kTypeDate, 8, 0, 0, 0,
       [](CXlsCell& c) { c.SetDouble(45356.0); }, u"20240305"},
      {"int truncates", CDataTable::kTypeInt, 10, 0, 0, 0,
       [](CXlsCell& c) { c.SetDouble(-7.9); }, u"-7"},
      {"decimal", CDataTable::kTypeDecimal, 10, 2, 0, 0,
       [](CXlsCell& c) { c.SetDouble(0.25); }, u"0.25"},
      {"boolean into decimal", CDataTable::kTypeDecimal, 10, 2, 0, 0,
       [](CXlsCell& c) { c.SetInteger(1); }, u"1"},
      {"boolean into text", CDataTable::kTypeString, 10, 0, 0, 0,
       [](CXlsCell& c) { c.SetInteger(1); }, u"1"},
      {"number into char: no text", CDataTable::kTypeChar, 10, 0, 0, 0,
       [](CXlsCell& c) { c.SetDouble(5); }, u""},
      {"wide text with a line feed", CDataTable::kTypeString, 20, 0, 0, 0,
       [](CXlsCell& c) { c.SetWString(u"a\nb\r\nc"); }, u"a\r\nb\r\r\nc"},
      {"narrow text keeps its characters", CDataTable::kTypeString, 20, 0, 0, 0,
       [](CXlsCell& c) { c.SetString("caf\xE9"); }, u"caf\u00E9"},
      {"empty cell", CDataTable::kTypeString, 20, 0, 0, 0, [](CXlsCell&) {}, u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CDataTable table;
    tabletest::AddConst(table, u"k", u"const");
    Add(table, u"v", c.type, 0, c.size, c.decimals);
    CXlsSheet sheet(nullptr, 0);
    sheet.Resize(3, 3);
    c.set(*sheet.Cell(2, 1));  // table column 1 reads sheet column 0 + 1
    EXPECT_EQ(table.ImportWorkbookRow(2, 0, &sheet, 1, 0, c.integer_flag, 0, c.options), 0);
    EXPECT_EQ(Cell(table, 0, 1), c.stored);
    EXPECT_EQ(Cell(table, 0, 0), u"const");
    EXPECT_EQ(table.RowStatus(0), 1);
  }
  // Columns past the sheet's last column, and no sheet at all, give no text.
  CDataTable table;
  Add(table, u"a", CDataTable::kTypeString, 0, 5);
  Add(table, u"b", CDataTable::kTypeString, 0, 5);
  CXlsSheet sheet(nullptr, 0);
  sheet.Cell(0, 0)->SetString("x");
  EXPECT_EQ(table.ImportWorkbookRow(0, 0, &sheet, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(table.ImportWorkbookRow(0, 0, nullptr, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(Cell(table, 0, 0), u"x");
  EXPECT_EQ(Cell(table, 0, 1), u"");
  EXPECT_EQ(Cell(table, 1, 0), u"");
}

class ExcelConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
    plat::office::ClearAutomationJournal();
  }
  void TearDown() override { EXPECT_EQ(plat::office::LiveApplications(), 0); }
};

TEST_F(ExcelConnection, CellNames) {
  struct Case {
    int row, column;
    std::u16string_view name;
  };
  const Case kCases[] = {{1, 0, u"A1"}, {9, 25, u"Z9"}, {10, 26, u"AA10"}, {3, 701, u"ZZ3"}};
  for (const auto& c : kCases) EXPECT_EQ(CExcelApp::CellName(c.row, c.column), c.name);
}

TEST_F(ExcelConnection, OpenSelectReadClose) {
  CExcelApp app;
  EXPECT_EQ(app.SelectSheet(1), 1);  // no workbook yet: nothing selected, nothing called
  EXPECT_TRUE(plat::office::AutomationJournal().empty());
  ASSERT_EQ(app.Open(kBook), 1);
  EXPECT_TRUE(app.IsOpen());
  EXPECT_EQ(app.SelectSheet(u"Missing"), -1);
  ASSERT_EQ(app.SelectSheet(1), 1);
  BSTR text = nullptr, format = nullptr;
  ASSERT_TRUE(app.GetCell(1, 3, &text, &format));  // D1, a date shown through its format
  EXPECT_EQ(plat::BstrView(text), u"2024-03-05");
  EXPECT_EQ(plat::BstrView(format), u"yyyy-mm-dd");
  SysFreeString(text);
  SysFreeString(format);
  text = format = nullptr;
  app.SetOption(1);  // values: the date converted to text, whatever its format
  ASSERT_TRUE(app.GetCell(1, 3, &text, &format));
  EXPECT_EQ(plat::BstrView(text), u"2024-03-05");
  SysFreeString(text);
  SysFreeString(format);
  text = format = nullptr;
  ASSERT_TRUE(app.GetCell(5, 0, &text, &format));  // an empty cell: the empty text
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(plat::BstrView(text), u"");
  SysFreeString(format);
  format = nullptr;
  // A text that already holds a string is refused, and the connection is no longer open.
  EXPECT_FALSE(app.GetCell(1, 0, &text, &format));
  EXPECT_FALSE(app.IsOpen());
  SysFreeString(text);
  app.Close();
  const size_t calls = plat::office::AutomationJournal().size();
  text = nullptr;
  EXPECT_FALSE(app.GetCell(1, 0, &text, &format));
  EXPECT_EQ(plat::office::AutomationJournal().size(), calls);
  const auto journal = plat::office::AutomationJournal();
  EXPECT_EQ(journal[journal.size() - 2], u"Workbook.Close");
  EXPECT_EQ(journal.back(), u"Application.Quit");
}

TEST_F(ExcelConnection, OpenFailures) {
  CExcelApp app;
  EXPECT_EQ(app.Open(u"/no/such/book.xls"), -1);
  EXPECT_FALSE(app.started());
  // A file the application cannot open: the open answers 1, the connection is not open.
  const std::string not_a_book = std::string(PLEXO_SOURCE_DIR) + "/formats/tests/data/make_workbooks.py";
  EXPECT_EQ(app.Open(std::u16string(not_a_book.begin(), not_a_book.end())), 1);
  EXPECT_FALSE(app.IsOpen());
  EXPECT_EQ(app.last_error(), CExcelApp::kCallFailed);
  app.Close();  // only what is held is released
  // No application registered.
  ASSERT_EQ(plat::office::UnregisterExcelAutomation(), S_OK);
  EXPECT_EQ(app.Open(kBook), -1);
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
}

TEST_F(ExcelConnection, ImportStopsAtARunOfEmptyRowsAndCleansTexts) {
  CExcelApp app;
  ASSERT_EQ(app.Open(kBook), 1);
  ASSERT_EQ(app.SelectSheet(1), 1);
  CDataTable table;
  Add(table, u"name", CDataTable::kTypeString, 0, 20);     // A
  Add(table, u"n", CDataTable::kTypeString, 0, 20);        // B
  Add(table, u"x", CDataTable::kTypeString, 0, 20);        // C
  Add(table, u"date", CDataTable::kTypeString, 0, 20);     // D
  Add(table, u"memo", CDataTable::kTypeString, 0, 20);     // E
  Add(table, u"amount", CDataTable::kTypeInt, 0, 10);      // F
  Add(table, u"cut", CDataTable::kTypeDecimal, 0, 5, 2);   // G
  Add(table, u"cut2", CDataTable::kTypeDecimal, 0, 5, 2);  // H
  Add(table, u"cut3", CDataTable::kTypeDecimal, 0, 5, 2);  // I
  const int options = CDataTable::kImportNumbersOnly | CDataTable::kImportTrimLeading |
                      CDataTable::kImportDateDigits | CDataTable::kImportCutDecimal;
  // Rows 0 to 2 hold data, 3 to 5 are empty: a run of 2 ends the import without them.
  EXPECT_EQ(table.ImportFromExcelSheet(&app, 0, 100, 2, 1, options, 0), 3);
  ASSERT_EQ(table.CountRow(), 3);
  EXPECT_EQ(Cell(table, 0, 0), u"abc");
  EXPECT_EQ(Cell(table, 1, 0), u"lead");
  EXPECT_EQ(Cell(table, 0, 3), u"20240305");
  EXPECT_EQ(Cell(table, 0, 4), u"line1\r\nline2");
  EXPECT_EQ(Cell(table, 0, 5), u"1234");  // "1,234.50" keeps "1234.50", read as an integer
  EXPECT_EQ(Cell(table, 0, 6), u"123");   // 12345.678
  EXPECT_EQ(Cell(table, 0, 7), u"123.45");
  EXPECT_EQ(Cell(table, 0, 8), u"12.3");
  EXPECT_EQ(Cell(table, 1, 5), u"-7");
  // A run of 0 stops at the first empty row; rows after a gap are not reached.
  EXPECT_EQ(table.ImportFromExcelSheet(&app, 2, 100, 0, 0, 0, 0), 1);
  EXPECT_EQ(table.CountRow(), 4);
  // A longer allowed run reads past the gap; an empty run shorter than it stays at the end.
  EXPECT_EQ(table.ImportFromExcelSheet(&app, 5, 7, 5, 0, 0, 0), 3);
  EXPECT_EQ(Cell(table, 5, 0), u"after the gap");
  // A failed read: the row being built goes, the connection closes, the result is 0.
  EXPECT_EQ(table.ImportFromExcelSheet(&app, 0, 10, 5, 0, 0, 700), 0);
  EXPECT_EQ(table.CountRow(), 7);
  EXPECT_FALSE(app.IsOpen());
}

}  // namespace
