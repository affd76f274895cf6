// Evaluation: operator semantics, values whose kind is decided at evaluation, one
// expression over several rows, row variables and what happens without a dataset.
#include <gtest/gtest.h>

#include <cmath>

#include "mgrid/expr/tests/expr_test_util.h"

namespace mgrid_test {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

class MGridExprEval : public ::testing::Test {
 protected:
  void SetUp() override {
    f.context.columns = {u"NUM", u"TXT", u"NULLTXT", u"FLAG", u"DAY", u"BIG", u"NUMTXT"};
    VARIANT null_text;
    VariantInit(&null_text);
    null_text.vt = VT_BSTR;
    null_text.bstrVal = nullptr;
    f.context.rows = {
        {plat::CComVariant(5.0), plat::CComVariant(u"m"), plat::CComVariant(null_text),
         plat::CComVariant(true), plat::CComVariant(),
         plat::CComVariant(LONGLONG{9007199254740993}), plat::CComVariant(u"12")},
        {plat::CComVariant(LONG{-3}), plat::CComVariant(u"a"), plat::CComVariant(u""),
         plat::CComVariant(false), plat::CComVariant(), plat::CComVariant(LONGLONG{1}),
         plat::CComVariant(u"x")},
    };
    DATE d;
    plat::DateFromParts(2024, 3, 5, 6, 0, 0, &d);
    for (auto& r : f.context.rows) {
      r[4].vt = VT_DATE;
      r[4].date = d;
    }
    f.context.status = {1, 3};
  }
  void Check(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].text);
      EXPECT_EQ(f.Run(cases[i].text), cases[i].expected);
    }
  }
  Fixture f;
};

TEST_F(MGridExprEval, Operators) {
  static const Case kCases[] = {
      {"7 / 0", "N:7"},  // a divisor of 0 is taken as 1 (kept)
      {"7 / 2", "N:3.5"},
      {"7 % 2", "N:1"},
      {"-7 % 2", "N:-1"},
      {"7.5 % 0", "N:0.5"},
      {"0 ^ 2", "E:** or ^ domain error."},
      {"(0 - 2) ^ 2", "E:** or ^ domain error."},
      {"2 ^ -1", "N:0.5"},
      {".T. < .F.", "L:T"},
      {".T. = .T.", "L:T"},
      {"'ab ' = 'ab'", "L:T"},
      {"'ab\t' = 'ab'", "L:T"},
      {"'ab ' == 'ab'", "L:F"},
      {"'ab ' <> 'ab'", "L:T"},
      {"'a' < 'b'", "L:T"},
      {"'B' < 'a'", "L:T"},
      {"'ab' > 'a'", "L:T"},
      {"'bc' $ 'abcd'", "L:T"},
      {"'' $ 'x'", "L:T"},
      {"'x' $ ''", "L:F"},
      {"'a' + 'b'", "S:ab"},
      {"{2024-03-05 06:00} + 1", "D:2024-03-06 06:00:00"},
      {"1 + {2024-03-05}", "D:2024-03-06"},
      {"{2024-03-05 06:00} - 1", "D:2024-03-04 06:00:00"},
      {"{2024-03-05} - 0.5", "D:2024-03-04 12:00:00"},
      {"{2024-03-05} < {2024-03-06}", "L:T"},
      {".T. AND .F.", "L:F"},
      {".T. OR .F.", "L:T"},
  };
  Check(kCases, std::size(kCases));
}

// Column values have kind "any": the routine follows the kinds the values have.
TEST_F(MGridExprEval, KindsDecidedAtEvaluation) {
  static const Case kCases[] = {
      {"num + 1", "N:6"},
      {"txt + 1", "S:m1"},
      {"1 + txt", "S:1m"},
      {"day + 1", "D:2024-03-06 06:00:00"},
      {"1 + day", "D:2024-03-06 06:00:00"},
      {"num = 5", "L:T"},
      {"num = '5'", "L:T"},  // a number on either side compares as numbers
      {"txt = 'm '", "L:T"},
      {"txt == 'm '", "L:F"},
      {"txt <= 'm'", "L:T"},
      {"nulltxt = ''", "L:T"},  // a null string equals the empty string
      {"flag = .T.", "L:T"},
      {"flag AND .T.", "L:T"},
      {"numtxt * 2", "N:24"},  // text that is a number converts
      {"txt * 2", "E:Operator/operand type mismatch."},
      {"-txt", "S:m"},  // negation leaves a string as it is
      {"-num", "N:-5"},
      {"day = {2024-03-05 06:00}", "L:T"},
      {"big + 0", "N:9.00719925474099E+15"},
      {"COLVAL(6, 1)", "I:9007199254740993"},  // a 64-bit key stays whole
      {"TOSTRING(COLVAL(6, 1))", "S:9007199254740993"},
      {"TOINT('42') + 1", "N:43"},
      {"TOINT('9007199254740993')", "I:9007199254740993"},
      {"COLVAL(2, 2)", "S:a"},
      {"IIF(num > 3, 'big', 'small')", "S:big"},
      {"IIF(num > 3, 1, 'small') + 1", "N:2"},
  };
  Check(kCases, std::size(kCases));
}

TEST_F(MGridExprEval, OneExpressionForTwoRows) {
  f.context.Register(&f.compiler);
  CMGridExpr expr(&f.host);
  XExprParserException errors;
  ASSERT_EQ(f.compiler.Compile(u"txt + STR(num, 3) + ' ' + STATUS + SYSSTATUS + STR(CURREC, 2)",
                               &expr, &errors),
            1);
  f.context.row = 1;
  EXPECT_EQ(Render(expr.Evaluate(&errors)), "S:m  5 II 1");
  f.context.row = 2;
  EXPECT_EQ(Render(expr.Evaluate(&errors)), "S:a -3 UU 2");
  f.context.row = 1;
  EXPECT_EQ(Render(expr.Evaluate(&errors)), "S:m  5 II 1");
}

TEST_F(MGridExprEval, RowVariables) {
  f.context.row = 2;
  static const Case kCases[] = {
      {"CURLEVEL", "N:0"},  {"CURREC", "N:2"},   {"FIRSTREC", "N:1"},
      {"LASTREC", "N:2"},   {"NEXTREC", "N:0"},  {"PREVREC", "N:1"},
      {"REALCOUNT", "N:2"}, {"RECCOUNT", "N:2"}, {"STATUS = 'U'", "L:T"},
  };
  Check(kCases, std::size(kCases));
}

// Without a dataset a value step leaves its slot empty, never an earlier row's value.
TEST_F(MGridExprEval, WithoutDatasetTheSlotIsCleared) {
  f.context.Register(&f.compiler);
  CMGridExpr expr(&f.host);
  XExprParserException errors;
  ASSERT_EQ(f.compiler.Compile(u"COLVAL(2, 1)", &expr, &errors), 1);
  EXPECT_EQ(Render(expr.Evaluate(&errors)), "S:m");
  f.context.bound = false;
  EXPECT_EQ(Render(expr.Evaluate(&errors)), "EMPTY");
  CMGridExprHost no_context;
  CMGridExpr orphan(&no_context);
  ASSERT_EQ(f.compiler.Compile(u"CURREC", &orphan, &errors), 1);
  EXPECT_EQ(Render(orphan.Evaluate(&errors)), "EMPTY");
}

// An evaluation error stops at its step with one message; the next row evaluates afresh.
TEST_F(MGridExprEval, EvaluationErrorIsOneMessage) {
  f.context.Register(&f.compiler);
  CMGridExpr expr(&f.host);
  XExprParserException errors;
  ASSERT_EQ(f.compiler.Compile(u"SQRT(num) + 1", &expr, &errors), 1);
  f.context.row = 2;
  EXPECT_EQ(expr.Evaluate(&errors), nullptr);
  ASSERT_EQ(errors.GetMessageCount(), 1u);
  EXPECT_EQ(errors.Entries()[0].number, kExprSqrtNegative);
  EXPECT_EQ(FirstMessage(errors), "SQRT(): argument cannot be negative");
  f.context.row = 1;
  const VARIANT* v = expr.Evaluate(&errors);
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->dblVal, 1 + std::sqrt(5.0), 1e-12);
}

// An expression evaluated row after row keeps its slots, and a slot that already holds a
// number or a logical value takes a shorter road than a fresh one; the named columns' numbers
// may come from the context's whole-row read. Every row's result must be the bits a first
// evaluation of a fresh compile reading each cell through GetValue gives, whatever kinds the
// rows before left in the slots: numbers, NaN, zero divisors, equal values, text, logicals,
// 32- and 64-bit integers, floats, dates, empty and failing rows, in an order that switches
// kinds, with the whole-row read on, off and on again.
TEST(MGridExprSlots, ReusedSlotsGiveTheFirstEvaluationsResult) {
  Fixture f;
  f.context.columns = {u"A", u"B", u"P", u"Q"};
  const double nan = std::nan("");
  using V = plat::CComVariant;
  f.context.rows = {
      {V(6.0), V(3.0), V(true), V(false)},
      {V(2.5), V(0.0), V(false), V(false)},
      {V(nan), V(1.0), V(true), V(true)},
      {V(-4.0), V(-4.0), V(false), V(true)},
      {V(u"7"), V(2.0), V(u"x"), V(true)},
      {V(1e308), V(10.0), V(true), V(false)},
      {V(), V(5.0), V(true), V()},
      {V(-0.0), V(0.0), V(false), V(false)},
      {V(3.0), V(nan), V(true), V(true)},
      {V(u"q"), V(1.0), V(true), V(false)},
      {V(LONG{9}), V(4.0), V(true), V(true)},
      {V(8.0), V(2.0), V(false), V(true)},
      {V(LONGLONG{-3}), V(2.5f), V(true), V(true)},
      {V(LONGLONG{1} << 53 | 1), V(LONG{-2}), V(false), V(true)},
      {V(7.5), V(3.0), V(true), V(false)},
  };
  {
    plat::CComVariant date;
    date.vt = VT_DATE;
    date.date = 45000.5;
    f.context.rows.push_back({date, V(1.0), V(true), V(true)});
    f.context.rows.push_back({V(4.0), date, V(false), V(false)});
  }
  static const char* const kTexts[] = {
      "a * b",
      "a / b",
      "a % b",
      "a ^ b",
      "a + b",
      "a > b",
      "a >= b",
      "a < b",
      "a <= b",
      "a = b",
      "a == b",
      "a <> b",
      "p AND q",
      "p OR q",
      "NOT p",
      "(a > 1) AND (b < 5)",
      "((a * b) / b > a) OR p",
      "a * 2 + b",
      "a * b * a",
      "-a * b",
      "a > b > p",
      "a",
      "b - a * a",
      "IIF(a > b, a, b)",
      "COLVAL(1, CURREC) * b",
  };
  f.context.Register(&f.compiler);
  auto bits = [](const VARIANT* v) {
    if (!v) return std::string("fail");
    if (v->vt == VT_BSTR) return Render(v);
    return std::to_string(v->vt) + ":" + std::to_string(v->llVal);
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    CMGridExpr reused(&f.host);
    XExprParserException errors;
    ASSERT_EQ(f.compiler.Compile(Wide(text), &reused, &errors), 1);
    for (int pass = 0; pass < 3; ++pass) {
      for (long r = 1; r <= static_cast<long>(f.context.rows.size()); ++r) {
        SCOPED_TRACE(r);
        f.context.row = r;
        CMGridExpr fresh(&f.host);
        ASSERT_EQ(f.compiler.Compile(Wide(text), &fresh, &errors), 1);
        XExprParserException fresh_error, reused_error;
        f.context.read_numbers = pass != 1;
        const std::string reused_bits = bits(reused.Evaluate(&reused_error));
        f.context.read_numbers = false;
        EXPECT_EQ(reused_bits, bits(fresh.Evaluate(&fresh_error)));
        EXPECT_EQ(FirstMessage(reused_error), FirstMessage(fresh_error));
      }
    }
  }
}

}  // namespace
}  // namespace mgrid_test
