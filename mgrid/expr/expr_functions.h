// The function table of the expression language (93 entries, in the order that decides
// which entry an abbreviated name finds) and the routines of operators and functions.
#pragma once

#include <cstddef>
#include <string_view>

#include "mgrid/expr/expr.h"

namespace mgrid_expr {

constexpr int kMaxFunctionArgs = 6;

struct FunctionEntry {
  std::u16string_view name;
  ExprRoutine routine;
  int result;    // ExprKind
  int max_args;  // -1: an open argument list
  int min_args;
  int kinds[kMaxFunctionArgs];
  std::u16string_view defaults[kMaxFunctionArgs];
};

constexpr int kFunctionCount = 93;
constexpr int kColumnEntry = 0;
constexpr int kKeywordEntry = 1;
const FunctionEntry& Function(int entry);
// Entries 1-92 compared over max(length, 4) characters without case; -1 when none.
int FindFunction(std::u16string_view name);

// Row variables: their names in table order (the position is the index) and kinds.
constexpr int kRowVariableCount = 10;
std::u16string_view RowVariableName(int index);
int RowVariableKind(int index);
// Whole name, without case; -1 when none.
int FindRowVariable(std::u16string_view name);

// The routine of a column named in the text: its dataset column index is the step's tag,
// read as COLUMN reads its constant argument.
ExprRoutine ColumnAtRoutine();

// The routine of an operator code 0-17.
ExprRoutine OperatorRoutine(int code);
// The result kind of an operator for the static kinds of its operands; -1 when it does
// not take them.
int BindOperator(int code, int left, int right);

// Routines of the date functions and DISPLAYFORMAT (expr_dates.cpp).
bool FnDate(const ExprCall& c);
bool FnDateTime(const ExprCall& c);
bool FnCtod(const ExprCall& c);
bool FnDay(const ExprCall& c);
bool FnMonth(const ExprCall& c);
bool FnYear(const ExprCall& c);
bool FnHour(const ExprCall& c);
bool FnMinute(const ExprCall& c);
bool FnSec(const ExprCall& c);
bool FnSeconds(const ExprCall& c);
bool FnCdow(const ExprCall& c);
bool FnCmonth(const ExprCall& c);
bool FnDmy(const ExprCall& c);
bool FnMdy(const ExprCall& c);
bool FnDtoc(const ExprCall& c);
bool FnDtos(const ExprCall& c);
bool FnTime(const ExprCall& c);
bool FnDisplayFormat(const ExprCall& c);

}  // namespace mgrid_expr
