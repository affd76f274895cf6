// The data surface: cell and constant writes with their error reports, the leaving-row
// check, row status, aggregates and the subtotal rows kept up to date after an edit.
#include <gtest/gtest.h>

#include "dataset/control/tests/dataset_fixture.h"

using namespace dstest;

namespace {

struct World {
  CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  Log log;
  CComPtr<testkit::RecordingScriptSink> script;
  World() {
    AddColumns(ds.get());
    ds->Table().AddConstColumn(CComBSTR(u"K"), u"k0");
    AddRows(ds.get(), {u"a,x,1", u"b,y,2"});
    ds->Table().AppendRow(u"t,,3", CDataTable::kRowGroup, 1);
    ds->SetRowPos(0);
    script = AdviseScript(ds.get(), &log);
  }
  LONG Error() {
    LONG code = 0;
    ds->get_ErrorCode(&code);
    return code;
  }
  std::string Detail() {
    CComBSTR msg;
    ds->get_ErrorMsg(&msg);
    std::string text = Narrow(msg.view());
    size_t lf = text.find('\n');
    return lf == std::string::npos ? "" : text.substr(lf + 1);
  }
};

TEST(DataSetData, CellWriteErrors) {
  struct Case {
    const char* name;
    bool read_only;
    LONG row, col;
    LONG error;
    const char* detail;
    const char* event;
  };
  const Case cases[] = {
      {"read-only", true, 1, 2, 50024, "RowIndex=1,ColumnID=NAME", "E OnDataError(1,NAME)"},
      {"row 0", false, 0, 2, 50025, "", "E OnDataError(0,NAME)"},
      {"bad row", false, 9, 2, 50025, "RowIndex=9,ColumnID=NAME", "E OnDataError(9,NAME)"},
      {"bad column", false, 1, 9, 50026, "RowIndex=1,ColumnID=Unknown", "E OnDataError(1,Unknown)"},
      {"constant column", false, 1, 4, 50027, "RowIndex=1,ColumnID=K", "E OnDataError(1,K)"},
      {"key of a loaded row", false, 1, 1, 50028, "RowIndex=1,ColumnID=ID", "E OnDataError(1,ID)"},
      {"group row", false, 3, 2, 50029, "RowIndex=3,ColumnID=NAME", "E OnDataError(3,NAME)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.ds->put_ReadOnly(c.read_only ? -1 : 0);
    w.ds->put_ColumnString(c.row, c.col, CComBSTR(u"v"));
    EXPECT_EQ(w.Error(), c.error);
    EXPECT_EQ(w.Detail(), c.detail);
    EXPECT_EQ(w.log, (Log{c.event}));
  }
  // A name-addressed write to an unknown column.
  World w;
  w.ds->put_NameValue(1, CComBSTR(u"NOPE"), CComVariant(LONG{1}));
  EXPECT_EQ(w.Error(), 50030);
  EXPECT_EQ(w.Detail(), "ColumnID=NOPE");
  EXPECT_EQ(w.log, (Log{"E OnDataError(1,Unknown)"}));
}

TEST(DataSetData, ConstantWrites) {
  World w;
  // Loaded rows make the table refuse the constant.
  w.ds->put_ConstString(4, CComBSTR(u"k1"));
  EXPECT_EQ(w.Error(), 50023);
  EXPECT_EQ(w.Detail(), "ColumnID=K");
  w.ds->put_ConstString(9, CComBSTR(u"k1"));
  EXPECT_EQ(w.Error(), 50022);
  EXPECT_EQ(w.Detail(), "ColumnID=Unknown");
  w.ds->put_ReadOnly(-1);
  w.ds->put_ConstString(4, CComBSTR(u"k1"));
  EXPECT_EQ(w.Error(), 50021);
  EXPECT_EQ(w.log, (Log{"E OnDataError(0,K)", "E OnDataError(0,Unknown)", "E OnDataError(0,K)"}));
}

TEST(DataSetData, LeavingRowCheckValidatesChangedRows) {
  struct Case {
    const char* name;
    const char16_t* id;  // the key of the inserted row
    LONG error;
    const char* detail;
  };
  const Case cases[] = {
      {"empty key", u"", 50018, "RowIndex=4,ColumnID=ID"},
      {"duplicate key", u"a", 50019, "(Row:4,DuplicateRow:1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.ds->AddRow();  // row 4, inserted, current
    w.ds->put_ColumnString(4, 1, CComBSTR(c.id));
    w.log.clear();
    w.ds->put_RowPosition(1);
    LONG pos = 0;
    w.ds->get_RowPosition(&pos);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(w.Error(), c.error);
    EXPECT_EQ(w.Detail(), c.detail);
    std::string col = c.error == 50018 ? "ID" : "Unknown";
    EXPECT_EQ(w.log, (Log{"E CanRowPosChange(4)", "E OnDataError(4," + col + ")"}));
    // GetBuffer names the first key column for a duplicate.
    LONG size = 0;
    LPSTR data = nullptr;
    EXPECT_EQ(w.ds->GetBuffer(&size, &data), E_FAIL);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(w.log.back(), "E OnDataError(4,ID)");
  }
  // A filtered row with the same key.
  World w;
  w.ds->Table().FilterOutRow(0);  // "a" set aside
  w.ds->AddRow();
  w.ds->put_ColumnString(3, 1, CComBSTR(u"a"));
  w.ds->put_RowPosition(1);
  EXPECT_EQ(w.Error(), 50020);
  // Text reports an empty key with the DataID.
  World t;
  t.ds->put_DataID(CComBSTR(u"http://h/d"));
  t.ds->AddRow();
  CComBSTR text;
  t.ds->get_Text(&text);
  EXPECT_EQ(text.m_str, nullptr);
  EXPECT_EQ(t.Detail(), "DataID=http://h/d");
}

TEST(DataSetData, RowStatusAndReadOnly) {
  World w;
  w.ds->put_ColumnString(1, 2, CComBSTR(u"new"));  // row 1 updated (3)
  w.ds->put_UserStatus(1, 2);
  LONG s = 0;
  w.ds->get_RowStatus(1, &s);
  EXPECT_EQ(s, 3);
  w.ds->put_UserStatus(2, 1);
  w.ds->get_RowStatus(2, &s);
  EXPECT_EQ(s, 1);
  w.ds->get_RWStatus(2, 2, &s);
  EXPECT_EQ(s, 1);
  w.ds->put_ReadOnly(-1);
  w.ds->get_RWStatus(2, 2, &s);
  EXPECT_EQ(s, 0);
  BOOL updated = 0;
  w.ds->get_IsUpdated(&updated);
  EXPECT_NE(updated, 0);
}

TEST(DataSetData, AggregatesSkipGroupRowsAndIgnoreI8AtSum) {
  World w;
  CComVariant v;
  w.ds->get_Sum(3, 0, 0, &v);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 3);
  v = CComVariant();
  w.ds->get_Max(3, 3, 0, &v);  // the range starts at the group row
  EXPECT_EQ(v.lVal, 0);        // no detail row in range: the empty value
  v = CComVariant();
  w.ds->get_Min(3, 3, 0, &v);  // Min starts from the group row's value as it is
  EXPECT_EQ(v.lVal, 3);
  DOUBLE avg = 0;
  w.ds->get_Avg(3, 0, 0, &avg);
  EXPECT_DOUBLE_EQ(avg, 1.5);
  LONG next = 0;
  w.ds->get_NextRow(1, 2, &next);
  EXPECT_EQ(next, 4);  // one row of level 0 after row 1: CountRow + 1
  w.ds->get_NextRow(1, 1, &next);
  EXPECT_EQ(next, 2);

  // A BIGINT column: Sum gives VT_I4 with IgnoreI8AtSum, NameSum keeps VT_I8.
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->Table().AddColumn(CComBSTR(u"B"), CDataTable::kTypeBigInt, 0, 20, 0);
  AddRows(ds.get(), {u"5", u"7"});
  ds->put_ExtProp(CComBSTR(u"IgnoreI8AtSum"), nullptr, CComBSTR(u"true"));
  v = CComVariant();
  ds->get_Sum(1, 0, 0, &v);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);
  v = CComVariant();
  ds->get_NameSum(CComBSTR(u"B"), 0, 0, &v);
  EXPECT_EQ(v.vt, VT_I8);
}

// Two groups of level 1 under a grand total, group rows after their details:
//   1 a,x,1  2 a,y,2  3 [A]=3 (level 1)  4 b,z,4  5 [B]=4 (level 1)  6 [total]=7 (9999)
TEST(DataSetData, SubtotalRowsFollowAnEdit) {
  for (bool first : {false, true}) {
    SCOPED_TRACE(first ? "group rows first" : "group rows last");
    auto ds = plat::MakeComObject<CLuDataSetU>();
    auto& t = ds->Table();
    t.AddColumn(CComBSTR(u"G"), CDataTable::kTypeString, 0, 10, 0);
    t.AddColumn(CComBSTR(u"N"), CDataTable::kTypeString, 0, 10, 0);
    t.AddColumn(CComBSTR(u"QTY"), CDataTable::kTypeInt, 0, 10, 0);
    ds->put_SubsumExpr(CComBSTR(u"total,G"));
    ASSERT_EQ(ds->SubsumItems().size(), 2u);
    EXPECT_EQ(ds->SubsumItems()[0].level, 9999);
    EXPECT_EQ(ds->SubsumItems()[1].level, 100);
    if (first) {
      ds->Do(CComBSTR(u"TopPositionSubSum"), CComBSTR(u"TRUE"));
      t.AppendRow(u",,0", CDataTable::kRowGroup, 9999);
      t.AppendRow(u"a,,0", CDataTable::kRowGroup, 100);
      t.AppendRow(u"a,x,1", 0, 0);
      t.AppendRow(u"a,y,2", 0, 0);
      t.AppendRow(u"b,,0", CDataTable::kRowGroup, 100);
      t.AppendRow(u"b,z,4", 0, 0);
    } else {
      t.AppendRow(u"a,x,1", 0, 0);
      t.AppendRow(u"a,y,2", 0, 0);
      t.AppendRow(u"a,,0", CDataTable::kRowGroup, 100);
      t.AppendRow(u"b,z,4", 0, 0);
      t.AppendRow(u"b,,0", CDataTable::kRowGroup, 100);
      t.AppendRow(u",,0", CDataTable::kRowGroup, 9999);
    }
    const LONG edited = first ? 4 : 2;  // "a,y"
    ds->put_ColumnValue(edited, 3, CComVariant(LONG{10}));
    auto qty = [&](LONG row) { return Cell(ds.get(), row, 3); };
    if (first) {
      EXPECT_EQ(qty(2), u"11");  // group a
      EXPECT_EQ(qty(1), u"15");  // total: 1 + 10 + 4
      EXPECT_EQ(qty(5), u"0");   // group b untouched
    } else {
      EXPECT_EQ(qty(3), u"11");
      EXPECT_EQ(qty(6), u"15");
      EXPECT_EQ(qty(5), u"0");
    }
    // Group rows are written without edit tracking.
    LONG status = 0;
    ds->get_SysStatus(first ? 2 : 3, &status);
    EXPECT_EQ(status, CDataTable::kRowGroup);
    // The grouping column of a detail row is read-only while group rows follow it.
    LONG rw = 0;
    ds->get_RWStatus(edited, 1, &rw);
    EXPECT_EQ(rw, 0);
    ds->put_EditableSubSumColumn(-1);
    ds->get_RWStatus(edited, 1, &rw);
    EXPECT_EQ(rw, 1);

    // Deleting the only detail of group b removes its group row and sums the total again.
    const LONG b_detail = first ? 6 : 4;
    ds->DeleteRow(b_detail);
    LONG rows = 0;
    ds->get_CountRow(&rows);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(qty(first ? 1 : 4), u"11");
  }
}

}  // namespace

// The row reader gives every cell as get_ColumnValue reads it, texts in place: each type, a
// constant, a group row, columns that are not there (past the last, 0, below 0), a row that is
// not there, Huge mode. Every cell is written, whatever the array held before.
TEST(DataSetData, RowCellsAsColumnValuesGiveThem) {
  CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  AddColumns(ds.get());
  auto& t = ds->Table();
  t.AddConstColumn(CComBSTR(u"K"), u"k0");
  t.AddColumn(CComBSTR(u"AMT"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12, 2);
  t.AddColumn(CComBSTR(u"BIG"), CDataTable::kTypeBigInt, CDataTable::kKindNormal, 19, 0);
  t.AddColumn(CComBSTR(u"DAY"), CDataTable::kTypeDate, CDataTable::kKindNormal, 8, 0);
  AddRows(ds.get(), {u"a,x,1,0.1,5,20000101"});
  t.AppendRow(u"t,,3", CDataTable::kRowGroup, 1);
  AddRows(ds.get(), {u"c,김철수,-7,12.5,-9007199254740993,20240131"});
  CComPtr<IDataSetUCells> cells = plat::ComQuery<IDataSetUCells>(static_cast<IDataSetU*>(ds.get()));
  ASSERT_TRUE(cells);
  const LONG cols[] = {1, 2, 3, 4, 5, 6, 7, 99, 0, -3};
  constexpr LONG kCount = static_cast<LONG>(std::size(cols));
  for (LONG row : {1, 2, 3, 4}) {
    SCOPED_TRACE(row);
    DataSetCellRef got[kCount];
    for (DataSetCellRef& cell : got) cell = DataSetCellRef{VT_I4, u"stale", 77, 7.5};
    EXPECT_EQ(cells->ReadRowCells(row, kCount, cols, got), row <= 3 ? S_OK : S_FALSE);
    for (LONG i = 0; i < kCount; ++i) {
      SCOPED_TRACE(cols[i]);
      CComVariant want;
      ds->get_ColumnValue(row, cols[i], &want);
      ASSERT_EQ(got[i].vt, want.vt);
      switch (want.vt) {
        case VT_BSTR:
          EXPECT_EQ(std::u16string_view(got[i].text), plat::BstrView(want.bstrVal));
          break;
        case VT_I4:
          EXPECT_EQ(got[i].integer, want.lVal);
          break;
        case VT_I8:
          EXPECT_EQ(got[i].integer, want.llVal);
          break;
        case VT_R8:
          EXPECT_EQ(got[i].number, want.dblVal);
          break;
        default:
          break;
      }
    }
  }
  DataSetCellRef one;
  EXPECT_EQ(cells->ReadRowCells(0, 1, cols, &one), E_INVALIDARG);
  t.SetHuge(true);
  EXPECT_EQ(cells->ReadRowCells(1, 1, cols, &one), E_NOTIMPL);
  t.SetHuge(false);
}
