// Fuzz target: the bytes choose an '@' expression of calls (every function of the table with
// zero to eight arguments, nested, with operators, names and edge numbers), which is then
// compiled and evaluated as any page text is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mgrid/expr/expr_functions.h"
#include "mgrid/expr/fuzz/expression_run.h"
#include "support/call_text_fuzz.h"

namespace {

const support::CallLanguage& Language() {
  static const support::CallLanguage* language = [] {
    auto* l = new support::CallLanguage;
    for (int entry = 1; entry < mgrid_expr::kFunctionCount; ++entry)
      l->functions.push_back(mgrid_expr::Function(entry).name);
    l->atoms = {u"0",          u"1",           u"-1",          u"2.5",        u"1e308",
                u"2147483713", u"4294967296",  u"65536",       u"''",         u"'abc'",
                u"\"x y\"",    u"[AMT]",       u"AMT",         u"NAME",       u"QTY",
                u"DAY",        u".T.",         u".F.",         u"{2024-02-29}", u"{}",
                u"CURREC",     u"STATUS",      u"'#,##0.00'",  u"'YYYY-MM-DD'", u"0.0000001"};
    l->operators = {u"+",  u"-",  u"*",    u"/",   u"%",    u"^",  u"=", u"==",
                    u"<>", u"!=", u"<",    u">",   u"<=",   u">=", u"$", u"AND",
                    u"OR", u".AND.", u".OR.", u"&&", u"||"};
    l->negation = u"-";
    return l;
  }();
  return *language;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  mgrid_fuzz::RunExpression(support::CallTextBuilder(Language(), data, size).Build());
  return 0;
}
