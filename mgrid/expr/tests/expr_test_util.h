// Compiles and evaluates expression texts against a TableContext and renders the result as
// a short text ("N:7", "S:abc", "L:T", "D:2024-02-29", "E:<first message>") so that cases
// read as one table.
#pragma once

#include <string>

#include "mgrid/expr/expr.h"
#include "mgrid/expr/expr_compiler.h"
#include "mgrid/expr/tests/expr_test_context.h"
#include "platform/com/variant.h"

namespace mgrid_test {

inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline std::u16string Wide(std::string_view s) {
  // Test texts are ASCII or UTF-8 of the BMP.
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      out += static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else {
      out +=
          static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 3;
    }
  }
  return out;
}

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
