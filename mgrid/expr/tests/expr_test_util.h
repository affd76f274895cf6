// Compiles and evaluates expression texts against a TableContext and renders the result as
// a short text ("N:7", "S:abc", "L:T", "D:2024-02-29", "E:<first message>") so that cases
// read as one table.
#pragma once

#include <string>

#include "mgrid/expr/expr.h"
#include "mgrid/expr/expr_compiler.h"
#include "mgrid/expr/tests/expr_test_context.h"
#include "platform/com/variant.h"
#include "platform/sys/utf8.h"

namespace mgrid_test {

inline std::string Narrow(std::u16string_view s) { return plat::utf8::FromUtf16(s); }

inline std::u16string Wide(std::string_view s) { return plat::utf8::ToUtf16(s); }

inline std::string Render(const VARIANT* v) {
  switch (v->vt) {
    case VT_R8:
      return "N:" + Narrow(plat::NumberToText(v->dblVal));
    case VT_I8:
      return "I:" + std::to_string(v->llVal);
    case VT_BSTR:
      return "S:" + Narrow(plat::BstrView(v->bstrVal));
    case VT_BOOL:
      return v->boolVal ? "L:T" : "L:F";
    case VT_DATE:
      return "D:" + Narrow(plat::DateToText(v->date));
    case VT_EMPTY:
      return "EMPTY";
    default:
      return "VT" + std::to_string(v->vt);
  }
}

inline std::string FirstMessage(const XExprParserException& e) {
  if (e.empty()) return "";
  std::string m = Narrow(e.Entries()[0].text);
  if (!m.empty() && m.back() == '\n') m.pop_back();
  return m;
}

// All messages of a failed compile, joined by "|".
inline std::string Messages(const XExprParserException& e) {
  std::string out;
  for (const auto& entry : e.Entries()) {
    std::string m = Narrow(entry.text);
    if (!m.empty() && m.back() == '\n') m.pop_back();
    if (!out.empty()) out += "|";
    out += m;
  }
  return out;
}

struct Fixture {
  TableContext context;
  CMGridExprCompiler compiler;
  CMGridExprHost host;

  Fixture() {
    host.context = &context;
    compiler.SetContext(&context);
  }

  // "C:" + the compile errors, "E:" + the evaluation error, or the rendered value.
  std::string Run(std::string_view text) {
    CMGridExpr expr(&host);
    XExprParserException errors;
    context.Register(&compiler);
    if (!compiler.Compile(Wide(text), &expr, &errors)) return "C:" + Messages(errors);
    const VARIANT* v = expr.Evaluate(&errors);
    if (!v) return "E:" + FirstMessage(errors);
    return Render(v);
  }
};

}  // namespace mgrid_test
