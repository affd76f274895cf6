// The filter language of Huge mode: a page's expression over column references ($NAME),
// string and number literals and operators is compiled once into postfix form and evaluated
// for every row of the row set; a result other than 0.0 keeps the row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One token of the program: an operator, a column reference, a string or a number.
struct FilterToken {
  // Operator codes; kOperand for operands and values.
  static constexpr int32_t kGreater = 0, kLess = 1, kEqual = 2, kNotEqual = 3, kGreaterEqual = 4,
                           kLessEqual = 5, kLike = 6, kAnd = 7, kOr = 8, kAdd = 9, kSubtract = 10,
                           kMultiply = 11, kDivide = 12, kBitOr = 13, kBitAnd = 14, kBitXor = 15,
                           kRemainder = 16, kOpen = 17, kClose = 18, kOperand = 19;
  enum Kind : int32_t { kColumn = 0, kString = 1, kNumber = 2, kOperator = 3 };

  int32_t code = kOperand;
  Kind kind = kNumber;
  int32_t column = -1;  // the row store's column of a reference; -1 until first looked up
  std::u16string text;  // column name or string literal
  double number = 0.0;
};

// A value on the evaluation stack. A string value views its text (a cell of the row being
// evaluated or a literal of the program); `has_text` false is "no text".
struct FilterValue {
  bool is_string = false;
  bool has_text = false;
  std::u16string_view text;
  double number = 0.0;
};

// What the evaluator asks for a column reference: the value of that column in the row. The
// token's `column` may be set to remember the lookup for the rest of the pass. A negative
// result fails the evaluation.
class IFilterSource {
 public:
  virtual ~IFilterSource() = default;
  virtual int FetchFilterValue(int row, FilterToken* column, FilterValue* value) = 0;
};

class CFilterExpression {
 public:
  // Results of Evaluate.
  static constexpr int kOk = 0;
  static constexpr int kNotCompiled = -1;
  static constexpr int kFailed = static_cast<int>(0x80004005);  // E_FAIL

  // The error texts shown to the user.
  static constexpr std::u16string_view kMsgWrongExpression =
      u"[Filter] It is an expression which goes wrong";
  static constexpr std::u16string_view kMsgDivisionByZero = u"[Filter] Division by zero";
  static constexpr std::u16string_view kMsgUnknownOperation = u"[Filter] Unknown operation";
  static constexpr std::u16string_view kMsgNullValue =
      u"[Filter]처리 할 수 없는 NULL문자가 존재 합니다.";
  static constexpr std::u16string_view kMsgStackLeft =
      u"[Filter] 스택에 아직처리 되지 않은 데이타가 존재합니다.";
  // Not among the inherited texts: a pattern operator given an empty pattern.
  static constexpr std::u16string_view kMsgEmptyPattern = u"[Filter] Empty pattern";

  // Replaces the program with the compiled text; always 1 (malformed expressions fail when
  // they are evaluated).
  int Compile(std::u16string_view text);
  // Evaluates the program for the row; kOk with *result set, kFailed with Message() set, or
  // kNotCompiled.
  int Evaluate(IFilterSource* source, int row, double* result);
  const std::u16string& Message() const { return message_; }
  bool Compiled() const { return compiled_; }
  const std::vector<FilterToken>& Program() const { return program_; }

  // The pattern operator: begins with (pattern "AB%"), ends with ("%AB"), else contains.
  static bool Like(const FilterValue& text, const FilterValue& pattern);

 private:
  static int Precedence(int32_t code);
  static int ReadOperator(std::u16string_view text, size_t at, size_t* length);
  void AddOperand(std::u16string& buffer, bool column, bool quoted);
  void ToPostfix(std::vector<FilterToken>& tokens);
  bool ApplyOperator(int32_t code, const FilterValue& left, const FilterValue& right, double* out);
  int Fail(std::u16string_view message);

  std::vector<FilterToken> tokens_;   // infix, while compiling
  std::vector<FilterToken> program_;  // postfix
  std::vector<FilterValue> stack_;
  std::u16string message_;
  bool compiled_ = false;
};
