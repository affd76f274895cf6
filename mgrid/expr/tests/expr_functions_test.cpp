// The built-in functions: string, number, conversion and choice routines, their evaluation
// errors, and the guards on sizes taken from data.
#include <gtest/gtest.h>

#include "mgrid/expr/expr_functions.h"
#include "mgrid/expr/tests/expr_test_util.h"

namespace mgrid_test {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

class MGridExprFunctions : public ::testing::Test {
 protected:
  void Check(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].text);
      EXPECT_EQ(f.Run(cases[i].text), cases[i].expected);
    }
  }
  Fixture f;
};

TEST_F(MGridExprFunctions, Strings) {
  static const Case kCases[] = {
      {"SUBSTR('abcdef', 2)", "S:bcdef"},
      {"SUBSTR('abcdef', 2, 3)", "S:bcd"},
      {"SUBSTR('abc', 0, 2)", "S:ab"},
      {"SUBSTR('abc', 5)", "S:"},
      {"MID('abcdef', 2.9, 2.9)", "S:bc"},
      {"LEFT('abc', -1)", "S:"},
      {"LEFT('abc', 9)", "S:abc"},
      {"RIGHT('abc', 2)", "S:bc"},
      {"STUFF('abcdef', 2, 3, 'X')", "S:aXef"},
      {"STUFF('abc', 2, 0, 'X')", "S:aXbc"},
      {"STUFF('abc', 2, 1, '')", "S:ac"},
      {"STRTRAN('abcabc', 'b', 'X')", "S:aXcaXc"},
      {"STRTRAN('abcabc', 'b', 'X', 1, 1)", "S:aXcabc"},
      {"STRTRAN('abcabc', 'b', 'X', 3)", "S:abcaXc"},
      {"STRTRAN('abc', 'z', 'X')", "S:abc"},
      {"STRTRAN('abc', 'b')", "S:ac"},
      {"STRTRAN('abc', '', 'X')", "S:abc"},
      {"CHRTRAN('abcd', 'bd', 'X')", "S:aXc"},
      {"REPLICATE('ab', 3)", "S:ab ab ab"},
      {"REPLICATE('ab', 0)", "S:"},
      {"SPACE(0)", "S:"},
      {"SPACE(3) + '|'", "S:   |"},
      {"PADL('7', 3, '0')", "S:007"},
      {"PADR('ab', 5, '.')", "S:ab..."},
      {"PADC('ab', 6, '*')", "S:**ab**"},
      {"PADC('ab', 5, '*')", "S:*ab**"},
      {"PADL('abcdef', 3)", "S:abc"},
      {"PADL('7', 4, 'ab')", "S:bab7"},
      {"PADL(12, 4)", "S:  12"},
      {"PADR(.T., 4, '-')", "S:.T.-"},
      {"PADR({2024-03-05}, 11, '-')", "S:2024-03-05-"},
      {"PADR('ab', 0)", "S:"},
      {"PADR('ab', 5, '')", "E:Invalid arguments for function PADR()"},
      {"PADC('ab', 5, '')", "E:Invalid arguments for function PADC()"},
      {"ALLTRIM(' \ta b\t ')", "S:a b"},
      {"TRIM('  x  ')", "S:x"},
      {"LTRIM('  x  ')", "S:x  "},
      {"RTRIM('  x  ')", "S:  x"},
      {"UPPER('abc-é')", "S:ABC-é"},
      {"LOWER('ABC-É')", "S:abc-É"},
      {"LEN('abc')", "N:3"},
      {"ASC('A')", "N:65"},
      {"ASC('')", "N:0"},
      {"CHR(65 + 65536)", "S:A"},
      {"AT('b', 'abcb')", "N:2"},
      {"AT('b', 'abcb', 2)", "N:4"},
      {"AT('b', 'bxb', 4)", "N:0"},
      {"AT('aa', 'aaa', 2)", "N:2"},
      {"AT('b', 'abc', 0)", "N:0"},
      {"ATC('B', 'abc')", "N:2"},
      {"OCCURS('aa', 'aaaa')", "N:2"},
      {"OCCURS('', 'abc')", "N:0"},
      {"LIKE('a*c', 'abbc')", "L:T"},
      {"LIKE('a?c', 'abc')", "L:T"},
      {"LIKE('a?c', 'ac')", "L:F"},
      {"LIKE('A*', 'abc')", "L:F"},
      {"LIKE('*', '')", "L:T"},
      {"LIKE('*a*b', 'xaxxb')", "L:T"},
      {"ISALPHA('a1')", "L:T"},
      {"ISALPHA('1a')", "L:F"},
      {"ISDIGIT('1a')", "L:T"},
      {"ISLOWER('1')", "L:T"},
      {"ISUPPER('1')", "L:T"},
      {"ISLOWER('')", "L:F"},
      {"ISLOWER('A')", "L:F"},
  };
  Check(kCases, std::size(kCases));
}

TEST_F(MGridExprFunctions, NumbersAndConversions) {
  static const Case kCases[] = {
      {"ROUND(1.25, 1)", "S:1.3"},
      {"ROUND(2.5, 0)", "S:3"},
      {"ROUND(-2.5, 0)", "S:-2"},
      {"TRUNCATE(-2.55, 1)", "S:-2.6"},
      {"ABS(-3)", "S:3"},
      {"CEIL(1.2)", "S:2"},
      {"FLOOR(-1.2)", "S:-2"},
      {"INT(-3.7)", "N:-3"},
      {"INT(1000000000000)", "N:2147483647"},
      {"MOD(-7, 2)", "N:-1"},
      {"SIGN(-4)", "N:-1"},
      {"SIGN(0)", "N:0"},
      {"SQRT(16)", "N:4"},
      {"SQRT(-1)", "E:SQRT(): argument cannot be negative"},
      {"LOG(0)", "E:LOG(): Zero or negative used as argument."},
      {"LOG10(0)", "E:Cannot use 0 or negative as the argument for LOG10();"},
      {"LOG10(1000)", "N:3"},
      {"EXP(0)", "N:1"},
      {"PI() * 2", "N:6.283185307"},
      {"STR(3.14159, 6, 2)", "S:  3.14"},
      {"STR(12345, 4)", "S:*"},
      {"STR(123.456, 4, 2)", "S:123"},
      {"STR(123.456, 5, 2)", "S:123.4"},
      {"STR(42)", "S:        42"},
      {"VAL(' -1.5e2x')", "N:-150"},
      {"VAL('abc')", "N:0"},
      {"TOSTRING(2.5)", "S:2.5"},
      {"TOSTRING(100)", "S:100"},
      {"TOSTRING(TOINT('42'))", "S:42"},
      {"TOSTRING(IIF(.T., 'x', 1))", "S:x"},
      {"TOSTRING(IIF(.T., .T., 1))", "E:Invalid arguments for function TOSTRING()"},
      {"TONUMBER('3.5') + 1", "N:4.5"},
      {"TONUMBER(IIF(.T., {2024-01-01}, 1))", "E:Invalid arguments for function TONUMBER()"},
      {"TOINT(' -42abc')", "I:-42"},
      {"TOINT(IIF(.T., 3.9, 1))", "I:3"},
      {"TOINT(IIF(.T., {2024-01-01}, 1))", "E:Invalid arguments for function TOINT()"},
      {"VARTYPE(1)", "S:N"},
      {"VARTYPE('a')", "S:C"},
      {"VARTYPE(.T.)", "S:L"},
      {"VARTYPE({2024-01-01})", "S:D"},
      {"VARTYPE({bad})", "S:U"},
  };
  Check(kCases, std::size(kCases));
}

TEST_F(MGridExprFunctions, Choices) {
  static const Case kCases[] = {
      {"BETWEEN(5, 1, 10)", "L:T"},
      {"BETWEEN(1, 1, 10)", "L:F"},
      {"BETWEEN(10, 1, 10)", "L:F"},
      {"BETWEEN('b', 'a', 'c')", "L:T"},
      {"BETWEEN({bad}, 1, 2)", "L:F"},
      {"EMPTY('')", "L:T"},
      {"EMPTY(' ')", "L:F"},
      {"EMPTY(0)", "L:T"},
      {"EMPTY(.F.)", "L:T"},
      {"EMPTY({1899-12-30})", "L:T"},
      {"EMPTY({bad})", "L:F"},
      {"MAX(3, 7, 5)", "N:7"},
      {"MAX('pear', 'apple', 'plum')", "S:plum"},
      {"MIN('pear', 'apple')", "S:apple"},
      {"MAX(.T., .F.)", "L:F"},
      {"MIN(.T., .F.)", "L:T"},
      {"GREATEST(1, '5')", "N:5"},
      {"LEAST({2024-01-02}, {2024-01-01})", "D:2024-01-01"},
      {"MAX({bad}, 1)", "E:Function MAX() argument 1 type mismatch."},
      {"LEAST({bad}, 1)", "E:Function MIN() argument 1 type mismatch."},
      {"MAX(1, 'x')", "E:Operator/operand type mismatch."},
      {"MAX(1)", "C:Too few arguments for function MAX()."},
      {"DECODE(2, 1, 'one', 2, 'two', 'other')", "S:two"},
      {"DECODE(9, 1, 'one', 'other')", "S:other"},
      {"DECODE(9, 1, 'one')", "S:"},
      {"DECODE('a', 'a ', 1, 'a', 2)", "N:2"},
      {"DECODE({2024-01-01}, {2024-01-01}, 1, 0)", "N:0"},  // dates never count as equal
      {"IIF(.T., 1, 2)", "N:1"},
      {"IF(.F., 1, 2)", "N:2"},
      {"IIF(1 > 0, 'y', 'n')", "S:y"},
  };
  Check(kCases, std::size(kCases));
}

// Sizes from data are capped; fixed buffers grew; nothing hangs.
TEST_F(MGridExprFunctions, SizesFromDataAreBounded) {
  static const Case kCases[] = {
      {"LEN(REPLICATE('ab', 1000000))", "N:65535"},
      {"LEN(SPACE(1000000000))", "N:65535"},
      {"LEN(PADL('x', 1000000000))", "N:65535"},
      {"LEN(STR(1, 1000000000))", "N:65535"},
      {"LEN(STRTRAN(SPACE(1000), ' ', SPACE(1000)))", "N:65535"},
      {"LEN(SPACE(60000) + SPACE(60000))", "N:65535"},
      {"LEN(REPLICATE('a', -5))", "N:0"},
  };
  Check(kCases, std::size(kCases));
  // VAL reads a number longer than any fixed buffer would hold.
  std::string digits(300, '1');
  EXPECT_EQ(f.Run("VAL('" + digits + "') > 10 ^ 299"), "L:T");
}

// A call without its argument is a compile error, never a read past the argument list.
TEST_F(MGridExprFunctions, MissingArgumentsAreCompileErrors) {
  static const Case kCases[] = {
      {"KEYWORD()", "C:Too few arguments for function KEYWORD()."},
      {"KEYW()", "C:Too few arguments for function KEYWORD()."},
      {"1 + KEYWORD()", "C:Too few arguments for function KEYWORD()."},
      {"IIF()", "C:Too few arguments for function IIF()."},
      {"DECODE(1, 2)", "C:Too few arguments for function DECODE()."},
      {"KEYWORD(1)", "N:1"},
  };
  Check(kCases, std::size(kCases));
  // Every function with no argument and with one, two and seven empty ones: each ends in a
  // value or an error list.
  for (int entry = 1; entry < mgrid_expr::kFunctionCount; ++entry) {
    const std::string name = Narrow(mgrid_expr::Function(entry).name);
    for (const char* args : {"()", "(,)", "(1,)", "(,,,,,,)", "('a')"}) {
      SCOPED_TRACE(name + args);
      EXPECT_FALSE(f.Run(name + args).empty());
    }
  }
}

// CHR takes the low 16 bits of the whole number.
TEST_F(MGridExprFunctions, ChrTakesTheLow16Bits) {
  static const Case kCases[] = {
      {"CHR(65)", "S:A"},
      {"CHR(2147483713)", "S:A"},  // 2^31 + 65
      {"CHR(65536 * 65536 * 4 + 66)", "S:B"},
      {"CHR(-65471)", "S:A"},  // -65536 + 65
      {"ASC(CHR(65535 + 65536))", "N:65535"},
  };
  Check(kCases, std::size(kCases));
}

// Only the functions that lengthen a text cut it to 65,535 units; the others keep a longer
// cell whole.
TEST_F(MGridExprFunctions, OnlyLengtheningFunctionsAreCapped) {
  f.context.columns = {u"COL"};
  f.context.rows = {{plat::CComVariant(std::u16string(70000, u'x').c_str())}};
  static const Case kCases[] = {
      {"LEN(COL)", "N:70000"},
      {"LEN(ALLTRIM(COL))", "N:70000"},
      {"LEN(TRIM(COL))", "N:70000"},
      {"LEN(LTRIM(COL))", "N:70000"},
      {"LEN(RTRIM(COL))", "N:70000"},
      {"LEN(UPPER(COL))", "N:70000"},
      {"LEN(LOWER(COL))", "N:70000"},
      {"LEN(SUBSTR(COL, 2))", "N:69999"},
      {"LEN(MID(COL, 1))", "N:70000"},
      {"LEN(LEFT(COL, 69000))", "N:69000"},
      {"LEN(RIGHT(COL, 69000))", "N:69000"},
      {"LEN(CHRTRAN(COL, 'y', 'z'))", "N:70000"},
      {"LEN(IIF(.T., COL, ''))", "N:70000"},
      {"LEN(COL + 'a')", "N:65535"},
      {"LEN(STUFF(COL, 1, 0, 'ab'))", "N:65535"},
      {"LEN(STRTRAN(COL, 'x', 'yy'))", "N:65535"},
      {"LEN(PADR(COL, 80000))", "N:65535"},
  };
  Check(kCases, std::size(kCases));
}

// A context value that is not answered leaves an empty slot, for a column as for a row
// variable, even after a row that had a number.
TEST_F(MGridExprFunctions, UnansweredContextValuesAreEmpty) {
  f.context.columns = {u"A"};
  f.context.rows = {{plat::CComVariant(5.0)}};
  for (const char* text : {"A", "KEYWORD(1)", "COLVAL(1, 1)"}) {
    SCOPED_TRACE(text);
    CMGridExpr expr(&f.host);
    XExprParserException errors;
    f.context.Register(&f.compiler);
    ASSERT_TRUE(f.compiler.Compile(Wide(text), &expr, &errors)) << Messages(errors);
    f.context.row = 1;
    f.context.bound = true;
    const VARIANT* v = expr.Evaluate(&errors);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->vt, VT_EMPTY);
    f.context.bound = false;
    v = expr.Evaluate(&errors);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Render(v), "EMPTY");
  }
}

}  // namespace
}  // namespace mgrid_test
