// The message table of the expression language and the exception's message access.
#include "mgrid/expr/expr_error.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::u16string_view kMessages[kExprMessageCount] = {
    u"Syntax error \"%s\".",
    u"Missing '%c'.",
    u"Date type mismatch.",
    u"Operator/operand type mismatch.",
    u"Function %s() argument %d type mismatch.",
    u"Variable '%s' is not found.",
    u"Function %s() is not implemented.",
    u"Too few arguments for function %s().",
    u"Too many arguments for function %s().",
    u"Invalid arguments for function %s()",
    u"SQRT(): argument cannot be negative",
    u"LOG(): Zero or negative used as argument.",
    u"Cannot use 0 or negative as the argument for LOG10();",
    u"CTOD() or CTOT() can procedure incorect result.",
    u"Cannot devide by 0.",
    u"** or ^ domain error.",
    u"Missing operand.",
    u"Function %s() is missing ')'.",
    u"Missing expression.",
    u"Missing operator.",
    u"Cannot find argument that equal with first argument in function %s()",
};

}  // namespace

std::u16string FormatExprMessage(int number, std::u16string_view text, int value) {
  std::u16string out;
  if (number < 0 || number >= kExprMessageCount) return u"\n";
  std::u16string_view pattern = kMessages[number];
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size()) {
      char16_t f = pattern[i + 1];
      if (f == u's') {
        out += text;
        ++i;
        continue;
      }
      if (f == u'c') {
        if (!text.empty()) out += text[0];
        ++i;
        continue;
      }
      if (f == u'd') {
        std::string digits = std::to_string(value);
        out.append(digits.begin(), digits.end());
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  out += u'\n';
  return out;
}

BOOL XExprParserException::GetErrorMessage(OLECHAR* buffer, UINT n, UINT* help_context) const {
  if (help_context) *help_context = 0;
  if (cursor_ >= entries_.size()) return FALSE;
  if (buffer && n > 0) {
    const std::u16string& text = entries_[cursor_].text;
    size_t count = std::min<size_t>(text.size(), n - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
  }
  return TRUE;
}
