// CMGridExpr: one compiled '@' expression of the multi-row grid -- value slots (slot 0 the
// number 0, standing in for every missing operand) and steps that run in order, after the
// named columns' reads (one context call for a row's numbers). Filled by
// CMGridExprCompiler::Compile, owned by the engine, evaluated for the row being drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mgrid/expr/expr_context.h"
#include "mgrid/expr/expr_error.h"
#include "platform/com/variant.h"

// Static kinds of values while compiling (the VARIANT type a value has at evaluation).
enum ExprKind : int {
  kKindNone = 0,  // a date literal that is no date: fits no operator
  kKindNumber = 5,
  kKindDate = 7,
  kKindString = 8,
  kKindLogical = 11,
  kKindAny = 13,  // decided at evaluation
};

// What a failing routine reports: the message number and its %s / %d.
struct ExprFault {
  int number = -1;
  std::u16string_view name;
  int position = 0;
};

// One routine call: argument slots in, result slot out. The result slot may be the first
// argument (later operators of a chain write where they read).
struct ExprCall {
  CMGridExprHost* host;
  const VARIANT* const* args;
  size_t count;
  VARIANT* result;
  int tag;  // the operator code, or the function-table entry
  ExprFault* fault;

  const VARIANT* arg(size_t i) const { return args[i]; }
  bool Fail(int number, std::u16string_view name = {}, int position = 0) const {
    *fault = ExprFault{number, name, position};
    return false;
  }
};
using ExprRoutine = bool (*)(const ExprCall& call);

// One step: its routine, its operand slots (a range of the expression's operand list) and
// its result slot.
struct CMGridExprStep {
  ExprRoutine routine;
  int tag;
  uint32_t first_operand;
  uint32_t operand_count;
  uint32_t result;
};

class CMGridExpr {
 public:
  explicit CMGridExpr(CMGridExprHost* host = nullptr) : host_(host) {}
  ~CMGridExpr();
  CMGridExpr(const CMGridExpr&) = delete;
  CMGridExpr& operator=(const CMGridExpr&) = delete;

  void SetHost(CMGridExprHost* host);
  bool IsCompiled() const { return compiled_; }

  // Reads the named columns, then runs every step in order. Returns the result slot (owned
  // by the expression), or null with the one message of the failing step in *error (slots
  // already written keep their new values).
  const VARIANT* Evaluate(XExprParserException* error = nullptr);

  CMGridExprHost* GetHost() const { return host_; }
  // True the first time only: a failing attribute expression is reported once.
  bool MarkErrorReported() {
    bool first = !error_reported_;
    error_reported_ = true;
    return first;
  }

  size_t OperatorSteps() const { return operator_steps_; }
  size_t CallSteps() const { return call_steps_; }
  size_t SlotCount() const { return slot_count_; }

 private:
  friend class CMGridExprCompiler;
  using Step = CMGridExprStep;
  // A step with its call made up once the slots no longer move: evaluation only runs the
  // routines.
  struct BoundStep {
    ExprRoutine routine;
    ExprCall call;
  };
  void Reset();
  // Takes the compile's slots over (their values move in; the caller forgets them) and binds
  // its steps. The slots, the operand pointers, the bound steps and the column reads share one
  // block: an expression is built once and read for every row, and a layout holds thousands.
  void Build(const std::vector<VARIANT>& slots, const std::vector<Step>& steps,
             const std::vector<uint32_t>& operands);
  // The named columns' reads, made before the steps run (they never fail and read nothing
  // the steps write): the numbers of a row come in one call to the context.
  void ReadColumns();
  void ReadColumnsFrom(size_t first, const double* numbers);
  void ReadColumnValues();
  // The reports of Evaluate, kept out of its loop.
  const VARIANT* Failed(XExprParserException* error);
  static const VARIANT* NotCompiled(XExprParserException* error);

  CMGridExprHost* host_;
  std::unique_ptr<std::byte[]> block_;  // what the pointers below point into
  VARIANT* slots_ = nullptr;
  size_t slot_count_ = 0;
  BoundStep* bound_ = nullptr;
  size_t bound_count_ = 0;
  long* read_columns_ = nullptr;  // the column of each named column read
  VARIANT** read_slots_ = nullptr;
  double* read_numbers_ = nullptr;  // filled by the context per evaluation
  bool* read_is_number_ = nullptr;
  size_t read_count_ = 0;
  // Rows whose columns are read through GetValue alone, without asking the context for
  // numbers first: set after a row whose columns held no number (a text column stays text).
  static constexpr uint32_t kSkippedNumberReads = 15;
  uint32_t number_reads_skipped_ = 0;
  ExprFault fault_;  // written by the failing step; cleared again once it is reported
  uint32_t result_slot_ = 0;
  size_t operator_steps_ = 0;
  size_t call_steps_ = 0;
  bool compiled_ = false;
  bool error_reported_ = false;
};
