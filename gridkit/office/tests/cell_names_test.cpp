// Worksheet cell names: a table of names, the column limits, every column's letters checked
// against openpyxl's get_column_letter.
#include "gridkit/office/cell_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sys/utf8.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using gridkit::CellName;
using gridkit::ColumnLetters;
using gridkit::kMaxXlsColumns;
using gridkit::kMaxXlsxColumns;

TEST(ExcelCellNames, ColumnsUpToTheSheetLimit) {
  struct Case {
    int row, col;
    std::u16string_view name;
  };
  const Case kCases[] = {{0, 0, u"A1"},    {0, 3, u"D1"},     {9, 25, u"Z10"},
                         {0, 26, u"AA1"},  {0, 51, u"AZ1"},   {0, 52, u"BA1"},
                         {0, 701, u"ZZ1"}, {0, 702, u"AAA1"}, {1048575, 16383, u"XFD1048576"}};
  for (const Case& c : kCases) {
    std::u16string name;
    EXPECT_TRUE(CellName(c.row, c.col, &name));
    EXPECT_EQ(name, c.name);
  }
  std::u16string name = u"x";
  EXPECT_FALSE(CellName(0, 16384, &name));
  EXPECT_EQ(name, u"");
  EXPECT_FALSE(CellName(0, -1, &name));
  EXPECT_FALSE(CellName(0, 256, &name, kMaxXlsColumns));

  // Every column against openpyxl's get_column_letter.
  testkit::TempDir dir;
  {
    std::ofstream out(dir / "names.txt");
    for (int col = 0; col < kMaxXlsxColumns; ++col) {
      CellName(0, col, &name);
      out << plat::utf8::FromUtf16(name.substr(0, name.size() - 1)) << '\n';
    }
  }
  const testkit::Outcome o =
      testkit::RunProgram("/usr/bin/python3",
                          "-c \"import sys; from openpyxl.utils import get_column_letter as g; "
                          "names = open(sys.argv[1]).read().split(); "
                          "bad = [i for i, n in enumerate(names) if n != g(i + 1)]; "
                          "print(len(names), bad[:3])\" '" +
                              dir / "names.txt" + "'",
                          dir);
  EXPECT_EQ(o.out, "16384 []\n") << o.err;
}

TEST(ExcelCellNames, ColumnLettersForAnyColumn) {
  const std::pair<int, const char16_t*> cases[] = {{0, u"A"},    {25, u"Z"},    {26, u"AA"},
                                                   {701, u"ZZ"}, {702, u"AAA"}, {16383, u"XFD"}};
  for (const auto& [k, letters] : cases) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ColumnLetters(k), letters);
  }
}

}  // namespace
