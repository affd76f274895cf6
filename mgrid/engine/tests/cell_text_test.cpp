// Cell texts over the landed dataset: values written by a cell format (precision, display
// and date masks), the text of a column by editor type, sub-total texts with "bind",
// "inherit" and literals, and SUPPRESS merging of consecutive rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/sys/utf8.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;

// Rows with a level: the test says which rows are sub-total rows.
class LevelDataSet : public CLuDataSetU {
 public:
  std::vector<LONG> levels;
  HRESULT get_RowLevel(LONG row, LONG* value) override {
    *value = row >= 1 && row <= static_cast<LONG>(levels.size()) ? levels[row - 1] : 0;
    return S_OK;
  }
};

class TestEngine : public CMGridEngine {
 public:
  HWND EngineWindow() const override { return nullptr; }
  plat::web::ClientSite* EngineSite() const override { return nullptr; }
  void Bind(IDataSetU* d) { dataset_ = d; }
  void Layout(std::u16string text) {
    props_.column_info = std::move(text);
    ApplyLayout();
  }
  const CMGridColumn& Col(std::u16string_view id) { return *FindColumn(id); }
  std::u16string Text(std::u16string_view id, long row) {
    SetExpressionRow(row);
    long level = 0;
    return RowText(Col(id), row, DataColumnOf(Col(id)), &level);
  }
};

TEST(MGridCellValueText, FormatsMasksAndDates) {
  struct Case {
    CComVariant value;
    int decimals;
    const char16_t* format;
    const char16_t* text;
  };
  CComVariant a_bool(true), a_date;
  a_date.vt = VT_DATE;
  a_date.date = 45000;
  const Case cases[] = {
      {CComVariant(1234.5), 2, u"#,###.##", u"1,234.5"},
      {CComVariant(1234.5), 2, u"#,##0.00", u""},
      {CComVariant(1234.5), 2, u"#,###.00", u"1,234.50"},
      {CComVariant(1234567.891), 3, u"#,###.##", u"1,234,567.89"},
      {CComVariant(LONG{1234567}), 0, u"#,###.00", u"1,234,567.00"},
      {CComVariant(1234.5), 2, u"", u"1234.50"},
      {CComVariant(u"12345"), 0, u"XXX-XX-XXXXX", u"123-45-"},
      {CComVariant(u"12345"), 0, u"X#X", u""},
      {CComVariant(LONG{42}), 0, u"###", u"42"},
      {a_bool, 0, u"", u""},
      {a_date, 0, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text) + " / " + plat::utf8::FromUtf16(c.format));
    CMGridViewCell cell;
    cell.SetDecimals(c.decimals);
    cell.SetDisplayFormat(c.format);
    EXPECT_EQ(FormatCellValue(cell, c.value), c.text);
  }
  CComVariant big;
  big.vt = VT_I8;
  big.llVal = 9007199254740993LL;
  EXPECT_EQ(FormatCellValue(CMGridViewCell(), big), u"9007199254740993");

  // Date masks: the eight characters dealt by the order; other texts unchanged.
  CMGridViewCell date;
  date.SetUseDateMask(1);
  date.SetDateOrder(u"YYYYMMDD");
  date.SetDateMask(u"YYYY-MM-DD");
  EXPECT_EQ(FormatCellValue(date, CComVariant(u"20240131")), u"20240131");  // no displayformat
  date.SetDisplayFormat(u"x");
  EXPECT_EQ(FormatCellValue(date, CComVariant(u"20240131")), u"2024-01-31");
  EXPECT_EQ(FormatCellValue(date, CComVariant(u"2024013")), u"2024013");
  EXPECT_EQ(ApplyDateMask(u"20240131", u"YYYYMMDD", u"MM/DD/YYYY"), u"01/31/2024");
  EXPECT_EQ(ApplyDateMask(u"31012024", u"DDMMYYYY", u"YYYY.MM.DD"), u"2024.01.31");
  EXPECT_EQ(ApplyDateMask(u"20240131", u"YYYYMMDD", u"YYYYYY"), u"2024");  // extra letters
}

class MGridCellText : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_ = plat::MakeComObject<LevelDataSet>();
    lookup_ = plat::MakeComObject<CLuDataSetU>();
    auto& t = ds_->Table();
    for (const char16_t* id : {u"A", u"B", u"C", u"K"})
      t.AddColumn(CComBSTR(id), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    for (const char16_t* line : {u"ab,c,1,x", u"a,bc,1,y", u"ab,c,1,q", u"ab,c,1,x", u"z,z,2,n"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
    auto& l = lookup_->Table();
    l.AddColumn(CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    l.AddColumn(CComBSTR(u"TEXT"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    l.AppendRow(u"x,Ex", CDataTable::kRowNormal, 0);
    engine_.Bind(ds_.get());
  }
  void TearDown() override { engine_.Bind(nullptr); }
  plat::CComPtr<LevelDataSet> ds_;
  plat::CComPtr<CLuDataSetU> lookup_;
  TestEngine engine_;
};

TEST_F(MGridCellText, ByEditorTypeAndLevel) {
  engine_.Layout(
      u"<L><COLUMN id='combo' refcolid='K'><VIEW left='0' top='0' right='9' bottom='9'/>"
      u"<CHILD type='combo'><COMBOITEM code='x' text='Ex'/><COMBOITEM code='X' text='Big'/>"
      u"</CHILD></COLUMN>"
      u"<COLUMN id='look' refcolid='K'><VIEW left='0' top='0' right='9' bottom='9'/>"
      u"<CHILD type='lookup' lookupcode='CODE' lookuptext='TEXT'/></COLUMN>"
      u"<COLUMN id='check' refcolid='C'><VIEW left='0' top='0' right='9' bottom='9' "
      u"displayformat='X-X'/><CHILD type='check'/></COLUMN>"
      u"<COLUMN id='lit' refcolid='A'><VIEW left='0' top='0' right='9' bottom='9' text='here'/>"
      u"</COLUMN>"
      u"<COLUMN id='sub' refcolid='A'><VIEW left='0' top='0' right='9' bottom='9'/>"
      u"<GROUP level='1' text='inherit'/><GROUP level='2' text='BIND'/><GROUP level='3' "
      u"text='Total'/></COLUMN></L>");
  // The lookup dataset is bound by hand (the engine has no page here).
  const_cast<CMGridColumn&>(engine_.Col(u"look")).edit.SetLookupDataSet(lookup_.get());
  EXPECT_EQ(engine_.Text(u"combo", 1), u"Ex");
  EXPECT_EQ(engine_.Text(u"combo", 2), u"");  // "y" matches no item: nothing, not the code
  EXPECT_EQ(engine_.Text(u"look", 1), u"Ex");
  EXPECT_EQ(engine_.Text(u"look", 2), u"");
  EXPECT_EQ(engine_.Text(u"check", 1), u"1");  // check cells are not formatted
  EXPECT_EQ(engine_.Text(u"lit", 3), u"here");

  // Rows 2 and 3 become sub-total rows of levels 2 and 1, row 4 of level 3, row 5 below 0.
  ds_->levels = {0, 2, 1, 3, -1};
  EXPECT_EQ(engine_.Text(u"sub", 3), u"ab");  // inherit: row 1 over the level-2 row 2
  EXPECT_EQ(engine_.Text(u"sub", 2), u"a");   // bind, whatever the case
  EXPECT_EQ(engine_.Text(u"sub", 4), u"Total");
  EXPECT_EQ(engine_.Text(u"sub", 5), u"");
  EXPECT_EQ(engine_.Text(u"combo", 3), u"");  // no GROUP of that level
}

TEST_F(MGridCellText, SuppressMergesEqualKeysColumnByColumn) {
  engine_.Layout(
      u"<L><COLUMN id='a' refcolid='A'><VIEW left='0' top='0' right='9' bottom='20'/>"
      u"<SUPPRESS><REFCOLID>B</REFCOLID></SUPPRESS></COLUMN>"
      u"<COLUMN id='b' refcolid='B'><VIEW left='9' top='0' right='19' bottom='20'/></COLUMN>"
      u"<COLUMN id='c' refcolid='C'><VIEW left='19' top='0' right='29' bottom='20'/>"
      u"<SUPPRESS/></COLUMN>"
      u"<COLUMN id='short' refcolid='C'><VIEW left='29' top='0' right='39' bottom='10'/>"
      u"<SUPPRESS><REFCOLID>C</REFCOLID></SUPPRESS></COLUMN></L>");
  auto merged = [&](std::u16string_view id, long row, long most) {
    const CMGridColumn& c = engine_.Col(id);
    return engine_.MergedText(c, row, engine_.DataColumnOf(c), most, nullptr);
  };
  // "ab"+"c" and "a"+"bc" are two keys: row 1 does not merge with row 2.
  MGridMergedText m = merged(u"a", 1, 10);
  EXPECT_EQ(m.text, u"ab");
  EXPECT_EQ(m.span, 1);
  EXPECT_EQ(merged(u"a", 3, 10).span, 2);  // rows 3 and 4
  EXPECT_EQ(merged(u"a", 3, 1).span, 1);   // at most one row taken
  // C is 1 in rows 1-4: a column with SUPPRESS entries merges them, one whose cell is
  // shorter than the record never does.
  EXPECT_EQ(merged(u"c", 1, 10).span, 1);  // its list was empty: no merging
  EXPECT_EQ(merged(u"short", 1, 10).span, 1);
  engine_.Layout(
      u"<L><COLUMN id='c' refcolid='C'><VIEW left='0' top='0' right='9' bottom='20'/>"
      u"<SUPPRESS><REFCOLID>C</REFCOLID></SUPPRESS></COLUMN></L>");
  EXPECT_EQ(merged(u"c", 1, 10).span, 4);
  EXPECT_EQ(merged(u"c", 2, 10).span, 3);
  // A sub-total row ends the run though its cell holds the same value: its text is the
  // group's (none here), not the cell's.
  ds_->levels = {0, 0, 1, 0, 0};
  EXPECT_EQ(merged(u"c", 1, 10).span, 2);
  EXPECT_EQ(merged(u"c", 4, 10).span, 1);
  ds_->levels = {0, 0, 0, 0, 0};
  EXPECT_EQ(merged(u"c", 1, 3).span, 3);  // at most three rows taken
}

TEST(MGridCheckCells, OneTruthFunction) {
  struct Case {
    const char16_t* text;
    bool checked;
  };
  const Case cases[] = {{u"f", false}, {u"F", false}, {u"0", false}, {u"0.0", false},
                        {u"", true},   {u"T", true},  {u"1", true},  {u"false", true}};
  for (const Case& c : cases)
    EXPECT_EQ(CheckCellChecked(c.text), c.checked) << plat::utf8::FromUtf16(c.text);
}

}  // namespace
