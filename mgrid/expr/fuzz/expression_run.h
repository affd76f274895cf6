// The body shared by the expression fuzz targets: compiles a text as an '@' expression
// against a small table context and evaluates it for two rows, with the context's whole-row
// number read and without it. Every input must end in a value or a list of errors, the same
// both ways.
#pragma once

#include <string>

#include "mgrid/expr/expr.h"
#include "mgrid/expr/expr_compiler.h"
#include "mgrid/expr/tests/expr_test_context.h"

namespace mgrid_fuzz {

// An evaluation's outcome as bytes: the value's type and bits (a text's units), or the
// failing step's message number.
inline std::string Describe(const VARIANT* v, const XExprParserException& errors) {
  if (!v) return "error " + std::to_string(errors.Entries()[0].number);
  std::string out = std::to_string(v->vt) + ":";
  switch (v->vt) {
    case VT_BSTR:
      for (UINT i = 0; v->bstrVal && i < SysStringLen(v->bstrVal); ++i)
        out += std::to_string(v->bstrVal[i]) + ",";
      break;
    case VT_R8:
    case VT_DATE:
    case VT_I8:
    case VT_CY:
      out += std::to_string(v->llVal);
      break;
    case VT_BOOL:
      out += std::to_string(v->boolVal);
      break;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
      out += std::to_string(v->lVal);
      break;
    default:
      break;  // the kind alone
  }
  return out;
}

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
      std::string first;
      for (bool read_numbers : {true, false}) {
        context->read_numbers = read_numbers;
        const VARIANT* v = expr.Evaluate(&errors);
        if (!v && errors.GetMessageCount() != 1) __builtin_trap();
        std::string result = Describe(v, errors);
        if (read_numbers) {
          first = std::move(result);
        } else if (result != first) {
          __builtin_trap();
        }
      }
    }
  } else if (errors.empty()) {
    __builtin_trap();
  }
}

}  // namespace mgrid_fuzz
