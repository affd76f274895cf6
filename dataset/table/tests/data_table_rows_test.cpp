// Rows of the data table: status transitions, pre-edit copies, deletion, undo, commits and
// the moves between the row list, the filtered list and the shadow list.
#include <gtest/gtest.h>

#include <functional>

#include "dataset/table/data_table.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/bstr.h"

namespace {

using tabletest::Add;
using tabletest::Cell;
using tabletest::FilteredCell;
using tabletest::OrgCell;

constexpr int kGone = -1;

// A table with one INT column and one row whose cell holds 1, in the given system status
// (3 and 2 reached the way the page reaches them: an edit, a delete).
void MakeRow(CDataTable& t, int status) {
  Add(t, u"n", CDataTable::kTypeInt);
  switch (status) {
    case CDataTable::kRowUpdated:
      t.AppendRow(u"1", CDataTable::kRowNormal, 0);
      ASSERT_EQ(t.SetString(0, 0, u"2", 1), 1);
      break;
    case CDataTable::kRowDeleted:
      t.AppendRow(u"1", CDataTable::kRowNormal, 0);
      ASSERT_EQ(t.DeleteRow(0, 0), 1);
      break;
    default:
      t.AppendRow(u"1", status, 1);
      break;
  }
  ASSERT_EQ(t.SysStatus(0), status);
}

TEST(DataTableRows, StatusTransitions) {
  struct Case {
    const char* name;
    int from;
    std::function<int(CDataTable&)> event;
    int result;
    int to;             // kGone: the row left the row list
    const char16_t* n;  // the cell afterwards
  };
  const Case kCases[] = {
      {"edit", 0, [](CDataTable& t) { return t.SetString(0, 0, u"5", 1); }, 1, 3, u"5"},
      {"edit back", 3, [](CDataTable& t) { return t.SetString(0, 0, u"1", 1); }, 1, 0, u"1"},
      {"edit same", 0, [](CDataTable& t) { return t.SetString(0, 0, u"1", 1); }, 0, 0, u"1"},
      {"edit untracked", 0, [](CDataTable& t) { return t.SetString(0, 0, u"5", 0); }, 1, 0, u"5"},
      {"edit inserted", 1, [](CDataTable& t) { return t.SetString(0, 0, u"5", 1); }, 1, 1, u"5"},
      {"edit deleted", 2, [](CDataTable& t) { return t.SetString(0, 0, u"5", 1); }, -8, 2, u"1"},
      {"edit group", 4, [](CDataTable& t) { return t.SetString(0, 0, u"5", 1); }, -7, 4, u"1"},
      {"delete loaded", 0, [](CDataTable& t) { return t.DeleteRow(0, 0); }, 1, 2, u"1"},
      {"delete updated", 3, [](CDataTable& t) { return t.DeleteRow(0, 0); }, 1, 2, u"1"},
      {"delete deleted", 2, [](CDataTable& t) { return t.DeleteRow(0, 0); }, 0, 2, u"1"},
      {"delete inserted", 1, [](CDataTable& t) { return t.DeleteRow(0, 0); }, 1, kGone, nullptr},
      {"delete group", 4, [](CDataTable& t) { return t.DeleteRow(0, 1); }, 1, kGone, nullptr},
      {"move out loaded", 0, [](CDataTable& t) { return t.DeleteRow(0, 1); }, 1, kGone, nullptr},
      {"undo loaded", 0, [](CDataTable& t) { return t.Undo(0); }, 0, 0, u"1"},
      {"undo inserted", 1, [](CDataTable& t) { return t.Undo(0); }, 1, kGone, nullptr},
      {"undo deleted", 2, [](CDataTable& t) { return t.Undo(0); }, 1, 0, u"1"},
      {"undo updated", 3, [](CDataTable& t) { return t.Undo(0); }, 1, 0, u"1"},
      {"undo group", 4, [](CDataTable& t) { return t.Undo(0); }, 1, 4, u"1"},
      {"commit inserted", 1, [](CDataTable& t) { return t.ResetStatus(); }, 1, 0, u"1"},
      {"commit updated", 3, [](CDataTable& t) { return t.ResetStatus(); }, 1, 0, u"2"},
      {"commit deleted", 2, [](CDataTable& t) { return t.ResetStatus(); }, 1, kGone, nullptr},
      {"commit group", 4, [](CDataTable& t) { return t.ResetStatus(); }, 0, 4, u"1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CDataTable t;
    MakeRow(t, c.from);
    EXPECT_EQ(c.event(t), c.result);
    if (c.to == kGone) {
      EXPECT_EQ(t.CountRow(), 0);
      continue;
    }
    ASSERT_EQ(t.CountRow(), 1);
    EXPECT_EQ(t.SysStatus(0), c.to);
    EXPECT_EQ(Cell(t, 0, 0), c.n);
    // Only an updated row has different pre-edit values.
    if (c.to != CDataTable::kRowUpdated) {
      EXPECT_EQ(OrgCell(t, 0, 0), c.n);
    }
  }
}

TEST(DataTableRows, DeletedUpdatedRowMovesOutWithItsOldValues) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  t.AppendRow(u"1,a", 0, 0);
  t.AppendRow(u"2,b", 0, 0);
  t.SetUserStatus(0, 7);
  EXPECT_EQ(t.SetString(0, 1, u"changed", 1), 1);
  EXPECT_EQ(t.SysStatus(0), 3);
  EXPECT_EQ(OrgCell(t, 0, 1), u"a");

  EXPECT_EQ(t.DeleteRow(0, 1), 1);
  EXPECT_EQ(t.CountRow(), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"2");
  EXPECT_EQ(t.Undo(0), 0);  // the deleted row is out of reach

  EXPECT_EQ(t.ShowDeletedRows(), 1);
  ASSERT_EQ(t.CountRow(), 2);
  EXPECT_EQ(t.SysStatus(1), 2);
  EXPECT_EQ(Cell(t, 1, 1), u"a");
  EXPECT_EQ(t.UserStatus(1), 7);
  EXPECT_EQ(t.Undo(1), 1);
  EXPECT_EQ(t.SysStatus(1), 0);
  EXPECT_EQ(t.ShowDeletedRows(), 0);
}

TEST(DataTableRows, HideAndShowDeletedRows) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  for (const char16_t* v : {u"1", u"2", u"3", u"4"}) t.AppendRow(v, 0, 0);
  t.FilterOutRow(3);
  t.DeleteRow(0, 0);
  t.DeleteRow(2, 0);
  t.DeleteRowFiltered(0, 0);
  EXPECT_EQ(t.HideDeletedRows(), 2);
  EXPECT_EQ(t.CountRow(), 1);
  EXPECT_EQ(t.CountFiltered(), 0);
  // Each list was scanned last first, so the shadow list holds 3, 1, 4.
  EXPECT_EQ(t.ShowDeletedRows(), 3);
  ASSERT_EQ(t.CountRow(), 4);
  EXPECT_EQ(Cell(t, 1, 0), u"4");
  EXPECT_EQ(Cell(t, 2, 0), u"1");
  EXPECT_EQ(Cell(t, 3, 0), u"3");
}

TEST(DataTableRows, ResetStatusFreesDeletedFilteredRows) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  for (const char16_t* v : {u"1", u"2", u"3"}) t.AppendRow(v, 0, 0);
  t.SetString(0, 0, u"10", 1);
  t.FilterOutRow(2);
  t.FilterOutRow(1);
  EXPECT_EQ(t.DeleteRowFiltered(0, 0), 1);  // row 3, status 2 in the filtered list
  t.AppendRow(u"4", CDataTable::kRowInserted, 0);
  t.DeleteRow(1, 1);  // inserted: freed
  t.AppendRow(u"5", CDataTable::kRowInserted, 0);
  EXPECT_EQ(t.ResetStatus(), 2);  // the updated and the inserted row of the row list
  EXPECT_EQ(t.CountFiltered(), 1);
  EXPECT_EQ(FilteredCell(t, 0, 0), u"2");
  EXPECT_EQ(Cell(t, 0, 0), u"10");
  EXPECT_EQ(OrgCell(t, 0, 0), u"10");
  EXPECT_EQ(t.SysStatus(1), 0);
  EXPECT_EQ(t.UndoAll(), 0);
}

TEST(DataTableRows, CombinedStatus) {
  struct Case {
    int sys, user, want;
  };
  constexpr Case kCases[] = {{0, 0, 0}, {3, 3, 3}, {0, 1, 1}, {3, 1, 1}, {2, 1, 2}, {1, 1, 1},
                             {0, 2, 2}, {1, 2, 2}, {3, 2, 2}, {4, 2, 4}, {0, 5, 0}, {1, 3, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "sys " << c.sys << " user " << c.user);
    CDataTable t;
    MakeRow(t, c.sys);
    t.SetUserStatus(0, c.user);
    EXPECT_EQ(t.RowStatus(0), c.want);
    t.FilterOutRow(0);
    if (c.sys == CDataTable::kRowGroup) continue;  // group rows are not kept aside
    t.SetUserStatusFiltered(0, c.user);
    EXPECT_EQ(t.RowStatusFiltered(0), c.want);
  }
}

TEST(DataTableRows, WritableCells) {
  CDataTable t;
  Add(t, u"key", CDataTable::kTypeInt, CDataTable::kKindKeyValue);
  Add(t, u"seq", CDataTable::kTypeInt, CDataTable::kKindSequence);
  Add(t, u"v", CDataTable::kTypeString, CDataTable::kKindNotNull, 5);
  tabletest::AddConst(t, u"k", u"x");
  t.AppendRow(nullptr, CDataTable::kRowNormal, 0);
  t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  t.AppendRow(nullptr, CDataTable::kRowGroup, 1);
  t.AppendRow(nullptr, CDataTable::kRowNormal, 0);
  t.DeleteRow(3, 0);
  struct Case {
    int row, column, want;
  };
  constexpr Case kCases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 3, 0}, {1, 0, 1},
                             {1, 1, 1}, {1, 2, 1}, {2, 0, 0}, {2, 2, 0}, {3, 2, 0},
                             {3, 0, 0}, {9, 2, 1}, {9, 0, 0}, {0, 4, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(t.RWStatus(c.row, c.column), c.want);
  }
  EXPECT_EQ(t.SetString(0, 0, u"1", 1), CDataTable::kWriteKeyRefused);
  EXPECT_EQ(t.SetString(1, 0, u"1", 1), 1);
  EXPECT_EQ(t.SetString(0, 0, u"1", 0), 1);
}

TEST(DataTableRows, Marks) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  for (int i = 0; i < 5; ++i) t.AppendRow(nullptr, 0, 0);
  EXPECT_EQ(t.MarkRows(3, 1), 0);
  EXPECT_EQ(t.MarkRows(1, 3), 3);
  EXPECT_EQ(t.MarkRows(0, 99), 2);
  EXPECT_EQ(t.SetRowMark(2, 1), 0);
  EXPECT_EQ(t.SetRowMark(2, 0), 1);
  EXPECT_EQ(t.MarkAll(), 1);
  EXPECT_EQ(t.ClearAllMark(), 5);
  t.SetRowMark(1, 1);
  t.SetRowMark(3, 1);
  EXPECT_EQ(t.DeleteMarked(1), 2);
  EXPECT_EQ(t.CountRow(), 3);
  EXPECT_EQ(t.RowMark(9), 0);
}

// The marked-row list follows every change of marks and rows: after each step it equals
// what reading every row's mark gives.
TEST(DataTableRows, MarkedRowsFollowMarksAndRowChanges) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  for (const char16_t* v : {u"5", u"3", u"8", u"1", u"9", u"2"}) t.AppendRow(v, 0, 0);
  auto read_all = [&] {
    std::vector<int> rows;
    for (int r = 0; r < t.CountRow(); ++r)
      if (t.RowMark(r) == 1) rows.push_back(r);
    return rows;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"none", [] {}},
      {"set", [&] {
         t.SetRowMark(1, 1);
         t.SetRowMark(4, 1);
         t.SetRowMark(5, 2);
       }},
      {"unset", [&] { t.SetRowMark(4, 0); }},
      {"range", [&] { t.MarkRows(3, 4); }},
      {"insert before", [&] { t.InsertRow(0, u"7", 0, 0); }},
      {"append", [&] { t.AppendRow(u"4", 0, 0); }},
      {"delete moved out", [&] { t.DeleteRow(2, 1); }},
      {"deleted shown", [&] { t.ShowDeletedRows(); }},
      {"filtered out", [&] { t.FilterOutRow(1); }},
      {"filter restored", [&] { t.RestoreFilteredRow(0); }},
      {"sorted", [&] {
         plat::CComBSTR id(u"n");
         t.AddIndex(id, 1);
         t.Sort();
       }},
      {"reordered", [&] {
         std::vector<int> order(static_cast<size_t>(t.CountRow()));
         for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(order.size() - 1 - i);
         t.ReorderRows(order);
       }},
      {"edited, remarked, undone", [&] {
         t.SetString(2, 0, u"6", 0);
         t.SetRowMark(2, t.RowMark(2) == 1 ? 0 : 1);
         t.Undo(2);
       }},
      {"all", [&] { t.MarkAll(); }},
      {"cleared marks", [&] { t.ClearAllMark(); }},
      {"marked again", [&] { t.SetRowMark(0, 1); }},
      {"rows cleared", [&] { t.ClearRows(); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    std::vector<int> listed;
    ASSERT_TRUE(t.MarkedRows(&listed));
    EXPECT_EQ(listed, read_all());
  }
}

TEST(DataTableRows, FilterMovesAndGroupRows) {
  CDataTable t;
  EXPECT_EQ(t.FilterOutRow(0), 0);  // no layout yet
  Add(t, u"n", CDataTable::kTypeInt);
  t.AppendRow(u"1", 0, 0);
  t.AppendRow(u"2", CDataTable::kRowGroup, 1);
  t.AppendRow(u"3", 0, 0);
  EXPECT_EQ(t.RowLevel(1), 1);
  EXPECT_EQ(t.FilterOutRow(1), 0);  // a group row is dropped
  EXPECT_EQ(t.CountRow(), 2);
  EXPECT_EQ(t.FilterOutRow(1), 0);
  EXPECT_EQ(t.FilterOutRow(0), 1);
  EXPECT_EQ(t.FilterOutRow(0), 0);  // the list is empty now: out of range
  EXPECT_EQ(t.RestoreFilteredRow(5), -1);
  EXPECT_EQ(t.RestoreFilteredRow(1), 0);
  EXPECT_EQ(Cell(t, 0, 0), u"1");
  // A group row of level 0 is kept aside like any other row.
  t.AppendRow(nullptr, CDataTable::kRowGroup, 0);
  EXPECT_EQ(t.FilterOutRow(1), 1);

  t.AppendRow(u"7", CDataTable::kRowGroup, 2);
  t.InsertRow(0, u"8", CDataTable::kRowGroup, 1);
  EXPECT_EQ(t.RemoveGroupRows(), 2);
  EXPECT_EQ(t.CountRow(), 1);
  EXPECT_EQ(t.ClearRows(), 3);
  EXPECT_EQ(t.CountFiltered(), 0);
}

TEST(DataTableRows, InsertRowSplitsTheLine) {
  CDataTable t;
  Add(t, u"a", CDataTable::kTypeString, 0, 20);
  tabletest::AddConst(t, u"k", u"const");
  Add(t, u"b", CDataTable::kTypeString, CDataTable::kKindReference, 20);
  Add(t, u"c", CDataTable::kTypeInt);
  Add(t, u"d", CDataTable::kTypeString, 0, 20);
  EXPECT_EQ(t.InsertRow(-1, u"x", 0, 0), -1);
  EXPECT_EQ(t.AppendRow(u"\"x,y\",ref,12abc,\"q\\\"t\"", CDataTable::kRowInserted, 3), 0);
  EXPECT_EQ(Cell(t, 0, 0), u"x,y");
  EXPECT_EQ(Cell(t, 0, 1), u"const");
  EXPECT_EQ(Cell(t, 0, 2), u"ref");
  EXPECT_EQ(Cell(t, 0, 3), u"12");
  EXPECT_EQ(Cell(t, 0, 4), u"q\\\"t");  // escape characters are kept
  EXPECT_EQ(t.RowLevel(0), 0);          // a level only for group rows

  EXPECT_EQ(t.InsertRow(0, u"only", 0, 0), 0);
  EXPECT_EQ(Cell(t, 0, 0), u"only");
  EXPECT_EQ(Cell(t, 0, 4), u"");
  EXPECT_EQ(t.InsertRow(99, u"last,,5,x,extra", 0, 0), 2);
  EXPECT_EQ(Cell(t, 2, 3), u"5");

  EXPECT_EQ(t.AppendRowA(949, "\xb0\xa1,r,-4,\"z\"", 0, 0), 3);
  EXPECT_EQ(Cell(t, 3, 0), u"\uac00");
  EXPECT_EQ(Cell(t, 3, 3), u"-4");
  EXPECT_EQ(Cell(t, 3, 4), u"z");
  // 0x83 0x5C is one character in code page 932, not an escape.
  EXPECT_EQ(t.AppendRowA(932, "\x83\x5c,r,1,\"\x83\x5c\"", 0, 0), 4);
  EXPECT_EQ(Cell(t, 4, 0), u"\u30bd");
  EXPECT_EQ(Cell(t, 4, 4), u"\u30bd");
}

}  // namespace
