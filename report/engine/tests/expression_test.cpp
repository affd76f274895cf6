// Field expressions over a real dataset with two group levels of subtotal rows and a master
// dataset: grouping and order, the operators' type rules, operand classification, row
// variables, functions and aggregates, and display masks.
#include <gtest/gtest.h>

#include "common/variant_type.h"
#include "platform/com/bstr.h"
#include "platform/sys/utf8.h"
#include "report/engine/rep_expr.h"
#include "report/engine/tests/report_test_page.h"

namespace {

// The value's text and type as plexo-report --eval prints them: "14 I4", "ab BSTR", "EMPTY".
std::string Show(const CRepVariant& v) {
  const char* type = v.vt == VT_I4     ? "I4"
                     : v.vt == VT_R8   ? "R8"
                     : v.vt == VT_I8   ? "I8"
                     : v.vt == VT_BSTR ? "BSTR"
                                       : nullptr;
  if (v.vt == VT_EMPTY) return "EMPTY";
  std::u16string text;
  if (!type || !RepToText(v, &text)) return "vt" + std::to_string(v.vt);
  return plat::utf8::FromUtf16(text) + " " + type;
}

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The subtotal rows are built by the load after the groups are named.
    detail_ = page_.AddDataSet(u"d", "sales_groups.xml");
    detail_->put_SubsumExpr(plat::CComBSTR(u"total, dept, team"));
    page_.Import(detail_, std::string(PLEXO_TEST_DATA) + "/sales_groups.xml");
    master_ = page_.AddDataSet(u"m", "head.xml");
  }
  // row: 1-based detail row, 0 for none.
  std::string Eval(std::u16string_view text, LONG row, bool with_master = false) {
    CRepExpr expr(text);
    CRepVariant out;
    expr.Evaluate(detail_, with_master ? master_ : nullptr, row - 1, 0, &out);
    return Show(out);
  }

  reptest::DataPage page_;
  CLuDataSetU* detail_ = nullptr;
  CLuDataSetU* master_ = nullptr;
};

struct Case {
  std::u16string_view text;
  LONG row;
  std::string value;
};

void Check(ExpressionTest* t, std::span<const Case> cases,
           std::string (ExpressionTest::*eval)(std::u16string_view, LONG, bool), bool master) {
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text) + " @" + std::to_string(c.row));
    EXPECT_EQ((t->*eval)(c.text, c.row, master), c.value);
  }
}

class ExprCases : public ExpressionTest {
 public:
  using ExpressionTest::Eval;
};

TEST_F(ExprCases, GroupingOrderAndOperators) {
  const Case kCases[] = {
      {u"2 + 3 * 4", 0, "14 I4"},
      {u"10 - 4 - 3", 0, "3 I4"},
      {u"1 < 2 = 1", 0, "1 I4"},
      {u"{(2 + 3) * 4}", 0, "20 I4"},
      {u"(2 + 3) * 4", 0, "20 I4"},  // the whole text, not only its first group
      {u"round((1 + 2) * 2, 1)", 0, "6 R8"},
      {u"qty = 1 and item = 'pen' or qty = 3", 1, "1 I4"},
      {u"qty = 1 and item = 'pen' or qty = 3", 4, "1 I4"},
      {u"qty = 1 and item = 'pen' or qty = 3", 2, "0 I4"},
      {u"1 <> 2", 0, "1 I4"},
      {u"2 <> 2", 0, "0 I4"},
      {u"3 + '12'", 0, "15 I4"},
      {u"1 + '1.5'", 0, "2.5 R8"},
      {u"3 + 'abc'", 0, "3 I4"},
      {u"3 - 'abc'", 0, "3 I4"},
      {u"'abc' - 3", 0, "EMPTY"},  // a text that begins with a quote is that quoted text
      {u"1 & 'a'", 0, "1a BSTR"},
      {u"7 / 2", 0, "3 I4"},
      {u"7.0 / 2", 0, "3.5 R8"},
      {u"7 / 0", 0, "EMPTY"},
      {u"5 * 'abc'", 0, "EMPTY"},
      {u"0 / 5", 0, "0 I4"},
      {u"'12' + 3", 0, "12 I4"},
      {u"-5", 0, "-5 I4"},
      {u"- qty", 2, "-2 I4"},
      {u"+ qty", 2, "2 I4"},
      {u"2147483647 + 1", 0, "2147483648 I8"},
      {u"65536 * 65536", 0, "4294967296 I8"},
      {u"4294967296 / 2", 0, "2147483648 I8"},
      {u"0 / 4294967296", 0, "0 I8"},
      {u"4294967296 + 0.5", 0, "4294967296.5 R8"},
      {u"dept > 'A'", 8, "1 I4"},
      {u"dept > 'a'", 8, "0 I4"},  // case-sensitive
      {u"nothing = 0", 0, "0 I4"},
      {u"nothing + 2", 0, "2 I4"},
      {u"'1' and 'true'", 0, "1 I4"},
      {u"0 or 'false'", 0, "0 I4"},
      {u"1 2 + 3", 0, "4 I4"},    // an operand straight after another one is dropped
      {u".5 + 1", 0, "1 I4"},     // ".5" is a name
      {u"round(.5)", 0, "1 R8"},  // as an argument it is the number 0.5
      {u"", 0, "EMPTY"},
      {u"sum(amount", 0, "Error BSTR"},
      {u"1 +", 0, "Error BSTR"},
      {u"(1 + 2))", 0, "Error BSTR"},
      {u"'amount'", 2, "4 R8"},
      {u"{amount * 2}", 2, "8 R8"},
      {u"(amount * 2)", 2, "8 R8"},
      {u"amount[1]", 5, "10.5 R8"},
      {u"amount[currow - 1]", 2, "10.5 R8"},
      {u"amount[64296967291]", 2, "EMPTY"},   // past the integer range: no row
      {u"prevrow(-2147483648)", 2, "23 I4"},  // back by the most negative count: forward as
      {u"nextrow(2147483647)", 2, "23 I4"},   // far as a step can go
      {u"if(true, 1, 2)", 1, "2 I4"},         // an argument "true" names a column
      {u"if('true', 1, 2)", 1, "1 I4"},
      {u"true + 1", 0, "2 I4"},  // an operand "true" is 1
      {u"if('false', 1, 2)", 0, "2 I4"},
      {u"if(0, 1)", 0, "EMPTY"},
      // The branch taken is the value, a literal or not; the other is not its business.
      {u"if(amount > 1, amount * 2, 'none')", 2, "8 R8"},
      {u"if(amount > 100, 'big', amount)", 2, "4 R8"},
      {u"if(amount > 100, 'big')", 2, "EMPTY"},
      {u"decode('b', 'a', 1, 'b', amount, 0)", 2, "4 R8"},
  };
  Check(this, kCases, &ExprCases::Eval, false);
}

// A minus right after a comparison, "and" or "or" negates the operand after it; 64-bit
// integers count by their value in "and", "or" and "if"; a group's text is unwrapped once.
TEST_F(ExprCases, SignsWideTruthAndGroups) {
  const Case kCases[] = {
      {u"amount > -5", 1, "1 I4"},  // amount 10.5: never 10.5 - 5
      {u"amount > -5 * 10", 1, "1 I4"},
      {u"-30 < amount", 1, "1 I4"},
      {u"qty = -1", 1, "0 I4"},
      {u"-1 = 0 - 1", 0, "1 I4"},
      {u"1 and -1", 0, "1 I4"},
      {u"0 or -1", 0, "1 I4"},
      {u"amount > 5 and -1", 1, "1 I4"},
      {u"3 - -1", 0, "2 I4"},  // one level: the later of two operators counts
      {u"if(4294967296, 'y', 'n')", 0, "y BSTR"},
      {u"if(65536 * 65536, 'y', 'n')", 0, "y BSTR"},
      {u"if(0 * 4294967296, 'y', 'n')", 0, "n BSTR"},
      {u"4294967296 and 1", 0, "1 I4"},
      {u"0 or 4294967296", 0, "1 I4"},
      {u"('Total: ' & qty) & ' won'", 1, "Total: 1 won BSTR"},
      {u"1 + ('2' + 3)", 0, "6 I4"},
      {u"left(('abc' & 'def'), 4)", 0, "abcd BSTR"},
      {u"(('a') & 'b')", 0, "ab BSTR"},
      {u"amount['2' + 1]", 1, "14.5 R8"},  // row 3, the first subtotal
      // Texts built from a count are bounded, whatever the count.
      {u"len(space(2147483647))", 0, "6143 I4"},
      {u"len(fill('ab', 2000000000))", 0, "6143 I4"},
      {u"len(space(3) & fill('x', 2))", 0, "5 I4"},
  };
  Check(this, kCases, &ExprCases::Eval, false);
}

TEST_F(ExprCases, RowVariablesNamesAndFunctions) {
  const Case kCases[] = {
      {u"currow", 1, "1 I4"},
      {u"m_currow", 1, "1 I4"},
      {u"count", 1, "22 I4"},
      {u"curlevel", 3, "99 I4"},
      {u"level(7)", 1, "100 I4"},
      {u"status", 1, "I BSTR"},
      {u"title", 1, "Monthly sales BSTR"},  // not in the detail: the master's
      {u"item", 2, "ink BSTR"},
      {u"nextrow", 1, "2 I4"},
      {u"subcount()", 3, "2 I4"},
      {u"subcount", 3, "EMPTY"},
      {u"firstrow(100)", 3, "1 I4"},
      {u"lastrow(100)", 3, "6 I4"},
      {u"left('abcdef', 2)", 0, "ab BSTR"},
      {u"right('abc', 5)", 0, "abc BSTR"},
      {u"mid('abcdef', 2, 3)", 0, "bcd BSTR"},
      {u"mid('abc', 9)", 0, " BSTR"},
      {u"fill('xyz', 3)", 0, "xxx BSTR"},
      {u"len(12.5)", 0, "4 I4"},
      {u"space(2) & '|'", 0, "  | BSTR"},
      {u"trim('  a b ')", 0, "a b BSTR"},
      {u"upper('\u00ff\u0101x')", 0, "\u0178\u0100X BSTR"},
      {u"lower('\u0178\u0100X')", 0, "\u00ff\u0101x BSTR"},
      {u"round(2.5)", 0, "3 R8"},
      {u"round(-2.5)", 0, "-3 R8"},
      {u"round(1.234, 2)", 0, "1.23 R8"},
      {u"truncate(1.239, 2)", 0, "1.23 R8"},
      {u"truncate(1.13, 2)", 0, "1.13 R8"},
      {u"ceil(2.0000001)", 0, "3 R8"},
      {u"floor(-2.5)", 0, "-3 R8"},
      {u"abs(-4)", 0, "4 I4"},
      {u"integer(2.5)", 0, "2 I4"},
      {u"greatest(3, 7)", 0, "7 I4"},
      {u"least('b', 'a')", 0, "a BSTR"},
      {u"decode(dept, 'A', 1, 'B', 2, 0)", 1, "1 I4"},
      {u"decode(dept, 'A', 1, 'B', 2, 0)", 15, "0 I4"},
      {u"decode(dept, 'A', 1)", 15, "EMPTY"},
      {u"nosuch(1)", 0, "EMPTY"},
      {u"displayformat(-1234.5, '#,###.00')", 0, "-1,234.50 BSTR"},
      {u"crosstabsum(amt)", 2, "3 I4"},  // amt_1 and amt_2; amt_4 is past the gap
      {u"crosstabmax(amt)", 2, "2 I4"},
      {u"crosstabcount()", 2, "0 I4"},
  };
  Check(this, kCases, &ExprCases::Eval, true);
}

TEST_F(ExprCases, Aggregates) {
  const Case kCases[] = {
      {u"sum(amount * 2)", 1, "154 R8"},  // level-0 rows only
      {u"sum(qty)", 1, "78 I4"},
      {u"sum('qty') = sum(qty)", 1, "1 I4"},
      {u"sum(4) = sum(qty)", 1, "1 I4"},
      {u"sum()", 1, "EMPTY"},
      {u"max(qty * 1)", 1, "12 I4"},
      {u"min(amount + 0)", 1, "0.5 R8"},
      {u"avg(qty * 1)", 1, "6.5 R8"},
      {u"subsum(qty)", 3, "3 I4"},
      {u"subsum(qty, 99)", 3, "EMPTY"},  // not below the row's own level
      {u"subsum(qty * 1)", 3, "3 I4"},
      {u"subavg(qty * 1)", 3, "1.5 R8"},
      {u"qty + subsum(qty, 99)", 7, "13 I4"},
      {u"qty + subavg(qty, 99)", 7, "13 R8"},
      {u"qty + submax(qty, 99)", 7, "13 I4"},
  };
  Check(this, kCases, &ExprCases::Eval, false);
}

TEST(RepMask, Masks) {
  struct M {
    std::u16string_view value, mask, result;
  };
  const M kCases[] = {
      {u"1234.5", u"#,###.##", u"1,234.5"},
      {u"1234.5", u"#,###.00", u"1,234.50"},
      {u"1234.567", u"#,###.00", u"1,234.56"},  // cut, not rounded
      {u"-1234.5", u"#,###.00", u"-1,234.50"},
      {u"1234.5", u"###", u"1234"},
      {u"1234567", u"#,##0", u"1,234,567"},
      {u"1234.5", u"##.##", u"1234.5"},
      {u"1234.5", u"###.##", u""},
      {u"1234.5", u"#.##", u""},
      {u"1234.5", u"#,##0.00", u"1,234.50"},
      {u"1234.5", u"#,###", u""},
      {u"1234.5", u"##", u""},
      {u"1234.5", u"$#,###.00 won", u"$1,234.50 won"},
      {u"1234567", u"XXX-XXXX", u"123-4567"},
      {u"12", u"XXX-XXXX", u"12-"},
      {u"ab", u"!XX", u"Xa"},
      {u"12", u"X#", u""},
      {u"", u"###", u""},
  };
  for (const M& c : kCases) {
    SCOPED_TRACE(std::string(c.mask.begin(), c.mask.end()));
    EXPECT_EQ(CRepExpr::FormatMask(c.value, c.mask), c.result);
  }
}

TEST_F(ExpressionTest, CompiledOnceAndCachedByText) {
  CRepExprCache cache;
  const CRepExpr& a = cache.Get(u"qty * 2");
  const CRepExpr& b = cache.Get(u"qty * 2");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(cache.Size(), 1u);
  for (LONG row = 0; row < 2; ++row) {
    CRepVariant v;
    a.Evaluate(detail_, nullptr, row, 0, &v);
    EXPECT_EQ(Show(v), std::to_string(2 * (row + 1)) + " I4");
  }
  // A copy compiles again, its own way.
  CRepExpr copy;
  copy = a;
  EXPECT_EQ(copy.Text(), u"qty * 2");
  EXPECT_EQ(copy.Compile(), 2);  // two operands at the top
  CRepExpr bad(u"(((");
  EXPECT_EQ(bad.Compile(), -1);
  // Nesting beyond the bound does not compile; it is refused, not followed.
  std::u16string deep;
  for (int i = 0; i < kMaxExprDepth + 2; ++i) deep += u"1+(";
  deep += u"1" + std::u16string(kMaxExprDepth + 2, u')');
  CRepVariant v;
  CRepExpr(deep).Evaluate(detail_, nullptr, 0, 0, &v);
  EXPECT_EQ(Show(v), "Error BSTR");
  // Without a detail dataset every name and function is empty.
  CRepExpr(u"qty + 1").Evaluate(nullptr, nullptr, 0, 0, &v);
  EXPECT_EQ(Show(v), "1 I4");
}

}  // namespace
