// The fuzz targets' check that an expression gives the same value by its flat program as by
// the tree walk: same type, same integer, the same real to the bit, the same text.
#pragma once

#include <cstdlib>

#include "report/engine/rep_expr.h"
#include "testing/same_value.h"

namespace repfuzz {

// Evaluates both ways into out; a difference stops the run as a crash.
inline void EvaluateBoth(const CRepExpr& expr, IDataSetU* detail, IDataSetU* master, LONG row,
                         CRepVariant* out, int collect = 0) {
  CRepVariant tree;
  expr.EvaluateTree(detail, master, row, 0, &tree, collect);
  expr.Evaluate(detail, master, row, 0, out, collect);
  if (!testkit::SameValue(*out, tree)) std::abort();
}

}  // namespace repfuzz
