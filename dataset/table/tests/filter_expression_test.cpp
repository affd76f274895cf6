// The filter language: precedence, patterns, string and number modes, and the error texts.
#include "dataset/table/filter_expression.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Columns by name; a name that is not there cannot be fetched.
class MapSource : public IFilterSource {
 public:
  std::map<std::u16string, std::u16string> texts;
  std::map<std::u16string, double> numbers;
  int fetches = 0;
  int FetchFilterValue(int, FilterToken* column, FilterValue* value) override {
    ++fetches;
    if (auto it = texts.find(column->text); it != texts.end()) {
      *value = {true, true, it->second, 0.0};
      return 0;
    }
    if (auto it = numbers.find(column->text); it != numbers.end()) {
      *value = {false, false, {}, it->second};
      return 0;
    }
    return -1;
  }
};

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

struct Case {
  std::u16string_view text;
  double result;
  bool ok;
  std::u16string_view message;
};

TEST(FilterExpression, EvaluatesTheLanguage) {
  const std::u16string_view kNone = u"";
  const Case kCases[] = {
      {u"2 + 3 * 4", 14.0, true, kNone},
      {u"2 * 3 | 4", 14.0, true, kNone},  // bit operators bind tighter than multiplication
      {u"10 - 4 - 3", 3.0, true, kNone},  // left-associative
      {u"(2 + 3) * 4", 20.0, true, kNone},
      {u"-1", 0, false, CFilterExpression::kMsgWrongExpression},
      {u"0 - 1", -1.0, true, kNone},
      {u"10 / 0", 0, false, CFilterExpression::kMsgDivisionByZero},
      {u"7 % 0", 0, false, CFilterExpression::kMsgDivisionByZero},
      {u"7 % 3", 1.0, true, kNone},
      {u"(0 - 1) | 0", 4294967295.0, true, kNone},
      {u"6 ^ 3", 5.0, true, kNone},
      {u"'abc' || 'ABC'", 0.0, true, kNone},
      {u"'abc' || 'abd'", 1.0, true, kNone},
      {u"'abc' && 'abc'", 0.0, true, kNone},
      {u"'abc' == 'ABC'", 1.0, true, kNone},
      {u"'abc' < 'ABD'", 1.0, true, kNone},
      {u"'b' > 1", 1.0, true, kNone},  // a number on the right is no text
      {u"'x'", 0.0, true, kNone},      // a lone string drops the row
      {u"1", 1.0, true, kNone},
      {u"1 0", 10.0, true, kNone},
      {u"1 + 2)", 3.0, true, kNone},  // an unmatched ")" is ignored
      {u"(1 + 2", 0, false, CFilterExpression::kMsgWrongExpression},
      // An unmatched "(" that finds two operands reaches the operator step as an unknown code.
      {u"1 + (2", 0, false, CFilterExpression::kMsgUnknownOperation},
      {u"(1 + 2) * (3", 0, false, CFilterExpression::kMsgUnknownOperation},
      {u"1 2 +", 0, false, CFilterExpression::kMsgWrongExpression},
      {u"'a' + 1", 0, false, kNone},  // a string refused on the left: empty message
      {u"1 @ 'a'", 0, false, kNone},
      {u"$A == ''", 0, false, CFilterExpression::kMsgWrongExpression},
      {u"$MISSING == 1", 0, false, CFilterExpression::kMsgNullValue},
      {u"", 0, false, CFilterExpression::kMsgStackLeft},
      {u"'it\\'s' == \"it's\"", 1.0, true, kNone},
      {u"1 == 1 && 2 > 1", 1.0, true, kNone},
      {u"1 = 1", 1.0, true, kNone},     // a lone "=" is an operand character: "1=1" reads 1
      {u"1 + 2 \\", 3.0, true, kNone},  // outside quotes a backslash is an operand character
      {u"'ab\\", 0, false, CFilterExpression::kMsgStackLeft},  // ends the text in quotes
  };
  MapSource src;
  src.texts[u"A"] = u"x";
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    CFilterExpression f;
    EXPECT_EQ(f.Compile(c.text), 1);
    double r = -99;
    const int rc = f.Evaluate(&src, 0, &r);
    EXPECT_EQ(rc == CFilterExpression::kOk, c.ok);
    if (c.ok) {
      EXPECT_EQ(r, c.result);
    } else {
      EXPECT_EQ(rc, CFilterExpression::kFailed);
      EXPECT_EQ(Narrow(f.Message()), Narrow(c.message));
    }
  }
}

TEST(FilterExpression, ColumnsAndPatterns) {
  CFilterExpression f;
  f.Compile(u"$AMOUNT >= 1000 && $KIND == 'A'");
  MapSource src;
  struct Row {
    double amount;
    std::u16string kind;
    double keep;
  };
  const Row kRows[] = {{1000, u"A", 1}, {999, u"A", 0}, {5000, u"a", 1}, {5000, u"B", 0}};
  for (const Row& row : kRows) {
    src.numbers[u"AMOUNT"] = row.amount;
    src.texts[u"KIND"] = row.kind;
    double r = -1;
    ASSERT_EQ(f.Evaluate(&src, 0, &r), CFilterExpression::kOk);
    EXPECT_EQ(r, row.keep);
  }

  struct Pattern {
    std::u16string_view expr;
    std::u16string_view name;
    double match;
  };
  const Pattern kPatterns[] = {
      {u"$NAME @ 'AB%'", u"ABC", 1},   {u"$NAME @ 'AB%'", u"abC", 0}, {u"$NAME @ 'AB%'", u"XAB", 0},
      {u"$NAME @ '%AB'", u"XAB", 1},   {u"$NAME @ '%AB'", u"ABX", 0}, {u"$NAME @ 'AB'", u"XABY", 1},
      {u"$NAME @ 'AB'", u"AAB", 1},  // a partial match does not hide the real one
      {u"$NAME @ '%AB%'", u"XABY", 1}, {u"$NAME @ 'AB'", u"ab", 0},   {u"$NAME @ '%'", u"Q", 1},
      {u"$N A M E @ 'B'", u"AB", 1},  // blanks vanish from an unquoted operand
  };
  for (const Pattern& p : kPatterns) {
    SCOPED_TRACE(Narrow(p.expr) + " / " + Narrow(p.name));
    CFilterExpression g;
    g.Compile(p.expr);
    src.texts[u"NAME"] = p.name;
    double r = -1;
    ASSERT_EQ(g.Evaluate(&src, 0, &r), CFilterExpression::kOk);
    EXPECT_EQ(r, p.match);
  }

  // An empty pattern (from a column; a literal '' gives no operand) fails clearly.
  CFilterExpression g;
  g.Compile(u"'x' @ $EMPTY");
  src.texts[u"EMPTY"] = u"";
  double r = 0;
  EXPECT_EQ(g.Evaluate(&src, 0, &r), CFilterExpression::kFailed);
  EXPECT_EQ(Narrow(g.Message()), Narrow(CFilterExpression::kMsgEmptyPattern));
}

TEST(FilterExpression, DeepExpressionsAreNotCutShort) {
  // More than 30 values pending at once still evaluate exactly.
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"1 + (";
  text += u"1";
  for (int i = 0; i < 40; ++i) text += u")";
  CFilterExpression f;
  f.Compile(text);
  double r = 0;
  ASSERT_EQ(f.Evaluate(nullptr, 0, &r), CFilterExpression::kOk);
  EXPECT_EQ(r, 41.0);
}

TEST(FilterExpression, NotCompiled) {
  CFilterExpression f;
  double r = 0;
  EXPECT_EQ(f.Evaluate(nullptr, 0, &r), CFilterExpression::kNotCompiled);
}

}  // namespace
