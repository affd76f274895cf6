// The grid's attribute expressions. Until the expression language is in place an expression
// evaluates to nothing.
#include "grid/expr/grid_expr.h"

int CGridExpr::Evaluate(IDataSetU*, IDataSetU*, LONG, LONG, int, VARIANT* out, int) const {
  if (out) VariantClear(out);
  return 0;
}
