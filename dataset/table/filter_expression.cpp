// The filter language: lexing into tokens, the shunting-yard step into postfix form, and the
// stack evaluation with its operators. Compilation never fails; every malformed expression is
// found by the evaluation, which reports one of the fixed texts.
#include "dataset/table/filter_expression.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "formats/crt_numbers.h"
#include "support/ascii.h"

namespace {

using Token = FilterToken;

// Operator texts in the order they are tried: the two-character forms first.
struct OperatorText {
  std::u16string_view text;
  int32_t code;
};
constexpr OperatorText kOperators[] = {
    {u"!=", Token::kNotEqual},  {u"==", Token::kEqual},    {u">=", Token::kGreaterEqual},
    {u"<=", Token::kLessEqual}, {u"&&", Token::kAnd},      {u"||", Token::kOr},
    {u">", Token::kGreater},    {u"<", Token::kLess},      {u"&", Token::kBitAnd},
    {u"|", Token::kBitOr},      {u"%", Token::kRemainder}, {u"(", Token::kOpen},
    {u")", Token::kClose},      {u"*", Token::kMultiply},  {u"+", Token::kAdd},
    {u"-", Token::kSubtract},   {u"/", Token::kDivide},    {u"@", Token::kLike},
    {u"^", Token::kBitXor},
};

// Texts compared without ASCII case; no text sorts before any text.
int CompareTexts(const FilterValue& a, const FilterValue& b) {
  if (!a.has_text || !b.has_text) return int(a.has_text) - int(b.has_text);
  return support::CompareNoCaseAscii(a.text, b.text);
}

// Truncated to an integer, its low 32 bits as an unsigned value. Values outside the range of
// a 64-bit integer (and NaN) give 0 rather than an undefined conversion.
uint32_t Low32(double v) {
  if (!(std::fabs(v) < 9.2e18)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

}  // namespace

int CFilterExpression::Precedence(int32_t code) {
  switch (code) {
    case Token::kAnd:
    case Token::kOr:
      return 1;
    case Token::kAdd:
    case Token::kSubtract:
      return 3;
    case Token::kMultiply:
    case Token::kDivide:
      return 4;
    case Token::kBitOr:
    case Token::kBitAnd:
    case Token::kBitXor:
    case Token::kRemainder:
      return 5;
    case Token::kOpen:
      return 0;
    case Token::kClose:
      return 6;
    default:
      return 2;  // comparisons and the pattern operator
  }
}

int CFilterExpression::ReadOperator(std::u16string_view text, size_t at, size_t* length) {
  for (const OperatorText& op : kOperators) {
    if (text.substr(at, op.text.size()) == op.text) {
      *length = op.text.size();
      return op.code;
    }
  }
  return -1;
}

void CFilterExpression::AddOperand(std::u16string& buffer, bool column, bool quoted) {
  if (buffer.empty()) return;  // so an empty string literal gives no operand
  Token t;
  if (column) {
    t.kind = Token::kColumn;
    t.text = buffer;
  } else if (quoted) {
    t.kind = Token::kString;
    t.text = buffer;
  } else {
    t.kind = Token::kNumber;
    t.number = crt::ToDouble(buffer.c_str());
  }
  tokens_.push_back(std::move(t));
}

int CFilterExpression::Compile(std::u16string_view text) {
  tokens_.clear();
  program_.clear();
  stack_.clear();
  message_.clear();
  std::u16string buffer;
  bool column = false, quoted = false;
  size_t i = 0;
  bool complete = true;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (support::IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quoted = true;
      ++i;
      while (i < text.size() && text[i] != c) {
        if (text[i] == u'\\') {
          if (i + 1 >= text.size()) {
            complete = false;  // a backslash at the very end ends the compilation here
            break;
          }
          ++i;
        }
        buffer += text[i++];
      }
      if (!complete) break;
      if (i < text.size()) ++i;  // the closing quote
      continue;
    }
    size_t length = 0;
    const int code = ReadOperator(text, i, &length);
    if (code >= 0) {
      AddOperand(buffer, column, quoted);
      buffer.clear();
      column = quoted = false;
      Token t;
      t.code = code;
      t.kind = Token::kOperator;
      tokens_.push_back(std::move(t));
      i += length;
      continue;
    }
    if (c == u'$') {
      column = true;
    } else {
      buffer += c;
    }
    ++i;
  }
  if (complete) AddOperand(buffer, column, quoted);
  ToPostfix(tokens_);
  tokens_.clear();
  compiled_ = true;
  return 1;
}

void CFilterExpression::ToPostfix(std::vector<FilterToken>& tokens) {
  std::vector<Token> ops;
  for (Token& t : tokens) {
    if (t.kind != Token::kOperator) {
      program_.push_back(std::move(t));
    } else if (t.code == Token::kOpen) {
      ops.push_back(std::move(t));
    } else if (t.code == Token::kClose) {
      // An unmatched ")" only empties the operator stack.
      while (!ops.empty() && ops.back().code != Token::kOpen) {
        program_.push_back(std::move(ops.back()));
        ops.pop_back();
      }
      if (!ops.empty()) ops.pop_back();
    } else {
      const int p = Precedence(t.code);
      while (!ops.empty() && ops.back().code != Token::kOpen && Precedence(ops.back().code) >= p) {
        program_.push_back(std::move(ops.back()));
        ops.pop_back();
      }
      ops.push_back(std::move(t));
    }
  }
  // An unmatched "(" reaches the program; the evaluation fails on it.
  while (!ops.empty()) {
    program_.push_back(std::move(ops.back()));
    ops.pop_back();
  }
}

int CFilterExpression::Fail(std::u16string_view message) {
  message_ = message;
  return kFailed;
}

int CFilterExpression::Evaluate(IFilterSource* source, int row, double* result) {
  if (!compiled_) return kNotCompiled;
  message_.clear();
  stack_.clear();
  for (Token& t : program_) {
    switch (t.kind) {
      case Token::kColumn: {
        FilterValue v;
        if (!source || source->FetchFilterValue(row, &t, &v) < 0) return Fail(kMsgNullValue);
        stack_.push_back(v);
        break;
      }
      case Token::kString:
        stack_.push_back({true, true, t.text, 0.0});
        break;
      case Token::kNumber:
        stack_.push_back({false, false, {}, t.number});
        break;
      case Token::kOperator: {
        // An opening parenthesis left in the program takes two operands like any operator
        // and then fails as an unknown operation.
        if (stack_.size() < 2) return Fail(kMsgWrongExpression);
        const FilterValue right = stack_.back();
        stack_.pop_back();
        const FilterValue left = stack_.back();
        stack_.pop_back();
        double value = 0.0;
        if (!ApplyOperator(t.code, left, right, &value)) return kFailed;
        stack_.push_back({false, false, {}, value});
        break;
      }
    }
  }
  if (stack_.size() != 1) return Fail(kMsgStackLeft);
  *result = stack_.back().is_string ? 0.0 : stack_.back().number;
  return kOk;
}

bool CFilterExpression::ApplyOperator(int32_t code, const FilterValue& left,
                                      const FilterValue& right, double* out) {
  const bool text_mode = left.is_string;
  // In numeric mode a string on the right counts as 0.0; in string mode a number on the
  // right counts as no text.
  const double a = left.number;
  const double b = right.is_string ? 0.0 : right.number;
  FilterValue rt = right;
  if (!right.is_string) rt = {true, false, {}, 0.0};
  auto wrong_kind = [&] {
    message_.clear();  // the empty message of an operator refusing a string
    return false;
  };
  switch (code) {
    case Token::kGreater:
      *out = text_mode ? CompareTexts(left, rt) > 0 : a > b;
      return true;
    case Token::kLess:
      *out = text_mode ? CompareTexts(left, rt) < 0 : a < b;
      return true;
    case Token::kGreaterEqual:
      *out = text_mode ? CompareTexts(left, rt) >= 0 : a >= b;
      return true;
    case Token::kLessEqual:
      *out = text_mode ? CompareTexts(left, rt) <= 0 : a <= b;
      return true;
    case Token::kEqual:
      *out = text_mode ? CompareTexts(left, rt) == 0 : a == b;
      return true;
    case Token::kNotEqual:
      *out = text_mode ? CompareTexts(left, rt) != 0 : a != b;
      return true;
    case Token::kLike:
      if (!text_mode) return wrong_kind();
      if (rt.has_text && rt.text.empty()) {
        message_ = kMsgEmptyPattern;
        return false;
      }
      *out = Like(left, rt);
      return true;
    case Token::kAnd:
      *out = text_mode ? 0.0 : (a != 0.0 && b != 0.0);
      return true;
    case Token::kOr:
      *out = text_mode ? CompareTexts(left, rt) != 0 : (a != 0.0 || b != 0.0);
      return true;
    case Token::kAdd:
    case Token::kSubtract:
    case Token::kMultiply:
      if (text_mode) return wrong_kind();
      *out = code == Token::kAdd ? a + b : code == Token::kSubtract ? a - b : a * b;
      return true;
    case Token::kDivide:
      if (b == 0.0) {
        message_ = kMsgDivisionByZero;
        return false;
      }
      if (text_mode) return wrong_kind();
      *out = a / b;
      return true;
    case Token::kBitOr:
    case Token::kBitAnd:
    case Token::kBitXor:
    case Token::kRemainder: {
      if (text_mode) return wrong_kind();
      const uint32_t x = Low32(a), y = Low32(b);
      uint32_t r = 0;
      if (code == Token::kBitOr) r = x | y;
      if (code == Token::kBitAnd) r = x & y;
      if (code == Token::kBitXor) r = x ^ y;
      if (code == Token::kRemainder) {
        // A remainder by zero fails like a division by zero.
        if (y == 0) {
          message_ = kMsgDivisionByZero;
          return false;
        }
        r = x % y;
      }
      *out = static_cast<double>(r);
      return true;
    }
    default:
      message_ = kMsgUnknownOperation;
      return false;
  }
}

bool CFilterExpression::Like(const FilterValue& text, const FilterValue& pattern) {
  if (!text.has_text || !pattern.has_text) return text.has_text == pattern.has_text;
  const std::u16string_view t = text.text;
  std::u16string_view p = pattern.text;
  const bool starts = !p.empty() && p.front() == u'%';
  const bool ends = !p.empty() && p.back() == u'%';
  if (ends && !starts) return t.substr(0, p.size() - 1) == p.substr(0, p.size() - 1);
  if (starts && !ends) {
    p.remove_prefix(1);
    return t.size() >= p.size() && t.substr(t.size() - p.size()) == p;
  }
  if (starts) {  // "%" at both ends: the text between them is searched for
    p.remove_prefix(1);
    if (!p.empty()) p.remove_suffix(1);
  }
  // A "%" inside the pattern is passed over: "A%B" is searched as "AB".
  std::u16string needle;
  for (char16_t c : p)
    if (c != u'%') needle += c;
  return t.find(needle) != std::u16string_view::npos;
}
