// Datasets for expression tests: a dataset control filled in place (columns ID, CODE, QTY,
// PRICE with 2 decimals, SUM, BIG as a 64-bit column, NAME), and helpers that evaluate a
// Format value for a row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/variant_type.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/expr/grid_expr.h"
#include "platform/com/bstr.h"
#include "platform/sys/utf8.h"

namespace exprtest {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

struct ColumnDef {
  const char16_t* name;
  int32_t type, size, dec;
};

inline CComPtr<CLuDataSetU> MakeDataSet(std::initializer_list<ColumnDef> columns,
                                        std::initializer_list<const char16_t*> rows) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  for (const ColumnDef& c : columns) {
    CComBSTR id(c.name);
    t.AddColumn(id, c.type, CDataTable::kKindNormal, c.size, c.dec);
  }
  for (const char16_t* line : rows) t.AppendRow(line, CDataTable::kRowNormal, 0);
  return ds;
}

inline CComPtr<CLuDataSetU> OrderRows() {
  return MakeDataSet({{u"ID", CDataTable::kTypeString, 10, 0},
                      {u"CODE", CDataTable::kTypeString, 4, 0},
                      {u"QTY", CDataTable::kTypeInt, 10, 0},
                      {u"PRICE", CDataTable::kTypeDecimal, 12, 2},
                      {u"SUM", CDataTable::kTypeInt, 10, 0},
                      {u"BIG", CDataTable::kTypeBigInt, 20, 0},
                      {u"NAME", CDataTable::kTypeString, 20, 0}},
                     {u"a,A,1,10.5,7,9223372036854775807,Kim", u"b,B,2,20,8,-5,Lee",
                      u"c,C,3,0.25,9,4294967296,Park"});
}

inline CComVariant Eval(std::u16string_view text, IDataSetU* ds, LONG row) {
  CGridExpr expr(text);
  CComVariant out;
  expr.Evaluate(ds, nullptr, row, 0, 0, &out, 0);
  return out;
}

inline std::string Show(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return "empty";
    case VT_I4:
      return "I4 " + std::to_string(v.lVal);
    case VT_I8:
      return "I8 " + std::to_string(v.llVal);
    case VT_R8: {
      char b[64];
      std::snprintf(b, sizeof b, "R8 %.15g", v.dblVal);
      return b;
    }
    case VT_BSTR:
      return "'" + plat::utf8::FromUtf16(plat::BstrView(v.bstrVal)) + "'";
    case VT_BOOL:
      return v.boolVal ? "BOOL true" : "BOOL false";
    default:
      return "vt " + std::to_string(v.vt);
  }
}

}  // namespace exprtest
