// CMGridExprCompiler: turns the text of an '@' attribute (without the "@") into a
// CMGridExpr. Tokens, literals, name resolution, calls with four-letter abbreviations, the
// operator levels and the chain rule that groups them; every error of a compile is answered
// together, in the order found.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mgrid/expr/expr.h"
#include "mgrid/expr/expr_context.h"
#include "mgrid/expr/expr_error.h"

// Deepest nesting of groups, calls and operator chains; deeper text is a syntax error.
constexpr int kMaxExprNesting = 128;
// At most this many errors are recorded for one compile (the rest are dropped).
constexpr size_t kMaxExprErrors = 100;

class CMGridExprCompiler {
 public:
  CMGridExprCompiler() = default;
  ~CMGridExprCompiler() = default;

  void SetContext(CMGridExprContext* context) { context_ = context; }
  CMGridExprContext* GetContext() const { return context_; }

  // Compiles text (up to a NUL, CR or LF that is not joined by ";") into expr. Returns 1;
  // or 0 with every error of this compile in *errors (expr is then unusable).
  int Compile(std::u16string_view text, CMGridExpr* expr, XExprParserException* errors);

  // Appends the name unless an equal one (compared without case) is known; true when added.
  bool AddColumnName(std::u16string_view name);
  // True when some known column name equals the first n characters of text, without case.
  bool IsColumnName(std::u16string_view text, size_t n) const;
  void ClearColumnNames() {
    column_names_.clear();
    folded_names_.clear();
  }

  // What a compile builds before the expression takes it, kept from one compile to the next.
  struct WorkVectors {
    std::vector<VARIANT> slots;  // values are owned by the compile in progress only
    std::vector<int> kinds;
    std::vector<CMGridExprStep> steps;
    std::vector<uint32_t> operands;
    std::vector<uint32_t> pending;
  };

 private:
  CMGridExprContext* context_ = nullptr;
  std::vector<std::u16string> column_names_;
  std::unordered_set<std::u16string> folded_names_;  // A to Z folded, for lookups
  WorkVectors work_;
};

// True for T, Y, F and N, compared without case.
bool IsLogicalLiteral(std::u16string_view word);
