// Field expressions of the report: a text of names, literals, operators and function calls,
// compiled once into a tree (operands joined left to right by operators; tighter operators
// grouped first) and evaluated at a row of the detail dataset, with the master dataset as a
// second source of names. Evaluation never fails: a problem gives an empty value, a text that
// does not compile gives the text "Error".
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interfaces/dataset.h"
#include "report/engine/rep_variant.h"

// Nested groups, calls and row indexes an expression may hold; deeper texts do not compile.
constexpr int kMaxExprDepth = 64;

struct RepSeq;
class CRepProgram;
// The code of the function if(), whose value is one of its branches.
constexpr int kRepFunctionIf = 0x901;
// The argument if() takes for its evaluated condition: 1 when it is true, else 2.
size_t RepIfBranch(const VARIANT& cond);

// CRepProgram::Run, for the inline evaluation that sees no more of the program than its name.
bool RunRepProgram(const CRepProgram& program, IDataSetU* detail, LONG row, CRepVariant* out);

// One operand of the compiled tree.
struct RepOperand {
  enum Kind : short { kName = 2, kSub = 3, kCall = 4, kText = 10, kInt = 11, kReal = 12 };
  Kind kind = kName;
  std::u16string text;                            // a name, a literal's text, a function's name
  CRepVariant literal;                            // the value of a literal
  std::unique_ptr<RepSeq> sub;                    // a sub-expression (null: empty operand)
  std::unique_ptr<RepSeq> index;                  // the row index of an indexed name (null: none)
  std::vector<std::unique_ptr<RepOperand>> args;  // the arguments of a call
  mutable int code = 0;  // a call's function code, looked up once (-1 unknown)
  // A name's row variable (-2 not yet looked up, -1 a column) and the column indexes it had
  // in the datasets it was last read from, with their column counts.
  mutable int row_var = -2;
  struct ColumnCache {
    IDataSetU* dataset = nullptr;
    LONG columns = -1;
    LONG index = 0;
  };
  mutable ColumnCache detail_cache, master_cache;
  bool IsLiteral() const { return kind == kText || kind == kInt || kind == kReal; }
};

struct RepSeq {
  struct Item {
    RepOp op;
    std::unique_ptr<RepOperand> operand;
  };
  std::vector<Item> items;
};

// Where an expression is evaluated: the datasets and the 0-based rows (row -1: no current
// detail row).
struct RepEvalContext {
  IDataSetU* detail = nullptr;
  IDataSetU* master = nullptr;
  LONG row = -1;
  LONG master_row = 0;
};

class CRepExpr {
 public:
  CRepExpr();
  explicit CRepExpr(std::u16string_view text);
  CRepExpr(const CRepExpr& other);
  ~CRepExpr();
  // Copies the text; the copy compiles again on its first evaluation.
  CRepExpr& operator=(const CRepExpr& other);

  // Evaluates at (row, master_row); collect 1 is the collection mode of level aggregates.
  // An expression of numbers, number columns and arithmetic, comparison and logical operators
  // runs as its flat program (CRepProgram) where the values it meets are numbers; anything
  // else walks the tree. Both give the same value. Inline, for the program's sake: it runs
  // for every item at every row.
  void Evaluate(IDataSetU* detail, IDataSetU* master, LONG row, LONG master_row, CRepVariant* out,
                int collect = 0) const {
    out->Clear();
    // Collection mode keeps operands instead of joining them: only the tree walk has it.
    if (program_ && !collect && RunRepProgram(*program_, detail, row, out)) return;
    EvaluateRest(detail, master, row, master_row, out, collect);
  }
  // The same by the tree walk alone: the reference the flat program answers to.
  void EvaluateTree(IDataSetU* detail, IDataSetU* master, LONG row, LONG master_row,
                    CRepVariant* out, int collect = 0) const;
  // True when the compiled expression has a flat program.
  bool HasProgram() const;
  // The token count's stand-in: 0 for an empty expression, -1 when it does not compile, else
  // the number of operands at its top.
  int Compile() const;
  const std::u16string& Text() const { return text_; }

  // The function code of a name (A-Z folded), or -1.
  static int LookupFunction(std::u16string_view name);
  static void GetNameValue(const RepEvalContext& c, std::u16string_view name, CRepVariant* out);
  // The same for a name operand, with its row variable and column indexes kept.
  static void GetNameValue(const RepEvalContext& c, const RepOperand& name, CRepVariant* out);
  // True for a name that is a row variable (currow, count, ...) rather than a column.
  static bool IsRowVariable(std::u16string_view name);
  // The index of the named column in ds (with its column count), kept in the cache for as long
  // as the dataset and its column count stay.
  static LONG CachedColumnIndex(IDataSetU* ds, LONG columns, std::u16string_view name,
                                RepOperand::ColumnCache* cache);
  // The display mask of displayformat applied to a value text; empty for an invalid mask.
  static std::u16string FormatMask(std::u16string_view value, std::u16string_view mask);
  static std::u16string FormatNumber(std::u16string_view value, std::u16string_view group,
                                     std::u16string_view decimal, int group_size,
                                     int minimum_decimals, int optional_decimals);

  // Used by the evaluator and the aggregates.
  void EvalSeq(const RepSeq& seq, const RepEvalContext& c, CRepVariant* out, int collect) const;
  void EvalOperand(const RepOperand& op, const RepEvalContext& c, CRepVariant* out,
                   int collect) const;
  void CallFunction(const RepOperand& call, const RepEvalContext& c, CRepVariant* out) const;

 private:
  // Evaluate where no program ran: compiles on the first evaluation (and runs the program just
  // built), gives "Error" for a text that does not compile, else walks the tree.
  void EvaluateRest(IDataSetU* detail, IDataSetU* master, LONG row, LONG master_row,
                    CRepVariant* out, int collect) const;

  std::u16string text_;
  mutable bool compiled_ = false;
  mutable int result_ = 0;
  mutable std::unique_ptr<RepSeq> root_;
  mutable std::unique_ptr<CRepProgram> program_;  // null: the tree walk alone
};

// For the renderer's lookups by text that run for every item at every row: texts are hashed
// eight bytes at a time and compared as bytes, never character by character, and a view
// finds a kept text without a copy.
struct RepTextHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const;
};
struct RepTextEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
  }
};

// The compiled expressions of one renderer, by text: each text compiles once for the
// renderer's life.
class CRepExprCache {
 public:
  const CRepExpr& Get(std::u16string_view text) {
    // The same text again (one expression at every row, a band selection) needs no hash.
    if (last_ && RepTextEqual()(text, last_->Text())) return *last_;
    return Find(text);
  }
  size_t Size() const { return exprs_.size(); }

 private:
  const CRepExpr& Find(std::u16string_view text);
  std::unordered_map<std::u16string, std::unique_ptr<CRepExpr>, RepTextHash, RepTextEqual> exprs_;
  const CRepExpr* last_ = nullptr;  // the expression Get gave last
};
