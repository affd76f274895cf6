// The fuzz targets' check that an expression gives the same value by its flat program as by
// the tree walk: same type, same integer, the same real to the bit, the same text.
#pragma once

#include <cstdlib>
#include <cstring>

#include "platform/com/bstr.h"
#include "report/engine/rep_expr.h"

namespace repfuzz {

inline bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_I4:
      return a.lVal == b.lVal;
    case VT_I8:
      return a.llVal == b.llVal;
    case VT_R8:
      return std::memcmp(&a.dblVal, &b.dblVal, sizeof a.dblVal) == 0;
    case VT_BSTR:
      return plat::BstrView(a.bstrVal) == plat::BstrView(b.bstrVal);
    default:
      return true;
  }
}

// Evaluates both ways into out; a difference stops the run as a crash.
inline void EvaluateBoth(const CRepExpr& expr, IDataSetU* detail, IDataSetU* master, LONG row,
                         CRepVariant* out, int collect = 0) {
  CRepVariant tree;
  expr.EvaluateTree(detail, master, row, 0, &tree, collect);
  expr.Evaluate(detail, master, row, 0, out, collect);
  if (!SameValue(*out, tree)) std::abort();
}

}  // namespace repfuzz
