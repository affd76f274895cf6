// The flat program of field expressions against the tree walk: every operator on every pair
// of number kinds (32-bit, 64-bit, real, empty) at their edges, chains of operators, signs
// and groups, over a dataset that reads its rows in place and one that reads them cell by
// cell; if() of literal branches; and the shapes the program hands back to the tree walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/sys/utf8.h"
#include "report/engine/rep_expr.h"
#include "report/engine/rep_program.h"

namespace {

// A dataset that does not offer its rows in place: the program reads cell by cell.
class CellByCellDataSet : public CLuDataSetU {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == plat::iid_of<IDataSetUCells>()) {
      if (object) *object = nullptr;
      return E_NOINTERFACE;
    }
    return CLuDataSetU::QueryInterface(riid, object);
  }
};

// i: 32-bit, r: real, b: 64-bit, s: text, per row at the edges of their kinds.
constexpr const char16_t* kRows[] = {
    u"0,0,0,12",
    u"1,0.5,4294967296,1.5",
    u"-1,-2.25,-1,",
    u"2147483647,1e-16,9223372036854775807,abc",
    u"-2147483648,1e300,-9223372036854775808,7",
    u"46341,-0.0000000000000005,3,-2",
    u"7,2147483648.5,-9223372036854775807,x",
    u"3,-7.5,2,3",
};

template <class DataSet>
plat::CComPtr<DataSet> MakeDataSet() {
  auto ds = plat::MakeComObject<DataSet>();
  auto& t = ds->Table();
  t.AddColumn(plat::CComBSTR(u"i"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12, 0);
  t.AddColumn(plat::CComBSTR(u"r"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 20, 4);
  t.AddColumn(plat::CComBSTR(u"b"), CDataTable::kTypeBigInt, CDataTable::kKindNormal, 20, 0);
  t.AddColumn(plat::CComBSTR(u"s"), CDataTable::kTypeString, CDataTable::kKindNormal, 12, 0);
  for (const char16_t* row : kRows) t.AppendRow(row, CDataTable::kRowNormal, 0);
  return ds;
}

plat::CComPtr<CLuDataSetU> MakeMaster() {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  t.AddColumn(plat::CComBSTR(u"mi"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12, 0);
  t.AddColumn(plat::CComBSTR(u"i"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12, 0);
  t.AppendRow(u"5,9", CDataTable::kRowNormal, 0);
  return ds;
}

std::string Show(const VARIANT& v) {
  std::u16string text;
  RepToText(v, &text);
  std::string bits;
  if (v.vt == VT_R8) {
    uint64_t b = 0;
    std::memcpy(&b, &v.dblVal, sizeof b);
    bits = " bits " + std::to_string(b);
  }
  return "vt" + std::to_string(v.vt) + " " + plat::utf8::FromUtf16(text) + bits;
}

class ProgramTest : public ::testing::Test {
 protected:
  // Both roads at every row, past the last row and without a row (and again with the master
  // when asked).
  void Compare(const std::u16string& text, IDataSetU* detail, bool with_master = false) {
    CRepExpr expr(text);
    const LONG rows = static_cast<LONG>(std::size(kRows));
    for (IDataSetU* master : {static_cast<IDataSetU*>(nullptr),
                              static_cast<IDataSetU*>(with_master ? master_.get() : nullptr)}) {
      for (LONG row = -1; row <= rows; ++row) {
        CRepVariant tree, flat;
        expr.EvaluateTree(detail, master, row, 0, &tree);
        expr.Evaluate(detail, master, row, 0, &flat);
        EXPECT_EQ(Show(flat), Show(tree))
            << plat::utf8::FromUtf16(text) << " @" << row << (master ? " with master" : "");
      }
      if (!with_master) break;
    }
  }

  plat::CComPtr<CLuDataSetU> detail_ = MakeDataSet<CLuDataSetU>();
  plat::CComPtr<CellByCellDataSet> cell_by_cell_ = MakeDataSet<CellByCellDataSet>();
  plat::CComPtr<CLuDataSetU> master_ = MakeMaster();
};

const std::u16string_view kOperators[] = {u"+", u"-",  u"*", u"/",  u"=",   u"<>",
                                          u"<", u"<=", u">", u">=", u"and", u"or"};

TEST_F(ProgramTest, EveryOperatorOnEveryPairOfKinds) {
  // The three stored kinds, literals of each kind at their edges, and empty ones (a group
  // with nothing in it, a division by zero).
  const std::u16string_view operands[] = {
      u"i",          u"r",
      u"b",          u"0",
      u"1",          u"2147483647",
      u"4294967296", u"9223372036854775807",
      u"2.5",        u"0.0000000000000001",
      u"true",       u"()",
      u"(i / 0)",    u"(r - r)",
      u"(0 - i)",
  };
  std::vector<std::u16string> texts;
  for (auto a : operands)
    for (auto op : kOperators)
      for (auto b : operands)
        texts.push_back(std::u16string(a) + u" " + std::u16string(op) + u" " + std::u16string(b));
  for (const auto& text : texts) {
    EXPECT_TRUE(CRepExpr(text).HasProgram()) << plat::utf8::FromUtf16(text);
    Compare(text, detail_.get());
  }
}

TEST_F(ProgramTest, ChainsSignsAndGroups) {
  const std::u16string_view operands[] = {u"i", u"r", u"b", u"3", u"(b - 1)"};
  const std::u16string_view operators[] = {u"+", u"-", u"*", u"/", u">", u"and"};
  std::vector<std::u16string> texts = {
      u"qty * 2 + amount / 4 - 1 > 0",  // names the detail lacks: empty values
      u"i * 2 + r / 4 - 1 > 0",
      u"-i",
      u"- r",
      u"-b",
      u"i > -b",
      u"i - - r",
      u"i * -1",
      u"i > - 1 and r <= -2.25",
      u"{i * (r + b) / 2}",
      u"((i))",
      u"(i + (r * (b - (i / 2))))",
      u"i * i * i * i",
      u"b * b",
      u"b + b",
      u"-9223372036854775807 - 1 - 1",
      u"i = 1 or r < 0 and b <> 3",
      u"i / 7 * 7 + i - i / 7 * 7",
      u"1 < 2 = 1",
      // Infinities, and NaN (which compares equal to everything).
      u"r * r",
      u"r * r - r * r = 1",
      u"r * r - r * r <> 1",
      u"r * r - r * r < 1",
      u"r * r - r * r <= 1",
      u"r * r - r * r > 1",
      u"r * r - r * r >= 1",
      u"i = r * r - r * r",
      // The most columns a program reads, and one more (the tree walk alone).
      u"i + r + b + i + r + b + i + r + b + i + r + b + i + r + b + i",
      u"i + r + b + i + r + b + i + r + b + i + r + b + i + r + b + i + r",
  };
  for (auto a : operands)
    for (auto op1 : operators)
      for (auto b : operands)
        for (auto op2 : operators)
          for (auto c : {u"i", u"r", u"0"})
            texts.push_back(std::u16string(a) + u" " + std::u16string(op1) + u" " +
                            std::u16string(b) + u" " + std::u16string(op2) + u" " + c);
  for (const auto& text : texts) Compare(text, detail_.get());
  // Read cell by cell where the rows are not held in place.
  for (size_t k = 0; k < texts.size(); k += 7) Compare(texts[k], cell_by_cell_.get());
}

TEST_F(ProgramTest, ShapesTheTreeWalkTakes) {
  struct Case {
    std::u16string_view text;
    bool program;
  };
  const Case kCases[] = {
      // A text cell, or a column the master alone has: handed back at run time.
      {u"s + 1", true},
      {u"s * i > 2", true},
      {u"mi + i", true},
      {u"mi", true},
      // Text operators and operands, row variables, row indexes and functions.
      {u"i & r", false},
      {u"i + '3'", false},
      {u"i = 's'", false},
      {u"currow + i", false},
      {u"i[2] * 2", false},
      {u"abs(i) + 1", false},
      {u"sum(i * 2)", false},
      // A text that does not compile: "Error".
      {u"i +", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    EXPECT_EQ(CRepExpr(c.text).HasProgram(), c.program);
    Compare(std::u16string(c.text), detail_.get(), true);
    Compare(std::u16string(c.text), cell_by_cell_.get(), true);
  }
  // Collection mode walks the tree.
  CRepExpr expr(u"i + 1");
  CRepVariant tree, flat;
  expr.EvaluateTree(detail_.get(), nullptr, 1, 0, &tree, 1);
  expr.Evaluate(detail_.get(), nullptr, 1, 0, &flat, 1);
  EXPECT_EQ(Show(flat), Show(tree));
}

TEST_F(ProgramTest, IfWithLiteralBranches) {
  // The condition runs as a program and the value is the literal of the branch taken; any
  // other if() walks the tree.
  struct Case {
    std::u16string_view text;
    bool program;
  };
  const Case kCases[] = {
      {u"if(i > 2, 'big', 'small')", true},
      {u"{IF(i > 2, 'big', 'small')}", true},
      {u"((if(r, 1, 2.5)))", true},
      {u"if(b, 'x')", true},
      {u"if(i, 'a', 'b', 'c')", true},
      {u"if((i / 0), 'a', 'b')", true},
      {u"if(r * r - r * r = 1, 'nan', 'number')", true},
      {u"if(1, 'one', 'other')", true},
      // Cells that are not numbers, and columns the master alone has: handed back at run time.
      {u"if(s > 1, 'a', 'b')", true},
      {u"if(mi = 5, 'a', 'b')", true},
      // A branch that is not a literal, an if() that is not the whole expression, a condition
      // the program does not cover.
      {u"if(i > 2, i, 'b')", false},
      {u"if(i > 2, 'a', 'b') + 1", false},
      {u"if(abs(i), 'a', 'b')", false},
      {u"if(s = 'abc', 'a', 'b')", false},
      {u"if(i > 2)", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    EXPECT_EQ(CRepExpr(c.text).HasProgram(), c.program);
    Compare(std::u16string(c.text), detail_.get(), true);
    Compare(std::u16string(c.text), cell_by_cell_.get(), true);
    Compare(std::u16string(c.text), nullptr);
  }
}

TEST_F(ProgramTest, ColumnsFollowTheirDataset) {
  // One expression read in turn from datasets whose columns stand in other places.
  auto other = plat::MakeComObject<CLuDataSetU>();
  other->Table().AddColumn(plat::CComBSTR(u"b"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12,
                           0);
  other->Table().AddColumn(plat::CComBSTR(u"i"), CDataTable::kTypeDecimal, CDataTable::kKindNormal,
                           12, 2);
  other->Table().AppendRow(u"4,2.5", CDataTable::kRowNormal, 0);
  CRepExpr expr(u"i * 10 + b");
  struct Step {
    IDataSetU* ds;
    LONG row;
    CRepVariant value;
  };
  const Step kSteps[] = {
      {detail_.get(), 1, CRepVariant(LONGLONG{4294967306})},
      {other.get(), 0, CRepVariant(29.0)},
      {master_.get(), 0, CRepVariant(LONG{90})},  // no b: empty
      {detail_.get(), 7, CRepVariant(LONGLONG{32})},
      {other.get(), 0, CRepVariant(29.0)},
  };
  for (const Step& step : kSteps) {
    CRepVariant v;
    expr.Evaluate(step.ds, nullptr, step.row, 0, &v);
    EXPECT_EQ(Show(v), Show(step.value));
  }
}

TEST_F(ProgramTest, ColumnsFollowTheDatasetsColumns) {
  // One expression kept while its datasets change: a column it names turns up, a dataset with
  // a text column (and the named ones elsewhere) comes between two read in place, the columns
  // are laid out anew. Both roads agree at every row of every step.
  auto texts = plat::MakeComObject<CLuDataSetU>();
  texts->Table().AddColumn(plat::CComBSTR(u"z"), CDataTable::kTypeString, CDataTable::kKindNormal,
                           12, 0);
  texts->Table().AddColumn(plat::CComBSTR(u"i"), CDataTable::kTypeInt, CDataTable::kKindNormal, 12,
                           0);
  texts->Table().AppendRow(u"3,4", CDataTable::kRowNormal, 0);
  texts->Table().AppendRow(u"x,5", CDataTable::kRowNormal, 0);
  const CRepExpr expr(u"i * 10 + z");
  auto both = [&](IDataSetU* ds, const char* step) {
    for (LONG row = -1; row <= static_cast<LONG>(std::size(kRows)); ++row) {
      CRepVariant tree, flat;
      expr.EvaluateTree(ds, master_.get(), row, 0, &tree);
      expr.Evaluate(ds, master_.get(), row, 0, &flat);
      EXPECT_EQ(Show(flat), Show(tree)) << step << " @" << row;
    }
  };
  both(detail_.get(), "no z");
  auto& t = detail_->Table();
  t.AddColumn(plat::CComBSTR(u"z"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12, 2);
  constexpr const char16_t* kZ[] = {u"2.5", u"", u"-1", u"0", u"1e300", u"7", u"-0.25", u"3"};
  static_assert(std::size(kZ) == std::size(kRows));
  for (LONG row = 0; row < static_cast<LONG>(std::size(kZ)); ++row) t.SetString(row, 4, kZ[row], 0);
  both(detail_.get(), "z added");
  both(texts.get(), "z of texts");
  both(detail_.get(), "back to the numbers");
  t.AddConstColumn(plat::CComBSTR(u"k"), u"7");
  both(detail_.get(), "a constant column added");
  // The columns laid out anew, in another order and number.
  t.ClearAll();
  t.AddColumn(plat::CComBSTR(u"z"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12, 2);
  t.AddColumn(plat::CComBSTR(u"i"), CDataTable::kTypeBigInt, CDataTable::kKindNormal, 20, 0);
  t.AppendRow(u"1.5,6", CDataTable::kRowNormal, 0);
  t.AppendRow(u"-2,9223372036854775807", CDataTable::kRowNormal, 0);
  both(detail_.get(), "laid out anew");
  both(cell_by_cell_.get(), "read cell by cell");
}

}  // namespace
