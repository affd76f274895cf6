// Fuzz target: the bytes choose a field expression of calls (every function name with zero to
// eight arguments, nested, with operators, row indexes, names and edge numbers), evaluated over
// a small dataset with group rows and a master dataset, at every row and without one, by the
// flat program and by the tree walk (which must agree).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "report/engine/fuzz/both_roads.h"
#include "report/engine/rep_expr.h"
#include "support/call_text_fuzz.h"

namespace {

plat::CComPtr<CLuDataSetU> MakeDataSet(bool groups) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  t.AddColumn(plat::CComBSTR(u"dept"), CDataTable::kTypeString, CDataTable::kKindNormal, 12, 0);
  t.AddColumn(plat::CComBSTR(u"qty"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12, 0);
  t.AddColumn(plat::CComBSTR(u"amount"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12, 2);
  t.AddColumn(plat::CComBSTR(u"big"), CDataTable::kTypeBigInt, CDataTable::kKindNormal, 20, 0);
  t.AddColumn(plat::CComBSTR(u"amt_1"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12, 0);
  const char16_t* rows[] = {u"A,1,10.5,4294967296,1", u"A,2,4,-1,3", u"B,3,7.25,0,5",
                            u"B,4,-1,9223372036854775807,7"};
  int level = 0;
  for (const char16_t* row : rows) {
    t.AppendRow(row, CDataTable::kRowNormal, 0);
    if (groups && ++level % 2 == 0) t.AppendRow(u"S,3,,,", CDataTable::kRowNormal, 99);
  }
  return ds;
}

const support::CallLanguage& Language() {
  static const support::CallLanguage* language = [] {
    auto* l = new support::CallLanguage;
    l->functions = {
        u"currow",      u"m_currow",     u"curlevel",      u"curstatus",     u"count",
        u"rowcount",    u"m_count",      u"realcount",     u"subcount",      u"subrealcount",
        u"prevrow",     u"nextrow",      u"firstrow",      u"lastrow",       u"level",
        u"status",      u"sysstatus",    u"rowpos",        u"sum",           u"min",
        u"max",         u"avg",          u"subsum",        u"submin",        u"submax",
        u"subavg",      u"crosstabcount", u"crosstabsum",  u"crosstabmin",   u"crosstabmax",
        u"crosstabavg", u"string",       u"integer",       u"number",        u"upper",
        u"lower",       u"left",         u"right",         u"mid",           u"space",
        u"fill",        u"ltrim",        u"rtrim",         u"trim",          u"len",
        u"displayformat", u"greatest",   u"least",         u"abs",           u"ceil",
        u"floor",       u"round",        u"truncate",      u"if",            u"decode",
        u"case",        u"nosuch"};
    l->atoms = {u"0",          u"1",          u"-1",       u"2.5",        u"'1.5e130'",
                u"2147483647", u"4294967296", u"''",       u"'abc'",      u"\"x, y\"",
                u"dept",       u"qty",        u"amount",   u"big",        u"qty[2]",
                u"amount[currow - 1]", u"amt",  u"true",   u"false",      u"'#,##0.00'",
                u"'99/99'",    u"{1}",        u"1.2.3",    u"'\\''",      u"net-tax"};
    l->operators = {u"+", u"-", u"*", u"/", u"&", u"=", u"<", u">", u"<=", u">=", u"<>",
                    u"and", u"or"};
    return l;
  }();
  return *language;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static plat::CComPtr<CLuDataSetU> detail = MakeDataSet(true);
  static plat::CComPtr<CLuDataSetU> master = MakeDataSet(false);
  CRepExpr expr(support::CallTextBuilder(Language(), data, size).Build());
  CRepVariant out;
  LONG rows = 0;
  detail->get_CountRow(&rows);
  for (LONG row = -1; row < rows; ++row)
    repfuzz::EvaluateBoth(expr, detail.get(), row % 2 ? master.get() : nullptr, row, &out);
  repfuzz::EvaluateBoth(expr, detail.get(), master.get(), 0, &out, 1);
  return 0;
}
