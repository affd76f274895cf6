// The flat form of a compiled field expression: its tree turned once into a postfix program
// over typed numbers (empty, 32-bit and 64-bit integers, reals), whose columns are read
// straight from the detail dataset's stored numbers, and for the kinds the columns are read
// with, into register steps on 32-bit integers and reals. It covers numbers, number columns
// and the arithmetic, comparison and logical operators; a value it does not cover (a text
// cell, a column found only in the master dataset, no current row) hands the evaluation back
// to the tree walk, whose results it gives exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/unknown.h"
#include "report/engine/rep_expr.h"

// A value of the program: what a VARIANT of type VT_EMPTY, VT_I4, VT_I8 or VT_R8 holds.
// Trivial, so that the run's value stack is not cleared on every evaluation; RepNumber{} is
// empty.
struct RepNumber {
  enum Kind : uint8_t { kEmpty, kI4, kI8, kR8 };
  Kind kind;
  LONGLONG i;  // kI4, kI8
  double r;    // kR8
  static RepNumber Int(Kind kind, LONGLONG i) { return RepNumber{kind, i, 0}; }
  static RepNumber Real(double r) { return RepNumber{kR8, 0, r}; }
};

class CRepProgram {
 public:
  // Name operands a program reads and the depth of its value stack, at most: a longer
  // expression walks the tree.
  static constexpr size_t kMaxColumns = 16;
  static constexpr int kMaxDepth = 32;

  // A register of the typed steps: a 32-bit integer (held as a real too) or a real.
  struct Register {
    LONGLONG i;
    double r;
  };

  // The program of a compiled tree, or null when the tree holds an operand or operator the
  // program does not cover. The name operands stay owned by the tree. An if() whose branches
  // are all literals (a band selection's usual form) is covered when its condition is: the
  // program computes the condition and gives the literal of the branch it takes.
  static std::unique_ptr<CRepProgram> Build(const RepSeq& root);

  // Evaluates at the 0-based row of the detail dataset (-1: none) into out (cleared by the
  // caller); false, with out untouched, when a value it meets is not covered. The program
  // reads the detail alone: a column found only in the master is not covered.
  bool Run(IDataSetU* detail, LONG row, CRepVariant* out) const;

 private:
  // The program's value (the condition's, for an if()).
  [[gnu::always_inline]] inline bool RunValue(IDataSetU* detail, LONG row,
                                              CRepVariant* out) const;
  // The if() of literal branches at the root of `root` (through groups of one), or null.
  static const RepOperand* LiteralBranchCall(const RepSeq& root);

  struct Step {
    // kApply joins the two values on top of the stack; kApplyNumber and kApplyColumn join
    // the top value and their own number or column.
    enum Code : uint8_t {
      kPushEmpty,
      kPushNumber,
      kPushColumn,
      kApply,
      kApplyNumber,
      kApplyColumn
    };
    Code code = kPushEmpty;
    RepOp op = RepOp::kNone;  // the kApply codes
    uint16_t column = 0;      // kPushColumn, kApplyColumn: the slot of columns_
    RepNumber number{};       // kPushNumber, kApplyNumber
  };

  // The steps again for one combination of the columns' kinds, where every value's kind is
  // known before the run: each an operation on 32-bit integers or on reals, from registers
  // to a register (the columns first, then the numbers, then the results; an integer's
  // register holds it as a real too). A result that would change kind (an integer leaving
  // 32 bits, a division by zero) hands the run back to the steps above.
  struct TypedStep {
    enum Code : uint8_t {
      kIntAdd,
      kIntSub,
      kIntMul,
      kIntDiv,
      kRealAdd,
      kRealSub,
      kRealMul,
      kRealDiv,
      kIntEq,  // the comparisons in the order of RepOp's kEq ... kNe
      kIntGt,
      kIntGe,
      kIntLt,
      kIntLe,
      kIntNe,
      kRealEq,
      kRealGt,
      kRealGe,
      kRealLt,
      kRealLe,
      kRealNe
    };
    Code code = kIntAdd;
    const Register* a = nullptr;  // in typed_regs_, which stays put until the steps change
    const Register* b = nullptr;
    Register* to = nullptr;
  };
  static constexpr size_t kMaxRegisters = 64;

  bool EmitSeq(const RepSeq& seq, int depth);
  // Pushes the operand's value, or with apply set makes *apply the step that joins a number or
  // a column to the value so far (a group is pushed and *apply joins the top two values).
  bool EmitOperand(const RepOperand& o, int depth, Step* apply = nullptr);
  bool Push(Step step);
  // Reads the columns at the detail row into their registers, with their kinds (two bits a
  // column). This and RunTyped are called from Run alone, once a row: they are inlined into
  // it, so that a row sets up one call.
  [[gnu::always_inline]] inline bool ReadColumns(IDataSetU* d, LONG row, uint64_t* kinds) const;
  // Finds the columns' indexes in read_from_ at its column count; false when one is missing.
  bool FindColumns(LONG columns) const;
  // Notes that a column of read_from_ gave a value that is not a number; false.
  bool NotNumbers() const;
  // The typed steps for the columns' kinds (false: the kinds or operators have none).
  bool BuildTyped(uint64_t kinds) const;
  [[gnu::always_inline]] inline bool RunTyped(CRepVariant* out) const;
  // The general steps over the columns just read (with their kinds): every kind, every
  // operator. Apart, so that the run of typed steps sets up no value stack.
  [[gnu::noinline]] bool RunSteps(uint64_t kinds, CRepVariant* out) const;

  // The if() whose condition the steps compute (null: the steps give the value).
  const RepOperand* branch_call_ = nullptr;
  std::vector<Step> steps_;
  std::vector<const RepOperand*> columns_;
  int stack_ = 0;  // values on the stack while building
  // The dataset last read and its in-place row reader (null: none), asked for once per
  // dataset; the reference keeps the dataset's address from naming another one.
  mutable plat::CComPtr<IDataSetU> read_from_;
  mutable plat::CComPtr<IDataSetUCells> cells_;
  // What is known of read_from_ at the column count index_columns_ (-1: nothing yet): the
  // columns' indexes, found once for all rows, and whether the program runs there at all (not
  // when a column is missing, nor once a column gave a text or another value that is not a
  // number).
  mutable LONG index_columns_ = -1;
  mutable bool index_ok_ = false;
  mutable LONG index_[kMaxColumns] = {};
  // The cells of a row as the in-place reader gives them; kept between runs so that no array
  // is cleared for every row.
  mutable DataSetCellRef cells_read_[kMaxColumns];
  // The typed steps of the column kinds last read (two bits a column; ~0 none yet), their
  // registers (the numbers' set once), and the register of the result with its kind.
  mutable uint64_t typed_kinds_ = ~uint64_t{0};
  mutable bool typed_ok_ = false;
  mutable bool typed_int_ = false;
  mutable const Register* typed_result_ = nullptr;
  mutable std::vector<TypedStep> typed_;
  mutable std::vector<Register> typed_regs_;
};
