// One attribute expression of the grid: the text written between braces in a column
// attribute, kept once per distinct text in the grid's expression list and evaluated for a
// 0-based grid row against the bound dataset. Evaluation is const, so the export workers may
// evaluate while the page thread waits.
#pragma once

#include <string>
#include <string_view>

#include "interfaces/dataset.h"
#include "platform/com/variant.h"

class CGridExpr {
 public:
  explicit CGridExpr(std::u16string_view text) : text_(text) {}
  CGridExpr(const CGridExpr&) = delete;
  CGridExpr& operator=(const CGridExpr&) = delete;

  const std::u16string& Text() const { return text_; }

  // The value of the expression for a row into out (cleared first); returns the number of
  // tokens walked. Results are VT_I4, VT_I8, VT_R8, VT_BOOL or VT_BSTR, or VT_EMPTY.
  int Evaluate(IDataSetU* dataset, IDataSetU* dataset2, LONG row, LONG row2, int start,
               VARIANT* out, int flag) const;

 private:
  std::u16string text_;
};
