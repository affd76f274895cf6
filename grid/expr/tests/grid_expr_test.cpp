// The attribute expression language against a dataset control: precedence and the two kept
// operator quirks, the coercions of the operators, row indexes and the row context, the
// function library, aggregates over level-0 rows and group forms over subtotal rows, the
// compile failures, and evaluation from two threads.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "grid/expr/display_format.h"
#include "grid/expr/tests/expr_fixture.h"

namespace exprtest {
namespace {

struct Case {
  const char16_t* text;
  LONG row;
  const char* expected;  // as Show() writes the value
};

void RunCases(IDataSetU* ds, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Show(Eval(c.text, ds, c.row)), c.expected)
        << plat::utf8::FromUtf16(c.text) << " row " << c.row;
  }
}

TEST(GridExpr, LanguageAndOperators) {
  auto ds = OrderRows();
  RunCases(ds.get(),
           {
               {u"{}", 0, "empty"},
               {u"{'abc}", 0, "'Error'"},
               {u"{1 + 2 * 3}", 0, "I4 7"},
               {u"{(1 + 2) * 3}", 0, "I4 9"},
               {u"{10 / 4}", 0, "I4 2"},
               {u"{10.0 / 4}", 0, "R8 2.5"},
               {u"{10 / 0}", 0, "empty"},
               {u"{10 / 0.0000000000000001}", 0, "empty"},
               {u"{-5 + 2}", 0, "I4 -3"},
               {u"{'1' + '2'}", 0, "R8 3"},
               {u"{'a' & 1}", 0, "'a1'"},
               {u"{1 + nothing}", 0, "I4 1"},
               {u"{2 * nothing}", 0, "empty"},
               {u"{5 = '5'}", 0, "I4 1"},
               {u"{'abc' = 'ABC'}", 0, "I4 0"},
               {u"{nothing > 0}", 0, "I4 0"},
               {u"{nothing <= 0}", 0, "I4 0"},
               {u"{0 and 1 or 1}", 0, "I4 1"},  // (0 and 1) or 1
               {u"{1 = 1 and 2 = 3 or 3 = 3}", 0, "I4 1"},
               {u"{3 <> 2}", 0, "I4 1"},  // kept: <> reads as >
               {u"{2 <> 3}", 0, "I4 0"},
               {u"{2 != 2}", 0, "I4 1"},  // kept: != reads as =
               {u"{2 != 3}", 0, "I4 0"},
               {u"{true}", 0, "I4 1"},
               {u"{false}", 0, "I4 0"},
               {u"{'true' and 1}", 0, "I4 1"},
               {u"{QTY * 2 + 1}", 2, "I4 7"},
               {u"{QTY & '-' & CODE}", 1, "'2-B'"},
               {u"{SUM}", 0, "I4 7"},                         // a column named like a function
               {u"{nofunction(QTY) + 2}", 0, "I4 2"},         // unknown: empty, arguments not read
               {u"{BIG + 1}", 0, "I8 -9223372036854775808"},  // 64-bit wrap
               {u"{BIG * 2}", 2, "I8 8589934592"},
               {u"{BIG + 0.5}", 1, "R8 -4.5"},
               {u"{BIG > 4294967295}", 2, "I4 1"},
           });
}

TEST(GridExpr, RowIndexesAndRowContext) {
  auto ds = OrderRows();
  LONG rows = 0;
  ds->get_CountRow(&rows);
  RunCases(ds.get(), {
                         {u"{QTY[1]}", 2, "I4 1"},
                         {u"{QTY[2.9]}", 0, "I4 2"},
                         {u"{QTY['3']}", 0, "I4 3"},
                         {u"{QTY[nothing]}", 1, "I4 2"},  // an empty index reads the evaluated row
                         {u"{QTY[currow - 1]}", 2, "I4 2"},
                         {u"{currow}", 1, "I4 2"},
                         {u"{rowcount}", 0, "I4 3"},
                         {u"{firstrow}", 0, "I4 1"},
                         {u"{lastrow}", 0, "I4 3"},
                         {u"{level}", 0, "I4 0"},
                         {u"{prevrow}", 0, "I4 0"},
                         // An index past the integer range reads no row (it wrapped into an
                         // overflow before).
                         {u"{QTY[2147483648]}", 0, "empty"},
                         {u"{QTY[4294967296 * 2]}", 0, "empty"},
                         {u"{QTY[-2147483648]}", 0, "empty"},
                         {u"{QTY['-2147483648']}", 0, "empty"},
                     });
  // On the first row the previous row's index is 0, passed to the dataset as it is.
  CComVariant direct;
  ds->get_ColumnValue(0, 3, &direct);
  EXPECT_EQ(Show(Eval(u"{QTY[currow - 1]}", ds.get(), 0)), Show(direct));
  LONG next = 0;
  ds->get_NextRow(3, 1, &next);
  EXPECT_EQ(Show(Eval(u"{nextrow}", ds.get(), 2)), "I4 " + std::to_string(next));
}

TEST(GridExpr, Functions) {
  auto ds = OrderRows();
  RunCases(ds.get(), {
                         {u"{decode(CODE, 'A', 'Alpha', 'B', 'Beta', 'Other')}", 0, "'Alpha'"},
                         {u"{decode(CODE, 'A', 'Alpha', 'B', 'Beta', 'Other')}", 2, "'Other'"},
                         {u"{decode(CODE, 'A', 1, 'B', 2)}", 2, "empty"},
                         {u"{greatest(1, 5, 9)}", 0, "I4 5"},
                         {u"{least(4, 2)}", 0, "I4 2"},
                         {u"{greatest(9, '10')}", 0, "'9'"},  // compared as texts, given as text
                         {u"{if(QTY > 1, 'big', 'small')}", 0, "'small'"},
                         {u"{if(QTY > 1, 'big', 'small')}", 1, "'big'"},
                         {u"{if(0, 1)}", 0, "empty"},
                         {u"{mid('abcdef', 2, 3)}", 0, "'bcd'"},
                         {u"{mid('abc', 5)}", 0, "''"},
                         {u"{left('abc', 0)}", 0, "''"},
                         {u"{right('abc', 5)}", 0, "'abc'"},
                         {u"{len(12.5)}", 0, "I4 4"},
                         {u"{trim('  x  ') & '|'}", 0, "'x|'"},
                         {u"{space(3) & '|'}", 0, "'   |'"},
                         {u"{fill('ab', 3)}", 0, "'aaa'"},
                         {u"{string(12)}", 0, "'12'"},
                         {u"{integer('42')}", 0, "I4 42"},
                         {u"{abs(-3)}", 0, "I4 3"},
                         {u"{abs(-2.5)}", 0, "R8 2.5"},
                         {u"{ceil(2.0000001)}", 0, "R8 2"},  // kept: through six decimals
                         {u"{ceil(2.1)}", 0, "R8 3"},
                         {u"{floor(-2.5)}", 0, "R8 -3"},
                         {u"{floor(2.9)}", 0, "R8 2"},
                         {u"{displayformat(1234567.891, '#,###.##')}", 0, "'1,234,567.89'"},
                         {u"{displayformat(1234567.891, '#,##0.00')}", 0, "''"},
                         {u"{upper('abc')}", 0, "'ABC'"},
                         {u"{upper(NAME)}", 0, "'KIM'"},
                         {u"{sum(QTY)}", 0, "I4 6"},
                         {u"{sum(QTY * 2)}", 0, "I4 12"},
                         {u"{max(QTY[currow] * 10)}", 0, "I4 30"},
                         {u"{min(QTY * 10)}", 0, "I4 10"},
                         {u"{avg(QTY * 1.0)}", 0, "R8 2"},
                     });
  // Case mapping is Unicode's, not a shift by 0x20.
  EXPECT_EQ(Show(Eval(u"{upper('straße é ж ω ÿ')}", ds.get(), 0)), "'STRAßE É Ж Ω Ÿ'");
  EXPECT_EQ(Show(Eval(u"{lower('ÀÉ Ж Ω 가')}", ds.get(), 0)), "'àé ж ω 가'");
}

// Rounding reads the whole six-decimal text back, however many integer digits it has; a
// 64-bit value that does not fit 32 bits has no integer; space() is the empty text.
TEST(GridExpr, WideValuesAndMissingArguments) {
  auto ds = OrderRows();
  for (const char* text : {"1.5e130", "-1.5e130", "2.5e150", "-7e189", "1e127", "123456.75"}) {
    SCOPED_TRACE(text);
    const double x = std::strtod(text, nullptr);
    const std::u16string t(text, text + std::strlen(text));
    for (const auto& [fn, expected] :
         {std::pair{u"ceil", std::ceil(x)}, {u"floor", std::floor(x)}, {u"truncate", std::trunc(x)}}) {
      CComVariant v = Eval(u"{" + std::u16string(fn) + u"('" + t + u"')}", ds.get(), 0);
      ASSERT_EQ(v.vt, VT_R8);
      EXPECT_EQ(v.dblVal, expected);
    }
  }
  RunCases(ds.get(), {
                         {u"{integer(BIG + 5)}", 2, "empty"},  // 4294967301, never 5
                         {u"{tointeger(BIG)}", 0, "empty"},
                         {u"{integer(BIG)}", 1, "I4 -5"},
                         {u"{integer(BIG - 2147483647 - 2)}", 2, "I4 2147483647"},
                         {u"{round(1.2345, BIG + 2)}", 2, "R8 1"},  // no digits, never 2
                         {u"{round(1.2345, 2)}", 0, "R8 1.23"},
                         {u"{space()}", 0, "''"},
                         {u"{space() & '|'}", 0, "'|'"},
                     });
}

TEST(GridExpr, DisplayFormats) {
  struct Pattern {
    const char16_t *value, *mask, *expected;
  };
  const Pattern cases[] = {
      {u"1234567.891", u"#,###.##", u"1,234,567.89"},
      {u"1234567.8", u"#,###.##", u"1,234,567.8"},
      {u"1234567", u"#,###.00", u"1,234,567.00"},
      {u"-1234.5", u"#,##0", u"-1,234"},
      {u"1234.5", u"##.##", u"1234.5"},
      {u"1234.5", u"###", u"1234"},
      {u"abcdefghij", u"XXX-XX-XXXXX", u"abc-de-fghij"},
      {u"1234.5", u"#,##0.00", u""},
      {u"1234", u"#,###", u""},
      {u"12", u"X#", u""},
  };
  for (const Pattern& p : cases) {
    EXPECT_EQ(FormatDisplayText(p.mask, p.value), p.expected) << plat::utf8::FromUtf16(p.mask);
  }
}

TEST(GridExpr, CrosstabFunctionsReadKeyColumns) {
  auto ds = MakeDataSet({{u"xkeyname_1", CDataTable::kTypeString, 4, 0},
                         {u"xkeyname_2", CDataTable::kTypeString, 4, 0},
                         {u"xkeyname_3", CDataTable::kTypeString, 4, 0},
                         {u"AMT_1", CDataTable::kTypeInt, 10, 0},
                         {u"AMT_2", CDataTable::kTypeInt, 10, 0},
                         {u"AMT_3", CDataTable::kTypeInt, 10, 0}},
                        {u"k1,k2,k3,4,1,7"});
  RunCases(ds.get(),
           {
               {u"{crosstabcount()}", 0, "I4 3"},
               {u"{crosstabsum(AMT)}", 0, "I4 12"},
               {u"{crosstabsum('AMT')}", 0, "I4 12"},
               {u"{crosstabmin(AMT)}", 0, "I4 1"},
               {u"{crosstabmax(AMT)}", 0, "I4 7"},
               {u"{crosstabavg(AMT)}", 0, "R8 4"},
               {u"{crosstabsum()}", 0, "empty"},
               {u"{crosstabsum(AMT_1 + 1)}", 0, "empty"},  // the name is taken, not a value
           });
}

TEST(GridExpr, AggregatesSkipSubtotalRowsAndGroupFormsCountThem) {
  auto ds = MakeDataSet(
      {{u"GRP", CDataTable::kTypeString, 4, 0}, {u"QTY", CDataTable::kTypeInt, 10, 0}}, {});
  // Subtotal rows come from a load of a buffer image with a subtotal expression.
  auto source =
      MakeDataSet({{u"GRP", CDataTable::kTypeString, 4, 0}, {u"QTY", CDataTable::kTypeInt, 10, 0}},
                  {u"g1,1", u"g1,2", u"g2,4"});
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &rows);
  std::string image(data, static_cast<size_t>(size));
  CoTaskMemFree(data);
  image[1] = 'G';
  ds->put_SubsumExpr(CComBSTR(u"total, GRP"));
  ASSERT_EQ(ds->SetBuffer2(static_cast<LONG>(image.size()), image.data()), S_OK);
  LONG count = 0;
  ds->get_CountRow(&count);
  std::vector<LONG> levels;
  for (LONG r = 1; r <= count; ++r) {
    LONG level = 0;
    ds->get_RowLevel(r, &level);
    levels.push_back(level);
  }
  ASSERT_GT(count, 3) << "subtotal rows were built";
  // Over an expression only level-0 rows count: 1 + 2 + 4, times two.
  EXPECT_EQ(Show(Eval(u"{sum(QTY * 2)}", ds.get(), 0)), "I4 14");
  EXPECT_EQ(Show(Eval(u"{max(QTY * 1)}", ds.get(), 0)), "I4 4");
  EXPECT_EQ(Show(Eval(u"{sum(QTY * QTY)}", ds.get(), 0)), "I4 21");  // cells read in place
  // The last row is the grand total: its groups are the two subtotal rows.
  const LONG last = count - 1;
  LONG top_level = 0;
  ds->get_RowLevel(count, &top_level);
  LONG child_level = 0;
  for (LONG level : levels)
    if (level > 0 && level < top_level) child_level = level;
  ASSERT_GT(child_level, 0);
  const std::u16string subcount =
      u"{subcount(QTY, " + plat::utf8::ToUtf16(std::to_string(child_level)) + u")}";
  EXPECT_EQ(Show(Eval(subcount, ds.get(), last)), "I4 2");
  // The group form walks the child group rows with the whole expression, where a later
  // name gives the row's value (3 and 4); the total row then adds its own QTY (7).
  const std::u16string subsum =
      u"{subsum(QTY, " + plat::utf8::ToUtf16(std::to_string(child_level)) + u") + QTY}";
  EXPECT_EQ(Show(Eval(subsum, ds.get(), last)), "I4 14");
}

// Aggregates over sums, differences and products of columns read the cells in place; the
// same expression in parentheses goes the walk's way, value by value. Both give the same
// value and type, with integers wrapping, integers and reals mixed, and texts, 64-bit and
// empty cells among them.
TEST(GridExpr, AggregatesOverColumnsAgreeWithTheWalk) {
  auto ds = MakeDataSet({{u"A", CDataTable::kTypeInt, 10, 0},
                         {u"B", CDataTable::kTypeInt, 10, 0},
                         {u"R", CDataTable::kTypeDecimal, 12, 2},
                         {u"T", CDataTable::kTypeString, 10, 0},
                         {u"W", CDataTable::kTypeBigInt, 20, 0}},
                        {u"65536,65536,0.5,7,1", u"2147483647,1,1.25,x,4294967296",
                         u"-3,5,-2,2.5,-1", u"4,,0.75,,"});
  auto ints = MakeDataSet(
      {{u"A", CDataTable::kTypeInt, 10, 0}, {u"B", CDataTable::kTypeInt, 10, 0}},
      {u"65536,65536", u"2147483647,1", u"-3,5"});
  // 65536 * 65536 wraps to 0: 0 + 2147483647 - 15.
  EXPECT_EQ(Show(Eval(u"{sum(A * B)}", ints.get(), 0)), "I4 2147483632");
  EXPECT_EQ(Show(Eval(u"{sum(A * R)}", ds.get(), 0)), "R8 2684387335.75");
  for (const char16_t* body : {u"A * B", u"A + B - A", u"A * R", u"R * A + B", u"A - R * B",
                               u"A * T", u"T + A", u"A * W", u"W * A", u"B * R - A"}) {
    for (const char16_t* fn : {u"sum", u"avg", u"min", u"max"}) {
      const std::u16string folded = u"{" + std::u16string(fn) + u"(" + body + u")}";
      const std::u16string walked = u"{" + std::u16string(fn) + u"((" + body + u"))}";
      for (IDataSetU* set : {static_cast<IDataSetU*>(ds.get()), static_cast<IDataSetU*>(ints.get())})
        EXPECT_EQ(Show(Eval(folded, set, 0)), Show(Eval(walked, set, 0)))
            << plat::utf8::FromUtf16(folded);
    }
  }
}

TEST(GridExpr, IntegerArithmeticWrapsLikeTheOracle) {
  for (const char* file : {"/int32_cases.txt", "/int64_cases.txt"}) {
    std::ifstream in(std::string(PLEXO_TEST_DATA) + file);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      std::string op, expected;
      long long a = 0, b = 0;
      f >> op >> a >> b >> expected;
      const bool wide = std::string(file) == "/int64_cases.txt";
      CComVariant l = wide ? CComVariant(LONGLONG{a}) : CComVariant(static_cast<LONG>(a));
      CComVariant r = wide ? CComVariant(LONGLONG{b}) : CComVariant(static_cast<LONG>(b));
      CComVariant out;
      switch (op[0]) {
        case '+':
          AddValues(l, r, &out);
          break;
        case '-':
          SubtractValues(l, r, &out);
          break;
        case '*':
          MultiplyValues(l, r, &out);
          break;
        default:
          DivideValues(l, r, &out);
          break;
      }
      const std::string got = out.vt == VT_EMPTY ? "empty"
                              : out.vt == VT_I8  ? std::to_string(out.llVal)
                                                 : std::to_string(out.lVal);
      EXPECT_EQ(got, expected) << line;
      ++checked;
    }
    EXPECT_GT(checked, 100) << file;
  }
}

TEST(GridExpr, RoundingLikeTheOracle) {
  auto ds = OrderRows();
  std::ifstream in(std::string(PLEXO_TEST_DATA) + "/rounding_cases.txt");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string value, digits, rounded, truncated;
    f >> value >> digits >> rounded >> truncated;
    const std::u16string args = plat::utf8::ToUtf16(value + ", " + digits);
    CComVariant r = Eval(u"{round(" + args + u")}", ds.get(), 0);
    CComVariant t = Eval(u"{truncate(" + args + u")}", ds.get(), 0);
    ASSERT_EQ(r.vt, VT_R8) << line;
    EXPECT_EQ(r.dblVal, std::stod(rounded)) << line;
    EXPECT_EQ(t.dblVal, std::stod(truncated)) << line;
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

TEST(GridExpr, CompileFailuresAndLimits) {
  auto ds = OrderRows();
  for (const char16_t* bad : {u"{'abc}", u"{a)}", u"{(a}", u"{b]}"}) {
    CGridExpr expr(bad);
    EXPECT_EQ(expr.Compile(), -1) << plat::utf8::FromUtf16(bad);
    for (LONG row : {0, 1}) {  // "Error" every time, without compiling again
      CComVariant out;
      expr.Evaluate(ds.get(), nullptr, row, 0, 0, &out, 0);
      EXPECT_EQ(Show(out), "'Error'");
    }
  }
  // Dangling operators end cleanly.
  for (const char16_t* text : {u"{1 +}", u"{*}", u"{a * -1}", u"{,}", u"{f(,,)}"}) {
    CGridExpr expr(text);
    CComVariant out;
    expr.Evaluate(ds.get(), nullptr, 0, 0, 0, &out, 0);
  }
  // Nesting deeper than the limit does not compile; within it, it does.
  std::u16string deep(kGridExprMaxDepth + 1, u'('), deep_ok(kGridExprMaxDepth - 1, u'(');
  deep += u"1" + std::u16string(kGridExprMaxDepth + 1, u')');
  deep_ok += u"1" + std::u16string(kGridExprMaxDepth - 1, u')');
  EXPECT_EQ(Show(Eval(u"{" + deep + u"}", ds.get(), 0)), "'Error'");
  EXPECT_EQ(Show(Eval(u"{" + deep_ok + u" + 1}", ds.get(), 0)), "I4 2");
  // Texts of the text functions stop at the work limit.
  CComVariant spaces = Eval(u"{space(100000)}", ds.get(), 0);
  EXPECT_EQ(plat::BstrView(spaces.bstrVal).size(), kGridExprTextLimit);
}

TEST(GridExpr, BoundColumnsServeOnlyTheirDataset) {
  auto ds = OrderRows();
  auto other = MakeDataSet(
      {{u"NAME", CDataTable::kTypeString, 10, 0}, {u"QTY", CDataTable::kTypeInt, 10, 0}},
      {u"x,40"});
  CGridExpr expr(u"{QTY * 2}");
  expr.Bind(ds.get());
  CComVariant out;
  expr.Evaluate(ds.get(), nullptr, 1, 0, 0, &out, 0);
  EXPECT_EQ(Show(out), "I4 4");
  // Another dataset, where QTY is another column, is asked for the index.
  expr.Evaluate(other.get(), nullptr, 0, 0, 0, &out, 0);
  EXPECT_EQ(Show(out), "I4 80");
  expr.Bind(nullptr);
  expr.Evaluate(ds.get(), nullptr, 2, 0, 0, &out, 0);
  EXPECT_EQ(Show(out), "I4 6");
}

// The truth of an expression (show and edit conditions) is the truth of its value, whether
// a bound "column comparison number" is read directly or the expression is walked.
TEST(GridExpr, TruthMatchesTheValue) {
  auto ds = OrderRows();
  auto other = MakeDataSet(
      {{u"NAME", CDataTable::kTypeString, 10, 0}, {u"QTY", CDataTable::kTypeInt, 10, 0}},
      {u"x,40", u"y,0", u"z,2"});
  const char16_t* texts[] = {
      u"{QTY > 1}",    u"{QTY >= 2}", u"{QTY = 3}",     u"{QTY < 2.5}",     u"{PRICE <= 20}",
      u"{BIG > 0}",    u"{NAME > 5}", u"{CODE = 1}",    u"{QTY > 1 + 1}",   u"{QTY > 1 and 1}",
      u"{1 < QTY}",    u"{QTY}",      u"{SUM - 8}",     u"{NAME}",          u"{NOSUCH > 1}",
      u"{QTY[1] > 1}", u"{\"T\"}",    u"{QTY > \"2\"}", u"{QTY*0.5 > 0.5}", u"{}",
  };
  for (const char16_t* text : texts) {
    CGridExpr expr(text);
    for (bool bind : {false, true}) {
      expr.Bind(bind ? ds.get() : nullptr);
      for (IDataSetU* set :
           {static_cast<IDataSetU*>(ds.get()), static_cast<IDataSetU*>(other.get())}) {
        for (LONG row = 0; row < 3; ++row) {
          CComVariant value;
          expr.Evaluate(set, nullptr, row, 0, 0, &value, 0);
          const bool truth = SUCCEEDED(ChangeVariantType(&value, VT_BOOL)) && value.boolVal != 0;
          EXPECT_EQ(expr.EvaluateTruth(set, row), truth ? 1 : 0)
              << plat::utf8::FromUtf16(text) << " row " << row << " bound " << bind;
        }
      }
    }
  }
}

// A bound expression of one operator between two operands is evaluated without the walk, and
// a walk reads bound columns in place: every value is the one the unbound walk gives, value
// and type, over integers at the wrap, reals, texts, 64-bit integers and empty cells.
TEST(GridExpr, BoundEvaluationMatchesTheWalk) {
  auto ds = MakeDataSet({{u"QTY", CDataTable::kTypeInt, 10, 0},
                         {u"N", CDataTable::kTypeInt, 10, 0},
                         {u"PRICE", CDataTable::kTypeDecimal, 12, 2},
                         {u"BIG", CDataTable::kTypeBigInt, 20, 0},
                         {u"NAME", CDataTable::kTypeString, 20, 0}},
                        {u"3,4,10.5,9223372036854775807,Kim", u"2147483647,2,0,-5,12",
                         u"-2147483648,-1,0.25,4294967296,1.5", u"0,0,,,", u",,,,"});
  const char16_t* operands[] = {u"QTY", u"N", u"PRICE", u"BIG", u"NAME", u"2", u"0", u"1.5"};
  const char16_t* operators[] = {u"+",  u"-", u"*", u"/", u"&",   u"=",
                                 u">", u">=", u"<", u"<=", u"and", u"or"};
  std::vector<std::u16string> texts;
  for (const char16_t* left : operands) {
    for (const char16_t* op : operators) {
      for (const char16_t* right : operands) {
        texts.push_back(u"{" + std::u16string(left) + u" " + op + u" " + right + u"}");
      }
    }
  }
  // Walked with bound columns: longer lists, sub-lists, calls, row indexes, unknown names.
  for (const char16_t* text :
       {u"{QTY * N + PRICE}", u"{(QTY - N) * (N + 1)}", u"{abs(QTY) + N}", u"{QTY[1] + N}",
        u"{NOSUCH + 1}", u"{QTY * N > 5 and NAME = 'Kim'}", u"{sum(QTY * N)}", u"{QTY}"}) {
    texts.push_back(text);
  }
  for (const std::u16string& text : texts) {
    CGridExpr walked(text), bound(text);
    bound.Bind(ds.get());
    for (LONG row = 0; row < 5; ++row) {
      CComVariant a, b;
      walked.Evaluate(ds.get(), nullptr, row, 0, 0, &a, 0);
      bound.Evaluate(ds.get(), nullptr, row, 0, 0, &b, 0);
      EXPECT_EQ(Show(b), Show(a)) << plat::utf8::FromUtf16(text) << " row " << row;
    }
  }
}

TEST(GridExpr, TwoThreadsEvaluateOneExpression) {
  auto ds = OrderRows();
  for (int round = 0; round < 20; ++round) {
    CGridExpr expr(u"{if(QTY > 1, sum(QTY * 2), decode(CODE, 'A', 'x'))}");
    std::string a, b;
    std::thread worker([&] {
      CComVariant v;
      expr.Evaluate(ds.get(), nullptr, 1, 0, 0, &v, 0);
      a = Show(v);
    });
    CComVariant v;
    expr.Evaluate(ds.get(), nullptr, 1, 0, 0, &v, 0);
    b = Show(v);
    worker.join();
    EXPECT_EQ(a, "I4 12");
    EXPECT_EQ(b, "I4 12");
  }
}

}  // namespace
}  // namespace exprtest
