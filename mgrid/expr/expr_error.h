// Errors of the '@' expression language: the 21 numbered messages and XExprParserException,
// the ordered list of messages that a compile (every error found) or an evaluation (one
// error) answers. No C++ exception leaves the language: the list is returned as a value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

// Message numbers (the number is kept with each recorded message).
enum ExprMessage : int {
  kExprSyntaxError = 0,          // "Syntax error "%s"."
  kExprMissingChar = 1,          // "Missing '%c'."
  kExprDateMismatch = 2,         // not raised
  kExprTypeMismatch = 3,         // "Operator/operand type mismatch."
  kExprArgumentMismatch = 4,     // "Function %s() argument %d type mismatch."
  kExprVariableNotFound = 5,     // "Variable '%s' is not found."
  kExprNotImplemented = 6,       // "Function %s() is not implemented."
  kExprTooFewArguments = 7,      // "Too few arguments for function %s()."
  kExprTooManyArguments = 8,     // "Too many arguments for function %s()."
  kExprInvalidArguments = 9,     // "Invalid arguments for function %s()"
  kExprSqrtNegative = 10,        // "SQRT(): argument cannot be negative"
  kExprLogDomain = 11,           // "LOG(): Zero or negative used as argument."
  kExprLog10Domain = 12,         // "Cannot use 0 or negative as the argument for LOG10();"
  kExprCtodIncorrect = 13,       // not raised
  kExprDivideByZero = 14,        // not raised
  kExprPowerDomain = 15,         // "** or ^ domain error."
  kExprMissingOperand = 16,      // "Missing operand."
  kExprMissingParenthesis = 17,  // "Function %s() is missing ')'."
  kExprMissingExpression = 18,   // "Missing expression."
  kExprMissingOperator = 19,     // "Missing operator."
  kExprNoEqualArgument = 20,     // not raised
};
constexpr int kExprMessageCount = 21;

// The message of a number with its %s (or %c: the first character of text) and %d filled,
// followed by a line feed.
std::u16string FormatExprMessage(int number, std::u16string_view text = {}, int value = 0);

class XExprParserException {
 public:
  struct Entry {
    int number;
    std::u16string text;  // formatted, ends with a line feed
  };

  void Add(int number, std::u16string text) { entries_.push_back({number, std::move(text)}); }
  void Clear() {
    entries_.clear();
    cursor_ = 0;
  }
  bool empty() const { return entries_.empty(); }
  size_t GetMessageCount() const { return entries_.size(); }
  const std::vector<Entry>& Entries() const { return entries_; }

  // Moves the cursor to entry i (0 = first recorded); out of range leaves it where it was.
  void SeekMessage(size_t i) {
    if (i < entries_.size()) cursor_ = i;
  }
  // Copies the current entry's text into buffer (at most n - 1 characters and a NUL), sets
  // the help context to 0; FALSE when there is no current entry.
  BOOL GetErrorMessage(OLECHAR* buffer, UINT n, UINT* help_context = nullptr) const;

 private:
  std::vector<Entry> entries_;
  size_t cursor_ = 0;
};
