// The grid's sizing on a laid-out grid: SetColSizing's floor, auto-sizing and its events,
// percentage widths, Rearrange by topid, and the header geometry the mouse relies on.
#include <gtest/gtest.h>

#include "grid/core/tests/grid_fixture.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/surface.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridSizing : public gridtest::GridPage {
 protected:
  void SetUp() override {
    InstallGridView();
    GridPage::SetUp();
  }
  void TearDown() override {
    GridPage::TearDown();
    SetGridViewFactory(nullptr);
  }
  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    Put(u"BorderStyle", CComVariant(LONG{0}));
    return grid;
  }
  void Layout(int w, int h) {
    plat::gdi::Surface surface(w, h, plat::gdi::Backend::kRecording);
    HDC dc = surface.CreateDC();
    RECTL bounds{0, 0, w, h};
    EXPECT_EQ(grid_->OnDraw(dc, bounds), S_OK);
    ReleaseDC(nullptr, dc);
  }
  std::vector<int> Widths() {
    std::vector<int> out;
    for (const CGridColumn& c : grid_->Columns()) out.push_back(c.m_width);
    return out;
  }
  std::u16string Order() {
    std::u16string out;
    for (const CGridColumn& c : grid_->Columns()) {
      out += c.m_id;
      out += c.m_visible ? (c.m_fixed ? u"f" : u"") : u"-";
      out += u' ';
    }
    return out;
  }
};

TEST_F(GridSizing, SetColSizingGrowsByTheDifferenceWithAFloor) {
  CLuGridU* grid = Bound(u"<C>id=ID width=50</C><C>id=NAME width=50</C><C>id=QTY width=55</C>");
  Layout(300, 100);
  struct Case {
    LONG org, now;
    int width;
  };
  // 55 - 50 leaves 5: raised to 12. A new width not below the grid area changes nothing.
  for (const Case& c : {Case{100, 50, 12}, Case{10, 30, 32}, Case{0, 300, 32}, Case{5, -1, 32}}) {
    Call(u"SetColSizing", {CComVariant(LONG{2}), CComVariant(c.org), CComVariant(c.now)});
    EXPECT_EQ(grid->Columns()[2].m_width, c.width);
  }
  Call(u"SetColSizing", {CComVariant(LONG{-1}), CComVariant(LONG{0}), CComVariant(LONG{10})});
  Call(u"SetColSizing", {CComVariant(LONG{9}), CComVariant(LONG{0}), CComVariant(LONG{10})});
}

TEST_F(GridSizing, AutoResizeFitsTheTextsAndRestoresDeclaredWidths) {
  CLuGridU* grid = Bound(u"<C>id=ID width=5</C><C>id=NAME width=7</C>");
  Layout(300, 100);
  script_->Clear();
  Call(u"AutoResizeAllCol", {CComVariant(true)});
  // Each column fits its widest text ("Park" beats "Kim" and "Lee") plus 8.
  EXPECT_GT(grid->Columns()[1].m_width, grid->Columns()[0].m_width);
  EXPECT_GT(grid->Columns()[0].m_width, 8);
  ASSERT_EQ(script_->calls().size(), 3u);
  EXPECT_EQ(script_->calls()[0].id, GRIDEVENT_OnColSizing);
  EXPECT_EQ(script_->calls()[1].args[1].lVal, 7);  // NAME's old width
  EXPECT_EQ(script_->calls()[2].id, GRIDEVENT_OnAllColSizing);
  EXPECT_EQ(script_->calls()[2].args[0].lVal, 2);
  Call(u"AutoResizeAllCol", {CComVariant(false)});
  EXPECT_EQ(Widths(), (std::vector<int>{5, 7}));
  // SetAutoResizing names columns by id, case counting.
  Call(u"SetAutoResizing", {CComVariant(u"name")});
  EXPECT_EQ(Widths(), (std::vector<int>{5, 7}));
  Call(u"SetAutoResizing", {CComVariant(u"NAME")});
  EXPECT_GT(grid->Columns()[1].m_width, 7);
}

TEST_F(GridSizing, PercentWidthsShareTheFreeWidth) {
  struct Case {
    const char16_t* format;
    std::vector<int> widths;
  };
  // 316 - IndWidth 16 - 100 fixed width = 200 free.
  const Case cases[] = {
      {u"<C>id=ID width=100</C><C>id=NAME width=30%</C><C>id=QTY width=70%</C>", {100, 60, 140}},
      {u"<C>id=ID width=100</C><C>id=NAME width=60%</C><C>id=QTY width=70%</C>", {100, 100, 100}},
  };
  for (const Case& c : cases) {
    Bound(c.format);
    Put(u"PercentWidthMode", CComVariant(true));
    Layout(316, 100);
    EXPECT_EQ(Widths(), c.widths);
    grid_.Release();
  }
}

TEST_F(GridSizing, RearrangeByTopid) {
  const char16_t* format =
      u"<C>id=ID topid=A</C><C>id=NAME topid=B</C><C>id=QTY topid=C</C><C>id=AMT topid=D</C>";
  Bound(format);
  Layout(300, 100);
  // Refused orders change nothing.
  for (const char16_t* order : {u"", u"A,A", u"A:B:C", u"Z", u":", u"A,B:A"}) {
    SCOPED_TRACE(plat::utf8::FromUtf16(order));
    EXPECT_EQ(Call(u"Rearrange", {CComVariant(order)}).boolVal, VARIANT_FALSE);
    EXPECT_EQ(Order(), u"ID NAME QTY AMT ");
  }
  EXPECT_EQ(Call(u"Rearrange", {CComVariant(u"C,B:A")}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(Order(), u"QTYf NAMEf ID AMT- ");
  EXPECT_EQ(grid_->FixedColumnCount(), 2);
  EXPECT_EQ(Call(u"Rearrange", {CComVariant(u"D,A")}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(Order(), u"AMT ID QTY- NAME- ");
  EXPECT_EQ(grid_->FixedColumnCount(), 0);
}

TEST_F(GridSizing, HeaderGeometry) {
  CLuGridU* grid = Bound(
      u"<X>id=x title=Top<C>id=ID width=40</C></X><C>id=NAME width=50</C><C>id=QTY width=60</C>");
  Layout(300, 100);
  EXPECT_EQ(grid->RightEdgeOf(0), 16 + 40);
  EXPECT_EQ(grid->RightEdgeOf(2), 16 + 150);
  struct Case {
    LONG y;
    int col, band;
  };
  for (const Case& c : {Case{5, 0, 3}, Case{5, 1, 1}, Case{25, 0, 1}, Case{45, 0, -1}}) {
    EXPECT_EQ(grid->HitTestHeaderBand(c.y, c.col), c.band) << c.y << "," << c.col;
  }
  EXPECT_EQ(grid->HitTestColumnBorder(16 + 40 + 5, 30), 0);
  EXPECT_EQ(grid->HitTestColumnBorder(16 + 40 + 6, 30), -1);
  EXPECT_EQ(grid->HitTestColumnBorder(16 + 40, 50), -1);  // below the header
  EXPECT_EQ(grid->RowsBottom(), 40 + 3 * 20);
}

}  // namespace
