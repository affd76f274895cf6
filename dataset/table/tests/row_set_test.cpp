// Huge mode through the table object: routing, loading from images, reading and writing
// cells, the filter pass, the sort by cached columns, aggregates and group rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dataset/table/data_table_switch.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/bstr.h"
#include "platform/sys/settings.h"
#include "testing/temp_dir.h"

namespace {

using tabletest::Add;
using tabletest::AddConst;
using tabletest::Cell;
using tabletest::OrgCell;

class RecordingOwner : public IRowSetOwner {
 public:
  bool FilterRow(int row) override {
    asked.push_back(row);
    return row % 2 == 1;
  }
  void ShowFilterError(std::u16string_view message) override { errors.emplace_back(message); }
  std::vector<int> asked;
  std::vector<std::u16string> errors;
};

constexpr int kName = 0, kKind = 1, kAmount = 2, kPrice = 3, kBig = 4, kConst = 5;

class HugeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetHuge(true);
    t.RowSet().SetOwner(&owner);
    t.RowSet().Store().AddCacheColumn(u"AMOUNT");
    t.RowSet().Store().AddCacheColumn(u"kind");
    Add(t, u"NAME", CDataTable::kTypeString, 0, 10);
    Add(t, u"KIND", CDataTable::kTypeChar, 0, 5);
    Add(t, u"AMOUNT", CDataTable::kTypeInt, 0, 9);
    Add(t, u"PRICE", CDataTable::kTypeDecimal, 0, 10, 2);
    Add(t, u"BIG", CDataTable::kTypeBigInt, 0, 19);
    AddConst(t, u"K", u"C1");
  }
  // Rows through the table, then the spill file completed.
  void Fill() {
    const char16_t* kRows[] = {u"n1,A,40000,1.5,-5000000000", u"n2,B,30000,2.25,7",
                               u"n3,a,999,0.125,1", u"n4,A,1000,3,2"};
    for (const char16_t* line : kRows) ASSERT_GE(t.AppendRow(line, 0, 0), 0);
    ASSERT_EQ(t.RowSet().FinishWrite(), 1);
  }
  std::vector<std::u16string> Column(int column) {
    std::vector<std::u16string> out;
    for (int r = 0; r < t.CountRow(); ++r) out.push_back(Cell(t, r, column));
    return out;
  }

  testkit::TempDir dir;
  plat::settings::ScopedSetting temp{"temp_folder", dir.path()};
  RecordingOwner owner;
  CDataTableSwitch t;
};

TEST_F(HugeTable, RowsLiveInTheSpillFile) {
  Fill();
  EXPECT_EQ(t.CountRow(), 4);
  EXPECT_EQ(Column(kName), (std::vector<std::u16string>{u"n1", u"n2", u"n3", u"n4"}));
  EXPECT_EQ(Cell(t, 2, kPrice), u"0.125");
  EXPECT_EQ(Cell(t, 0, kConst), u"C1");
  EXPECT_FALSE(t.RowSet().Store().Path().empty());
  // A 64-bit value keeps its width (not its low 32 bits).
  plat::CComVariant v;
  ASSERT_EQ(t.GetValue(0, kBig, &v), 1);
  EXPECT_EQ(v.vt, VT_I8);
  EXPECT_EQ(v.llVal, -5000000000LL);
  // Sum over INT is exact beyond 16 and 32 bits' worth of single values.
  plat::CComVariant sum;
  ASSERT_EQ(t.Sum(kAmount, 0, 4, &sum), 1);
  EXPECT_EQ(sum.vt, VT_I4);
  EXPECT_EQ(sum.lVal, 71999);
  plat::CComVariant max, min;
  ASSERT_EQ(t.Max(kPrice, 0, 4, &max), 1);
  EXPECT_EQ(max.dblVal, 3.0);
  ASSERT_EQ(t.Min(kName, 0, 4, &min), 1);
  EXPECT_EQ(plat::BstrView(min.bstrVal), u"n1");
  EXPECT_EQ(t.ValueRow(kName, u"n3"), 2);
  EXPECT_EQ(t.ValueRow(kName, u"zz"), -1);
}

TEST_F(HugeTable, OperationsWithoutAHugeFormAnswerZero) {
  Fill();
  EXPECT_EQ(t.DeleteRow(0, 0), 0);
  EXPECT_EQ(t.DeleteAll(0), 0);
  EXPECT_EQ(t.Undo(0), 0);
  EXPECT_EQ(t.UndoAll(), 0);
  EXPECT_EQ(t.GetRowPtr(0), nullptr);
  plat::CComBSTR text;
  EXPECT_EQ(t.WriteChangeText(&text, 0), 0);
  EXPECT_EQ(t.WriteAllRowsText(&text), 0);
  CDataSettings settings{949};
  CDataBuffer buffer(&settings);
  buffer.BeginBuild();
  EXPECT_EQ(t.WriteColumnRecords(u"ds", 949, &buffer), 0);
  EXPECT_EQ(t.WriteAllRowsImage(u"me", nullptr, 949, &buffer), 0);
  EXPECT_EQ(t.WriteChangeImage(u"me", nullptr, 949, &buffer, 0), 0);
  EXPECT_EQ(t.CountRow(), 4);
  EXPECT_EQ(t.CountColumn(), 6);  // columns stay with the table in both modes
}

TEST_F(HugeTable, LoadsAnImageIntoTheSpillFile) {
  // An image written by a table in memory, loaded by a table in Huge mode.
  CDataTableImage source;
  Add(source, u"NAME", CDataTable::kTypeString, 0, 10);
  Add(source, u"AMOUNT", CDataTable::kTypeInt, 0, 9);
  source.AppendRow(u"x,5", 0, 0);
  source.AppendRow(u"y,6", 0, 0);
  CDataSettings settings{949};
  CDataBuffer out(&settings);
  out.BeginBuild();
  source.WriteColumnRecords(u"ds", 949, &out);
  source.WriteAllRowsImage(u"me", nullptr, 949, &out);
  BYTE* image = nullptr;
  int32_t size = 0;
  ASSERT_GT(out.Build(&image, &size), 0);
  CDataBuffer in(&settings);
  in.BeginBuild();
  ASSERT_GE(in.ParsePrefixed(image, size), 0);
  CoTaskMemFree(image);
  CDataTableSwitch huge;
  huge.SetHuge(true);
  ASSERT_EQ(huge.LoadFromImage(&in, 949, 0, 0), 1);
  ASSERT_EQ(huge.RowSet().FinishWrite(), 1);
  EXPECT_EQ(huge.CountRow(), 2);
  EXPECT_EQ(Cell(huge, 1, 0), u"y");
  EXPECT_EQ(Cell(huge, 1, 1), u"6");
  EXPECT_EQ(huge.SysStatus(1), CDataTable::kRowNormal);
}

TEST_F(HugeTable, FilterByExpressionAndByThePage) {
  Fill();
  CRowSet& rs = t.RowSet();
  rs.SetFilterExpression(u"$AMOUNT >= 1000 && $KIND == 'A'");
  EXPECT_EQ(rs.ApplyFilter(), 0);
  EXPECT_EQ(Column(kName), (std::vector<std::u16string>{u"n1", u"n4"}));
  EXPECT_EQ(t.CountFiltered(), 2);
  // Without an expression the page decides, asked with 1-based rows.
  rs.ClearFilter();
  EXPECT_EQ(t.CountRow(), 4);
  rs.ApplyFilter();
  EXPECT_EQ(owner.asked, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Column(kName), (std::vector<std::u16string>{u"n1", u"n3"}));
  // A failing expression stops the pass with a message when messages are on.
  rs.SetFilterExpression(u"$AMOUNT / 0");
  rs.SetFilterMessages(true);
  rs.ApplyFilter();
  ASSERT_EQ(owner.errors.size(), 1u);
  EXPECT_EQ(owner.errors[0], CFilterExpression::kMsgDivisionByZero);
  EXPECT_EQ(t.CountRow(), 0);
  // Without messages a row whose evaluation fails is dropped and the pass goes on.
  rs.SetFilterExpression(u"100 / ($AMOUNT - 999) > 0");
  rs.SetFilterMessages(false);
  rs.ApplyFilter();
  EXPECT_EQ(owner.errors.size(), 1u);
  EXPECT_EQ(Column(kName), (std::vector<std::u16string>{u"n1", u"n2", u"n4"}));
}

TEST_F(HugeTable, SortsByCachedColumnsAndRowsKeepTheirState) {
  Fill();
  t.SetRowMark(1, 1);
  ASSERT_EQ(t.SetString(3, kName, u"n4x", 1), CDataTable::kWriteChanged);
  EXPECT_EQ(t.SysStatus(3), CDataTable::kRowUpdated);
  plat::CComBSTR price(u"PRICE");
  t.AddIndex(price, 1);  // not cached: changes nothing
  EXPECT_EQ(t.Sort(), 0);
  t.ClearIndex();
  plat::CComBSTR amount(u"AMOUNT");
  t.AddIndex(amount, -1);
  EXPECT_EQ(t.Sort(), 1);
  EXPECT_EQ(Column(kAmount), (std::vector<std::u16string>{u"40000", u"30000", u"1000", u"999"}));
  EXPECT_EQ(t.RowMark(1), 1);  // n2 moved nowhere and kept its mark
  EXPECT_EQ(Cell(t, 2, kName), u"n4x");
  EXPECT_EQ(t.SysStatus(2), CDataTable::kRowUpdated);  // the edit stays with its row
  EXPECT_EQ(OrgCell(t, 2, kName), u"n4");
  EXPECT_EQ(t.Sort(), 0);  // already in order
  // Restoring the value ends the edit.
  t.SetString(2, kName, u"n4", 1);
  EXPECT_EQ(t.SysStatus(2), CDataTable::kRowNormal);
  // Every mark goes, not only the last one set.
  t.SetRowMark(0, 1);
  t.SetRowMark(3, 1);
  EXPECT_EQ(t.ClearAllMark(), 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(t.RowMark(r), 0);
}

TEST_F(HugeTable, GroupRowsAndTheGrandTotal) {
  Fill();
  t.RowSet().SetFilterExpression(u"1");
  t.RowSet().ApplyFilter();
  plat::CComBSTR kind(u"KIND");
  t.AddIndex(kind, 1);
  ASSERT_EQ(t.Sort(), 1);  // A, A, B, a
  std::vector<CSubsumItem> items = {{u"total", -1, 1, 0, 0, 9999},
                                    {u"KIND", kKind, CDataTable::kTypeChar, 0, 0, 100}};
  EXPECT_EQ(t.RowSet().BuildSubsumInView(items, u"Total"), 0);
  EXPECT_EQ(Column(kKind),
            (std::vector<std::u16string>{u"A", u"A", u"A", u"B", u"B", u"a", u"a", u"Total"}));
  EXPECT_EQ(Column(kAmount), (std::vector<std::u16string>{u"40000", u"1000", u"41000", u"30000",
                                                          u"30000", u"999", u"999", u"71999"}));
  EXPECT_EQ(Column(kName),
            (std::vector<std::u16string>{u"n1", u"n4", u"", u"n2", u"", u"n3", u"", u""}));
  EXPECT_EQ(t.SysStatus(2), CDataTable::kRowGroup);
  EXPECT_EQ(t.RowLevel(2), 100);
  EXPECT_EQ(t.RowLevel(7), CRowSet::kGrandTotalLevel);
  // Group rows do not count in aggregates and leave with RemoveGroupRows.
  plat::CComVariant sum;
  t.Sum(kAmount, 0, t.CountRow(), &sum);
  EXPECT_EQ(sum.lVal, 71999);
  EXPECT_EQ(t.RemoveGroupRows(), 4);
  EXPECT_EQ(t.CountRow(), 4);
}

TEST_F(HugeTable, RowsInsertedAfterCompletionKeepTheirValues) {
  Fill();
  EXPECT_EQ(t.InsertRowA(1, 949, "new,B,5,0.5,9", CDataTable::kRowInserted, 0), 1);
  EXPECT_EQ(t.CountRow(), 5);
  EXPECT_EQ(Column(kName), (std::vector<std::u16string>{u"n1", u"new", u"n2", u"n3", u"n4"}));
  EXPECT_EQ(t.SysStatus(1), CDataTable::kRowInserted);
  EXPECT_EQ(t.RWStatus(1, kName), 1);
  EXPECT_EQ(t.SetString(1, kConst, u"x", 1), CDataTable::kWriteConstant);
  EXPECT_EQ(t.SetString(9, kName, u"x", 1), CDataTable::kWriteBadRow);
  plat::CComVariant v(int32_t{77});
  EXPECT_EQ(t.SetValue(2, kAmount, &v, 0), 1);
  EXPECT_EQ(Cell(t, 2, kAmount), u"77");
  t.ClearRows();
  EXPECT_EQ(t.CountRow(), 0);
}

// A sum over a column that is not cached reads the records a block at a time: rows edited
// after the load, rows inserted then (held in memory), rows moved by a sort
// and the rows of a view all count as they do cell by cell.
TEST_F(HugeTable, SumOfAColumnThatIsNotCached) {
  constexpr int kRows = 5000;
  for (int i = 0; i < kRows; ++i) {
    const std::string line = "n" + std::to_string(i) + ",K," + std::to_string(i % 97) + "," +
                             std::to_string(i % 13) + ".25," + std::to_string(i * 1000003LL);
    const std::u16string wide(line.begin(), line.end());
    ASSERT_GE(t.AppendRow(wide.c_str(), 0, 0), 0);
  }
  ASSERT_EQ(t.RowSet().FinishWrite(), 1);
  ASSERT_EQ(t.SetString(10, kPrice, u"1000.5", 1), CDataTable::kWriteChanged);
  ASSERT_EQ(t.InsertRowA(3, 949, "new,B,5,7.75,-11", CDataTable::kRowInserted, 0), 3);
  plat::CComBSTR amount(u"AMOUNT");
  t.AddIndex(amount, -1);
  t.RowSet().SetFilterExpression(u"$AMOUNT >= 3");
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    if (step == 1) ASSERT_EQ(t.Sort(), 1);  // leaves the records out of row order
    if (step == 2) t.RowSet().ApplyFilter();
    for (int column : {kPrice, kBig}) {
      double want = 0;
      for (int r = 0; r < t.CountRow(); ++r) {
        plat::CComVariant v;
        ASSERT_EQ(t.GetValue(r, column, &v), 1);
        want += v.vt == VT_R8 ? v.dblVal : static_cast<double>(v.llVal);
      }
      plat::CComVariant sum;
      t.Sum(column, 0, t.CountRow(), &sum);
      EXPECT_EQ(sum.vt == VT_R8 ? sum.dblVal : static_cast<double>(sum.llVal), want);
    }
  }
}

// Thousands of rows with many equal keys, so that every way of ordering takes part: numbers
// whose upper halves tie and whose lower halves then decide (or tie too), 64-bit numbers of
// both signs, a 32-bit number, a text key before a number, a view, rows stored out of file
// order, and the order a first sort leaves. Each sort must give the order of a stable sort of
// the rows by the keys read back, equal keys in the order the rows were stored, and every row
// must keep its mark.
TEST(HugeSort, MatchesAStableSortOfTheKeysOverManyRows) {
  constexpr int kId = 0, kPrice = 1, kBig = 2, kAmount = 3, kKind = 4;
  struct Key {
    int column;
    int direction;
  };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool view;
    bool fresh;  // rows appended in order, no marks, one sort straight after the load
  };
  const Case kCases[] = {
      {"price up", {{kPrice, 1}}, false, false},
      {"price down", {{kPrice, -1}}, false, false},
      {"big up", {{kBig, 1}}, false, false},
      {"amount down", {{kAmount, -1}}, false, false},
      {"kind then price", {{kKind, 1}, {kPrice, -1}}, false, false},
      {"price up in a view", {{kPrice, 1}}, true, false},
      {"big down in a view", {{kBig, -1}}, true, false},
      {"fresh price up", {{kPrice, 1}}, false, true},
      {"fresh price down", {{kPrice, -1}}, false, true},
      {"fresh big up", {{kBig, 1}}, false, true},
      {"fresh amount up", {{kAmount, 1}}, false, true},
      {"fresh kind", {{kKind, -1}}, false, true},
  };
  // A double's halves: 1 and its neighbours a few units in the last place away share their
  // upper half, and so do 1e6 + a small fraction.
  const char* kPrices[] = {"1",
                           "1.0000000000000002",
                           "1.0000000000000004",
                           "-1",
                           "-1.0000000000000002",
                           "0",
                           "2.5",
                           "1000000.0000001",
                           "1000000.0000002",
                           "-1000000.5",
                           "0.001",
                           "123456.789"};
  const char* kKinds[] = {"A", "B", "a", "AB", "", "BA"};
  testkit::TempDir folder;
  plat::settings::ScopedSetting temp{"temp_folder", folder.path()};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CDataTableSwitch t;
    t.SetHuge(true);
    for (const char16_t* id : {u"PRICE", u"BIG", u"AMOUNT", u"KIND"})
      t.RowSet().Store().AddCacheColumn(id);
    Add(t, u"ID", CDataTable::kTypeInt, 0, 9);
    Add(t, u"PRICE", CDataTable::kTypeDecimal, 0, 30, 16);
    Add(t, u"BIG", CDataTable::kTypeBigInt, 0, 19);
    Add(t, u"AMOUNT", CDataTable::kTypeInt, 0, 9);
    Add(t, u"KIND", CDataTable::kTypeChar, 0, 5);
    std::mt19937_64 random(11);
    // Enough rows after a load for the keys to spread over several buckets, one of them
    // holding only zeros.
    const int kRows = c.fresh ? 20000 : 3000;
    for (int i = 0; i < kRows; ++i) {
      const int64_t big = random() % 3 == 0
                              ? static_cast<int64_t>(random() % 5) - 2
                              : static_cast<int64_t>(random() >> 1) * (random() % 2 ? 1 : -1);
      std::string line = std::to_string(i) + "," +
                         (random() % 3 == 0 ? "0" : kPrices[random() % std::size(kPrices)]) + "," +
                         std::to_string(big) + "," + std::to_string(random() % 7) + "," +
                         kKinds[random() % std::size(kKinds)];
      const std::u16string wide(line.begin(), line.end());
      // Some rows go before others already stored: their records are not in row order.
      ASSERT_GE(i % 10 == 9 && !c.fresh
                    ? t.InsertRow(static_cast<int>(random() % i), wide.c_str(), 0, 0)
                    : t.AppendRow(wide.c_str(), 0, 0),
                0);
    }
    ASSERT_EQ(t.RowSet().FinishWrite(), 1);
    if (!c.fresh)
      for (int r = 0; r < kRows; r += 7) t.SetRowMark(r, 1);
    if (c.view) {
      t.RowSet().SetFilterExpression(u"$AMOUNT >= 1");
      t.RowSet().ApplyFilter();
    }
    // A first sort by the amount leaves the entries out of file order for the sort tested.
    for (int pass = c.fresh ? 1 : 0; pass < 2; ++pass) {
      const std::vector<Key> keys = pass == 0 ? std::vector<Key>{{kAmount, 1}} : c.keys;
      struct Row {
        int id;
        int record;
        int mark;
        std::vector<double> numbers;  // decimals and 32-bit numbers
        std::vector<int64_t> wholes;  // 64-bit numbers, compared exactly
        std::u16string text;
      };
      std::vector<Row> rows;
      for (int r = 0; r < t.CountRow(); ++r) {
        Row row{std::stoi(tabletest::Utf8(Cell(t, r, kId))),
                t.RowSet().RowRecordNumber(r),
                t.RowMark(r),
                {},
                {},
                Cell(t, r, kKind)};
        for (const Key& k : keys) {
          plat::CComVariant v;
          ASSERT_EQ(t.GetValue(r, k.column, &v), 1);
          row.numbers.push_back(v.vt == VT_R8 ? v.dblVal : static_cast<double>(v.lVal));
          row.wholes.push_back(v.vt == VT_I8 ? v.llVal : 0);
        }
        rows.push_back(row);
      }
      std::vector<Row> expected = rows;
      std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
        for (size_t k = 0; k < keys.size(); ++k) {
          int d = 0;
          if (keys[k].column == kKind) {
            d = a.text.compare(b.text);
          } else if (keys[k].column == kBig) {
            d = (a.wholes[k] > b.wholes[k]) - (a.wholes[k] < b.wholes[k]);
          } else {
            d = (a.numbers[k] > b.numbers[k]) - (a.numbers[k] < b.numbers[k]);
          }
          if (d) return d * keys[k].direction < 0;
        }
        return a.record < b.record;
      });
      t.ClearIndex();
      for (const Key& k : keys) {
        plat::CComBSTR id(k.column == kPrice    ? u"PRICE"
                          : k.column == kBig    ? u"BIG"
                          : k.column == kAmount ? u"AMOUNT"
                                                : u"KIND");
        t.AddIndex(id, k.direction);
      }
      t.Sort();
      ASSERT_EQ(t.CountRow(), static_cast<int>(expected.size()));
      for (int r = 0; r < t.CountRow(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(std::stoi(tabletest::Utf8(Cell(t, r, kId))), expected[r].id);
        EXPECT_EQ(t.RowMark(r), expected[r].mark);
      }
    }
  }
}

}  // namespace
