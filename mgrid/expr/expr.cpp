// Evaluation of a compiled expression: the named columns are read into their slots first
// (a column read never fails and no step writes a column's slot, so reading them ahead gives
// what reading each at its step gave), then each step's routine reads its operand slots and
// writes its result slot; the first failing step ends the evaluation with its one message.
#include "mgrid/expr/expr.h"

#include <chrono>
#include <ctime>

#include "mgrid/expr/expr_functions.h"
#include "mgrid/expr/expr_values.h"
#include "platform/com/variant.h"

DATE CMGridExprHost::LocalNow() const {
  if (clock) return clock->LocalNow();
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  DATE value = 0;
  plat::DateFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, &value);
  return value;
}

CMGridExpr::~CMGridExpr() { Reset(); }

void CMGridExpr::Reset() {
  for (VARIANT& v : slots_) VariantClear(&v);
  slots_.clear();
  steps_.clear();
  operands_.clear();
  operand_ptrs_.clear();
  bound_.clear();
  read_columns_.clear();
  read_slots_.clear();
  read_numbers_.reset();
  read_is_number_.reset();
  number_reads_skipped_ = 0;
  fault_ = ExprFault{};
  result_slot_ = 0;
  operator_steps_ = 0;
  call_steps_ = 0;
  compiled_ = false;
}

void CMGridExpr::SetHost(CMGridExprHost* host) {
  host_ = host;
  for (BoundStep& b : bound_) b.call.host = host;
}

void CMGridExpr::BindSteps() {
  operand_ptrs_.clear();
  operand_ptrs_.reserve(operands_.size());
  for (uint32_t s : operands_) operand_ptrs_.push_back(&slots_[s]);
  bound_.clear();
  bound_.reserve(steps_.size());
  read_columns_.clear();
  read_slots_.clear();
  const ExprRoutine column_at = mgrid_expr::ColumnAtRoutine();
  for (const Step& step : steps_) {
    if (step.routine == column_at) {
      read_columns_.push_back(step.tag);
      read_slots_.push_back(&slots_[step.result]);
      continue;
    }
    bound_.push_back(
        {step.routine, ExprCall{host_, operand_ptrs_.data() + step.first_operand,
                                step.operand_count, &slots_[step.result], step.tag, &fault_}});
  }
  read_numbers_ = std::make_unique<double[]>(read_columns_.size());
  read_is_number_ = std::make_unique<bool[]>(read_columns_.size());
}

namespace {

// A named column's value as the column routine reads it: the slot is cleared first (a
// context without a dataset leaves it untouched), and a 64-bit integer becomes a number.
inline void ReadColumn(CMGridExprContext* context, long column, VARIANT* slot) {
  mgrid_expr::ClearValue(slot);
  if (!context) return;
  context->GetValue(-1, column, slot);
  if (slot->vt == VT_I8) mgrid_expr::SetNumber(slot, static_cast<double>(slot->llVal));
}

}  // namespace

// The columns from `first` on, each as its kind asks: a number the context read (numbers
// null: none was read) or a value through GetValue. When the context's read found no number
// at all (text columns), the next rows are read through GetValue alone for a while.
__attribute__((noinline)) void CMGridExpr::ReadColumnsFrom(size_t first, const double* numbers) {
  CMGridExprContext* context = host_ ? host_->context : nullptr;
  const bool* is_number = read_is_number_.get();
  bool any_number = first > 0;
  for (size_t i = first; i < read_columns_.size(); ++i) {
    if (numbers && is_number[i]) {
      mgrid_expr::SetNumber(read_slots_[i], numbers[i]);
      any_number = true;
    } else {
      ReadColumn(context, read_columns_[i], read_slots_[i]);
    }
  }
  if (numbers && !any_number) number_reads_skipped_ = kSkippedNumberReads;
}

// Every column through GetValue.
__attribute__((noinline)) void CMGridExpr::ReadColumnValues() {
  CMGridExprContext* context = host_ ? host_->context : nullptr;
  const size_t count = read_columns_.size();
  for (size_t i = 0; i < count; ++i) ReadColumn(context, read_columns_[i], read_slots_[i]);
}

__attribute__((always_inline)) inline void CMGridExpr::ReadColumns() {
  if (number_reads_skipped_ > 0) {
    --number_reads_skipped_;
    return ReadColumnValues();
  }
  CMGridExprContext* context = host_ ? host_->context : nullptr;
  const size_t count = read_columns_.size();
  if (!context || !context->ReadNumbers(read_columns_.data(), count, read_numbers_.get(),
                                        read_is_number_.get()))
    return ReadColumnValues();
  // Every row after the first: numbers into slots that hold numbers.
  const double* numbers = read_numbers_.get();
  const bool* is_number = read_is_number_.get();
  VARIANT* const* slots = read_slots_.data();
  for (size_t i = 0; i < count; ++i) {
    if (!is_number[i] || slots[i]->vt != VT_R8) return ReadColumnsFrom(i, numbers);
    slots[i]->dblVal = numbers[i];
  }
}

__attribute__((noinline, cold)) const VARIANT* CMGridExpr::Failed(XExprParserException* error) {
  if (error) {
    error->Clear();
    error->Add(fault_.number, FormatExprMessage(fault_.number, fault_.name, fault_.position));
  }
  fault_ = ExprFault{};
  return nullptr;
}

__attribute__((noinline, cold)) const VARIANT* CMGridExpr::NotCompiled(
    XExprParserException* error) {
  if (error) {
    error->Clear();
    error->Add(kExprMissingExpression, FormatExprMessage(kExprMissingExpression));
  }
  return nullptr;
}

const VARIANT* CMGridExpr::Evaluate(XExprParserException* error) {
  if (!compiled_) return NotCompiled(error);
  if (!read_columns_.empty()) ReadColumns();
  for (const BoundStep& b : bound_) {
    if (!b.routine(b.call)) return Failed(error);
  }
  return &slots_[result_slot_];
}
