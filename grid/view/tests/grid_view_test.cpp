// The grid's view on the recording backend: the layout's row and column arithmetic, the
// scroll steps and their events, the paint order and what each cell draws, the header bands
// and summary rows, and a raster picture of a small grid.
#include "grid/view/grid_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "grid/core/tests/grid_fixture.h"
#include "interfaces/image_set.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridView : public gridtest::GridPage {
 protected:
  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  CGridView& View() { return *static_cast<CGridView*>(grid_->View()); }

  // Paints the grid into a recording surface of w x h and returns the calls.
  std::vector<std::string> Paint(int w, int h) {
    plat::gdi::Recording recording;
    plat::gdi::Surface surface(w, h, plat::gdi::Backend::kRecording);
    HDC dc = surface.CreateDC();
    RECTL bounds{0, 0, w, h};
    EXPECT_EQ(grid_->OnDraw(dc, bounds), S_OK);
    ReleaseDC(nullptr, dc);
    return recording.Calls();
  }
  static std::vector<std::string> Texts(const std::vector<std::string>& calls) {
    std::vector<std::string> texts;
    for (const std::string& call : calls) {
      if (call.rfind("DrawTextW(", 0) != 0) continue;
      const size_t open = call.find('"');
      const size_t close = call.find('"', open + 1);
      if (open != std::string::npos && close != std::string::npos) {
        texts.push_back(call.substr(open + 1, close - open - 1));
      }
    }
    return texts;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// Body rows from the height left under the header: a row short of one pixel counts as
// visible; summary rows at the bottom reserve two heights with ViewMultiSummary.
TEST_F(GridView, RowArithmetic) {
  struct Case {
    int height;    // outer height; BorderStyle 0, header 20
    LONG title;    // TitleHeight
    LONG summary;  // ViewSummary
    bool multi;    // ViewMultiSummary
    LONG header;   // expected m_headerHeight
    LONG rows_on_screen;
    LONG full_rows;
  };
  const Case cases[] = {
      {59, 0, 0, false, 20, 2, 2},    // body 39
      {58, 0, 0, false, 20, 2, 1},    // body 38
      {39, -1, 0, false, 0, 2, 2},    // no title row
      {100, 30, 0, false, 30, 4, 3},  // body 70
      {100, 0, 1, false, 20, 3, 3},   // one summary row: body 60
      {100, 0, 1, true, 20, 2, 2},    // two summary rows at the bottom: body 40
      {100, 0, 2, true, 20, 3, 3},    // at the top only one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Bound(u"<C>id=ID</C><C>id=NAME</C>");
    Put(u"BorderStyle", CComVariant(LONG{0}));
    Put(u"TitleHeight", CComVariant(c.title));
    Put(u"ViewSummary", CComVariant(c.summary));
    Put(u"ViewMultiSummary", CComVariant(c.multi));
    Paint(300, c.height);
    EXPECT_EQ(grid_->HeaderHeight(), c.header);
    EXPECT_EQ(grid_->RowsOnScreen(), c.rows_on_screen);
    EXPECT_EQ(grid_->FullRows(), c.full_rows);
    grid_.Release();
  }
}

// X and G bands add their own heights, or the title row's, and nothing with TitleHeight -1.
TEST_F(GridView, BandHeights) {
  const char16_t* format =
      u"<X>id=x title=Top<G>id=g title=Grp<C>id=ID</C><C>id=NAME</C></G></X><C>id=QTY</C>";
  Bound(format);
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Paint(300, 200);
  EXPECT_EQ(grid_->HeaderHeight(), 60);
  Put(u"XTitleHeight", CComVariant(LONG{15}));
  Paint(300, 200);
  EXPECT_EQ(grid_->HeaderHeight(), 55);
  Put(u"XTitleHeight", CComVariant(LONG{0}));
  Put(u"TitleHeight", CComVariant(LONG{-1}));
  Paint(300, 200);
  EXPECT_EQ(grid_->HeaderHeight(), 0);
}

// Zero width defers the layout; every column fitting returns to the first scrolling
// column and hides the horizontal bar.
TEST_F(GridView, HorizontalLimits) {
  Bound(
      u"<F>id=ID width=50</F><C>id=NAME width=100</C><C>id=QTY width=100</C>"
      u"<C>id=AMT width=100</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Paint(0, 100);
  EXPECT_TRUE(grid_->LayoutPending());
  Paint(200, 100);  // 16 + 50 + 300 does not fit in 200
  EXPECT_FALSE(grid_->LayoutPending());
  EXPECT_EQ(grid_->HScrollShown(), 1);
  EXPECT_EQ(grid_->MaxLeftCol(), 3);  // 134 pixels beside the fixed column: AMT alone fits
  Paint(600, 100);
  EXPECT_EQ(grid_->HScrollShown(), 0);
  EXPECT_EQ(grid_->MaxLeftCol(), 1);
}

// ScrollRows clamps at both ends, fires OnScrolling with the by-script flag, and does
// nothing (no event) when the top row does not move or the rows fit.
TEST_F(GridView, ScrollRowsClampsAndFires) {
  for (int i = 0; i < 7; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  Bound(u"<C>id=ID</C><C>id=NAME</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Paint(300, 80);  // header 20, 3 full rows, 10 rows
  ASSERT_EQ(grid_->FullRows(), 3);
  script_->Clear();
  EXPECT_TRUE(grid_->ScrollRows(100, TRUE, FALSE));
  EXPECT_EQ(grid_->TopRow(), 7);
  EXPECT_FALSE(grid_->ScrollRows(1, TRUE, FALSE));
  EXPECT_TRUE(grid_->ScrollRows(-100, FALSE, FALSE));
  EXPECT_EQ(grid_->TopRow(), 0);
  EXPECT_FALSE(grid_->ScrollRows(-1, FALSE, FALSE));
  ASSERT_EQ(script_->calls().size(), 2u);
  EXPECT_EQ(script_->calls()[0].id, GRIDEVENT_OnScrolling);
  EXPECT_EQ(script_->calls()[0].args[0].lVal, 7);
  EXPECT_EQ(script_->calls()[0].args[2].lVal, 1);
  EXPECT_EQ(script_->calls()[1].args[2].lVal, 0);
  // All rows fit: the bar is hidden and nothing scrolls.
  Paint(300, 400);
  EXPECT_FALSE(grid_->ScrollRows(1, TRUE, FALSE));
}

// The script's scrolling members: a request that changes nothing fires nothing; a hidden
// bar scrolls only with SyncHiddenScroll; DisableNoVScroll keeps the bar's 16 pixels;
// pixel offsets need a single scrolling column.
TEST_F(GridView, ScriptScrolling) {
  for (int i = 0; i < 7; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  Bound(u"<C>id=ID width=50</C><C>id=NAME width=50</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Paint(300, 80);
  script_->Clear();
  Call(u"SetScrolling", {CComVariant(LONG{0}), CComVariant(LONG{grid_->LeftCol()})});
  EXPECT_TRUE(script_->calls().empty());
  Call(u"SetScrolling", {CComVariant(LONG{2}), CComVariant(LONG{0})});
  EXPECT_EQ(grid_->TopRow(), 2);
  ASSERT_EQ(script_->calls().size(), 1u);
  EXPECT_EQ(script_->calls()[0].args[2].lVal, 1);  // from script

  Put(u"HiddenVScroll", CComVariant(true));
  Paint(300, 80);  // a hidden bar takes the rows back to the top
  EXPECT_EQ(grid_->TopRow(), 0);
  Call(u"SetVScrolling", {CComVariant(LONG{4})});
  EXPECT_EQ(grid_->TopRow(), 0);
  Put(u"SyncHiddenScroll", CComVariant(true));
  EXPECT_EQ(Get(u"SyncHiddenScroll").vt, VT_BOOL);
  Call(u"SetVScrolling", {CComVariant(LONG{4})});
  EXPECT_EQ(grid_->TopRow(), 4);

  Call(u"SetHScrolling2", {CComVariant(LONG{5})});  // two columns: no pixel scrolling
  EXPECT_EQ(grid_->PixelScrollPos(), 0);
}

TEST_F(GridView, DisableNoVScrollKeepsTheBarsRoom) {
  Bound(u"<C>id=ID width=50</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Paint(300, 200);
  EXPECT_EQ(grid_->ClientWidth(), 300);
  Put(u"DisableNoVScroll", CComVariant(true));
  Paint(300, 200);
  EXPECT_EQ(grid_->ClientWidth(), 284);
  EXPECT_EQ(grid_->VScrollShown(), 0);
}

// One body row in paint order: indicator, cells left to right, filler; then the empty area
// below the data in EmptyAreaColor as one block.
TEST_F(GridView, PaintOrderAndContent) {
  Bound(
      u"<C>id=ID title=ID width=40</C><C>id=NAME title=NAME width=60</C>"
      u"<C>id=AMT title=AMT width=70</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Put(u"EmptyAreaColor", CComVariant(u"#102030"));
  const auto calls = Paint(300, 120);
  const auto texts = Texts(calls);
  const std::vector<std::string> expected = {"ID", "NAME", "AMT",  "a", "Kim",  "12.34",
                                             "b",  "Lee",  "3.00", "c", "Park", "0.50"};
  std::vector<std::string> shown;
  for (const std::string& t : texts) {
    if (!t.empty()) shown.push_back(t);
  }
  EXPECT_EQ(shown, expected);
  // Rows 3 and 4 (of 5 on screen) are past the data: one fill from the row's top down.
  bool block = false;
  std::string colour;
  for (const std::string& call : calls) {
    if (call.rfind("SetDCBrushColor(", 0) == 0) colour = call;
    if (call.find("FillRect(dc1, (0,80,300,120)") != std::string::npos &&
        colour.find("#102030") != std::string::npos) {
      block = true;
    }
  }
  EXPECT_TRUE(block) << testing::PrintToString(calls);
}

// The cell content rules in one table of columns.
TEST_F(GridView, CellContent) {
  Bound(
      u"<C>id=ID width=0</C>"                        // width 0: nothing, no gap
      u"<C>id=NAME password=true width=60</C>"       // stars
      u"<C>id=AMT password=true width=60</C>"        // stars of the formatted number
      u"<C>id=FLAG editstyle=checkbox width=30</C>"  // check boxes
      u"<C>id=QTY mask=X-X width=40</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  const auto texts = Texts(Paint(400, 100));
  EXPECT_FALSE(Has(texts, "a"));
  EXPECT_TRUE(Has(texts, "***"));    // Kim
  EXPECT_TRUE(Has(texts, "*****"));  // 12.34
  EXPECT_FALSE(Has(texts, "Kim"));
  EXPECT_TRUE(Has(texts, "1"));  // an integer is not masked as text
}

TEST(GridCheck, OneTruthForCheckCells) {
  struct Case {
    CComVariant value;
    bool ticked;
  };
  const Case cases[] = {{CComVariant(u"True"), true},   {CComVariant(u"T"), true},
                        {CComVariant(u"false"), false}, {CComVariant(u"0"), false},
                        {CComVariant(u"x"), false},     {CComVariant(LONG{2}), true},
                        {CComVariant(LONG{0}), false},  {CComVariant(0.5), true}};
  for (const Case& c : cases) EXPECT_EQ(IsCheckValueTrue(c.value), c.ticked);
}

// LineColor 0xFF000000 (or "none") draws no grid lines; the default draws sunken edges.
TEST_F(GridView, LineColours) {
  Bound(u"<C>id=ID</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  auto count_edges = [](const std::vector<std::string>& calls) {
    return std::count_if(calls.begin(), calls.end(),
                         [](const std::string& c) { return c.rfind("DrawEdge", 0) == 0; });
  };
  const auto default_lines = count_edges(Paint(200, 100));
  Put(u"LineColor", CComVariant(u"none"));
  const auto calls = Paint(200, 100);
  EXPECT_LT(count_edges(calls), default_lines);
  for (const std::string& call : calls) EXPECT_EQ(call.find("#0000ff"), std::string::npos);
}

// "@sum" over a text column shows nothing, "@cnt" the rows; totals are asked for once and
// kept while the rows do not change.
TEST_F(GridView, SummaryRowsAndTheirCache) {
  Bound(u"<C>id=NAME sum=@sum</C><C>id=QTY sum=@sum</C><C>id=AMT sum=@cnt</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Put(u"ViewSummary", CComVariant(LONG{1}));
  const auto texts = Texts(Paint(300, 150));
  EXPECT_TRUE(Has(texts, "6"));  // 1 + 2 + 3
  EXPECT_TRUE(Has(texts, "3"));  // count
  const long calls = View().AggregateCalls();
  Paint(300, 150);
  EXPECT_EQ(View().AggregateCalls(), calls);
  grid_->OnRowsetChanged(1);
  Paint(300, 150);
  EXPECT_GT(View().AggregateCalls(), calls);
}

// HeadMoveMode puts a move button at the right of every movable title, drawn before the
// title's text shrinks to its left; fixed columns get none.
TEST_F(GridView, HeadMoveButtons) {
  Bound(
      u"<F>id=ID title=Code</F><C>id=NAME title=Name</C><C>id=QTY title=Qty headmove=false</C>"
      u"<C>id=AMT title=Amt</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  auto buttons = [&] {
    const auto calls = Paint(400, 100);
    return std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
      return c.find("BitBlt") != std::string::npos && c.find(", 8, 6, ") != std::string::npos &&
             c.find("0x008800C6") != std::string::npos;  // the mask of picture 228
    });
  };
  EXPECT_EQ(buttons(), 0);
  Put(u"HeadMoveMode", CComVariant(LONG{1}));
  EXPECT_EQ(buttons(), 2);
}

// Design mode without a window: the placeholder grid, and nothing of the data.
TEST_F(GridView, DesignModePlaceholder) {
  Bound(u"<C>id=ID</C>");
  grid_element_->Site().SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  const auto calls = Paint(200, 60);
  EXPECT_TRUE(Texts(calls).empty());
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) {
    return c.find("LTGRAY_BRUSH") != std::string::npos;
  }));
}

}  // namespace

namespace {

// What a person sees: the grid drawn by the raster backend, compared with a golden picture
// within a tolerance for the installed fonts (PLEXO_UPDATE_GOLDEN=1 writes the golden).
class GridRaster : public GridView {
 protected:
  void Compare(int w, int h, const std::string& name) {
    plat::gdi::Surface surface(w, h, plat::gdi::Backend::kRaster);
    HDC dc = surface.CreateDC();
    RECTL bounds{0, 0, w, h};
    ASSERT_EQ(grid_->OnDraw(dc, bounds), S_OK);
    ReleaseDC(nullptr, dc);
    const std::string out =
        (std::filesystem::temp_directory_path() / ("plexo_grid_" + name)).string();
    std::string error;
    ASSERT_TRUE(surface.SavePng(out, &error)) << error;
    const std::string golden = std::string(PLEXO_TEST_DATA) + "/" + name;
    if (std::getenv("PLEXO_UPDATE_GOLDEN")) {
      std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
    }
    const std::string command = "/usr/bin/python3 " + std::string(PLEXO_SOURCE_DIR) +
                                "/platform/gdi/tests/data/compare_png.py " + out + " " + golden;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(out.c_str());
  }
};

TEST_F(GridRaster, BandedHeaderAndSummaryRow) {
  Bound(
      u"<F>id=ID title=Code width=50</F>"
      u"<X>id=x title='Sales;2024'<G>id=g title=Figures"
      u"<C>id=QTY title=Qty width=60 sum=@sum</C><C>id=AMT title=Amount width=80 sum=@sum</C>"
      u"</G></X><C>id=NAME title=Name width=90 sum=Total</C>");
  Put(u"ViewSummary", CComVariant(LONG{1}));
  Put(u"XTitleHeight", CComVariant(LONG{34}));  // the X title's two lines
  Compare(320, 180, "banded_header.png");
}

TEST_F(GridRaster, TenKindsOfCells) {
  Bound(
      u"<C>id=ID title=List editstyle=combo data='a:Apple,b:Banana,c:Cherry' width=60</C>"
      u"<C>id=NAME title=Plain width=50</C>"
      u"<C>id=NAME title=Secret password=true width=50</C>"
      u"<C>id=NAME title=Mask mask='@-@@' width=50</C>"
      u"<C>id=QTY title=Int width=40</C>"
      u"<C>id=AMT title=Dec dec=2 width=60</C>"
      u"<C>id=FLAG title=Check editstyle=checkbox width=50</C>"
      u"<C>id=AMT title=Bold fontstyle=1 color=#c00000 bgcolor=#ffffd0 width=60</C>"
      u"<C>id=AMT title=Red color=$$ value={0-AMT} dec=2 width=60</C>"
      u"<C>id=ID title=Calc value={QTY*AMT} dec=1 width=60</C>");
  Compare(560, 120, "ten_kinds.png");
}

// The sort marks as drawn: a sortable column that is not sorted shows an up and a down
// triangle, an ascending one the up triangle, a descending one the down triangle. Each mark
// is read as the number of dark pixels of each of its rows, top down.
TEST_F(GridRaster, SortMarksShowTheSortState) {
  CLuGridU* grid =
      Bound(u"<C>id=ID title=A width=60 sort=true</C><C>id=NAME title=B width=60 sort=true</C>");
  Put(u"SortView", CComVariant(u"LEFT"));
  auto marks = [&] {
    plat::gdi::Surface surface(200, 60, plat::gdi::Backend::kRaster);
    HDC dc = surface.CreateDC();
    RECTL bounds{0, 0, 200, 60};
    EXPECT_EQ(grid_->OnDraw(dc, bounds), S_OK);
    std::vector<std::string> out;
    for (LONG left : {LONG{16}, LONG{16 + 60}}) {  // after the indicator column
      std::string rows;
      for (LONG y = 2; y + 2 < grid->HeaderHeight(); ++y) {  // inside the cell's edges
        int dark = 0;
        for (LONG x = left + 2; x < left + 18; ++x) {  // the mark's area
          const COLORREF c = GetPixel(dc, x, y);
          dark += GetRValue(c) < 160 && GetGValue(c) < 160 && GetBValue(c) < 160;
        }
        if (dark > 0) rows += (rows.empty() ? "" : " ") + std::to_string(dark);
      }
      out.push_back(rows);
    }
    ReleaseDC(nullptr, dc);
    return out;
  };
  const std::string up = "2 4 6 8", down = "8 6 4 2", both = "2 4 6 8 8 6 4 2";
  EXPECT_EQ(marks(), (std::vector<std::string>{both, both}));
  grid->SortByHeaderClick(0, 1);
  EXPECT_EQ(marks(), (std::vector<std::string>{up, both}));
  grid->SortByHeaderClick(0, 1);
  EXPECT_EQ(marks(), (std::vector<std::string>{down, both}));
}

// A sortable title shares its cell with the sort mark (10 pixels and 10 more of room): its
// text is laid out in what the mark leaves. There a title that fits shows as it would in a
// column of that width without a mark; one that does not is shortened with an ellipsis, so
// that no letter is cut at the column's edge or under the mark. A title is read as the
// number of dark pixels of each pixel column of its text box (3 pixels inside its area).
TEST_F(GridRaster, SortMarkLeavesTheTitleItsRoom) {
  // The title "Code" of a first column (right of the 16-pixel indicator) of the width, with
  // the mark on a side or none, read over [left, right) of the cell.
  auto title = [&](int width, const char16_t* side, int left, int right) {
    const std::string w = std::to_string(width);
    CLuGridU* grid = Bound(u"<C>id=ID title=Code width=" + std::u16string(w.begin(), w.end()) +
                           (side ? u" sort=true" : u"") + u"</C><C>id=NAME title=B width=60</C>");
    if (side) Put(u"SortView", CComVariant(side));
    plat::gdi::Surface surface(200, 60, plat::gdi::Backend::kRaster);
    HDC dc = surface.CreateDC();
    RECTL bounds{0, 0, 200, 60};
    EXPECT_EQ(grid_->OnDraw(dc, bounds), S_OK);
    std::vector<int> columns;
    for (int x = 16 + left; x < 16 + right; ++x) {
      int dark = 0;
      for (LONG y = 2; y + 2 < grid->HeaderHeight(); ++y) {
        const COLORREF c = GetPixel(dc, x, y);
        dark += GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
      }
      columns.push_back(dark);
    }
    ReleaseDC(nullptr, dc);
    grid_.Release();
    return columns;
  };
  auto blank_ends = [](const std::vector<int>& columns) {
    return !columns.empty() && columns.front() == 0 && columns.back() == 0 &&
           std::count(columns.begin(), columns.end(), 0) < static_cast<long>(columns.size());
  };
  struct Case {
    int width;
    bool fits;  // "Code" fits in the width less the mark's 20 and the 6 of margins
  };
  for (const Case& c : {Case{70, true}, Case{44, false}, Case{36, false}}) {
    SCOPED_TRACE(c.width);
    const int room = c.width - 20;
    const std::vector<int> left = title(c.width, u"LEFT", 20 + 3, c.width - 3);
    const std::vector<int> right = title(c.width, u"RIGHT", 3, room - 3);
    EXPECT_EQ(left, right);
    EXPECT_TRUE(blank_ends(left));
    if (c.fits) EXPECT_EQ(left, title(room, nullptr, 3, room - 3));
  }
}

}  // namespace

namespace {

// The grid window: made on a parent as the page's activation makes it.
class GridWindow : public GridView {
 protected:
  void SetUp() override {
    GridView::SetUp();
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"GridTestParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    parent_ = CreateWindowExW(0, u"GridTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 27; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  }
  void TearDown() override {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    if (parent_) DestroyWindow(parent_);
    GridView::TearDown();
  }
  HWND Open(LONG border_style = 2) {
    Bound(u"<C>id=ID width=60</C><C>id=NAME width=60</C>");
    Put(u"BorderStyle", CComVariant(border_style));
    RECT place{10, 10, 310, 210};
    window_ = grid_->CreateControlWindow(parent_, &place);
    UpdateWindow(window_);
    return window_;
  }
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(GridWindow, BorderStyles) {
  struct Case {
    LONG border;
    bool ws_border;
    DWORD ex;
  };
  const Case cases[] = {
      {1, true, 0}, {2, false, WS_EX_CLIENTEDGE}, {5, false, 0}, {3, false, WS_EX_DLGMODALFRAME}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border);
    HWND w = Open(c.border);
    ASSERT_TRUE(w);
    EXPECT_EQ((GetWindowLongW(w, GWL_STYLE) & WS_BORDER) != 0, c.ws_border);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)), c.ex);
    EXPECT_NE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL, 0);
    DestroyWindow(w);
    window_ = nullptr;
    grid_.Release();
  }
  EXPECT_EQ(GridWindowCount(), 0);
}

// A notch scrolls three rows, MouseWheelCountAtScroll rows when set (never more than the
// rows there are), and with Ctrl alone it scrolls sideways.
TEST_F(GridWindow, WheelSteps) {
  HWND w = Open();
  ASSERT_GT(grid_->FullRows(), 0);
  ASSERT_EQ(grid_->VScrollShown(), 1);
  const WPARAM down = static_cast<WPARAM>(static_cast<WORD>(-120)) << 16;
  SendMessageW(w, WM_MOUSEWHEEL, down, 0);
  EXPECT_EQ(grid_->TopRow(), 3);
  Put(u"MouseWheelCountAtScroll", CComVariant(LONG{1}));
  SendMessageW(w, WM_MOUSEWHEEL, down, 0);
  EXPECT_EQ(grid_->TopRow(), 4);
  Put(u"MouseWheelCountAtScroll", CComVariant(LONG{0x7FFFFFFF}));  // bounded by the rows
  SendMessageW(w, WM_MOUSEWHEEL, down, 0);
  EXPECT_EQ(grid_->TopRow(), 30 - grid_->FullRows());
  Put(u"MouseWheelCountAtScroll", CComVariant(LONG{-1}));
  SendMessageW(w, WM_MOUSEWHEEL, down | MK_CONTROL, 0);
  EXPECT_EQ(grid_->TopRow(), 30 - grid_->FullRows());
  SendMessageW(w, WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(grid_->TopRow(), 30 - 2 * grid_->FullRows());
}

// 0x861 moves the current cell without moving the dataset's row; cells out of range are
// ignored.
TEST_F(GridWindow, SetCurrentCellMessage) {
  HWND w = Open();
  LONG position = 0;
  ds_->get_RowPosition(&position);
  SendMessageW(w, 0x861, 2, 1);
  EXPECT_EQ(grid_->CurrentRow(), 2);
  EXPECT_EQ(grid_->CurrentColumn(), 1);
  LONG after = 0;
  ds_->get_RowPosition(&after);
  EXPECT_EQ(after, position);
  SendMessageW(w, 0x861, 99, 0);
  SendMessageW(w, 0x861, 1, 7);
  SendMessageW(w, 0x861, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(grid_->CurrentRow(), 2);
  EXPECT_EQ(grid_->CurrentColumn(), 1);
}

// OnKillFocus answered FALSE keeps the focus in the grid, without a second firing.
TEST_F(GridWindow, KillFocusAnsweredFalseKeepsTheFocus) {
  HWND w = Open();
  HWND other = CreateWindowExW(0, u"GridTestParent", u"", WS_CHILD | WS_VISIBLE, 0, 250, 50, 20,
                               parent_, nullptr, nullptr, nullptr);
  SetFocus(w);
  script_->Clear();
  script_->SetAnswer(GRIDEVENT_OnKillFocus, CComVariant(false));
  SetFocus(other);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_EQ(std::count_if(script_->calls().begin(), script_->calls().end(),
                          [](const auto& c) { return c.id == GRIDEVENT_OnKillFocus; }),
            1);
  script_->SetAnswer(GRIDEVENT_OnKillFocus, CComVariant());
  SetFocus(other);
  EXPECT_EQ(GetFocus(), other);
}

}  // namespace

namespace {

class GridInput : public GridWindow {
 protected:
  LONG Position() {
    LONG row = 0;
    ds_->get_RowPosition(&row);
    return row;
  }
  int Count(DISPID id) {
    return static_cast<int>(std::count_if(script_->calls().begin(), script_->calls().end(),
                                          [&](const auto& c) { return c.id == id; }));
  }
};

// Row keys move the current row and the dataset's row with it; the ends fire their events.
TEST_F(GridInput, RowKeys) {
  ds_->put_RowPosition(1);
  HWND w = Open();
  struct Case {
    WPARAM key;
    LONG row;  // 1-based dataset row after the key
  };
  const Case cases[] = {{VK_DOWN, 2}, {VK_DOWN, 3}, {VK_END, 30},
                        {VK_HOME, 1}, {VK_NEXT, 0}, {VK_PRIOR, 1}};
  for (const Case& c : cases) {
    SendMessageW(w, WM_KEYDOWN, c.key, 0);
    if (c.row > 0) {
      EXPECT_EQ(Position(), c.row) << c.key;
    }
  }
  script_->Clear();
  SendMessageW(w, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Count(GRIDEVENT_OnFirstUp), 1);
  SendMessageW(w, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(grid_->TopRow(), 30 - grid_->FullRows());  // the row came into view
  script_->Clear();
  SendMessageW(w, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Count(GRIDEVENT_OnLastDown), 1);
  EXPECT_EQ(Count(GRIDEVENT_OnKeyPress), 1);
  EXPECT_EQ(Position(), 30);
}

// The hit test's codes: title, corner, rows, past the rows and past the columns.
TEST_F(GridInput, HitTestCodes) {
  Open(0);
  ds_->Table();  // 30 rows, two columns of 60 from x 16
  struct Case {
    LONG x, y;
    int area, col;
  };
  const Case cases[] = {{30, 5, -3, 0}, {5, 5, -6, -1}, {30, 25, 0, 0},
                        {90, 45, 1, 1}, {5, 25, 0, -1}, {200, 25, -12, -1}};
  for (const Case& c : cases) {
    int area = 0, col = 0;
    grid_->HitTestCell(c.x, c.y, &area, &col);
    EXPECT_EQ(area, c.area) << c.x << "," << c.y;
    EXPECT_EQ(col, c.col) << c.x << "," << c.y;
  }
  // Past the rows: a grid with fewer rows than its height shows.
  grid_.Release();
  DestroyWindow(window_);
  window_ = nullptr;
  for (int i = 0; i < 27; ++i) ds_->DeleteRow(4);
  Open(0);
  int area = 0, col = 0;
  grid_->HitTestCell(30, 150, &area, &col);
  EXPECT_EQ(area, -11);
}

// A press on a body row makes it the dataset's row and fires OnClick with the 1-based row.
TEST_F(GridInput, PressOnARow) {
  HWND w = Open(0);
  script_->Clear();
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(40, 20 + 2 * 20 + 5));
  EXPECT_EQ(Position(), 3);
  ASSERT_GE(Count(GRIDEVENT_OnClick), 1);
  const auto click = std::find_if(script_->calls().begin(), script_->calls().end(),
                                  [](const auto& c) { return c.id == GRIDEVENT_OnClick; });
  EXPECT_EQ(click->args[0].lVal, 3);
  EXPECT_EQ(Count(GRIDEVENT_OnLButtonDown), 1);
}

}  // namespace

namespace {

class GridCheckKeys : public GridInput {};

// Space toggles an editable check cell and fires OnCheckClick; Enter toggles it without an
// event; a grid that is not editable leaves the value alone.
TEST_F(GridCheckKeys, SpaceAndEnterToggle) {
  Bound(u"<C>id=ID width=60</C><C>id=FLAG editstyle=checkbox width=60</C>");
  Put(u"Editable", CComVariant(true));
  RECT place{10, 10, 310, 210};
  window_ = grid_->CreateControlWindow(parent_, &place);
  UpdateWindow(window_);
  SendMessageW(window_, 0x861, 0, 1);
  auto flag = [&] {
    CComBSTR text;
    ds_->get_ColumnString(1, gridtest::kFlag, &text);
    return std::u16string(text.view());
  };
  ASSERT_EQ(flag(), u"T");
  script_->Clear();
  SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(flag(), u"F");
  ASSERT_EQ(Count(GRIDEVENT_OnCheckClick), 1);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(flag(), u"T");
  EXPECT_EQ(Count(GRIDEVENT_OnCheckClick), 1);
  Put(u"Editable", CComVariant(false));
  SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(flag(), u"T");
}

}  // namespace

namespace {

class GridCursor : public GridInput {};

// The sizing shape within 5 pixels of a title's edge (not on a fixed column's edge without
// FixSizing); the column's cursor by type or by an expression naming it in any case.
TEST_F(GridCursor, Shapes) {
  Bound(
      u"<F>id=ID width=60</F><C>id=NAME width=60 cursor={'Hand'}</C>"
      u"<C>id=QTY width=60 cursor={1}</C><C>id=AMT width=60 cursor=ibeam</C>");
  Put(u"BorderStyle", CComVariant(LONG{0}));
  Put(u"ColSizing", CComVariant(true));
  RECT place{0, 0, 300, 200};
  window_ = grid_->CreateControlWindow(parent_, &place);
  UpdateWindow(window_);
  auto shape = [&](LONG x, LONG y) {
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), 0);
    return GetCursor();
  };
  struct Case {
    LONG x, y;
    int cursor;
  };
  const Case cases[] = {
      {16 + 60 + 60 + 5, 5, IDC_SIZEWE},
      {16 + 60 + 60 - 5, 5, IDC_SIZEWE},
      {16 + 60 + 60 + 6, 5, IDC_ARROW},
      {16 + 60 + 2, 5, IDC_ARROW},  // fixed edge
      {100, 30, IDC_HAND},
      {160, 30, IDC_ARROW},  // a number names none
      {220, 30, IDC_IBEAM},
      {40, 30, IDC_ARROW},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(c.x, c.y), MakeCursorHandle(c.cursor)) << c.x;
  Put(u"FixSizing", CComVariant(true));
  EXPECT_EQ(shape(16 + 60 + 2, 5), MakeCursorHandle(IDC_SIZEWE));
}

}  // namespace

namespace {

class GridMouse : public GridInput {};

// Mouse events carry the 1-based row and the column id under the point: "__INDICATOR__"
// left of the columns, 0 in the header; a double click fires OnDblClick first.
TEST_F(GridMouse, EventsCarryRowAndId) {
  HWND w = Open(0);
  script_->Clear();
  SendMessageW(w, WM_LBUTTONDBLCLK, 0, MAKELPARAM(90, 20 + 20 + 5));
  SendMessageW(w, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 20 + 5));
  SendMessageW(w, WM_RBUTTONUP, 0, MAKELPARAM(30, 5));
  std::vector<testkit::RecordingScriptSink::Call> calls;
  for (const auto& c : script_->calls()) {
    if (c.id != GRIDEVENT_OnSetFocus && c.id != GRIDEVENT_OnKillFocus) calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].id, GRIDEVENT_OnDblClick);
  EXPECT_EQ(calls[0].args[0].lVal, 2);
  EXPECT_EQ(std::u16string(plat::BstrView(calls[0].args[1].bstrVal)), u"NAME");
  EXPECT_EQ(calls[1].id, GRIDEVENT_OnLButtonDblClk);
  EXPECT_EQ(calls[1].args[2].lVal, 90);
  EXPECT_EQ(calls[2].id, GRIDEVENT_OnRButtonDown);
  EXPECT_EQ(calls[2].args[0].lVal, 1);
  EXPECT_EQ(std::u16string(plat::BstrView(calls[2].args[1].bstrVal)), u"__INDICATOR__");
  EXPECT_EQ(calls[3].id, GRIDEVENT_OnRButtonUp);
  EXPECT_EQ(calls[3].args[0].lVal, 0);
  EXPECT_EQ(std::u16string(plat::BstrView(calls[3].args[1].bstrVal)), u"ID");
}

}  // namespace

namespace {

// The editor's keystroke rules per kind and filter: the character taken (maybe folded) or
// refused, with the text and the selection the keystroke replaces.
TEST(GridEditRulesTable, Keystrokes) {
  const GridEditRules text20{0, 0, 20, 0, u'.'};
  const GridEditRules upper{0, 1, 20, 0, u'.'};
  const GridEditRules lower{0, 2, 20, 0, u'.'};
  const GridEditRules numeric{0, 3, 20, 0, u'.'};
  const GridEditRules alphaupper{0, 5, 20, 0, u'.'};
  const GridEditRules alphanum{0, 7, 20, 0, u'.'};
  const GridEditRules realnum{0, 8, 20, 0, u','};
  const GridEditRules alphaetc{0, 9, 20, 0, u'.'};
  const GridEditRules int10{2, 0, 10, 0, u'.'};
  const GridEditRules big19{4, 0, 19, 0, u'.'};
  const GridEditRules dec10_2{1, 0, 10, 2, u'.'};
  const GridEditRules digits8{3, 0, 8, 0, u'.'};
  const GridEditRules text3{0, 0, 3, 0, u'.'};
  struct Case {
    const char* what;
    const GridEditRules* rules;
    std::u16string_view text;
    size_t start, end;
    char16_t ch;
    char16_t taken;  // 0 refused
  };
  const Case cases[] = {
      {"any text", &text20, u"ab", 2, 2, u'!', u'!'},
      {"upper folds", &upper, u"", 0, 0, u'q', u'Q'},
      {"lower folds", &lower, u"", 0, 0, u'Q', u'q'},
      {"numeric refuses a letter", &numeric, u"1", 1, 1, u'a', 0},
      {"alphaupper folds then takes", &alphaupper, u"", 0, 0, u'a', u'A'},
      {"alphaupper refuses a digit", &alphaupper, u"", 0, 0, u'1', 0},
      {"alphanum refuses a sign", &alphanum, u"", 0, 0, u'-', 0},
      {"realnumeric takes its separator", &realnum, u"1", 1, 1, u',', u','},
      {"realnumeric refuses a point", &realnum, u"1", 1, 1, u'.', 0},
      {"alphaetc refuses a digit", &alphaetc, u"", 0, 0, u'5', 0},
      {"alphaetc takes punctuation", &alphaetc, u"", 0, 0, u'#', u'#'},
      {"text at its length", &text3, u"abc", 3, 3, u'd', 0},
      {"text replacing a selection", &text3, u"abc", 1, 2, u'd', u'd'},
      {"int sign at the start", &int10, u"12", 0, 0, u'-', u'-'},
      {"int second sign", &int10, u"-12", 0, 0, u'-', 0},
      {"int sign past the start", &int10, u"12", 1, 1, u'-', 0},
      {"int sign over a selected sign", &int10, u"-12", 0, 1, u'-', u'-'},
      {"int 10th digit", &int10, u"-123456789", 10, 10, u'0', u'0'},
      {"int 11th digit", &int10, u"1234567890", 10, 10, u'1', 0},
      {"int letter", &int10, u"1", 1, 1, u'x', 0},
      {"bigint 20th digit", &big19, u"1234567890123456789", 19, 19, u'1', 0},
      {"decimal 9th integer digit", &dec10_2, u"12345678", 8, 8, u'9', 0},
      {"decimal separator", &dec10_2, u"12345678", 8, 8, u'.', u'.'},
      {"decimal 2nd decimal", &dec10_2, u"1.2", 3, 3, u'3', u'3'},
      {"decimal 3rd decimal", &dec10_2, u"1.23", 4, 4, u'4', 0},
      {"decimal second separator", &dec10_2, u"1.2", 1, 1, u'.', 0},
      {"separator with 3 after the caret", &dec10_2, u"1234", 1, 1, u'.', 0},
      {"separator with 2 after the caret", &dec10_2, u"1234", 2, 2, u'.', u'.'},
      {"digit string letter", &digits8, u"2024", 4, 4, u'a', 0},
      {"digit string at its length", &digits8, u"20240229", 8, 8, u'1', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GridEditAcceptChar(*c.rules, c.text, c.start, c.end, c.ch), c.taken) << c.what;
  }
  EXPECT_EQ(GridEditKindOfType(3), 1);
  EXPECT_EQ(GridEditKindOfType(9), 4);
  EXPECT_EQ(GridEditKindOfType(4), 3);
}

class GridEditor : public GridInput {
 protected:
  // An editable grid of ID (not editable), NAME, QTY (int) and AMT (decimal(12,2)) with
  // the focus in its window and the current cell at row 1, NAME.
  void OpenEditable() {
    Bound(
        u"<C>id=ID edit=none width=40</C><C>id=NAME width=60</C><C>id=QTY width=40</C>"
        u"<C>id=AMT width=60</C><C>id=FLAG edit=upper width=40</C>");
    Put(u"Editable", CComVariant(true));
    RECT place{10, 10, 310, 210};
    window_ = grid_->CreateControlWindow(parent_, &place);
    UpdateWindow(window_);
    SetFocus(window_);
    SendMessageW(window_, 0x861, 0, 1);
    script_->Clear();
  }
  std::u16string Cell(LONG row, LONG col) {
    CComBSTR text;
    ds_->get_ColumnString(row, col, &text);
    return std::u16string(text.view());
  }
  void Type(std::u16string_view text) {
    for (char16_t ch : text) SendMessageW(GetFocus(), WM_CHAR, ch, 0);
  }
  void Key(WPARAM key) { SendMessageW(GetFocus(), WM_KEYDOWN, key, 0); }
};

// Enter opens the editor over the cell with its text selected; typed text replaces it and
// Enter writes it to the dataset, with OnEnter and OnExit (the old text) around it.
TEST_F(GridEditor, EnterEditsTheCell) {
  OpenEditable();
  Key(VK_RETURN);
  ASSERT_TRUE(View().EditorVisible());
  EXPECT_EQ(GetFocus(), View().EditorWindow());
  EXPECT_EQ(View().EditorText(), u"Kim");
  EXPECT_EQ(Count(GRIDEVENT_OnEnter), 1);
  RECT r;
  GetWindowRect(View().EditorWindow(), &r);
  EXPECT_EQ(r.right - r.left, 60);  // the cell's width
  Type(u"Moon");
  Key(VK_RETURN);
  EXPECT_FALSE(View().EditorVisible());
  EXPECT_EQ(GetFocus(), window_);
  EXPECT_EQ(Cell(1, gridtest::kName), u"Moon");
  ASSERT_EQ(Count(GRIDEVENT_OnExit), 1);
  const auto exit = std::find_if(script_->calls().begin(), script_->calls().end(),
                                 [](const auto& call) { return call.id == GRIDEVENT_OnExit; });
  ASSERT_EQ(exit->args.size(), 3u);
  EXPECT_EQ(std::u16string(exit->args[2].bstrVal), u"Kim");
}

// A table of editing gestures: what the cell holds afterwards.
TEST_F(GridEditor, Gestures) {
  struct Case {
    const char* what;
    int col;                    // the current column
    std::u16string_view typed;  // typed on the grid window: opens the editor
    WPARAM end;                 // the key that ends the edit
    LONG row;                   // the row read back, 1-based
    LONG column;                // the dataset column read back
    std::u16string_view expected;
  };
  const Case cases[] = {
      {"typing opens and Enter writes", 1, u"Ann", VK_RETURN, 1, gridtest::kName, u"Ann"},
      {"Escape keeps the old text", 1, u"Zed", VK_ESCAPE, 1, gridtest::kName, u"Kim"},
      {"Down writes the row left", 1, u"Bo", VK_DOWN, 1, gridtest::kName, u"Bo"},
      {"Down leaves the next row alone", 1, u"Cy", VK_DOWN, 2, gridtest::kName, u"Lee"},
      {"int refuses letters", 2, u"4x2", VK_RETURN, 1, gridtest::kQty, u"42"},
      {"decimal keeps two decimals", 3, u"7.125", VK_RETURN, 1, gridtest::kAmt, u"7.12"},
      {"upper filter folds", 4, u"ab", VK_RETURN, 1, gridtest::kFlag, u"AB"},
      {"a non-editable column opens nothing", 0, u"zz", VK_RETURN, 1, gridtest::kId, u"a"},
  };
  OpenEditable();
  for (const Case& c : cases) {
    for (LONG col = 1; col <= 5; ++col) {
      const char16_t* first[] = {u"a", u"Kim", u"1", u"12.34", u"T"};
      ds_->put_ColumnString(1, col, CComBSTR(first[col - 1]));
    }
    ds_->put_ColumnString(2, gridtest::kName, CComBSTR(u"Lee"));
    SendMessageW(window_, 0x861, 0, c.col);
    SetFocus(window_);
    Type(c.typed);
    Key(c.end);
    EXPECT_FALSE(View().EditorVisible()) << c.what;
    EXPECT_EQ(Cell(c.row, c.column), c.expected) << c.what;
  }
}

// A double click on the current editable cell opens the editor; a press on another row
// writes it to the row it opened on.
TEST_F(GridEditor, DoubleClickAndPressElsewhere) {
  OpenEditable();
  const LPARAM name_row1 = MAKELPARAM(40 + 30, 20 + 5);
  SendMessageW(window_, WM_LBUTTONDBLCLK, 0, name_row1);
  ASSERT_TRUE(View().EditorVisible());
  EXPECT_EQ(Count(GRIDEVENT_OnEnter), 1);
  SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
  Type(u"Dee");
  SendMessageW(window_, WM_LBUTTONDOWN, 0, MAKELPARAM(40 + 30, 20 + 20 + 5));
  EXPECT_FALSE(View().EditorVisible());
  EXPECT_EQ(Cell(1, gridtest::kName), u"Dee");
  EXPECT_EQ(Cell(2, gridtest::kName), u"Lee");
  EXPECT_EQ(Position(), 2);
}

// Keys queued to the grid window while the editor shows go into the editor: characters,
// Backspace and Escape there, Enter to the grid, which writes the cell.
TEST_F(GridEditor, KeysQueuedToTheGridWindow) {
  OpenEditable();
  for (char16_t ch : std::u16string_view(u"Noh")) SendMessageW(window_, WM_CHAR, ch, 0);
  ASSERT_TRUE(View().EditorVisible());
  SendMessageW(window_, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(View().EditorText(), u"No");
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Cell(1, gridtest::kName), u"No");
  SendMessageW(window_, WM_CHAR, u'Z', 0);
  SendMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(View().EditorVisible());
  EXPECT_EQ(Cell(1, gridtest::kName), u"No");
}

// Tab walks the editable cells (NAME to FLAG, skipping ID, onto the next row), Shift+Tab
// walks back, and Tab at the last editable cell stays; a Tab writes the open editor first.
TEST_F(GridEditor, TabWalk) {
  OpenEditable();
  struct Case {
    bool shift;
    LONG row;  // the current cell after the key, 0-based
    int col;
  };
  const Case walk[] = {{false, 0, 2}, {false, 0, 3}, {false, 0, 4}, {false, 1, 1},
                       {true, 0, 4},  {true, 0, 3},  {false, 0, 4}};
  BYTE keys[256] = {};
  for (const Case& c : walk) {
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(window_, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(grid_->CurrentRow(), c.row);
    EXPECT_EQ(grid_->CurrentColumn(), c.col);
  }
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(Position(), 1);
  SendMessageW(window_, 0x861, 29, 4);  // the last row's last editable cell
  SendMessageW(window_, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(grid_->CurrentRow(), 29);
  EXPECT_EQ(grid_->CurrentColumn(), 4);
  SendMessageW(window_, 0x861, 0, 1);
  SetFocus(window_);
  for (char16_t ch : std::u16string_view(u"Yun")) SendMessageW(window_, WM_CHAR, ch, 0);
  SendMessageW(window_, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_FALSE(View().EditorVisible());
  EXPECT_EQ(Cell(1, gridtest::kName), u"Yun");
  EXPECT_EQ(grid_->CurrentColumn(), 2);
}

}  // namespace

// ---- Pictures of image columns refreshed as their values change ----

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

// A 1 x 1 24-bit BMP.
std::vector<uint8_t> TinyBmp() {
  std::vector<uint8_t> b = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54,  0, 0, 0,         // file header
                            40,  0,   0,  0, 1, 0, 0, 0, 1, 0, 0,   0, 1, 0, 24, 0,  // info header
                            0,   0,   0,  0, 4, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0,  0,
                            0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 255, 0};  // one red pixel, padded
  return b;
}

// An image set whose pictures are asked for by key: every key has a picture except "none".
class FakeImageSet
    : public plat::ComObject<plat::DispatchImpl<FakeImageSet, IImageSetU>, IImageSetUBuf> {
 public:
  static std::span<const plat::DispMember<FakeImageSet>> DispMembers() { return {}; }
  HRESULT get_SyncLoad(BOOL*) override { return S_OK; }
  HRESULT put_SyncLoad(BOOL) override { return S_OK; }
  HRESULT get_CacheLoad(BOOL*) override { return S_OK; }
  HRESULT put_CacheLoad(BOOL) override { return S_OK; }
  HRESULT get_ErrorMsg(BSTR*) override { return S_OK; }
  HRESULT Reset() override { return S_OK; }
  HRESULT get_DataID(BSTR*) override { return S_OK; }
  HRESULT put_DataID(BSTR) override { return S_OK; }
  HRESULT AddSink(IUnknown* sink) override {
    sink_ = plat::ComQuery<IImageSetUNotify>(sink);
    return S_OK;
  }
  HRESULT RemoveSink(IUnknown*) override {
    sink_.Release();
    return S_OK;
  }
  HRESULT get_Name(BSTR*) override { return S_OK; }
  HRESULT put_Name(BSTR) override { return S_OK; }
  HRESULT get_ErrorCode(LONG*) override { return S_OK; }
  HRESULT get_Version(BSTR*) override { return S_OK; }
  HRESULT GetPicture(LPCWSTR key, IPicture** pic) override {
    asked.emplace_back(key);
    *pic = nullptr;
    if (std::u16string_view(key) == u"none") return S_OK;
    const std::vector<uint8_t> bmp = TinyBmp();
    return plat::gdi::LoadPicture(bmp, pic);
  }
  void Loaded() {
    if (sink_) sink_->OnLoadCompleted(1);
  }
  std::vector<std::u16string> asked;

 private:
  plat::CComPtr<IImageSetUNotify> sink_;
};

class GridImageRefresh : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    images_ = plat::MakeComObject<FakeImageSet>();
    page_.AddElement(u"OBJECT", {{u"id", u"img"}})
        .SetObject(static_cast<IImageSetU*>(images_.get()));
  }
  void TearDown() override {
    GridPage::TearDown();
    images_.Release();
  }
  CGridView& View() { return *static_cast<CGridView*>(grid_->View()); }
  void SetName(LONG row, std::u16string_view text) {
    ds_->put_ColumnValue(row, gridtest::kName, CComVariant(text));
  }
  plat::CComPtr<FakeImageSet> images_;
};

// A changed value of an image column fetches its picture once per key (a cached key, with or
// without a picture, asks nothing); other columns, and changes before both bindings have
// loaded, fetch nothing.
TEST_F(GridImageRefresh, ChangedImageValues) {
  MakeGrid();
  Put(u"Format", CComVariant(u"<C>id=NAME imgcol=1 width=80</C><C>id=ID width=40</C>"));
  Put(u"DataID", CComVariant(u"ds"));
  Put(u"ImgDataID", CComVariant(u"img"));
  SetName(1, u"early");  // neither binding has loaded: ignored
  EXPECT_EQ(grid_->RefreshColumnImages(1, gridtest::kName), 0);
  EXPECT_TRUE(images_->asked.empty());
  grid_->OnLoadCompleted(1, 3);  // the dataset
  images_->Loaded();
  const std::vector<std::u16string> loaded = images_->asked;  // the full load: Kim, Lee, Park
  EXPECT_EQ(loaded.size(), 3u);
  images_->asked.clear();
  const size_t pictures = View().Pictures().size();
  SetName(2, u"Rose");
  EXPECT_EQ(grid_->RefreshColumnImages(2, gridtest::kName), 1);
  EXPECT_EQ(images_->asked, std::vector<std::u16string>{u"Rose"});
  ASSERT_EQ(View().Pictures().size(), pictures + 1);
  EXPECT_EQ(View().FindImageKey(u"ROSE"), static_cast<int>(pictures));
  // The same key again (folded), or a key cached without a picture: nothing asked.
  SetName(3, u"rose");
  EXPECT_EQ(grid_->RefreshColumnImages(3, gridtest::kName), 1);
  SetName(1, u"none");
  EXPECT_EQ(grid_->RefreshColumnImages(1, gridtest::kName), 1);
  EXPECT_EQ(grid_->RefreshColumnImages(1, gridtest::kName), 1);
  EXPECT_EQ(images_->asked, (std::vector<std::u16string>{u"Rose", u"none"}));
  EXPECT_EQ(View().FindImageKey(u"none"), -1);
  EXPECT_EQ(View().Pictures().size(), pictures + 1);
  // Not an image column, or an empty value: 0 and nothing asked.
  EXPECT_EQ(grid_->RefreshColumnImages(1, gridtest::kId), 0);
  SetName(1, u"");
  EXPECT_EQ(grid_->RefreshColumnImages(1, gridtest::kName), 1);
  EXPECT_EQ(images_->asked.size(), 2u);
}

}  // namespace

namespace {

class GridHeldPainting : public GridWindow {};

// While painting is held, the grid draws nothing into its window when it is made nor when it
// redraws at once: the window is left to be painted, and is painted once painting is let go.
TEST_F(GridHeldPainting, LeavesItsWindowToBePainted) {
  Bound(u"<C>id=ID width=60 title=Id</C><C>id=NAME width=60 title=Name</C>");
  RECT place{10, 10, 310, 210};
  plat::win::HoldPainting(true);
  window_ = grid_->CreateControlWindow(parent_, &place);
  View().RedrawNow(TRUE, FALSE, 0, -1);
  const bool left_invalid = !plat::win::UpdateRegion(window_).empty();
  HDC dc = plat::win::WindowSurface(window_)->CreateDC();
  const COLORREF held = GetPixel(dc, 45, 15);  // inside the first column's title
  plat::win::HoldPainting(false);
  plat::win::PumpPending();
  const COLORREF painted = GetPixel(dc, 45, 15);
  DeleteDC(dc);
  EXPECT_TRUE(left_invalid);
  EXPECT_NE(held, painted);
  EXPECT_TRUE(plat::win::UpdateRegion(window_).empty());
}

}  // namespace
