// The body shared by the expression fuzz targets: compiles a text as an '@' expression
// against a small table context and evaluates it for two rows. Every input must end in a
// value or a list of errors.
#pragma once

#include <string>

#include "mgrid/expr/expr.h"
#include "mgrid/expr/expr_compiler.h"
#include "mgrid/expr/tests/expr_test_context.h"

namespace mgrid_fuzz {

inline void RunExpression(const std::u16string& text) {
  static mgrid_test::TableContext* context = [] {
    auto* c = new mgrid_test::TableContext;
    c->columns = {u"AMT", u"NAME", u"QTY", u"DAY"};
    c->rows = {{plat::CComVariant(123.5), plat::CComVariant(u"pear"), plat::CComVariant(LONG{4}),
                plat::CComVariant(45351.25)},
               {plat::CComVariant(-7.0), plat::CComVariant(u""),
                plat::CComVariant(LONGLONG{1} << 60), plat::CComVariant()}};
    c->status = {1, 3};
    return c;
  }();
  static mgrid_test::FixedClock clock(45351.5);
  CMGridExprHost host;
  host.context = context;
  host.clock = &clock;
  CMGridExprCompiler compiler;
  context->Register(&compiler);
  context->group_calls.clear();
  CMGridExpr expr(&host);
  XExprParserException errors;
  if (compiler.Compile(text, &expr, &errors)) {
    for (long row = 1; row <= 2; ++row) {
      context->row = row;
      const VARIANT* v = expr.Evaluate(&errors);
      if (!v && errors.GetMessageCount() != 1) __builtin_trap();
    }
  } else if (errors.empty()) {
    __builtin_trap();
  }
}

}  // namespace mgrid_fuzz
