// Evaluation of a compiled expression: the named columns are read into their slots first
// (a column read never fails and no step writes a column's slot, so reading them ahead gives
// what reading each at its step gave), then each step's routine reads its operand slots and
// writes its result slot; the first failing step ends the evaluation with its one message.
#include "mgrid/expr/expr.h"

#include <algorithm>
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
  for (size_t i = 0; i < slot_count_; ++i) VariantClear(&slots_[i]);
  block_.reset();
  slots_ = nullptr;
  slot_count_ = 0;
  bound_ = nullptr;
  bound_count_ = 0;
  read_columns_ = nullptr;
  read_slots_ = nullptr;
  read_numbers_ = nullptr;
  read_is_number_ = nullptr;
  read_count_ = 0;
  number_reads_skipped_ = 0;
  fault_ = ExprFault{};
  result_slot_ = 0;
  operator_steps_ = 0;
  call_steps_ = 0;
  compiled_ = false;
}

void CMGridExpr::SetHost(CMGridExprHost* host) {
  host_ = host;
  for (size_t i = 0; i < bound_count_; ++i) bound_[i].call.host = host;
}

void CMGridExpr::Build(const std::vector<VARIANT>& slots, const std::vector<Step>& steps,
                       const std::vector<uint32_t>& operands) {
  const ExprRoutine column_at = mgrid_expr::ColumnAtRoutine();
  size_t reads = 0;
  for (const Step& step : steps) reads += step.routine == column_at;
  const size_t bound = steps.size() - reads;
  // Every part but the last holds 8-byte members, so each starts aligned.
  static_assert(alignof(VARIANT) <= 8 && alignof(BoundStep) <= 8 && sizeof(long) <= 8);
  const size_t slot_bytes = slots.size() * sizeof(VARIANT);
  const size_t operand_bytes = operands.size() * sizeof(const VARIANT*);
  const size_t bound_bytes = bound * sizeof(BoundStep);
  const size_t read_bytes = reads * (sizeof(long) + sizeof(VARIANT*) + sizeof(double));
  // Zeroed, as the context may leave a number or its mark unwritten.
  block_ = std::make_unique<std::byte[]>(slot_bytes + operand_bytes + bound_bytes + read_bytes +
                                         reads * sizeof(bool));
  std::byte* at = block_.get();
  auto take = [&at](size_t bytes) {
    std::byte* part = at;
    at += bytes;
    return part;
  };
  slots_ = reinterpret_cast<VARIANT*>(take(slot_bytes));
  slot_count_ = slots.size();
  std::copy(slots.begin(), slots.end(), slots_);
  const VARIANT** operand_ptrs = reinterpret_cast<const VARIANT**>(take(operand_bytes));
  for (size_t i = 0; i < operands.size(); ++i) operand_ptrs[i] = &slots_[operands[i]];
  bound_ = reinterpret_cast<BoundStep*>(take(bound_bytes));
  bound_count_ = 0;
  read_slots_ = reinterpret_cast<VARIANT**>(take(reads * sizeof(VARIANT*)));
  read_numbers_ = reinterpret_cast<double*>(take(reads * sizeof(double)));
  read_columns_ = reinterpret_cast<long*>(take(reads * sizeof(long)));
  read_is_number_ = reinterpret_cast<bool*>(take(reads * sizeof(bool)));
  read_count_ = 0;
  for (const Step& step : steps) {
    if (step.routine == column_at) {
      read_columns_[read_count_] = step.tag;
      read_slots_[read_count_] = &slots_[step.result];
      ++read_count_;
      continue;
    }
    bound_[bound_count_++] = {
        step.routine, ExprCall{host_, operand_ptrs + step.first_operand, step.operand_count,
                               &slots_[step.result], step.tag, &fault_}};
  }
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
  const bool* is_number = read_is_number_;
  bool any_number = first > 0;
  for (size_t i = first; i < read_count_; ++i) {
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
  for (size_t i = 0; i < read_count_; ++i) ReadColumn(context, read_columns_[i], read_slots_[i]);
}

__attribute__((always_inline)) inline void CMGridExpr::ReadColumns() {
  if (number_reads_skipped_ > 0) {
    --number_reads_skipped_;
    return ReadColumnValues();
  }
  CMGridExprContext* context = host_ ? host_->context : nullptr;
  const size_t count = read_count_;
  if (!context || !context->ReadNumbers(read_columns_, count, read_numbers_, read_is_number_))
    return ReadColumnValues();
  // Every row after the first: numbers into slots that hold numbers.
  const double* numbers = read_numbers_;
  const bool* is_number = read_is_number_;
  VARIANT* const* slots = read_slots_;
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
  if (read_count_ != 0) ReadColumns();
  for (const BoundStep* b = bound_, *end = bound_ + bound_count_; b != end; ++b) {
    if (!b->routine(b->call)) return Failed(error);
  }
  return &slots_[result_slot_];
}
