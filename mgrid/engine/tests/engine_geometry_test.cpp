// The engine's layout application and geometry on a plain window: record and header heights
// with a header-only column, sub-line tops, the fixed area, a failing '@' value, the hit
// test under the three summary settings, rectangles of cells, and a record height of 0.
#include <gtest/gtest.h>

#include <string>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/sys/utf8.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kPlainClass[] = u"MGridEngineTestWindow";

class TestEngine : public CMGridEngine {
 public:
  HWND hwnd = nullptr;
  std::vector<long> errors;
  HWND EngineWindow() const override { return hwnd; }
  plat::web::ClientSite* EngineSite() const override { return nullptr; }
  void FireError(long code) override { errors.push_back(code); }
  void SetLayout(std::u16string text) { props_.column_info = std::move(text); }
  // Screen rows 1..n over a flat tree (the engine has no dataset here).
  void ShowRows(long n) {
    tree_.Reset();
    screen_rows_.clear();
    for (long row = 1; row <= n; ++row)
      screen_rows_.push_back(tree_.Insert(row, 0, tree_.GetRoot(), kInsertLastChild));
  }
  CMGridColumn& Column(std::u16string_view id) {
    return *columns_.FindIf([&](const CMGridColumn& c) { return c.id == id; })->value();
  }
};

// A COLUMN element with its header and view rectangles (left, top, right, bottom).
std::u16string Col(std::u16string_view id, int hl, int ht, int hr, int hb, int vl, int vt, int vr,
                   int vb, std::u16string_view extra = {}, std::u16string_view header_extra = {}) {
  auto n = [](int v) { return plat::utf8::ToUtf16(std::to_string(v)); };
  return u"<COLUMN id='" + std::u16string(id) + u"' " + std::u16string(extra) + u"><HEADER left='" +
         n(hl) + u"' top='" + n(ht) + u"' right='" + n(hr) + u"' bottom='" + n(hb) + u"' " +
         std::u16string(header_extra) + u"/><VIEW left='" + n(vl) + u"' top='" + n(vt) +
         u"' right='" + n(vr) + u"' bottom='" + n(vb) + u"'/></COLUMN>";
}

class MGridEngineGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = kPlainClass;
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    engine_.hwnd = CreateWindowExW(0, kPlainClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                   nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(engine_.hwnd); }
  void Apply(std::u16string columns, int indicator = 0) {
    engine_.Indicator().width = indicator;
    engine_.SetLayout(u"<COLUMNINFO>" + columns + u"</COLUMNINFO>");
    engine_.ApplyLayout();
  }
  TestEngine engine_;
};

TEST_F(MGridEngineGeometry, HeightsSublinesAndTheHeaderOnlyColumn) {
  // A title over both columns that shows in no record, two cells side by side on line 0 and
  // one on line 20.
  Apply(Col(u"title", 0, 0, 200, 20, 0, 0, 200, 100, u"view='false'") +
        Col(u"a", 0, 20, 100, 40, 0, 0, 100, 20) + Col(u"b", 100, 20, 200, 40, 100, 0, 200, 20) +
        Col(u"c", 0, 40, 200, 60, 0, 20, 200, 40));
  EXPECT_EQ(engine_.RecordHeight(), 40);  // the header-only column's 100 does not count
  EXPECT_EQ(engine_.HeaderHeight(), 60);
  EXPECT_EQ(engine_.SublineTops(), (std::vector<int>{0, 20}));
  EXPECT_EQ(engine_.GetTotalWidth(), 200);
  EXPECT_TRUE(engine_.errors.empty());
  // The title is hit in the header band; no cell of it in the records.
  engine_.ShowRows(2);
  MGridHit hit = engine_.HitTest(150, 5);
  EXPECT_EQ(hit.area, kHitHeader);
  ASSERT_TRUE(hit.column);
  EXPECT_EQ(hit.column->id, u"title");
  hit = engine_.HitTest(150, 65);
  ASSERT_TRUE(hit.column);
  EXPECT_EQ(hit.column->id, u"b");
  // 300 high, header 60, records of 40: (300 - 60 - 1) / 40 = 5 rows.
  EXPECT_EQ(engine_.GetRowsPerPage(), 5);
}

TEST_F(MGridEngineGeometry, TheFixedAreaReachesOverAStraddlingColumn) {
  Apply(Col(u"f", 0, 0, 100, 20, 0, 0, 100, 20, {}, u"fix='true'") +
        Col(u"s", 80, 0, 150, 20, 100, 0, 150, 20) + Col(u"n", 150, 0, 300, 20, 150, 0, 300, 20));
  EXPECT_TRUE(engine_.AnyFixed());
  EXPECT_EQ(engine_.Column(u"s").header.fix, 1);
  EXPECT_EQ(engine_.Column(u"n").header.fix, 0);
  int left = 0, right = 0, width = 0;
  ASSERT_TRUE(engine_.GetFixedExtent(&left, &right, &width));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 150);
  EXPECT_EQ(width, 150);
}

TEST_F(MGridEngineGeometry, AFailingExpressionIsReportedOncePerAttributeAndTheRestApplies) {
  Apply(
      u"<COLUMN id='a'><HEADER left='0' top='0' right='50' bottom='20' color='@(('/>"
      u"<VIEW left='0' top='0' right='50' bottom='20' bgcolor='@1+' color='@2'/></COLUMN>" +
      Col(u"b", 50, 0, 100, 20, 50, 0, 100, 20));
  EXPECT_EQ(engine_.errors, (std::vector<long>{kErrorExpression, kErrorExpression}));
  EXPECT_EQ(engine_.Columns().GetCount(), 2u);
  EXPECT_EQ(engine_.RecordHeight(), 20);
  EXPECT_EQ(engine_.ExpressionCount(), 1u);  // the good one
  EXPECT_FALSE(engine_.Column(u"a").view.HasExpression(kSlotBgColor));
  EXPECT_TRUE(engine_.Column(u"a").view.HasExpression(kSlotColor));
}

TEST_F(MGridEngineGeometry, ABadLayoutReportsItsParseErrorAndLeavesNoRecords) {
  engine_.SetLayout(u"<COLUMNINFO><COLUMN/></COLUMNINFO>");
  engine_.ApplyLayout();
  EXPECT_EQ(engine_.errors, (std::vector<long>{kErrorColumnInfo}));
  EXPECT_EQ(engine_.RecordHeight(), -1);
  EXPECT_EQ(engine_.GetRowsPerPage(), 0);
}

TEST_F(MGridEngineGeometry, HitTestByAreaRowAndSummarySetting) {
  // Indicator 10; a and b side by side on the first header and record line, c below both.
  Apply(Col(u"a", 0, 0, 100, 20, 0, 0, 100, 20) + Col(u"b", 100, 0, 200, 20, 100, 0, 200, 20) +
            Col(u"c", 0, 20, 200, 40, 0, 20, 200, 40),
        10);
  ASSERT_EQ(engine_.RecordHeight(), 40);
  ASSERT_EQ(engine_.HeaderHeight(), 40);
  engine_.ShowRows(3);
  struct Case {
    int summary, x, y, area;
    long row;
    const char16_t* column;
  };
  const Case cases[] = {
      {0, 5, 5, kHitIndicator, kHitRowAboveRecords, nullptr},
      {0, 5, 45, kHitIndicator, 1, nullptr},
      {0, 5, 125, kHitIndicator, 3, nullptr},
      {0, 5, 170, kHitNothing, kHitRowNone, nullptr},  // below the last screen row
      {0, 50, 5, kHitHeader, kHitRowNone, u"a"},
      {0, 150, 25, kHitHeader, kHitRowNone, u"c"},
      {0, 250, 5, kHitNothing, kHitRowNone, nullptr},  // right of every column, in the header
      {0, 210, 45, kHitNothing, kHitRowNone, nullptr},
      {0, 50, 45, kHitCell, 1, u"a"},
      {0, 150, 65, kHitCell, 1, u"c"},
      {0, 150, 85, kHitCell, 2, u"b"},
      {2, 5, 45, kHitIndicator, kHitRowSummary, nullptr},
      {2, 50, 45, kHitSummary, kHitRowNone, nullptr},
      {2, 50, 85, kHitCell, 1, u"a"},  // the first record starts one record lower
      {1, 50, 270, kHitSummary, kHitRowNone, nullptr},
      {1, 5, 270, kHitIndicator, kHitRowSummary, nullptr},
      {1, 50, 45, kHitCell, 1, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.summary) + ": " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    engine_.Props().view_summary = c.summary;
    MGridHit hit = engine_.HitTest(c.x, c.y);
    EXPECT_EQ(hit.area, c.area);
    EXPECT_EQ(hit.row, c.row);
    if (c.column) {
      ASSERT_TRUE(hit.column);
      EXPECT_EQ(hit.column->id, c.column);
    } else {
      EXPECT_EQ(hit.column, nullptr);
    }
  }
  // Without the header band the records start at the top.
  engine_.Props().view_summary = 0;
  engine_.Props().view_header = 0;
  EXPECT_EQ(engine_.HitTest(50, 5).row, 1);
  EXPECT_EQ(engine_.HitTest(50, 45).row, 2);
}

TEST_F(MGridEngineGeometry, AScrolledColumnUnderTheFixedAreaIsNotHit) {
  Apply(Col(u"s", 100, 0, 200, 20, 100, 0, 200, 20) +
            Col(u"f", 0, 0, 100, 20, 0, 0, 100, 20, {}, u"fix='true'"),
        10);
  engine_.ShowRows(1);
  // Scrolled: s now lies under the fixed column f (10..110).
  CMGridColumn& s = engine_.Column(u"s");
  s.header.rect.left = s.view.rect.left = 30;
  s.header.rect.right = s.view.rect.right = 100;
  ASSERT_EQ(engine_.HitTest(50, 5).column->id, u"f");
  ASSERT_EQ(engine_.HitTest(50, 25).column->id, u"f");
  // Its cell rectangle is clipped at the fixed area's right edge.
  RECT r{};
  s.header.rect.right = s.view.rect.right = 160;
  ASSERT_TRUE(engine_.GetCellRect(s, engine_.ScreenRows()[0], &r));
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.right, 160);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 40);
}

TEST_F(MGridEngineGeometry, ARecordHeightOfZeroMeansNoRecords) {
  Apply(Col(u"a", 0, 0, 100, 20, 0, 10, 100, 10));
  EXPECT_EQ(engine_.RecordHeight(), 0);
  engine_.ShowRows(2);
  EXPECT_EQ(engine_.GetRowsPerPage(), 0);
  MGridHit hit = engine_.HitTest(50, 25);
  EXPECT_EQ(hit.area, kHitNothing);
  EXPECT_EQ(engine_.HitTest(5, 25).area, kHitNothing);
  RECT r{};
  EXPECT_FALSE(engine_.GetCellRect(engine_.Column(u"a"), engine_.ScreenRows()[0], &r));
}

TEST_F(MGridEngineGeometry, SetColumnViewInXmlSetsEveryColumnOfTheIdAndStillLoads) {
  engine_.SetLayout(
      u"<COLUMNINFO> <COLUMN id='a' view='true'/>  <G><COLUMN id='a'/></G>"
      u"<COLUMN id='A'/></COLUMNINFO>");
  ASSERT_EQ(engine_.SetColumnViewInXml(u"a", u"view", u"false"), 1);
  const std::u16string& text = engine_.Props().column_info;
  size_t count = 0;
  for (size_t at = text.find(u"view=\"false\""); at != std::u16string::npos;
       at = text.find(u"view=\"false\"", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_NE(text.find(u"id=\"A\"/>"), std::u16string::npos);  // other ids untouched
  engine_.SetLayout(u"<COLUMNINFO/>");
  EXPECT_EQ(engine_.SetColumnViewInXml(u"a", u"view", u"false"), 0);
  engine_.SetLayout(u"<COLUMNINFO>");
  EXPECT_EQ(engine_.SetColumnViewInXml(u"a", u"view", u"false"), 0);
}

}  // namespace
