// Columns of the data table: sizes and widths by type, the record layout, constant columns
// and their values, the index and key lists.
#include <gtest/gtest.h>

#include "dataset/table/data_table.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/variant.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;
using tabletest::Add;
using tabletest::AddConst;
using tabletest::Cell;
using tabletest::Ptr;

TEST(DataTableLayout, SizesWidthsAndOffsetsByType) {
  struct Case {
    int type, size, decimals;
    int want_size, want_decimals, want_width;
  };
  constexpr Case kCases[] = {
      {CDataTable::kTypeString, 0, 0, 255, 0, 512},
      {CDataTable::kTypeString, -3, 0, 255, 0, 512},
      {CDataTable::kTypeString, 7000, 0, 6143, 0, 12288},
      {CDataTable::kTypeString, 0x7FFFFFF0, 0, 6143, 0, 12288},  // outside size, no overflow
      {CDataTable::kTypeString, 6144, 0, 6144, 0, 12292},
      {CDataTable::kTypeString, 20, 0, 20, 0, 44},
      {CDataTable::kTypeChar, 3, 0, 3, 0, 8},
      {CDataTable::kTypeUrl, 50, 0, 2047, 0, 4096},
      {CDataTable::kTypeDate, 30, 0, 8, 0, 20},
      {CDataTable::kTypeDecimal, 10, 2, 10, 2, 8},
      {CDataTable::kTypeDecimal, 0, -1, 20, 0, 8},
      {CDataTable::kTypeInt, 5, 3, 5, 0, 4},
      {CDataTable::kTypeInt, 0, 0, 20, 0, 4},
      {CDataTable::kTypeBigInt, -1, 0, 20, 0, 8},
  };
  CDataTable t;
  int offset = 12;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
    ASSERT_EQ(Add(t, u"c" + std::u16string(1, u'a' + i), c.type, 0, c.size, c.decimals),
              static_cast<int>(i));
    const CColumnInfo* info = t.Column(static_cast<int>(i));
    EXPECT_EQ(info->size, c.want_size);
    EXPECT_EQ(info->decimals, c.want_decimals);
    EXPECT_EQ(info->width, c.want_width);
    EXPECT_EQ(info->offset, offset);
    offset += c.want_width;
    EXPECT_EQ(t.RowSize(), offset);
  }
}

TEST(DataTableLayout, UnknownTypeIsRefused) {
  CDataTable t;
  Add(t, u"a", CDataTable::kTypeInt);
  EXPECT_EQ(Add(t, u"b", 6), -1);
  EXPECT_EQ(t.CountColumn(), 1);
  EXPECT_EQ(t.RowSize(), 16);
}

TEST(DataTableLayout, ConstantColumnsTakeListIndexesAndNoRoom) {
  CDataTable t;
  EXPECT_EQ(AddConst(t, u"k1", u"one"), 0);
  Add(t, u"a", CDataTable::kTypeInt);
  EXPECT_EQ(AddConst(t, u"k2", u"two"), 2);
  Add(t, u"b", CDataTable::kTypeBigInt);
  EXPECT_EQ(t.Column(0)->offset, 0);
  EXPECT_EQ(t.Column(2)->offset, 1);
  EXPECT_EQ(t.Column(0)->width, 8);  // "one" and its terminator in UTF-16
  EXPECT_EQ(t.Column(0)->size, 3);
  EXPECT_EQ(t.Column(1)->offset, 12);
  EXPECT_EQ(t.Column(3)->offset, 16);
  EXPECT_EQ(t.RowSize(), 24);

  CComBSTR id;
  int32_t type = 0, kind = 0, size = 0, decimals = 0;
  EXPECT_EQ(t.GetColumnInfo(2, &id, &type, &kind, &size, &decimals), 1);
  EXPECT_EQ(id.view(), u"k2");
  EXPECT_EQ(type, CDataTable::kTypeString);
  EXPECT_EQ(kind, CDataTable::kKindConstant);
  EXPECT_EQ(t.GetColumnInfo(4, &id, &type, &kind, &size, &decimals), 0);
}

TEST(DataTableLayout, ColumnIndexFoldsOnlyAsciiLetters) {
  CDataTable t;
  EXPECT_EQ(t.ColumnIndex(u"x"), -1);
  Add(t, u"Name", CDataTable::kTypeString, 0, 10);
  Add(t, u"Stra\u00dfe\u00c4", CDataTable::kTypeString, 0, 10);
  EXPECT_EQ(t.ColumnIndex(u"nAME"), 0);
  EXPECT_EQ(t.ColumnIndex(u"STRA\u00dfE\u00c4"), 1);
  EXPECT_EQ(t.ColumnIndex(u"stra\u00dfe\u00e4"), -1);
}

TEST(DataTableLayout, ConstantValues) {
  CDataTable t;
  AddConst(t, u"k", u"v1");
  Add(t, u"n", CDataTable::kTypeInt);

  CComVariant v;
  EXPECT_EQ(t.GetConstValue(0, &v), 1);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"v1");

  EXPECT_EQ(t.SetConstString(0, u"v1", 1), 0);
  EXPECT_EQ(t.SetConstString(0, u"V1", 1), 1);
  EXPECT_EQ(t.SetConstString(1, u"x", 1), CDataTable::kWriteNotConstant);
  EXPECT_EQ(t.SetConstStringA(1, 949, "x", 1), CDataTable::kWriteConstant);
  EXPECT_EQ(t.SetConstString(2, u"x", 1), CDataTable::kWriteBadColumn);

  EXPECT_EQ(t.SetConstValue(0, Ptr(CComVariant(LONG{42})), 1), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"42");  // a constant reads without a row
  CComBSTR s;
  EXPECT_EQ(t.GetConstString(0, &s), 1);
  EXPECT_EQ(s.view(), u"42");
  EXPECT_EQ(t.SetConstValue(0, Ptr(CComVariant(LONG{42})), 1), 0);
  // A number always counts as a change, and is written as number text.
  EXPECT_EQ(t.SetConstValue(0, Ptr(CComVariant(1.5e-5)), 1), 1);
  EXPECT_EQ(t.SetConstValue(0, Ptr(CComVariant(1.5e-5)), 1), 1);
  t.GetConstString(0, &s);
  EXPECT_EQ(s.view(), u"0.000015");
  CComVariant date;
  date.vt = VT_DATE;
  date.date = 1.0;
  EXPECT_EQ(t.SetConstValue(0, &date, 1), 1);
  t.GetConstString(0, &s);
  EXPECT_EQ(s.view(), u"0.000015");

  EXPECT_EQ(t.SetConstStringA(0, 65001, "\xea\xb0\x80", 1), 1);
  t.GetConstString(0, &s);
  EXPECT_EQ(s.view(), u"\uac00");

  // A non-constant column answers with its cell in row 0.
  t.AppendRow(u"7", CDataTable::kRowNormal, 0);
  EXPECT_EQ(t.GetConstValue(1, &v), 1);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 7);
}

TEST(DataTableLayout, ConstantsChangeOnlyWhileRowsAreNew) {
  CDataTable t;
  AddConst(t, u"k", u"a");
  Add(t, u"n", CDataTable::kTypeInt);
  t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  t.AppendRow(nullptr, CDataTable::kRowGroup, 1);
  EXPECT_EQ(t.SetConstString(0, u"b", 1), 1);
  t.AppendRow(nullptr, CDataTable::kRowNormal, 0);
  t.FilterOutRow(2);
  EXPECT_EQ(t.SetConstString(0, u"c", 1), CDataTable::kWriteKeyRefused);
  EXPECT_EQ(t.SetConstValue(0, Ptr(CComVariant(u"c")), 1), CDataTable::kWriteKeyRefused);
  EXPECT_EQ(t.SetConstString(0, u"c", 0), 1);
}

TEST(DataTableLayout, IndexEntriesResolveWhenTheirColumnArrives) {
  CDataTable t;
  CComBSTR later(u"Later");
  EXPECT_EQ(t.AddIndex(later, 0), 0);
  CComBSTR id;
  int32_t direction = 5;
  EXPECT_EQ(t.GetIndex(0, &id, &direction), 1);
  EXPECT_EQ(direction, 0);
  Add(t, u"first", CDataTable::kTypeInt);
  Add(t, u"later", CDataTable::kTypeString, 0, 10);
  // Resolving again turns direction 0 into ascending.
  EXPECT_EQ(t.GetIndex(0, &id, &direction), 1);
  EXPECT_EQ(id.view(), u"Later");
  EXPECT_EQ(direction, 1);

  // The index list outlives ClearAll; the key list does not.
  CComBSTR key(u"first");
  t.AddKey(key, 1);
  EXPECT_EQ(t.ClearAll(), 1);
  EXPECT_EQ(t.CountColumn(), 0);
  EXPECT_EQ(t.CountKey(), 0);
  EXPECT_EQ(t.CountIndex(), 1);
  EXPECT_EQ(t.AppendRow(nullptr, 0, 0), -1);  // no columns, no rows
  EXPECT_EQ(t.ClearIndex(), 0);
  EXPECT_EQ(t.GetIndex(0, &id, &direction), 0);
}

TEST(DataTableLayout, ColumnAddedAfterRowsGivesThemAnEmptyCell) {
  CDataTable t;
  Add(t, u"a", CDataTable::kTypeInt);
  t.AppendRow(u"5", CDataTable::kRowNormal, 0);
  t.SetString(0, 0, u"6", 1);  // updated: the row has a pre-edit copy
  Add(t, u"b", CDataTable::kTypeString, 0, 100);
  EXPECT_EQ(Cell(t, 0, 0), u"6");
  EXPECT_EQ(Cell(t, 0, 1), u"");
  EXPECT_EQ(t.SetString(0, 1, u"text", 1), 1);
  EXPECT_EQ(t.Undo(0), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"5");
  EXPECT_EQ(Cell(t, 0, 1), u"");
}

}  // namespace
