// Reading operations over rows: sort, lookups, checks before sending, aggregates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/table/data_table.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/variant.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;
using tabletest::Add;
using tabletest::Cell;

void Index(CDataTable& t, std::u16string_view id, int direction) {
  CComBSTR name(id);
  t.AddIndex(name, direction);
}

void Key(CDataTable& t, std::u16string_view id) {
  CComBSTR name(id);
  t.AddKey(name, 1);
}

std::vector<std::u16string> Column(CDataTable& t, int c) {
  std::vector<std::u16string> out;
  for (int i = 0; i < t.CountRow(); ++i) out.push_back(Cell(t, i, c));
  return out;
}

using Texts = std::vector<std::u16string>;

TEST(DataTableSort, StableByIndexListWithGroupRowsRemoved) {
  CDataTable t;
  Add(t, u"grp", CDataTable::kTypeString, 0, 10);
  Add(t, u"n", CDataTable::kTypeInt);
  Add(t, u"tag", CDataTable::kTypeString, 0, 10);
  tabletest::AddConst(t, u"k", u"same");
  EXPECT_EQ(t.Sort(), 0);
  for (const char16_t* line :
       {u"b,2147483647,r1", u"a,-2,r2", u"b,-2,r3", u"a,5,r4", u"b,2147483647,r5"}) {
    t.AppendRow(line, 0, 0);
  }
  t.AppendRow(u"total,0,g", CDataTable::kRowGroup, 1);
  EXPECT_EQ(t.Sort(), 0);  // no index: nothing moves, the group row stays
  EXPECT_EQ(t.CountRow(), 6);

  Index(t, u"k", 1);  // a constant: equal in every row
  Index(t, u"GRP", 1);
  Index(t, u"missing", 1);  // unresolved: skipped
  Index(t, u"n", -1);
  EXPECT_EQ(t.Sort(), 1);
  EXPECT_EQ(Column(t, 2), (Texts{u"r4", u"r2", u"r1", u"r5", u"r3"}));

  t.ClearIndex();
  Index(t, u"n", 1);
  EXPECT_EQ(t.Sort(), 1);
  EXPECT_EQ(Column(t, 2), (Texts{u"r2", u"r3", u"r4", u"r1", u"r5"}));
}

TEST(DataTableSort, EqualKeysKeepTheirOrder) {
  CDataTable t;
  Add(t, u"d", CDataTable::kTypeDecimal, 0, 10, 2);
  Add(t, u"tag", CDataTable::kTypeString, 0, 10);
  for (int i = 0; i < 40; ++i) {
    std::u16string line = (i % 3 == 0 ? u"1.5," : u"0.25,") + std::u16string(1, u'A' + i % 26);
    line += std::u16string(1, u'a' + i / 26);
    t.AppendRow(line.c_str(), 0, 0);
  }
  Texts before = Column(t, 1);
  Index(t, u"d", 1);
  t.Sort();
  Texts small, large;
  for (size_t i = 0; i < before.size(); ++i) (i % 3 == 0 ? large : small).push_back(before[i]);
  small.insert(small.end(), large.begin(), large.end());
  EXPECT_EQ(Column(t, 1), small);
}

TEST(DataTableSort, TextsInOrdinalOrder) {
  CDataTable t;
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  Add(t, u"c", CDataTable::kTypeChar, 0, 1);  // a cell narrower than four units
  for (const char16_t* v :
       {u"abcdZ,b", u"\uac00,a", u"abcdA,b", u"abc,b", u",b", u"abcd,a", u"z,b", u"abcdA,a"}) {
    t.AppendRow(v, 0, 0);
  }
  Index(t, u"s", 1);
  t.Sort();
  EXPECT_EQ(Column(t, 0),
            (Texts{u"", u"abc", u"abcd", u"abcdA", u"abcdA", u"abcdZ", u"z", u"\uac00"}));
  t.ClearIndex();
  Index(t, u"c", -1);
  Index(t, u"s", -1);
  t.Sort();
  EXPECT_EQ(Column(t, 0),
            (Texts{u"z", u"abcdZ", u"abcdA", u"abc", u"", u"\uac00", u"abcdA", u"abcd"}));
}

TEST(DataTableSort, ValueRowAndChecks) {
  CDataTable t;
  Add(t, u"id", CDataTable::kTypeString, CDataTable::kKindKeyValue, 10);
  Add(t, u"amt", CDataTable::kTypeDecimal, 0, 10, 2);
  Add(t, u"req", CDataTable::kTypeString, CDataTable::kKindNotNull, 10);
  Add(t, u"opt", CDataTable::kTypeString, 0, 10);
  Key(t, u"id");
  t.AppendRow(u"a,0.5,x,", 0, 0);
  t.AppendRow(u"b,1,,", CDataTable::kRowInserted, 0);
  t.AppendRow(u"c,2,y,z", 0, 0);
  EXPECT_EQ(t.ValueRow(1, u"0.5"), 0);
  EXPECT_EQ(t.ValueRow(1, u"0.50"), -1);
  EXPECT_EQ(t.ValueRow(0, u"C"), -1);
  EXPECT_EQ(t.ValueRow(9, u"a"), -1);

  EXPECT_EQ(t.FindEmptyRequired(0), -1);  // the empty ordinary column is not reported
  EXPECT_EQ(t.FindEmptyRequired(1), 2);
  t.DeleteRow(2, 0);
  EXPECT_EQ(t.FindEmptyRequired(7), -1);

  // The only partner with the same key is a deleted row: it is still reported.
  EXPECT_EQ(t.FindDuplicateKey(1), -1);
  t.SetString(1, 0, u"c", 1);
  EXPECT_EQ(t.FindDuplicateKey(1), 2);
  EXPECT_EQ(t.FindDuplicateKey(2), -1);  // a deleted row is not checked itself
  t.FilterOutRow(0);
  t.SetString(0, 0, u"a", 1);
  EXPECT_EQ(t.FindDuplicateKeyFiltered(0), 0);
  EXPECT_EQ(t.FindDuplicateKeyFiltered(1), -1);
}

TEST(DataTableSort, IndexColumnModified) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  t.AppendRow(u"1,a", 0, 0);
  Index(t, u"n", 1);
  t.SetString(0, 1, u"b", 1);
  EXPECT_EQ(t.IsIndexColumnModified(), 0);
  t.SetString(0, 0, u"2", 1);
  EXPECT_EQ(t.IsIndexColumnModified(), 1);
  CDataTable u;
  Add(u, u"n", CDataTable::kTypeInt);
  u.AppendRow(u"1", 0, 0);
  Index(u, u"N", 1);  // the ids are compared with case here
  u.SetString(0, 0, u"2", 1);
  EXPECT_EQ(u.IsIndexColumnModified(), 0);
}

TEST(DataTableSort, Aggregates) {
  CDataTable t;
  Add(t, u"d", CDataTable::kTypeDecimal, 0, 10, 2);
  Add(t, u"i", CDataTable::kTypeInt);
  Add(t, u"b", CDataTable::kTypeBigInt);
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  tabletest::AddConst(t, u"k", u"c");
  CComVariant v;
  EXPECT_EQ(t.Max(2, 0, 10, &v), 1);  // no rows
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 0);
  EXPECT_EQ(t.Min(0, 0, 10, &v), 1);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(t.Max(3, 0, 10, &v), 1);
  EXPECT_EQ(v.vt, VT_BSTR);

  t.AppendRow(u"99,-100,-100,zz", CDataTable::kRowGroup, 1);
  t.AppendRow(u"0.105,2000000000,5,b", 0, 0);
  t.AppendRow(u"0.001,2000000000,-7,a", 0, 0);
  t.AppendRow(u"50,7,1000,zzz", 0, 0);
  t.DeleteRow(3, 0);
  t.AppendRow(u"-1,1,1,c", CDataTable::kRowInserted, 0);

  EXPECT_EQ(t.Sum(0, 0, 3, &v), 1);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_DOUBLE_EQ(v.dblVal, 0.11);  // 0.106 rounded to the column's 2 decimals
  EXPECT_EQ(t.Sum(1, 0, 99, &v), 1);
  EXPECT_EQ(v.vt, VT_I8);  // beyond 32 bits
  EXPECT_EQ(v.llVal, 4000000001LL);
  EXPECT_EQ(t.Sum(1, 4, 5, &v), 1);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 1);
  EXPECT_EQ(t.Sum(2, -5, 99, &v), 1);
  EXPECT_EQ(v.vt, VT_I8);
  EXPECT_EQ(v.llVal, -1);
  EXPECT_EQ(t.Sum(3, 0, 99, &v), 1);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(t.Sum(4, 0, 99, &v), 0);
  EXPECT_EQ(t.Sum(5, 0, 99, &v), 0);

  // Row `first` starts as it is, even the group row 0; later group and deleted rows (row 3)
  // never replace it.
  EXPECT_EQ(t.Min(1, 0, 99, &v), 1);
  EXPECT_EQ(v.lVal, -100);
  EXPECT_EQ(t.Max(0, 0, 99, &v), 1);
  EXPECT_DOUBLE_EQ(v.dblVal, 99);
  EXPECT_EQ(t.Max(3, 0, 99, &v), 1);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"zz");
  EXPECT_EQ(t.Min(1, 1, 99, &v), 1);
  EXPECT_EQ(v.lVal, 1);
  EXPECT_EQ(t.Max(0, 1, 99, &v), 1);
  EXPECT_DOUBLE_EQ(v.dblVal, 0.105);
  EXPECT_EQ(t.Max(3, 1, 99, &v), 1);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"c");
  // A deleted row at `first` starts too; the deleted row 3 later in a range does not count.
  EXPECT_EQ(t.Max(2, 3, 99, &v), 1);
  EXPECT_EQ(v.llVal, 1000);
  EXPECT_EQ(t.Max(2, 2, 99, &v), 1);
  EXPECT_EQ(v.llVal, 1);
  EXPECT_EQ(t.Min(2, 1, 3, &v), 1);
  EXPECT_EQ(v.vt, VT_I8);
  EXPECT_EQ(v.llVal, -7);
  EXPECT_EQ(t.Max(4, 0, 99, &v), 1);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"c");
  EXPECT_EQ(t.Max(9, 0, 99, &v), 0);

  EXPECT_EQ(t.RealCount(0, 99), 3);
  EXPECT_EQ(t.RealCount(2, 4), 1);
}

}  // namespace
