// The expression compiler: grouping by the chain rule, compile errors (all of them, in the
// order found), line joining, literals, names and calls.
#include <gtest/gtest.h>

#include "mgrid/expr/tests/expr_test_util.h"

namespace mgrid_test {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

class MGridExprCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    f.context.columns = {u"A", u"B", u"C", u"X", u"COL", u"AMT_TOTAL", u"AMT"};
    f.context.rows = {{plat::CComVariant(2.0), plat::CComVariant(3.0), plat::CComVariant(4.0),
                       plat::CComVariant(6.0), plat::CComVariant(u"m"), plat::CComVariant(10.0),
                       plat::CComVariant(7.0)}};
  }
  void Check(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].text);
      EXPECT_EQ(f.Run(cases[i].text), cases[i].expected);
    }
  }
  Fixture f;
};

// Operators group by levels read left to right; these groupings are kept on purpose.
TEST_F(MGridExprCompiler, ChainRuleGroupsOperators) {
  static const Case kCases[] = {
      {"a + b * c", "N:14"},  // a + (b * c)
      {"a * b + c", "N:10"},  // (a * b) + c
      {"a - b - c", "N:-5"},  // a + ((0 - b) + (0 - c))
      {"10 - 4 - 3", "N:3"},
      {"x = 10 - 4", "L:T"},
      {"a = b + c", "L:F"},   // a = (b + c)
      {"a + b = 5", "L:T"},   // (a + b) = 5
      {"2 ^ 3 ^ 2", "N:64"},  // (2 ^ 3) ^ 2
      {"2 ** 3", "N:8"},
      {"NOT .T. AND .F.", "L:T"},  // NOT (.T. AND .F.)
      {"(NOT .T.) AND .F.", "L:F"},
      {"a = 1 AND b = 2", "C:Operator/operand type mismatch."},
      {"(a = 2) AND (b = 3)", "L:T"},
      {".T. AND NOT .F.", "C:Operator/operand type mismatch."},
      {".T. AND (NOT .F.)", "L:T"},
      {"-a", "N:-2"},
      {"+a", "N:2"},
      {"a -5", "N:-3"},
      {"!.F.", "L:T"},
      {".NOT. .F. .AND. .T.", "L:T"},
      {"a # b", "L:T"},
      {"a != 2", "L:F"},
      {"a <> 2", "L:F"},
      {"a >= 2", "L:T"},
      {"a <= 1", "L:F"},
      {"a > 1 ", "L:T"},
      {"a < 1", "L:F"},
  };
  Check(kCases, std::size(kCases));
}

TEST_F(MGridExprCompiler, ErrorsAreCollectedInOrder) {
  static const Case kCases[] = {
      {"", "C:Missing expression."},
      {"   ", "C:Missing expression."},
      {"()", "C:Missing expression."},
      {"(1 + 2", "C:Missing ')'."},
      {"1 + 2)", "C:Missing '('."},
      {"1, 2", "C:Syntax error \", 2\"."},
      {"qq(1)", "C:Function qq() is not implemented."},
      {"SUBSTR('abc')", "C:Too few arguments for function SUBSTR()."},
      {"SUBSTR('abc', 1, 2, 3)", "C:Too many arguments for function SUBSTR()."},
      {"SUBSTR('abc', 1", "C:Function SUBSTR() is missing ')'."},
      {"qq(1) + * 2", "C:Function qq() is not implemented.|Missing operand.|Missing operand."},
      {"* 2", "C:Missing operand."},
      {"1 +", "C:Missing operand."},
      {"1 2", "C:Missing operator."},
      {"a b", "C:Missing operator."},
      {"nosuch + 1", "C:Variable 'nosuch' is not found."},
      {".x.", "C:Syntax error \"x\".|Missing expression."},
      {".T", "C:Missing '.'."},
      {"'abc", "C:Missing '''."},
      {"[abc", "C:Missing ']'."},
      {"{2024-01-01", "C:Missing '}'."},
      {"1 + @", "C:Syntax error \"@\".|Missing operand."},
      {"LEN(5)", "C:Function LEN() argument 1 type mismatch."},
      {"'a' - 1", "C:Operator/operand type mismatch."},
      {"{2024-01-02} - {2024-01-01}", "C:Operator/operand type mismatch."},
      {"-'a'", "C:Operator/operand type mismatch."},
      {"{not a date} + 1", "C:Operator/operand type mismatch."},
      {"ROUND(a, 2) > 5", "C:Operator/operand type mismatch."},  // ROUND answers text
      {"ABS(a) + 1", "C:Operator/operand type mismatch."},
  };
  Check(kCases, std::size(kCases));
}

TEST_F(MGridExprCompiler, LiteralsAndLineJoining) {
  static const Case kCases[] = {
      {"5", "N:5"},
      {"1.2.3", "N:1.2"},
      {"5.", "N:5"},
      {".5", "N:0.5"},
      {"1 + 2\nanything", "N:3"},
      {"1 + 2\r(", "N:3"},
      {"1 + ;\r\n2", "N:3"},
      {"1 + ;  \n2", "N:3"},
      {"1 ; + 2", "N:3"},
      {"'a\\tb'", "S:a\tb"},
      {"'a\\qb'", "S:a\\qb"},
      {"\"q\\\"x\"", "S:q\"x"},
      {"[br\\]ack]", "S:br]ack"},
      {"'x\\", "C:Missing '''."},
      {"''", "S:"},
      {".t.", "L:T"},
      {".Y.", "L:T"},
      {".f.", "L:F"},
      {".N.", "L:F"},
      {"{2024-02-29}", "D:2024-02-29"},
      {"{2024-02-29 13:30}", "D:2024-02-29 13:30:00"},
  };
  // An invalid date literal has no kind: alone it compiles to an empty value.
  EXPECT_EQ(f.Run("{2023-02-29}"), "EMPTY");
  Check(kCases, std::size(kCases));
  EXPECT_EQ(f.Run("{2023-02-29} = {2023-02-28}"), "C:Operator/operand type mismatch.");
}

TEST_F(MGridExprCompiler, NamesAndCalls) {
  static const Case kCases[] = {
      {"subs('abcdef', 2, 3)", "S:bcd"},  // four letters abbreviate
      {"SUBSTRI('abc', 2)", "C:Function SUBSTRI() is not implemented."},
      {"DATE(2024, 2, 29)", "D:2024-02-29"},  // DATE, not DATETIME
      {"DATET(2024, 2, 29, 1, 2, 3)", "D:2024-02-29 01:02:03"},
      {"ABS(-3)", "S:3"},
      {"AB(-3)", "C:Function AB() is not implemented."},  // short names are whole
      {"STR(1.5,,2)", "S:      1.50"},                    // empty argument: default width 10
      {"SUBSTR('abc', 2,)", "S:bc"},                      // a comma before ")" adds nothing
      {"amt", "N:7"},                                     // whole names, without case
      {"Amt_Total", "N:10"},
      {"AM", "C:Variable 'AM' is not found."},  // a prefix is no column
      {"col <= 'm'", "L:T"},
      {"curRec", "N:1"},
      {"KEYWORD(3)", "N:1"},
      {"KEYWORD(8) = 'N'", "L:T"},
      {"STATUS = 'N'", "L:T"},
      {"SYSSTATUS + 'x'", "S:Nx"},
      {"LEN (a)", "C:Missing operator.|Variable 'LEN' is not found."},
  };
  Check(kCases, std::size(kCases));
}

TEST_F(MGridExprCompiler, ColumnNamesAreUniqueWithoutCase) {
  CMGridExprCompiler compiler;
  EXPECT_TRUE(compiler.AddColumnName(u"AMT_TOTAL"));
  EXPECT_TRUE(compiler.AddColumnName(u"AMT"));  // a prefix of a known name is its own name
  EXPECT_FALSE(compiler.AddColumnName(u"amt"));
  EXPECT_TRUE(compiler.IsColumnName(u"aMt", 3));
  EXPECT_FALSE(compiler.IsColumnName(u"AM", 2));
  EXPECT_TRUE(compiler.IsColumnName(u"AMTX", 3));  // the first n characters
  compiler.ClearColumnNames();
  EXPECT_FALSE(compiler.IsColumnName(u"AMT", 3));
  EXPECT_TRUE(IsLogicalLiteral(u"y"));
  EXPECT_FALSE(IsLogicalLiteral(u"x"));
}

// GF functions name their column: a column read directly in their arguments is its id.
TEST_F(MGridExprCompiler, GroupFunctionsNameTheirColumn) {
  f.context.rows.push_back(f.context.rows[0]);
  EXPECT_EQ(f.Run("GFSUM(amt)"), "N:14");
  EXPECT_EQ(f.Run("GFSU(amt)"), "N:7");  // GFSUBAVG
  EXPECT_EQ(f.Run("GFSUBSUM('AMT', 2)"), "N:14");
  EXPECT_EQ(f.Run("GFSUBCOUNT()"), "N:2");
  ASSERT_GE(f.context.group_calls.size(), 4u);
  EXPECT_EQ(f.context.group_calls[0].first, 10);
  EXPECT_EQ(Narrow(f.context.group_calls[0].second), "amt/-1");
  EXPECT_EQ(f.context.group_calls[1].first, 4);
  EXPECT_EQ(f.context.group_calls[2].first, 9);
  EXPECT_EQ(Narrow(f.context.group_calls[2].second), "AMT/2");
  EXPECT_EQ(f.context.group_calls[3].first, 5);
  // Inside a group the column is read as a value again; its text names no column.
  EXPECT_EQ(f.Run("GFSUM((amt))"), "N:0");
}

TEST_F(MGridExprCompiler, StepsAndSlots) {
  CMGridExpr five(&f.host), column(&f.host);
  XExprParserException errors;
  f.context.Register(&f.compiler);
  ASSERT_EQ(f.compiler.Compile(u"5", &five, &errors), 1);
  EXPECT_EQ(five.OperatorSteps() + five.CallSteps(), 0u);
  ASSERT_EQ(f.compiler.Compile(u"amt", &column, &errors), 1);
  EXPECT_EQ(column.CallSteps(), 1u);
  EXPECT_EQ(column.OperatorSteps(), 0u);
  // After a failed compile the compiler still knows its columns.
  CMGridExpr bad(&f.host), again(&f.host);
  EXPECT_EQ(f.compiler.Compile(u"amt +", &bad, &errors), 0);
  EXPECT_FALSE(bad.IsCompiled());
  EXPECT_EQ(bad.Evaluate(&errors), nullptr);
  EXPECT_EQ(f.compiler.Compile(u"amt + 1", &again, &errors), 1);
  EXPECT_TRUE(errors.empty());
  // Each expression keeps its own steps and values whatever the compiler compiles after it.
  CMGridExpr text(&f.host), call(&f.host);
  ASSERT_EQ(f.compiler.Compile(u"'a long text of its own' + 'x'", &text, &errors), 1);
  ASSERT_EQ(f.compiler.Compile(u"IIF(amt > 1, 'big', 'small')", &call, &errors), 1);
  EXPECT_EQ(f.compiler.Compile(u"IIF(amt > 1, 'big'", &bad, &errors), 0);
  const VARIANT* v = five.Evaluate(&errors);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->dblVal, 5.0);
  v = text.Evaluate(&errors);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::u16string_view(v->bstrVal), u"a long text of its ownx");
  v = call.Evaluate(&errors);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::u16string_view(v->bstrVal), u"big");
}

TEST_F(MGridExprCompiler, ExceptionMessageAccess) {
  CMGridExpr expr(&f.host);
  XExprParserException errors;
  ASSERT_EQ(f.compiler.Compile(u"qq(1) + * 2", &expr, &errors), 0);
  ASSERT_EQ(errors.GetMessageCount(), 3u);
  OLECHAR buffer[8];
  UINT help = 7;
  EXPECT_TRUE(errors.GetErrorMessage(buffer, 8, &help));
  EXPECT_EQ(help, 0u);
  EXPECT_EQ(std::u16string(buffer), u"Functio");  // at most n - 1 characters
  errors.SeekMessage(2);
  OLECHAR whole[64];
  EXPECT_TRUE(errors.GetErrorMessage(whole, 64));
  EXPECT_EQ(std::u16string(whole), u"Missing operand.\n");
  errors.SeekMessage(9);  // out of range: the cursor stays
  EXPECT_TRUE(errors.GetErrorMessage(whole, 64));
  EXPECT_EQ(std::u16string(whole), u"Missing operand.\n");
  XExprParserException none;
  EXPECT_FALSE(none.GetErrorMessage(whole, 64));
}

// Nesting deeper than the limit is a syntax error, not a stack overflow.
TEST_F(MGridExprCompiler, NestingIsBounded) {
  std::string deep(10000, '(');
  deep += "1";
  std::string result = f.Run(deep);
  EXPECT_EQ(result.rfind("C:Syntax error", 0), 0u) << result.substr(0, 80);
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += " * 2 + 1";
  result = f.Run(chain);
  EXPECT_EQ(result.rfind("C:Syntax error", 0), 0u) << result.substr(0, 80);
  std::string many(5000, '@');
  CMGridExpr expr(&f.host);
  XExprParserException errors;
  EXPECT_EQ(f.compiler.Compile(Wide(many), &expr, &errors), 0);
  EXPECT_EQ(errors.GetMessageCount(), kMaxExprErrors);
  // Within the limit, long chains compile.
  std::string fine = "1";
  for (int i = 0; i < 50; ++i) fine += " * 2 + 1";
  EXPECT_EQ(f.Run(fine).substr(0, 2), "N:");
}

}  // namespace
}  // namespace mgrid_test
