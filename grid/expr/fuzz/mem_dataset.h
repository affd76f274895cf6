// A small dataset in memory for the fuzz targets of the grid: typed columns, rows of values,
// levels for subtotal rows, and the IDataSetU members the grid reads. Everything else
// answers E_NOTIMPL. Rows and columns are 1-based, as IDataSetU's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

namespace gridfuzz {

class MemDataSet : public plat::ComObject<IDataSetU> {
 public:
  struct Column {
    std::u16string name;
    LONG type;  // 1 text, 2 integer, 3 decimal, 9 64-bit integer
  };
  std::vector<Column> columns;
  std::vector<std::vector<plat::CComVariant>> rows;
  std::vector<LONG> levels;
  std::u16string sort_expr;
  LONG position = 1;

  // Rows with levels 0, then a subtotal row of level 100 after every second row, and a
  // total of level 9999.
  static plat::CComPtr<MemDataSet> Sample() {
    auto ds = plat::MakeComObject<MemDataSet>();
    ds->columns = {{u"ID", 1},         {u"QTY", 2},        {u"PRICE", 3}, {u"BIG", 9},
                   {u"xkeyname_1", 1}, {u"xkeyname_2", 1}, {u"AMT_1", 2}, {u"AMT_2", 2}};
    for (int r = 0; r < 7; ++r) {
      std::vector<plat::CComVariant> row;
      row.emplace_back(std::u16string_view(r % 2 ? u"a" : u"b"));
      row.emplace_back(LONG{r - 2});
      row.emplace_back(r * 1.25);
      row.emplace_back(LONGLONG{r == 3 ? INT64_MIN : r * 4294967296LL});
      row.emplace_back(std::u16string_view(u"k1"));
      row.emplace_back(std::u16string_view(u"k2"));
      row.emplace_back(LONG{r});
      row.emplace_back(LONG{-r});
      ds->rows.push_back(std::move(row));
      ds->levels.push_back(r == 6 ? 9999 : (r % 3 == 2 ? 100 : 0));
    }
    return ds;
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  LONG Find(BSTR name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (support::EqualNoCaseAscii(columns[i].name, plat::BstrView(name))) return LONG(i + 1);
    }
    return 0;
  }
  bool RowOk(LONG row) const { return row >= 1 && row <= LONG(rows.size()); }
  bool ColOk(LONG col) const { return col >= 1 && col <= LONG(columns.size()); }

  HRESULT get_ColumnIndex(BSTR colid, LONG* value) override {
    *value = Find(colid);
    return S_OK;
  }
  HRESULT get_CountColumn(LONG* value) override {
    *value = LONG(columns.size());
    return S_OK;
  }
  HRESULT get_ColumnID(LONG idx, BSTR* value) override {
    *value = plat::AllocBstr(ColOk(idx) ? columns[idx - 1].name : u"");
    return S_OK;
  }
  HRESULT get_ColumnType(LONG idx, LONG* value) override {
    *value = ColOk(idx) ? columns[idx - 1].type : 0;
    return S_OK;
  }
  HRESULT get_ColumnProp(LONG, LONG* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT get_ColumnDec(LONG idx, LONG* value) override {
    *value = ColOk(idx) && columns[idx - 1].type == 3 ? 2 : 0;
    return S_OK;
  }
  HRESULT get_CountRow(LONG* value) override {
    *value = LONG(rows.size());
    return S_OK;
  }
  HRESULT get_RowStatus(LONG row, LONG* value) override {
    *value = RowOk(row) ? row % 5 : 0;
    return S_OK;
  }
  HRESULT get_SysStatus(LONG row, LONG* value) override { return get_RowStatus(row, value); }
  HRESULT get_RowLevel(LONG row, LONG* value) override {
    if (!RowOk(row)) return E_INVALIDARG;
    *value = levels[row - 1];
    return S_OK;
  }
  HRESULT get_ColumnValue(LONG row, LONG col, VARIANT* value) override {
    if (!RowOk(row) || !ColOk(col)) return E_INVALIDARG;
    return VariantCopy(value, &rows[row - 1][col - 1]);
  }
  HRESULT get_NameValue(LONG row, BSTR colid, VARIANT* value) override {
    return get_ColumnValue(row, Find(colid), value);
  }
  HRESULT get_ColumnString(LONG row, LONG col, BSTR* value) override {
    plat::CComVariant v;
    if (RowOk(row) && ColOk(col)) v = rows[row - 1][col - 1];
    if (FAILED(VariantChangeType(&v, &v, 0, VT_BSTR))) v = plat::CComVariant(u"");
    *value = plat::AllocBstr(plat::BstrView(v.bstrVal));
    return S_OK;
  }
  HRESULT get_NameString(LONG row, BSTR colid, BSTR* value) override {
    return get_ColumnString(row, Find(colid), value);
  }
  HRESULT get_RowPosition(LONG* value) override {
    *value = position;
    return S_OK;
  }
  HRESULT put_RowPosition(LONG value) override {
    position = value;
    return S_OK;
  }
  HRESULT get_RowMark(LONG, LONG* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT put_RowMark(LONG, LONG) override { return S_OK; }
  HRESULT ClearAllMark() override { return S_OK; }
  HRESULT MarkRows(LONG, LONG) override { return S_OK; }
  HRESULT Fold(LONG col, LONG start, LONG end, int kind, VARIANT* value) {
    if (!ColOk(col)) return E_INVALIDARG;
    if (start <= 0) start = 1;
    if (end <= 0 || end > LONG(rows.size())) end = LONG(rows.size());
    double acc = kind == 1 ? 1e300 : kind == 2 ? -1e300 : 0;
    for (LONG r = start; r <= end; ++r) {
      plat::CComVariant v(rows[r - 1][col - 1]);
      if (FAILED(VariantChangeType(&v, &v, 0, VT_R8))) continue;
      acc = kind == 0   ? acc + v.dblVal
            : kind == 1 ? std::min(acc, v.dblVal)
                        : std::max(acc, v.dblVal);
    }
    VariantClear(value);
    value->vt = VT_R8;
    value->dblVal = acc;
    return S_OK;
  }
  HRESULT get_Sum(LONG col, LONG s, LONG e, VARIANT* v) override { return Fold(col, s, e, 0, v); }
  HRESULT get_Min(LONG col, LONG s, LONG e, VARIANT* v) override { return Fold(col, s, e, 1, v); }
  HRESULT get_Max(LONG col, LONG s, LONG e, VARIANT* v) override { return Fold(col, s, e, 2, v); }
  HRESULT get_Avg(LONG col, LONG s, LONG e, DOUBLE* value) override {
    plat::CComVariant v;
    Fold(col, s, e, 0, &v);
    *value = v.vt == VT_R8 ? v.dblVal / std::max<size_t>(rows.size(), 1) : 0;
    return S_OK;
  }
  HRESULT get_RealCount(LONG, LONG, LONG* value) override {
    *value = LONG(rows.size());
    return S_OK;
  }
  HRESULT get_LevelStartRow(LONG row, LONG, LONG* value) override {
    *value = std::max<LONG>(row - 3, 1);
    return S_OK;
  }
  HRESULT get_LevelEndRow(LONG row, LONG, LONG* value) override {
    *value = std::min<LONG>(row - 1, LONG(rows.size()));
    return S_OK;
  }
  HRESULT get_NextRow(LONG row, LONG offset, LONG* value) override {
    *value = static_cast<LONG>(static_cast<uint32_t>(row) + static_cast<uint32_t>(offset));
    return S_OK;
  }
  HRESULT get_SortExpr(BSTR* value) override {
    *value = plat::AllocBstr(sort_expr);
    return S_OK;
  }
  HRESULT put_SortExpr(BSTR value) override {
    sort_expr = plat::BstrView(value);
    return S_OK;
  }

  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Text(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_Logical(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_Logical(BOOL) override { return E_NOTIMPL; }
  HRESULT get_DataID(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_DataID(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Protocol(SHORT*) override { return E_NOTIMPL; }
  HRESULT put_Protocol(SHORT) override { return E_NOTIMPL; }
  HRESULT get_ReadOnly(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_ReadOnly(BOOL) override { return E_NOTIMPL; }
  HRESULT get_ViewDeletedRow(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_ViewDeletedRow(BOOL) override { return E_NOTIMPL; }
  HRESULT get_SyncLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SyncLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_CacheLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_CacheLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_SecurityID(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_SecurityID(BSTR) override { return E_NOTIMPL; }
  HRESULT get_SubsumExpr(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_SubsumExpr(BSTR) override { return E_NOTIMPL; }
  HRESULT get_GroupExpr(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_GroupExpr(BSTR) override { return E_NOTIMPL; }
  HRESULT get_UseFilter(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_UseFilter(BOOL) override { return E_NOTIMPL; }
  HRESULT get_UseUpdate(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_UseUpdate(BOOL) override { return E_NOTIMPL; }
  HRESULT get_UseChangeInfo(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_UseChangeInfo(BOOL) override { return E_NOTIMPL; }
  HRESULT get_IsUpdated(BOOL*) override { return E_NOTIMPL; }
  HRESULT get_ColumnSize(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT get_CountIndex(LONG*) override { return E_NOTIMPL; }
  HRESULT get_IndexID(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_IndexDirect(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT get_CountKey(LONG*) override { return E_NOTIMPL; }
  HRESULT get_KeyID(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CountFiltered(LONG*) override { return E_NOTIMPL; }
  HRESULT get_UserStatus(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT put_UserStatus(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT get_RWStatus(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT get_NameStatus(LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT get_ConstValue(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT put_ConstValue(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT get_ConstString(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT put_ConstString(LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT put_ColumnValue(LONG, LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT put_NameValue(LONG, BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT put_ColumnString(LONG, LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT put_NameString(LONG, BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT get_OrgValue(LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_OrgNameValue(LONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_OrgString(LONG, LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_OrgNameString(LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_EncodeString(LONG, LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_NameEncodeString(LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_NameSum(BSTR, LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_NameMax(BSTR, LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_NameMin(BSTR, LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_NameAvg(BSTR, LONG, LONG, DOUBLE*) override { return E_NOTIMPL; }
  HRESULT get_ErrorRow(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT get_ValueRow(LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT get_NameValueRow(BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT get_SyncData(BOOL*) override { return E_NOTIMPL; }
  HRESULT get_ErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ErrorMsg(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_ExportData(LONG, LONG, BOOL, BSTR*) override { return E_NOTIMPL; }
  HRESULT ImportData(BSTR) override { return E_NOTIMPL; }
  HRESULT MarkAll() override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Append() override { return E_NOTIMPL; }
  HRESULT ResetSubsum() override { return E_NOTIMPL; }
  HRESULT SetDataHeader(BSTR) override { return E_NOTIMPL; }
  HRESULT AddRow() override { return E_NOTIMPL; }
  HRESULT InsertRow(LONG) override { return E_NOTIMPL; }
  HRESULT DeleteRow(LONG) override { return E_NOTIMPL; }
  HRESULT DeleteAll() override { return E_NOTIMPL; }
  HRESULT DeleteMarked() override { return E_NOTIMPL; }
  HRESULT ResetStatus() override { return E_NOTIMPL; }
  HRESULT ResetUserStatus() override { return E_NOTIMPL; }
  HRESULT ClearData() override { return E_NOTIMPL; }
  HRESULT ClearAll() override { return E_NOTIMPL; }
  HRESULT Undo(LONG) override { return E_NOTIMPL; }
  HRESULT UndoAll() override { return E_NOTIMPL; }
  HRESULT UndoMarked() override { return E_NOTIMPL; }
  HRESULT Sort() override { return E_NOTIMPL; }
  HRESULT Filter() override { return E_NOTIMPL; }
  HRESULT get_ReadyState(LONG*) override { return E_NOTIMPL; }
  HRESULT put_ReadyState(LONG) override { return E_NOTIMPL; }
  HRESULT AddDataSink(IUnknown*, ULONG) override { return E_NOTIMPL; }
  HRESULT RemoveDataSink(IUnknown*) override { return E_NOTIMPL; }
  HRESULT get_EncodeColumns(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_EncodeColumns(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_SrvErrCode(BSTR, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_SrvErrMsg(BSTR, LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_SrvErrCount(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT get_Status(LONG*) override { return E_NOTIMPL; }
  HRESULT get_StatusDetail(LONG*) override { return E_NOTIMPL; }
  HRESULT get_TimeOut(LONG*) override { return E_NOTIMPL; }
  HRESULT put_TimeOut(LONG) override { return E_NOTIMPL; }
  HRESULT get_ExtProp(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT put_ExtProp(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT Do(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT ImportXML(BSTR, BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT ExportXML(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT SetSendDataHeader(BOOL) override { return E_NOTIMPL; }
  HRESULT get_SortExpr2(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_SortExpr2(BSTR) override { return E_NOTIMPL; }
  HRESULT get_DataHeader(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_UseEncrypt(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_UseEncrypt(BOOL) override { return E_NOTIMPL; }
  HRESULT get_EncryptMethod(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_EncryptMethod(BSTR) override { return E_NOTIMPL; }
  HRESULT get_RSAPK(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_RSAPK(BSTR) override { return E_NOTIMPL; }
  HRESULT get_EditableSubSumColumn(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_EditableSubSumColumn(BOOL) override { return E_NOTIMPL; }
  HRESULT get_RunTimeCheck(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_RunTimeCheck(BOOL) override { return E_NOTIMPL; }
  HRESULT get_SizeOverCheck(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SizeOverCheck(BOOL) override { return E_NOTIMPL; }
  HRESULT get_SendUUIDKey(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SendUUIDKey(BOOL) override { return E_NOTIMPL; }
  HRESULT get_UUIDKeyType(LONG*) override { return E_NOTIMPL; }
  HRESULT put_UUIDKeyType(LONG) override { return E_NOTIMPL; }
};

}  // namespace gridfuzz
