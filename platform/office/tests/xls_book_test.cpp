// The workbook reader: every cell it returns is compared with what xlrd reads from the same
// file (workbooks written by xlwt, and streams assembled by hand), plus the cases xlrd cannot
// judge (formula cells, sheet lookup, grid growth, damaged streams).
#include "platform/office/xls_book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/office/tests/biff_bytes.h"
#include "platform/office/tests/book_dump.h"
#include "platform/text/code_page.h"
#include "testing/temp_dir.h"

namespace {

using biff::Bytes;

const std::string kData = PLEXO_TEST_DATA;

// Runs xlrd over the workbook and compares; returns the checker's report on failure.
::testing::AssertionResult SameAsXlrd(const std::string& workbook, CXlsBook& book) {
  return booktest::SameAsChecker("xlrd_check.py", workbook, book);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct SheetSpec {
  std::u16string name;
  bool wide;
  Bytes body;  // between the worksheet's BOF and EOF
};

// A whole workbook stream: globals with the sheet entries (their BOF positions filled in, as
// xlrd follows them) and the SST, then each worksheet.
Bytes Workbook(const Bytes& sst, const std::vector<SheetSpec>& sheets) {
  Bytes out = biff::Bof(5);
  for (int i = 0; i < 16; ++i) {  // the style XFs and the cells' XF 15
    Bytes xf(20, 0);
    xf[4] = i < 15 ? 0xF5 : 0x01;
    xf[5] = i < 15 ? 0xFF : 0x00;
    biff::Append(out, biff::Rec(0x00E0, xf));
  }
  std::vector<size_t> entry_at;
  for (const auto& s : sheets) {
    entry_at.push_back(out.size());
    biff::Append(out, biff::BoundSheet(s.name, s.wide));
  }
  biff::Append(out, sst);
  biff::Append(out, biff::Eof());
  for (size_t i = 0; i < sheets.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[entry_at[i] + 4 + k] = static_cast<uint8_t>(at >> (8 * k));
    biff::Append(out, biff::Cat({biff::Bof(16), sheets[i].body, biff::Eof()}));
  }
  return out;
}

TEST(XlsBook, CellsOfAWrittenWorkbookMatchXlrd) {
  CXlsBook book;
  const std::string path = kData + "/book_cells.xls";
  ASSERT_TRUE(book.Load(path.c_str()));
  ASSERT_EQ(book.GetSheetCount(), 3);
  EXPECT_TRUE(SameAsXlrd(path, book));

  CXlsSheet* sheet = book.GetSheet(0);
  struct Case {
    uint32_t row, col;
    int kind;
    int32_t integer;
    double number;
  };
  const Case kCases[] = {
      {0, 0, CXlsCell::kDouble, 5, 5.0},  // an RK integer is a double
      {0, 1, CXlsCell::kDouble, 12, 12.34},      {0, 4, CXlsCell::kDouble, -7, -7.0},
      {2, 0, CXlsCell::kInteger, 1, 1.0},         // TRUE
      {2, 1, CXlsCell::kInteger, 0, 0.0},         // FALSE
      {2, 2, CXlsCell::kEmpty, 0, 0.0},           // #DIV/0!
      {2, 3, CXlsCell::kDouble, 45000, 45000.0},  // a date is its serial number
      {3, 2, CXlsCell::kEmpty, 0, 0.0},           // MULBLANK
      {4, 5, CXlsCell::kDouble, 50, 50.0},        // MULRK
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    const CXlsCell* cell = sheet->Cell(c.row, c.col);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetKind(), c.kind);
    EXPECT_EQ(cell->GetInteger(), c.integer);
    EXPECT_NEAR(cell->GetDouble(), c.number, 1e-12);
  }
  EXPECT_STREQ(sheet->Cell(1, 0)->GetString(), "abc");
  EXPECT_EQ(sheet->Cell(1, 0)->GetWString(), nullptr);
  EXPECT_EQ(std::u16string(sheet->Cell(1, 1)->GetWString()), u"\uAC00\uB098\uB2E4");
  EXPECT_STREQ(sheet->Cell(1, 2)->GetString(), "caf\xE9");  // stored bytes, unconverted
  EXPECT_STREQ(sheet->Cell(65535, 255)->GetString(), "corner");
  EXPECT_EQ(sheet->Cell(65536, 0), nullptr);
  EXPECT_EQ(sheet->Cell(0, 256), nullptr);
}

TEST(XlsBook, SheetLookupByNameIsExactAndWidthSensitive) {
  CXlsBook book;
  ASSERT_TRUE(book.Load((kData + "/book_cells.xls").c_str()));
  EXPECT_EQ(book.GetSheetByName(std::u16string_view(u"\uC2DC\uD2B8")), book.GetSheet(1));
  // The same name in the ANSI code page's bytes is a narrow name: not found.
  const std::string hangul_949 = plat::text::FromUtf16(u"\uC2DC\uD2B8", 949);
  EXPECT_EQ(book.GetSheetByName(std::string_view(hangul_949)), nullptr);
  EXPECT_EQ(book.GetSheetByName(std::string_view("Sheet1")), book.GetSheet(0));
  EXPECT_EQ(book.GetSheetByName(std::u16string_view(u"Sheet1")), nullptr);
  EXPECT_EQ(book.GetSheetByName(std::string_view("sheet1")), nullptr);
  EXPECT_EQ(book.GetSheetByName(std::string_view("Empty")), book.GetSheet(2));

  CXlsSheet* empty = book.GetSheet(2);
  EXPECT_EQ(empty->GetRowCount(), 0u);
  EXPECT_EQ(empty->GetColumnCount(), 0u);
  CXlsCell* grown = empty->Cell(3, 2);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->GetKind(), CXlsCell::kEmpty);
  EXPECT_EQ(empty->GetRowCount(), 4u);
  EXPECT_EQ(empty->GetColumnCount(), 3u);
  EXPECT_EQ(book.GetSheet(1)->Cell(3, 2)->GetDouble(), 42.0);
}

TEST(XlsBook, HandAssembledStreamMatchesXlrd) {
  // Shared strings across boundaries with a width switch and rich text, an empty shared
  // string, every cell record kind, a formula with a cached number, and a DIMENSIONS of 10
  // rows whose first used row is 5.
  Bytes p1 = biff::LongNarrow("plain");
  biff::Append(p1, {6, 0, 0, 'a', 'b', 'c'});
  Bytes p2 = {1};
  biff::Wide(p2, u"d\u00E9f");
  biff::Append(p2, {4, 0, 8, 1, 0, 'r', 'i'});
  Bytes p3 = {1};
  biff::Wide(p3, u"\uD55C!");
  biff::Append(p3, {2, 0, 1, 0});  // the run: from character 2, font 1
  biff::Append(p3, biff::LongNarrow(""));
  biff::Append(p3, biff::LongWide(u"\uC2DC\uD2B8 \u3042"));
  const Bytes sst = biff::Sst(5, {p1, p2, p3});
  Bytes cells =
      biff::Cat({biff::Dimensions(5, 10, 0, 6), biff::Row(5), biff::LabelSst(5, 0, 0),
                 biff::LabelSst(5, 1, 1), biff::LabelSst(5, 2, 2), biff::LabelSst(5, 3, 3),
                 biff::LabelSst(5, 4, 4), biff::Rk(6, 0, (1234u << 2) | 3),
                 biff::Number(6, 1, -2.5e-8), biff::BoolErr(6, 2, 1, false),
                 biff::BoolErr(6, 3, 7, true), biff::Number(9, 5, 1e308), biff::DbCell()});
  const Bytes stream = Workbook(sst, {{u"Data", false, cells}});
  testkit::TempDir dir;
  WriteFile(dir / "stream.bin", stream);
  CXlsBook book;
  book.LoadStream(stream);
  ASSERT_EQ(book.GetSheetCount(), 1);
  EXPECT_TRUE(SameAsXlrd(dir / "stream.bin", book));
  CXlsSheet* sheet = book.GetSheet(0);
  EXPECT_EQ(sheet->GetRowCount(), 10u);
  EXPECT_EQ(sheet->GetColumnCount(), 6u);
  EXPECT_STREQ(sheet->Cell(5, 1)->GetString(),
               "abcd\xE9"
               "f");  // narrowed remainder
  EXPECT_EQ(std::u16string(sheet->Cell(5, 2)->GetWString()), u"ri\uD55C!");
  EXPECT_EQ(sheet->Cell(5, 3)->GetKind(), CXlsCell::kEmpty);  // empty shared string
  EXPECT_EQ(sheet->Cell(6, 0)->GetDouble(), 1234 * 0.01);
  EXPECT_EQ(sheet->Cell(0, 0)->GetKind(), CXlsCell::kEmpty);
}

TEST(XlsBook, FormulaCellsAreEmpty) {
  const Bytes body =
      biff::Cat({biff::Dimensions(0, 1, 0, 2), biff::Row(0), biff::Formula(0, 0, 99.0),
                 biff::Rec(0x0207, {1, 0, 0, 'x'}), biff::Number(0, 1, 2.0), biff::DbCell()});
  CXlsBook book;
  book.LoadStream(Workbook(biff::Sst(0, {{}}), {{u"F", false, body}}));
  ASSERT_EQ(book.GetSheetCount(), 1);
  EXPECT_EQ(book.GetSheet(0)->Cell(0, 0)->GetKind(), CXlsCell::kEmpty);
  EXPECT_EQ(book.GetSheet(0)->Cell(0, 1)->GetDouble(), 2.0);
}

// ForEachRow reads a sheet whose rows come in order straight from the stream, and one whose
// rows do not through its grid; both give the rows with cells in order, with RowCells' cells
// (trailing empty cells aside), and leave the sheet as Load left it.
TEST(XlsBook, ForEachRowGivesTheRowsWithCellsInOrder) {
  const Bytes a = biff::Cat({biff::Number(1, 0, 1.0), biff::Number(1, 2, 2.0)});
  const Bytes b = biff::Rk(4, 1, (5u << 2) | 2);
  using Rows = std::vector<std::pair<uint32_t, std::vector<double>>>;
  const Rows expected = {{1, {1.0, -1, 2.0}}, {4, {-1, 5.0}}};
  for (bool in_order : {true, false}) {
    SCOPED_TRACE(in_order);
    const Bytes body = biff::Cat({biff::Dimensions(0, 6, 0, 3), biff::Row(1), in_order ? a : b,
                                  in_order ? b : a, biff::DbCell()});
    CXlsBook book;
    book.LoadStream(Workbook(biff::Sst(0, {{}}), {{u"S", false, body}}));
    CXlsSheet* sheet = book.GetSheet(0);
    Rows seen;
    sheet->ForEachRow([&](uint32_t row, std::span<const CXlsCell> cells) {
      std::vector<double> values;
      for (const CXlsCell& c : cells)
        values.push_back(c.GetKind() == CXlsCell::kEmpty ? -1 : c.GetDouble());
      while (!values.empty() && values.back() == -1) values.pop_back();
      seen.emplace_back(row, values);
    });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sheet->GetRowCount(), 6u);
    EXPECT_EQ(sheet->GetColumnCount(), 3u);
    EXPECT_EQ(sheet->Find(1, 2)->GetDouble(), 2.0);
    EXPECT_EQ(sheet->RowCells(4).size(), 3u);
  }
}

TEST(XlsBook, SubstreamsAfterAChartAreNotRead) {
  const Bytes sheet = biff::Cat(
      {biff::Dimensions(0, 1, 0, 1), biff::Row(0), biff::Number(0, 0, 1.0), biff::DbCell()});
  Bytes stream = biff::Cat(
      {biff::Bof(5), biff::Eof(), biff::Bof(0x20), biff::Eof(), biff::Bof(16), sheet, biff::Eof()});
  CXlsBook book;
  book.LoadStream(stream);
  EXPECT_EQ(book.GetSheetCount(), 0);
  // Three worksheets, the last two empty.
  stream =
      Workbook(biff::Sst(0, {{}}), {{u"A", false, sheet}, {u"B", false, {}}, {u"C", false, {}}});
  book.LoadStream(stream);
  ASSERT_EQ(book.GetSheetCount(), 3);
  EXPECT_EQ(book.GetSheet(2)->GetRowCount(), 0u);
  EXPECT_EQ(book.GetSheet(0)->Cell(0, 0)->GetDouble(), 1.0);
}

TEST(XlsBook, DamagedStreamsEndCleanly) {
  const Bytes good = biff::Cat({biff::Dimensions(0, 3, 0, 3), biff::Row(0), biff::Number(0, 0, 1.0),
                                biff::Number(1, 1, 2.0)});
  struct Case {
    const char* what;
    Bytes body;
    uint32_t rows, cols;
  };
  Bytes past_end = biff::Cat({good, biff::Number(2, 2, 3.0)});
  past_end.resize(past_end.size() - 3);  // the last record runs past the stream
  Bytes huge_dims = biff::Cat({biff::Dimensions(0, 0xFFFFFFFF, 0, 0xFFFF), biff::Row(0),
                               biff::Number(0, 0, 1.0), biff::Number(1, 1, 2.0)});
  const Case kCases[] = {
      {"record past the end", past_end, 3, 3},
      {"no DBCELL and no EOF", good, 3, 3},
      {"huge DIMENSIONS", huge_dims, 65536, 256},
      {"cell beyond DIMENSIONS grows the grid",
       biff::Cat({good, biff::Number(7, 9, 5.0), biff::LabelSst(1, 0, 99)}), 8, 10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes stream = biff::Cat(
        {biff::Bof(5), biff::BoundSheet(u"S", false), biff::Eof(), biff::Bof(16), c.body});
    CXlsBook book;
    book.LoadStream(stream);
    ASSERT_EQ(book.GetSheetCount(), 1);
    CXlsSheet* sheet = book.GetSheet(0);
    EXPECT_EQ(sheet->GetRowCount(), c.rows);
    EXPECT_EQ(sheet->GetColumnCount(), c.cols);
    EXPECT_EQ(sheet->Cell(0, 0)->GetDouble(), 1.0);
    EXPECT_EQ(sheet->Cell(1, 1)->GetDouble(), 2.0);
    EXPECT_EQ(sheet->Cell(1, 0)->GetKind(), CXlsCell::kEmpty);  // SST index past the table
  }
  // Not a workbook stream at all.
  CXlsBook book;
  book.LoadStream({1, 2, 3});
  EXPECT_EQ(book.GetSheetCount(), 0);
}

// A declared size costs no row entries; sheets of one far cell each stop costing once the
// book's grids hold kMaxGridSlots (without the bound, 45 bytes of stream made 1 MB of rows).
TEST(XlsBook, FarCellsOnManySheetsStayWithinTheBookBound) {
  CXlsSheet declared(nullptr, 0);
  declared.Resize(65536, 256);
  EXPECT_EQ(declared.GetRowCount(), 65536u);
  EXPECT_EQ(declared.GetRowSlots(), 0u);
  EXPECT_EQ(declared.GetCellSlots(), 0u);
  declared.Cell(9, 0);
  EXPECT_EQ(declared.GetRowSlots(), 10u);

  constexpr int kSheets = 300;
  Bytes stream = biff::Bof(5);
  for (int i = 0; i < kSheets; ++i) biff::Append(stream, biff::BoundSheet(u"S", false));
  biff::Append(stream, biff::Eof());
  const Bytes sheet = biff::Cat({biff::Bof(16), biff::Dimensions(0, 65536, 0, 256),
                                 biff::Row(65535), biff::Number(65535, 255, 1.0), biff::Eof()});
  for (int i = 0; i < kSheets; ++i) biff::Append(stream, sheet);
  CXlsBook book;
  book.LoadStream(stream);
  ASSERT_EQ(book.GetSheetCount(), kSheets);
  size_t slots = 0;
  int with_cell = 0;
  for (int i = 0; i < kSheets; ++i) {
    CXlsSheet* s = book.GetSheet(i);
    slots += s->GetCellSlots() + s->GetRowSlots();
    if (s->Find(65535, 255)) ++with_cell;
    EXPECT_EQ(s->GetRowCount(), 65536u);
  }
  EXPECT_EQ(book.GetSheet(0)->Find(65535, 255)->GetDouble(), 1.0);
  EXPECT_GT(with_cell, 200);
  EXPECT_LT(with_cell, kSheets);
  EXPECT_LE(slots, CXlsBook::kMaxGridSlots + 65536 + 256);
  // A later DIMENSIONS that would widen every row past the bound widens none.
  EXPECT_TRUE(book.GetSheet(kSheets - 1)->RowCells(65535).empty());
}

TEST(XlsBook, CellSettersAndGetters) {
  CXlsCell cell;
  cell.SetDouble(-3.99);
  EXPECT_EQ(cell.GetInteger(), -3);
  cell.SetDouble(1e12);
  EXPECT_EQ(cell.GetInteger(), INT32_MAX);
  cell.SetString("text");
  EXPECT_EQ(cell.GetKind(), CXlsCell::kNarrowText);
  EXPECT_EQ(cell.GetDouble(), 0.0);
  cell.SetWString(u"");
  EXPECT_EQ(cell.GetKind(), CXlsCell::kEmpty);
  EXPECT_EQ(cell.GetString(), nullptr);
  cell.SetInteger(7);
  EXPECT_EQ(cell.GetDouble(), 7.0);
}

// A large sheet keeps every cell over its many cell blocks, a row that widens late included,
// and gives each row's cells in order.
TEST(XlsBook, LargeSheetGridKeepsEveryCell) {
  CXlsSheet sheet(nullptr, 0);
  const uint32_t rows = 60000;
  for (uint32_t r = 0; r < rows; ++r) {
    sheet.Cell(r, 0)->SetInteger(static_cast<int32_t>(r));
    if (r % 1000 == 0) sheet.Cell(r, 9)->SetString("row " + std::to_string(r));
  }
  sheet.Cell(5, 200)->SetDouble(2.5);  // an early row widens late
  ASSERT_GT(sheet.GetCellSlots(), (size_t{1} << 20) / sizeof(CXlsCell));
  for (uint32_t r = 0; r < rows; ++r) {
    ASSERT_EQ(sheet.Find(r, 0)->GetInteger(), static_cast<int32_t>(r));
    const auto cells = sheet.RowCells(r);
    ASSERT_EQ(&cells[0], sheet.Find(r, 0));
    if (r % 1000 == 0) {
      ASSERT_STREQ(cells[9].GetString(), ("row " + std::to_string(r)).c_str());
    }
  }
  EXPECT_EQ(sheet.Find(5, 200)->GetDouble(), 2.5);
  EXPECT_EQ(sheet.RowCells(5).size(), 201u);
  EXPECT_TRUE(sheet.RowCells(rows).empty());
}

TEST(XlsBook, LoadFailures) {
  testkit::TempDir dir;
  CXlsBook book;
  EXPECT_FALSE(book.Load((dir / "missing.xls").c_str()));
  // A container without a "Workbook" stream.
  EXPECT_FALSE(book.Load((kData + "/container_mini.cfb").c_str()));
  EXPECT_EQ(book.GetSheetCount(), 0);
  // Not a container.
  WriteFile(dir / "text.xls", Bytes(2048, 'x'));
  EXPECT_FALSE(book.Load((dir / "text.xls").c_str()));
}

TEST(XlsBook, ReadOnlyWorkbookLoads) {
  // The file can be read but not written. As root every file is writable, so the load runs
  // in a child process that has dropped to an unprivileged user.
  const std::string dir = std::string(PLEXO_BINARY_DIR) + "/formats_readonly";
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/readonly.xls";
  std::ifstream in(kData + "/book_cells.xls", std::ios::binary);
  WriteFile(path, Bytes(std::istreambuf_iterator<char>(in), {}));
  ::chmod(path.c_str(), 0444);
  ::chmod(PLEXO_BINARY_DIR, 0755);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    if (::access(path.c_str(), W_OK) == 0) ::_exit(4);  // the case needs an unwritable file
    CXlsBook book;
    ::_exit(book.Load(path.c_str()) && book.GetSheetCount() == 3 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::unlink(path.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(XlsBook, LargeSharedStringTableMatchesXlrd) {
  testkit::TempDir dir;
  const std::string cmd = "/usr/bin/python3 " + kData + "/make_workbooks.py --sst " + dir.path();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CXlsBook book;
  ASSERT_TRUE(book.Load((dir / "book_sst_continue.xls").c_str()));
  ASSERT_GT(book.globals().sst.boundaries().size(), 3u);
  EXPECT_TRUE(SameAsXlrd(dir / "book_sst_continue.xls", book));
}

}  // namespace
