// Worksheet import: sheet rows of the workbook reader into table rows, and rows read through
// the spreadsheet connection (over the automation stand-in and a workbook written by xlwt).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dataset/table/data_table.h"
#include "dataset/table/excel_app.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/office/excel_automation.h"
#include "platform/office/tests/biff_bytes.h"
#include "testing/temp_dir.h"

namespace {

using tabletest::Add;
using tabletest::Cell;

const std::string kBookPath = std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/book_import.xls";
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
      {"64-bit range", CDataTable::kTypeString, 20, 0, 0, 1, [](CXlsCell& c) { c.SetDouble(1e12); },
       u"1000000000000"},
      {"negative whole", CDataTable::kTypeString, 20, 0, 0, 1,
       [](CXlsCell& c) { c.SetDouble(-5.9); }, u"-5"},
      {"date", CDataTable::kTypeDate, 8, 0, 0, 0, [](CXlsCell& c) { c.SetDouble(45356.0); },
       u"20240305"},
      {"int truncates", CDataTable::kTypeInt, 10, 0, 0, 0, [](CXlsCell& c) { c.SetDouble(-7.9); },
       u"-7"},
      {"decimal", CDataTable::kTypeDecimal, 10, 2, 0, 0, [](CXlsCell& c) { c.SetDouble(0.25); },
       u"0.25"},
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

// The bytes of every row record (FNV-1a, 64 bits): the stored form of an import, header and
// cells, padding after a text's end included.
uint64_t RecordDigest(CDataTable& table) {
  uint64_t h = 14695981039346656037ull;
  for (int r = 0; r < table.CountRow(); ++r) {
    const BYTE* record = table.GetRowPtr(r);
    for (int32_t i = 0; i < table.RowSize(); ++i) h = (h ^ record[i]) * 1099511628211ull;
  }
  return h;
}

// Every sheet row into a table whose columns all have one type, so that each sheet column
// meets that type, under the three ways numbers become texts.
uint64_t ImportDigest(CXlsSheet& sheet, int type, int size, int decimals) {
  struct Way {
    int integer_flag, options;
  };
  const Way kWays[] = {{0, 0}, {1, 0}, {0, CDataTable::kImportDateDigits}};
  uint64_t digest = 0;
  for (const Way& way : kWays) {
    CDataTable table;
    tabletest::AddConst(table, u"k", u"const");
    for (uint32_t c = 0; c < sheet.GetColumnCount(); ++c)
      Add(table, u"c" + std::u16string(1, static_cast<char16_t>(u'a' + c)), type, 0, size,
          decimals);
    for (uint32_t r = 0; r < sheet.GetRowCount(); ++r)
      EXPECT_EQ(table.ImportWorkbookRow(static_cast<int>(r), -1, &sheet, CDataTable::kRowInserted,
                                        0, way.integer_flag, 0, way.options),
                static_cast<int>(r));
    digest = digest * 31 + RecordDigest(table);
  }
  return digest;
}

// A sheet of awkward values, the same on every run: integers over the whole 32-bit range,
// doubles from random bit patterns (NaNs with payloads, infinities, subnormals), dates in
// and out of the calendar, narrow and wide texts with line feeds and characters past ASCII,
// texts longer than any column, and missing cells.
void FillAwkwardSheet(CXlsSheet& sheet) {
  std::mt19937_64 bits(20261214);
  const double kFixed[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.1,
                           1e-310,
                           5e-324,
                           1e300,
                           -1e300,
                           2147483647.5,
                           -2147483648.9,
                           4294967294.0,
                           9.3e18,
                           -9.3e18,
                           1e12,
                           3000000000.7,
                           45356.0,
                           45356.75,
                           -1.0,
                           2958465.9,
                           2958466.0,
                           1e7,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  const int32_t kInts[] = {0, 1, -1, 7, 2147483647, -2147483647 - 1, 99999999, -12345};
  const uint32_t rows = 400;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint64_t x = bits();
    double from_bits;
    std::memcpy(&from_bits, &x, sizeof from_bits);
    sheet.Cell(r, 0)->SetInteger(r < std::size(kInts) ? kInts[r] : static_cast<int32_t>(x));
    sheet.Cell(r, 1)->SetDouble(r < std::size(kFixed) ? kFixed[r] : from_bits);
    sheet.Cell(r, 2)->SetDouble(static_cast<double>(x % 4000000) / 1.0 - 200000.0 +
                                static_cast<double>(x % 97) / 97.0);
    std::string narrow;
    for (uint32_t k = 0; k < x % 90; ++k)
      narrow.push_back(static_cast<char>(k % 11 == 3 ? '\n' : 0x20 + (x >> (k % 40)) % 0xDF));
    sheet.Cell(r, 3)->SetString(narrow);
    std::u16string wide;
    for (uint32_t k = 0; k < (x >> 8) % 90; ++k)
      wide.push_back(k % 13 == 5   ? u'\n'
                     : k % 17 == 2 ? u'\r'
                                   : static_cast<char16_t>(0x20 + (x >> (k % 48)) % 0xFFD0));
    sheet.Cell(r, 4)->SetWString(wide);
    // Column 5 mixes the kinds; column 6 never holds a cell, column 7 one in every seventh row.
    CXlsCell* mixed = sheet.Cell(r, 5);
    switch (r % 5) {
      case 0:
        mixed->SetInteger(static_cast<int32_t>(r) - 200);
        break;
      case 1:
        mixed->SetDouble(static_cast<double>(r) * 1.25 + 36000.0);
        break;
      case 2:
        mixed->SetString(std::to_string(r * 37) + ".5");
        break;
      case 3:
        mixed->SetWString(u"-" + std::u16string(1, static_cast<char16_t>(u'0' + r % 10)) + u"9e3");
        break;
      default:
        break;
    }
    if (r % 7 == 0) sheet.Cell(r, 7)->SetDouble(static_cast<double>(r));
  }
}

struct TypeCase {
  const char* what;
  int type, size, decimals;
};
const TypeCase kTypeCases[] = {
    {"string 6", CDataTable::kTypeString, 6, 0}, {"string 60", CDataTable::kTypeString, 60, 0},
    {"int", CDataTable::kTypeInt, 9, 0},         {"decimal", CDataTable::kTypeDecimal, 12, 4},
    {"date", CDataTable::kTypeDate, 8, 0},       {"string 1", CDataTable::kTypeString, 1, 0},
    {"char", CDataTable::kTypeChar, 10, 0},      {"bigint", CDataTable::kTypeBigInt, 18, 0},
    {"url", CDataTable::kTypeUrl, 40, 0},
};

// Golden digests of the stored records, taken from the import as it wrote cells through
// their texts; any faster way of writing them has to store the same bytes.
TEST(WorksheetImport, StoredBytesOfAwkwardCellsStayTheSame) {
  const uint64_t kGolden[] = {0x6849e5cc3f6ca4ccull, 0x95b4b2400f0ce656ull, 0xe3c2a0f6c4faadfcull,
                              0x20141712291b2bfdull, 0x7e5fcb268b74cce4ull, 0x3b5c99c722566bd8ull,
                              0xaa507f782bbf728eull, 0x071d76b9520aca89ull, 0x26d0a9ffdb708901ull};
  CXlsSheet sheet(nullptr, 0);
  FillAwkwardSheet(sheet);
  for (size_t i = 0; i < std::size(kTypeCases); ++i) {
    const TypeCase& c = kTypeCases[i];
    SCOPED_TRACE(c.what);
    const uint64_t digest = ImportDigest(sheet, c.type, c.size, c.decimals);
    EXPECT_EQ(digest, kGolden[i]);
  }
}

TEST(WorksheetImport, StoredBytesOfAGeneratedWorkbookStayTheSame) {
  const uint64_t kGolden[] = {0xe32c1931eb1f5714ull, 0x3010d153c49e5750ull, 0x6a680261827acfe5ull,
                              0x807743f6bd305f1bull, 0x8d34af26e014aa24ull, 0xfb269175c1950394ull,
                              0xd671ead7702fdef5ull, 0xda1630c903f76645ull, 0x61c7d65e4f73f62bull};
  testkit::TempDir dir;
  const std::string path = dir / "generated.xls";
  const std::string cmd = "/usr/bin/python3 " + std::string(PLEXO_SOURCE_DIR) +
                          "/platform/office/tests/data/make_workbooks.py --bench " + path + " 3000";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CXlsBook book;
  ASSERT_TRUE(book.Load(path.c_str()));
  ASSERT_EQ(book.GetSheetCount(), 1);
  CXlsSheet* sheet = book.GetSheet(0);
  ASSERT_EQ(sheet->GetRowCount(), 3000u);
  for (size_t i = 0; i < std::size(kTypeCases); ++i) {
    const TypeCase& c = kTypeCases[i];
    SCOPED_TRACE(c.what);
    const uint64_t digest = ImportDigest(*sheet, c.type, c.size, c.decimals);
    EXPECT_EQ(digest, kGolden[i]);
  }
}

// The sheet-wide import stores what the row import stores, from any first row; a first row
// past the sheet adds nothing, one before it adds rows without cells.
TEST(WorksheetImport, SheetImportStoresWhatRowImportStores) {
  CXlsSheet sheet(nullptr, 0);
  FillAwkwardSheet(sheet);
  for (const TypeCase& c : kTypeCases) {
    SCOPED_TRACE(c.what);
    for (int first : {-2, 0, 7}) {
      CDataTable by_rows, by_sheet;
      for (CDataTable* t : {&by_rows, &by_sheet})
        for (uint32_t k = 0; k < sheet.GetColumnCount(); ++k)
          Add(*t, u"c" + std::u16string(1, static_cast<char16_t>(u'a' + k)), c.type, 0, c.size,
              c.decimals);
      for (int r = first; r < static_cast<int>(sheet.GetRowCount()); ++r)
        by_rows.ImportWorkbookRow(r, 1, &sheet, CDataTable::kRowInserted, 0, 1, 0, 0);
      EXPECT_EQ(by_sheet.ImportWorkbookRows(first, 1, &sheet, CDataTable::kRowInserted, 0, 1, 0, 0),
                static_cast<int>(sheet.GetRowCount()) - first);
      EXPECT_EQ(RecordDigest(by_sheet), RecordDigest(by_rows));
    }
  }
  CDataTable table;
  Add(table, u"a", CDataTable::kTypeString, 0, 5);
  EXPECT_EQ(
      table.ImportWorkbookRows(static_cast<int>(sheet.GetRowCount()), 0, &sheet, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(table.ImportWorkbookRows(0, 0, nullptr, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(table.CountRow(), 0);
}

// A sheet read from a workbook stream is imported straight from the stream when its cell
// records come in row order, and through its grid when they do not: the sheet import stores
// what the row import stores either way, from any first row.
TEST(WorksheetImport, SheetReadFromAStreamImportsAsItsRows) {
  const biff::Bytes sst =
      biff::Sst(2, {biff::Cat({biff::LongNarrow("alpha\nbeta"), biff::LongWide(u"\uD55C\uAE00")})});
  const biff::Bytes row2 =
      biff::Cat({biff::LabelSst(2, 0, 0), biff::Number(2, 1, 12.5), biff::Rk(2, 3, (7u << 2) | 2)});
  const biff::Bytes row3 = biff::Cat({biff::LabelSst(3, 1, 1), biff::BoolErr(3, 2, 1, false)});
  const biff::Bytes row6 =
      biff::Cat({biff::Number(6, 0, 45000.25), biff::LabelSst(6, 2, 0), biff::Number(6, 3, -3.0)});
  for (bool in_order : {true, false}) {
    SCOPED_TRACE(in_order ? "rows in order" : "a row out of order");
    const biff::Bytes stream =
        biff::Cat({biff::Bof(5), biff::BoundSheet(u"S", false), sst, biff::Eof(), biff::Bof(16),
                   biff::Dimensions(0, 9, 0, 4), biff::Row(2), in_order ? row2 : row3,
                   in_order ? row3 : row2, row6, biff::DbCell(), biff::Eof()});
    for (const TypeCase& c : kTypeCases) {
      SCOPED_TRACE(c.what);
      for (int first : {-1, 0, 3, 9}) {
        CXlsBook streamed, gridded;
        streamed.LoadStream(stream);
        gridded.LoadStream(stream);
        ASSERT_EQ(streamed.GetSheetCount(), 1);
        EXPECT_EQ(streamed.GetSheet(0)->GetRowCount(), 9u);
        CDataTable by_sheet, by_rows;
        for (CDataTable* t : {&by_sheet, &by_rows})
          for (char16_t k = 0; k < 4; ++k)
            Add(*t, u"c" + std::u16string(1, u'a' + k), c.type, 0, c.size, c.decimals);
        EXPECT_EQ(by_sheet.ImportWorkbookRows(first, 0, streamed.GetSheet(0),
                                              CDataTable::kRowInserted, 0, 1, 0, 0),
                  9 - first);
        for (int r = first; r < 9; ++r)
          by_rows.ImportWorkbookRow(r, 0, gridded.GetSheet(0), CDataTable::kRowInserted, 0, 1, 0,
                                    0);
        EXPECT_EQ(by_sheet.CountRow(), by_rows.CountRow());
        EXPECT_EQ(RecordDigest(by_sheet), RecordDigest(by_rows));
      }
    }
  }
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
  const std::string not_a_book =
      std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/make_workbooks.py";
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
