// Cells of the data table: writes from text, narrow text and VARIANTs with their result
// codes, the number text, typed readings and edit tracking.
#include <gtest/gtest.h>

#include <string>

#include "dataset/table/data_table.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/variant.h"

namespace {

using plat::CComVariant;
using tabletest::Add;
using tabletest::Cell;
using tabletest::OrgCell;
using tabletest::Ptr;

// Reaches the table's internal typed readings.
class ReadableTable : public CDataTable {
 public:
  using CDataTable::ReadDouble;
  using CDataTable::ReadInt32;
  using CDataTable::ReadInt64;
};

CComVariant Date(double d) {
  CComVariant v;
  v.vt = VT_DATE;
  v.date = d;
  return v;
}

TEST(DataTableCells, TextWrites) {
  const std::u16string k300(300, u'x');
  struct Case {
    const char* name;
    int type, size;
    const char16_t* before;  // written untracked first (nullptr: nothing)
    const char16_t* text;
    int result;
    std::u16string after;
  };
  const Case kCases[] = {
      {"int prefix", CDataTable::kTypeInt, 0, nullptr, u"12abc", 1, u"12"},
      {"int none on 0", CDataTable::kTypeInt, 0, nullptr, nullptr, 0, u"0"},
      {"int blanks sign", CDataTable::kTypeInt, 0, nullptr, u"  -7x", 1, u"-7"},
      {"int clamps", CDataTable::kTypeInt, 0, nullptr, u"99999999999", 1, u"2147483647"},
      {"bigint", CDataTable::kTypeBigInt, 0, nullptr, u"-9000000000", 1, u"-9000000000"},
      {"decimal", CDataTable::kTypeDecimal, 10, nullptr, u"0.5", 1, u"0.5"},
      {"decimal same", CDataTable::kTypeDecimal, 10, u"0.5", u"0.50", 0, u"0.5"},
      {"string cut", CDataTable::kTypeString, 255, nullptr, k300.c_str(), 1, k300.substr(0, 255)},
      {"string cut again", CDataTable::kTypeString, 255, k300.c_str(), k300.c_str(), 1,
       k300.substr(0, 255)},
      {"string same", CDataTable::kTypeString, 5, u"ab", u"ab", 0, u"ab"},
      {"string none on empty", CDataTable::kTypeString, 5, nullptr, nullptr, 0, u""},
      {"char", CDataTable::kTypeChar, 2, nullptr, u"abc", 1, u"ab"},
      {"date empty form", CDataTable::kTypeDate, 0, u"00000101", nullptr, 0, u"00000101"},
      {"date cleared", CDataTable::kTypeDate, 0, u"20240229", nullptr, 1, u""},
      {"date text", CDataTable::kTypeDate, 0, u"00000101", u"", 1, u""},
      {"date cut", CDataTable::kTypeDate, 0, nullptr, u"2024022912", 1, u"20240229"},
      {"url", CDataTable::kTypeUrl, 0, nullptr, u"a/b.txt", 1, u"a/b.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CDataTable t;
    Add(t, u"c", c.type, 0, c.size, 2);
    t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
    if (c.before) t.SetString(0, 0, c.before, 0);
    EXPECT_EQ(t.SetString(0, 0, c.text, 1), c.result);
    EXPECT_EQ(Cell(t, 0, 0), c.after);
  }
}

TEST(DataTableCells, NarrowWritesCutByBytes) {
  CDataTable t;
  Add(t, u"d", CDataTable::kTypeDecimal, 0, 3, 1);
  Add(t, u"s", CDataTable::kTypeString, 0, 3);
  Add(t, u"dt", CDataTable::kTypeDate);
  t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  // Size 3, plus one for "-", plus one for the point: all five bytes stay.
  EXPECT_EQ(t.SetStringCP(0, 0, 949, u"-12.5", 1), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"-12.5");
  // Two-byte characters: a third would pass three bytes and is not split.
  EXPECT_EQ(t.SetStringCP(0, 1, 949, u"\uac00\ub098\ub2e4", 1), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"\uac00");
  EXPECT_EQ(t.SetStringCP(0, 1, 65001, u"\ub098\ub2e4", 1), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"\ub098");
  EXPECT_EQ(t.SetStringCP(0, 1, 65001, u"abcdef", 1), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"abc");

  EXPECT_EQ(t.SetStringA(0, 1, 949, "\xb0\xa1", 1), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"\uac00");
  EXPECT_EQ(t.SetStringA(0, 1, 949, "\xb0\xa1", 1), 0);
  EXPECT_EQ(t.SetStringA(0, 1, 949, nullptr, 1), 1);
  EXPECT_EQ(t.SetStringA(0, 1, 949, nullptr, 1), 0);
  EXPECT_EQ(t.SetStringA(0, 2, 949, nullptr, 1), 1);  // a date cleared compares with 00000101
  EXPECT_EQ(t.SetStringA(0, 0, 949, " 7.25", 1), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"7.25");
  EXPECT_EQ(t.SetStringA(5, 0, 949, "1", 1), CDataTable::kWriteBadRow);
  EXPECT_EQ(t.SetStringA(0, 9, 949, "1", 1), CDataTable::kWriteBadColumn);
}

TEST(DataTableCells, VariantWrites) {
  CDataTable t;
  Add(t, u"i", CDataTable::kTypeInt);
  Add(t, u"s", CDataTable::kTypeString, 0, 20);
  Add(t, u"u", CDataTable::kTypeUrl);
  Add(t, u"b", CDataTable::kTypeBigInt);
  tabletest::AddConst(t, u"k", u"c");
  t.AppendRow(u"1,abc,x,5", CDataTable::kRowInserted, 0);

  EXPECT_EQ(t.SetValue(0, 0, Ptr(Date(45000.5)), 1), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"1");
  EXPECT_EQ(t.SetValue(0, 0, Ptr(CComVariant(-2.9)), 1), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"-2");
  EXPECT_EQ(t.SetValue(0, 0, Ptr(CComVariant(LONGLONG{(1LL << 40) + 3})), 1), 1);
  EXPECT_EQ(Cell(t, 0, 0), u"3");
  EXPECT_EQ(t.SetValue(0, 0, Ptr(CComVariant(SHORT{3})), 1), 0);
  EXPECT_EQ(t.SetValue(0, 1, Ptr(CComVariant(1.5e-5)), 1), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"1.5E-05");  // text cells keep the platform's form
  EXPECT_EQ(t.SetValue(0, 1, Ptr(CComVariant(LONG{-12})), 1), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"-12");
  EXPECT_EQ(t.SetValue(0, 2, Ptr(CComVariant(LONG{1})), 1), CDataTable::kWriteNoCell);
  EXPECT_EQ(t.SetValue(0, 2, Ptr(CComVariant(u"y")), 1), 1);
  EXPECT_EQ(t.SetValue(0, 3, Ptr(CComVariant(LONG{-1})), 1), 1);
  EXPECT_EQ(Cell(t, 0, 3), u"-1");
  EXPECT_EQ(t.SetValue(0, 4, Ptr(CComVariant(u"y")), 1), CDataTable::kWriteConstant);
  EXPECT_EQ(t.SetValue(1, 0, Ptr(CComVariant(u"y")), 1), CDataTable::kWriteBadRow);
  EXPECT_EQ(t.SetValue(0, 5, Ptr(CComVariant(u"y")), 1), CDataTable::kWriteBadColumn);

  CComVariant v;
  struct Read {
    int column;
    VARTYPE vt;
  };
  for (const Read& r :
       {Read{0, VT_I4}, Read{1, VT_BSTR}, Read{2, VT_BSTR}, Read{3, VT_I8}, Read{4, VT_BSTR}}) {
    EXPECT_EQ(t.GetValue(0, r.column, &v), 1);
    EXPECT_EQ(v.vt, r.vt) << r.column;
  }
  EXPECT_EQ(t.GetValue(3, 0, &v), 0);
  EXPECT_EQ(t.GetValue(3, 4, &v), 1);  // a constant needs no row
}

TEST(DataTableCells, NumberText) {
  struct Case {
    double value;
    const char16_t* text;
  };
  constexpr Case kCases[] = {
      {1.5e-5, u"0.000015"},
      {1.5e17, u"150000000000000000"},
      {-1.5e-7, u"-0.00000015"},
      {1e15, u"1000000000000000"},
      {123456789012345678.0, u"123456789012346000"},
      {0.5, u"0.5"},
      {2.75, u"2.75"},
      {-12.5, u"-12.5"},
      {0.1 + 0.2, u"0.3"},
      {0.0001, u"0.0001"},
      {100.0, u"100"},
      {0.0, u"0"},
  };
  CDataTable t;
  Add(t, u"d", CDataTable::kTypeDecimal, 0, 20, 2);
  t.AppendRow(nullptr, 0, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(tabletest::Utf8(c.text));
    EXPECT_EQ(CDataTable::NumberText(c.value), c.text);
    t.SetValue(0, 0, Ptr(CComVariant(c.value)), 0);
    EXPECT_EQ(Cell(t, 0, 0), c.text);
  }
}

TEST(DataTableCells, TypedReadings) {
  ReadableTable t;
  Add(t, u"d", CDataTable::kTypeDecimal);
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  Add(t, u"u", CDataTable::kTypeUrl);
  Add(t, u"b", CDataTable::kTypeBigInt);
  Add(t, u"i", CDataTable::kTypeInt);
  tabletest::AddConst(t, u"k", u"42.5");
  t.AppendRow(u"2.75,-3.5e2x,9,8000000000,-6", 0, 0);
  const BYTE* r = t.GetRowPtr(0);
  EXPECT_EQ(t.ReadInt32(r, 0), 2);
  EXPECT_EQ(t.ReadInt32(r, 1), -3);
  EXPECT_DOUBLE_EQ(t.ReadDouble(r, 1), -350.0);
  EXPECT_EQ(t.ReadInt32(r, 2), 0);  // URL cells read as 0
  EXPECT_EQ(t.ReadDouble(r, 2), 0.0);
  EXPECT_EQ(t.ReadInt64(r, 3), 8000000000);
  EXPECT_EQ(t.ReadInt32(r, 3), 0);
  EXPECT_DOUBLE_EQ(t.ReadDouble(r, 3), 8e9);
  EXPECT_EQ(t.ReadInt64(r, 4), 0);
  EXPECT_EQ(t.ReadInt32(r, 5), 42);
  EXPECT_DOUBLE_EQ(t.ReadDouble(r, 5), 42.5);
}

TEST(DataTableCells, TrackedWritesFollowTheCellNotTheText) {
  CDataTable t;
  Add(t, u"i", CDataTable::kTypeInt);
  Add(t, u"s", CDataTable::kTypeString, 0, 5);
  t.AppendRow(u"12,abc", 0, 0);

  // Same value, or a text that stores the same value: no pre-edit copy, status stays 0.
  EXPECT_EQ(t.SetString(0, 0, u"12", 1), 0);
  EXPECT_EQ(t.SetString(0, 0, u"12abc", 1), 0);
  EXPECT_EQ(t.SetString(0, 1, u"abcdefgh", 1), 1);  // stored cut to "abcde": a change
  EXPECT_EQ(t.SysStatus(0), 3);
  t.ResetStatus();
  EXPECT_EQ(t.SetString(0, 1, u"abcdefgh", 1), 1);  // cut again to the stored text
  EXPECT_EQ(t.SysStatus(0), 0);
  EXPECT_EQ(t.SetValue(0, 1, Ptr(CComVariant(LONG{0})), 1), 1);  // "0" over "abcde"
  EXPECT_EQ(t.SysStatus(0), 3);
  EXPECT_EQ(OrgCell(t, 0, 1), u"abcde");
  EXPECT_EQ(t.SetString(0, 1, u"abcde", 1), 1);  // back to the pre-edit values
  EXPECT_EQ(t.SysStatus(0), 0);
  EXPECT_EQ(t.SetValue(0, 0, Ptr(CComVariant(12.9)), 1), 0);  // truncates to the same 12
  EXPECT_EQ(t.SysStatus(0), 0);

  // Two cells changed and one put back: still updated, with the first pre-edit values.
  t.SetString(0, 0, u"1", 1);
  t.SetString(0, 1, u"x", 1);
  t.SetString(0, 0, u"12", 1);
  EXPECT_EQ(t.SysStatus(0), 3);
  EXPECT_EQ(OrgCell(t, 0, 0), u"12");
  EXPECT_EQ(OrgCell(t, 0, 1), u"abcde");

  // Filtered rows track the same way.
  t.FilterOutRow(0);
  EXPECT_EQ(t.SetStringFiltered(0, 1, u"abcde", 1), 1);
  EXPECT_EQ(t.SysStatusFiltered(0), 0);
  EXPECT_EQ(t.SetValueFiltered(0, 0, Ptr(CComVariant(LONG{5})), 1), 1);
  EXPECT_EQ(t.SysStatusFiltered(0), 3);
  plat::CComBSTR org;
  EXPECT_EQ(t.GetOrgStringFiltered(0, 0, &org), 1);
  EXPECT_EQ(org.view(), u"12");
  EXPECT_EQ(t.UndoFiltered(0), 1);
  EXPECT_EQ(tabletest::FilteredCell(t, 0, 0), u"12");
}

TEST(DataTableCells, VariantChangeTypeI8) {
  CComVariant out;
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_I4, Ptr(CComVariant(LONGLONG{(1LL << 32) + 5}))), 0);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 5);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_BSTR, Ptr(CComVariant(LONGLONG{INT64_MIN}))), 0);
  EXPECT_EQ(plat::BstrView(out.bstrVal), u"-9223372036854775808");
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_R8, Ptr(CComVariant(LONGLONG{-3}))), 0);
  EXPECT_EQ(out.dblVal, -3.0);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_BOOL, Ptr(CComVariant(LONGLONG{1}))), 1);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_I8, Ptr(CComVariant(LONG{-7}))), 0);
  EXPECT_EQ(out.vt, VT_I8);
  EXPECT_EQ(out.llVal, -7);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_I8, Ptr(CComVariant(-2.9))), 0);
  EXPECT_EQ(out.llVal, -2);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_I8, Ptr(CComVariant(u"123456789012x"))), 0);
  EXPECT_EQ(out.llVal, 123456789012);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_I8, Ptr(CComVariant(true))), 1);
  // In place, and every other pair through the platform.
  out = CComVariant(LONGLONG{9});
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_BSTR, &out), 0);
  EXPECT_EQ(plat::BstrView(out.bstrVal), u"9");
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_R8, Ptr(CComVariant(u"2.5"))), 0);
  EXPECT_EQ(out.dblVal, 2.5);
  EXPECT_EQ(VariantChangeTypeI8(&out, VT_I4, Ptr(CComVariant(u"abc"))), 1);
}

}  // namespace
