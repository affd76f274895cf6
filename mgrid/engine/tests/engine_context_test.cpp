// The expression context the engine gives compiled '@' values, over the landed dataset
// control: cell values, row variables with the status letters, group aggregates over the
// row's level range with their cache, and the answers without a dataset.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;

// The dataset with fixed level ranges and statuses, recording the aggregate calls.
class LevelDataSet : public CLuDataSetU {
 public:
  std::vector<std::vector<LONG>> calls;
  HRESULT get_LevelStartRow(LONG row, LONG level, LONG* value) override {
    calls.push_back({0, row, level});
    *value = 4;
    return S_OK;
  }
  HRESULT get_LevelEndRow(LONG row, LONG level, LONG* value) override {
    calls.push_back({1, row, level});
    *value = 9;
    return S_OK;
  }
  HRESULT get_Sum(LONG col, LONG start, LONG end, VARIANT* value) override {
    calls.push_back({2, col, start, end});
    return CLuDataSetU::get_Sum(col, start, end, value);
  }
  HRESULT get_RowLevel(LONG row, LONG* value) override {
    *value = row == 9 ? 1 : 0;
    return S_OK;
  }
  HRESULT get_RowStatus(LONG row, LONG* value) override {
    *value = row - 1;  // row 1: 0, row 2: 1, ... row 6: 5
    return S_OK;
  }
};

class TestEngine : public CMGridEngine {
 public:
  HWND EngineWindow() const override { return nullptr; }
  plat::web::ClientSite* EngineSite() const override { return nullptr; }
  void Bind(IDataSetU* d) { dataset_ = d; }
};

class MGridEngineContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_ = plat::MakeComObject<LevelDataSet>();
    auto& t = ds_->Table();
    t.AddColumn(CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    t.AddColumn(CComBSTR(u"QTY"), CDataTable::kTypeInt, CDataTable::kKindNormal, 8, 0);
    for (int i = 1; i <= 9; ++i) {
      std::u16string line = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"," +
                            std::u16string(1, static_cast<char16_t>(u'0' + i));
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
    engine_.Bind(ds_.get());
  }
  void TearDown() override { engine_.Bind(nullptr); }
  double Number(const CComVariant& v) {
    EXPECT_EQ(v.vt, VT_R8);
    return v.dblVal;
  }

  plat::CComPtr<LevelDataSet> ds_;
  TestEngine engine_;
};

TEST_F(MGridEngineContext, ValuesVariablesAndStatusLetters) {
  engine_.SetExpressionRow(3);
  EXPECT_EQ(engine_.GetColumnIndex(u"qty"), 2);
  CComVariant v;
  ASSERT_EQ(engine_.GetValue(-1, 2, &v), S_OK);
  EXPECT_EQ(Number(v), 3);  // an integer arrives as a number
  v.Clear();
  ASSERT_EQ(engine_.GetValue(5, 1, &v), S_OK);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"c5");

  struct Case {
    long index;
    double value;
  };
  const Case numbers[] = {{0, 0}, {1, 3}, {2, 1}, {3, 9}, {4, 4}, {5, 2}, {7, 9}};
  for (const Case& c : numbers) {
    SCOPED_TRACE(c.index);
    CComVariant n;
    ASSERT_EQ(engine_.GetVariable(c.index, &n), S_OK);
    EXPECT_EQ(Number(n), c.value);
  }
  engine_.SetExpressionRow(9);
  CComVariant level;
  engine_.GetVariable(0, &level);
  EXPECT_EQ(Number(level), 1);  // CURLEVEL of the sub-total row

  const char16_t* letters[] = {u"N", u"I", u"D", u"U", u"L", u"N"};
  for (long row = 1; row <= 6; ++row) {
    engine_.SetExpressionRow(row);
    CComVariant s;
    ASSERT_EQ(engine_.GetVariable(8, &s), S_OK);
    ASSERT_EQ(s.vt, VT_BSTR);
    EXPECT_EQ(plat::BstrView(s.bstrVal), letters[row - 1]) << row;
  }
  CComVariant untouched(LONG{7});
  EXPECT_EQ(engine_.GetVariable(10, &untouched), E_NOTIMPL);
  EXPECT_EQ(untouched.lVal, 7);
}

TEST_F(MGridEngineContext, GroupAggregatesTakeTheRowsLevelRangeAndAreCachedUntilCleared) {
  engine_.SetExpressionRow(5);
  CComVariant count;
  ASSERT_EQ(engine_.GetGroupValue(5, u"QTY", 99, &count), S_OK);  // GFSUBCOUNT
  EXPECT_EQ(Number(count), 6);
  // The range is asked at the row's own level (0), not the level the expression passed.
  EXPECT_EQ(ds_->calls[0], (std::vector<LONG>{0, 5, 0}));
  EXPECT_EQ(ds_->calls[1], (std::vector<LONG>{1, 5, 0}));

  ds_->calls.clear();
  CComVariant sum;
  ASSERT_EQ(engine_.GetGroupValue(9, u"QTY", 0, &sum), S_OK);  // GFSUBSUM over 4..9
  EXPECT_EQ(Number(sum), 4 + 5 + 6 + 7 + 8 + 9);
  ASSERT_EQ(ds_->calls.back(), (std::vector<LONG>{2, 2, 4, 9}));
  sum.Clear();
  engine_.GetGroupValue(9, u"QTY", 0, &sum);
  EXPECT_EQ(ds_->calls.back(), (std::vector<LONG>{1, 5, 0}));  // no second Sum: cached
  engine_.ClearGroupCache();
  sum.Clear();
  engine_.GetGroupValue(9, u"QTY", 0, &sum);
  EXPECT_EQ(ds_->calls.back(), (std::vector<LONG>{2, 2, 4, 9}));

  CComVariant whole;
  ASSERT_EQ(engine_.GetGroupValue(10, u"QTY", 0, &whole), S_OK);  // GFSUM over every row
  EXPECT_EQ(Number(whole), 45);
  EXPECT_EQ(ds_->calls.back(), (std::vector<LONG>{2, 2, 0, 0}));
  EXPECT_EQ(engine_.GetGroupValue(11, u"QTY", 0, &whole), E_NOTIMPL);
}

// The whole-row number read answers each cell as GetValue would: a number where GetValue
// gives one (integers, decimals, 64-bit integers), and no number for texts, dates and empty
// cells, which the expression then reads through GetValue; rows that are not there are read
// through GetValue alone.
TEST(MGridEngineNumbers, RowReadAgreesWithGetValue) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  t.AddColumn(CComBSTR(u"S"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
  t.AddColumn(CComBSTR(u"I"), CDataTable::kTypeInt, CDataTable::kKindNormal, 8, 0);
  t.AddColumn(CComBSTR(u"D"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12, 2);
  t.AddColumn(CComBSTR(u"T"), CDataTable::kTypeDate, CDataTable::kKindNormal, 8, 0);
  t.AddColumn(CComBSTR(u"B"), CDataTable::kTypeBigInt, CDataTable::kKindNormal, 20, 0);
  t.AddColumn(CComBSTR(u"C"), CDataTable::kTypeChar, CDataTable::kKindNormal, 1, 0);
  t.AppendRow(u"abc,-7,12.50,20240131,9007199254740993,Y", CDataTable::kRowNormal, 0);
  t.AppendRow(u",,,,,", CDataTable::kRowNormal, 0);
  t.AppendRow(u"7,2147483647,-0.01,19991231,-5,N", CDataTable::kRowNormal, 0);
  TestEngine engine;
  engine.Bind(ds.get());
  const long columns[] = {1, 2, 3, 4, 5, 6, 2};
  constexpr size_t kCount = std::size(columns);
  size_t numbers_read = 0;
  for (long row = 0; row <= 4; ++row) {
    SCOPED_TRACE(row);
    engine.SetExpressionRow(row);
    double numbers[kCount];
    bool is_number[kCount];
    if (!engine.ReadNumbers(columns, kCount, numbers, is_number)) {
      EXPECT_TRUE(row < 1) << "only a row below 1 is left to GetValue";
      continue;
    }
    for (size_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(columns[i]);
      CComVariant v;
      engine.GetValue(-1, columns[i], &v);
      const bool number = v.vt == VT_R8 || v.vt == VT_I8;
      ASSERT_EQ(is_number[i], number);
      if (number) EXPECT_EQ(numbers[i], v.vt == VT_R8 ? v.dblVal : static_cast<double>(v.llVal));
      numbers_read += number;
    }
  }
  // I (twice), D and B of rows 1 to 3, the empty ones as GetValue has them.
  EXPECT_EQ(numbers_read, 12u);
  engine.Bind(nullptr);
  EXPECT_FALSE(engine.ReadNumbers(columns, kCount, nullptr, nullptr));
}

TEST_F(MGridEngineContext, WithoutADatasetNothingIsAnswered) {
  engine_.Bind(nullptr);
  CComVariant v(LONG{1});
  EXPECT_EQ(engine_.GetColumnIndex(u"QTY"), -1);
  EXPECT_EQ(engine_.GetValue(1, 1, &v), E_NOTIMPL);
  EXPECT_EQ(engine_.GetVariable(1, &v), E_NOTIMPL);
  EXPECT_EQ(engine_.GetGroupValue(1, u"QTY", 0, &v), E_NOTIMPL);
  EXPECT_EQ(v.vt, VT_I4);
}

TEST_F(MGridEngineContext, CharsetNamesForExport) {
  EXPECT_EQ(CharsetNameForExport(1200), u"unicode");
  EXPECT_EQ(CharsetNameForExport(1201), u"unicodeFFFE");
  EXPECT_EQ(CharsetNameForExport(65000), u"utf-7");
  EXPECT_EQ(CharsetNameForExport(65001), u"utf-8");
  EXPECT_EQ(CharsetNameForExport(123), u"");
}

}  // namespace
