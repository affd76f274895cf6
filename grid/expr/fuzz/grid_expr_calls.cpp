// Fuzz target: the bytes choose an attribute expression of calls (every function name with
// zero to eight arguments, nested, with operators, row indexes, names and edge numbers), which
// is then compiled and evaluated for every row of a small dataset, with and without the
// folding mode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/expr/fuzz/mem_dataset.h"
#include "grid/expr/grid_expr.h"
#include "support/call_text_fuzz.h"

namespace {

const support::CallLanguage& Language() {
  static const support::CallLanguage* language = [] {
    auto* l = new support::CallLanguage;
    l->functions = {
        u"currow",      u"curlevel",     u"curstatus",     u"count",         u"rowcount",
        u"realcount",   u"subcount",     u"subrealcount",  u"realsubcount",  u"prevrow",
        u"nextrow",     u"firstrow",     u"lastrow",       u"level",         u"status",
        u"sysstatus",   u"m_currow",     u"m_count",       u"m_rowcount",    u"m_realcount",
        u"rowpos",      u"rowposition",  u"sum",           u"min",           u"max",
        u"avg",         u"subsum",       u"submin",        u"submax",        u"subavg",
        u"crosstabcount", u"crosstabsum", u"crosstabmin",  u"crosstabmax",   u"crosstabavg",
        u"string",      u"tostring",     u"integer",       u"tointeger",     u"number",
        u"tonumber",    u"upper",        u"toupper",       u"lower",         u"tolower",
        u"left",        u"right",        u"mid",           u"space",         u"fill",
        u"ltrim",       u"lefttrim",     u"rtrim",         u"righttrim",     u"trim",
        u"len",         u"displayformat", u"greatest",     u"least",         u"abs",
        u"ceil",        u"ceiling",      u"floor",         u"round",         u"truncate",
        u"if",          u"decode",       u"case",          u"nosuch"};
    l->atoms = {u"0",          u"1",         u"-1",        u"2.5",          u"'1.5e130'",
                u"2147483647", u"4294967296", u"''",       u"'abc'",        u"\"x, y\"",
                u"ID",         u"QTY",       u"PRICE",     u"BIG",          u"QTY[2]",
                u"BIG[currow]", u"AMT",      u"xkeyname",  u"true",         u"false",
                u"'#,##0.00'", u"'99/99'",   u"{1}",       u"1.2.3",        u"'-7e189'"};
    l->operators = {u"+", u"-", u"*", u"/", u"&", u"=", u"<", u">", u"<=", u">=", u"<>",
                    u"and", u"or"};
    return l;
  }();
  return *language;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static plat::CComPtr<gridfuzz::MemDataSet> ds = gridfuzz::MemDataSet::Sample();
  // Attribute texts are written in braces.
  CGridExpr expr(u"{" + support::CallTextBuilder(Language(), data, size).Build() + u"}");
  plat::CComVariant out;
  for (LONG row = -1; row <= 7; ++row) {
    expr.Evaluate(ds.get(), nullptr, row, 0, 0, &out, 0);
    expr.Evaluate(ds.get(), nullptr, row, 0, 0, &out, 1);
  }
  return 0;
}
