// Evaluation of a compiled expression: each step's routine reads its operand slots and
// writes its result slot; the first failing step ends the evaluation with its one message.
#include "mgrid/expr/expr.h"

#include <chrono>
#include <ctime>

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
  for (const Step& step : steps_) {
    bound_.push_back(
        {step.routine, ExprCall{host_, operand_ptrs_.data() + step.first_operand,
                                step.operand_count, &slots_[step.result], step.tag, &fault_}});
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
  for (const BoundStep& b : bound_) {
    if (!b.routine(b.call)) return Failed(error);
  }
  return &slots_[result_slot_];
}
