// Subtotal rows: the level list of SubsumExpr and the group rows below and above their groups,
// compared row by row (level, then every cell's text).
#include "dataset/io/subtotal_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::CComBSTR;

namespace {

const CSubtotalLabels kLabels{u"Sub", u"Tot"};

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// DEPT and UNIT text columns, AMT integer, PRICE decimal with 1 decimal, a constant C.
void MakeTable(CDataTable& t, const std::vector<std::u16string>& lines) {
  t.AddColumn(CComBSTR(u"DEPT"), CDataTable::kTypeString, 0, 10, 0);
  t.AddColumn(CComBSTR(u"UNIT"), CDataTable::kTypeString, 0, 10, 0);
  t.AddColumn(CComBSTR(u"AMT"), CDataTable::kTypeInt, 0, 10, 0);
  t.AddColumn(CComBSTR(u"PRICE"), CDataTable::kTypeDecimal, 0, 10, 1);
  t.AddConstColumn(CComBSTR(u"C"), u"c");
  for (const auto& line : lines) t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
}

// "level|DEPT|UNIT|AMT|PRICE" per row.
std::vector<std::string> Dump(CDataTable& t) {
  std::vector<std::string> out;
  for (int r = 0; r < t.CountRow(); ++r) {
    std::string line = std::to_string(t.RowLevel(r));
    for (int c = 0; c < 4; ++c) {
      CComBSTR text;
      t.GetString(r, c, &text);
      line += "|" + Narrow(text.view());
    }
    out.push_back(line);
  }
  return out;
}

const std::vector<std::u16string> kRows = {u"A,X,1,0.5", u"A,X,2,1", u"A,Y,3,1.5", u"B,X,4,2"};

int Build(CDataTable& t, std::u16string_view expr, bool top) {
  return BuildSubtotalRows(t, ParseSubsumExpr(expr, t), top, kLabels);
}

TEST(SubtotalRows, LevelList) {
  struct Case {
    std::u16string_view expr;
    std::vector<std::pair<std::string, int>> entries;  // id, level; column -1 shown as "?id"
  };
  const Case cases[] = {
      {u"DEPT, UNIT", {{"DEPT", 100}, {"UNIT", 99}}},
      {u"DEPT, total", {{"total", 9999}, {"DEPT", 100}}},
      {u"50:DEPT, UNIT", {{"DEPT", 50}, {"UNIT", 49}}},
      {u"200:DEPT, UNIT", {{"DEPT", 100}, {"UNIT", 99}}},
      {u"DEPT:UNIT, 7:AMT", {{"DEPT", 100}, {"UNIT", 100}, {"AMT", 7}}},
      {u"TOTAL,DEPT,total", {{"total", 9999}, {"DEPT", 100}, {"total", 9999}}},
      {u"DEPT,NOPE", {{"DEPT", 100}, {"?NOPE", 99}}},
      {u"", {}},
      {u"\"DEPT\"", {{"?\"DEPT\"", 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.expr));
    CDataTable t;
    MakeTable(t, {});
    const std::vector<CSubsumItem> items = ParseSubsumExpr(c.expr, t);
    std::vector<std::pair<std::string, int>> got;
    for (const CSubsumItem& i : items) {
      const bool missing = i.column < 0 && i.level != kGrandTotalLevel;
      got.emplace_back((missing ? "?" : "") + Narrow(i.id), i.level);
    }
    EXPECT_EQ(got, c.entries);
  }
}

TEST(SubtotalRows, BelowTheirGroups) {
  CDataTable t;
  MakeTable(t, kRows);
  EXPECT_EQ(Build(t, u"DEPT, UNIT", false), 5);
  const std::vector<std::string> expected = {
      "0|A|X|1|0.5",   "0|A|X|2|1", "99|A|X|3|1.5", "0|A|Y|3|1.5",   "99|A|Y|3|1.5",
      "100|A|Sub|6|3", "0|B|X|4|2", "99|B|X|4|2",   "100|B|Sub|4|2",
  };
  EXPECT_EQ(Dump(t), expected);
  // A rebuild after the old rows are removed gives the same rows.
  EXPECT_EQ(t.RemoveGroupRows(), 5);
  EXPECT_EQ(Build(t, u"DEPT, UNIT", false), 5);
  EXPECT_EQ(Dump(t), expected);
}

TEST(SubtotalRows, GrandTotalAndMissingColumn) {
  CDataTable t;
  MakeTable(t, kRows);
  EXPECT_EQ(Build(t, u"DEPT, total", false), 3);
  // Only the listed columns take keys and labels: UNIT stays empty.
  EXPECT_EQ(Dump(t),
            (std::vector<std::string>{"0|A|X|1|0.5", "0|A|X|2|1", "0|A|Y|3|1.5", "100|A||6|3",
                                      "0|B|X|4|2", "100|B||4|2", "9999|Tot||10|5"}));
  // NOPE never breaks by itself but has its row where DEPT breaks.
  CDataTable u;
  MakeTable(u, kRows);
  EXPECT_EQ(Build(u, u"DEPT, NOPE", false), 4);
  EXPECT_EQ(Dump(u),
            (std::vector<std::string>{"0|A|X|1|0.5", "0|A|X|2|1", "0|A|Y|3|1.5", "99|A||6|3",
                                      "100|A||6|3", "0|B|X|4|2", "99|B||4|2", "100|B||4|2"}));
}

TEST(SubtotalRows, AboveTheirGroups) {
  CDataTable t;
  MakeTable(t, kRows);
  // An outer break closes the inner group too, so every group has its own row and sums.
  EXPECT_EQ(Build(t, u"total, DEPT, UNIT", true), 6);
  EXPECT_EQ(Dump(t),
            (std::vector<std::string>{"9999|Tot|Tot|10|5", "100|A|Sub|6|3", "99|A|X|3|1.5",
                                      "0|A|X|1|0.5", "0|A|X|2|1", "99|A|Y|3|1.5", "0|A|Y|3|1.5",
                                      "100|B|Sub|4|2", "99|B|X|4|2", "0|B|X|4|2"}));
}

TEST(SubtotalRows, TwoColumnLevelBreaksOnEitherColumn) {
  CDataTable t;
  MakeTable(t, kRows);
  EXPECT_EQ(Build(t, u"DEPT:UNIT", false), 3);
  EXPECT_EQ(Dump(t),
            (std::vector<std::string>{"0|A|X|1|0.5", "0|A|X|2|1", "100|A|X|3|1.5", "0|A|Y|3|1.5",
                                      "100|A|Y|3|1.5", "0|B|X|4|2", "100|B|X|4|2"}));
}

TEST(SubtotalRows, GroupAndDeletedRowsAreNotSummed) {
  CDataTable t;
  MakeTable(t, {u"A,X,1,1", u"A,X,2,1"});
  // A row of status 4 and level 0 (a pivot row) is a data row; a deleted row is not summed.
  t.AppendRow(u"A,X,4,1", CDataTable::kRowGroup, 0);
  t.AppendRow(u"A,X,8,1", CDataTable::kRowDeleted, 0);
  EXPECT_EQ(Build(t, u"DEPT", false), 1);
  EXPECT_EQ(Dump(t).back(), "100|A||7|3");
  // Existing group rows are never compared and stay where they are.
  EXPECT_EQ(Build(t, u"DEPT", false), 1);
  EXPECT_EQ(t.CountRow(), 6);
}

TEST(SubtotalRows, NothingToBuild) {
  CDataTable empty;
  MakeTable(empty, {});
  EXPECT_EQ(Build(empty, u"DEPT, total", false), 0);
  CDataTable t;
  MakeTable(t, kRows);
  EXPECT_EQ(Build(t, u"", false), 0);
  EXPECT_EQ(t.CountRow(), 4);
}

}  // namespace
