// Scrolling a bound grid: records down and up with the partly shown last record, the
// vertical bar's range and page, SetScrolling's one stop per call and its OnScrolling
// argument order, bringing the partly shown record into view, FixHScroll on a grid that
// fits, and the scroll bar messages.
#include "mgrid/control/tests/mgrid_fixture.h"

namespace mgridtest {
namespace {

// Four 150-pixel columns on one line: wider than the grid's body.
constexpr char16_t kWideLayout[] =
    u"<COLUMNINFO>"
    u"<COLUMN id='a' refcolid='CODE'><HEADER left='0' top='0' right='150' bottom='20'/>"
    u"<VIEW left='0' top='0' right='150' bottom='20'/></COLUMN>"
    u"<COLUMN id='b' refcolid='NAME'><HEADER left='150' top='0' right='300' bottom='20'/>"
    u"<VIEW left='150' top='0' right='300' bottom='20'/></COLUMN>"
    u"<COLUMN id='c' refcolid='QTY'><HEADER left='300' top='0' right='450' bottom='20'/>"
    u"<VIEW left='300' top='0' right='450' bottom='20'/></COLUMN>"
    u"<COLUMN id='d' refcolid='QTY'><HEADER left='450' top='0' right='600' bottom='20'/>"
    u"<VIEW left='450' top='0' right='600' bottom='20'/></COLUMN>"
    u"</COLUMNINFO>";

class MGridScroll : public MGridPage {
 protected:
  // A grid over "ds" grown to rows rows.
  CLuMGridU* MakeWith(long rows, const char16_t* layout = kTwoLineLayout) {
    for (long row = 6; row <= rows; ++row)
      ds_->Table().AppendRow(u"x,More,1", CDataTable::kRowNormal, 0);
    CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", layout}});
    Sink().Clear();
    return grid;
  }
  static std::vector<long> Rows(CLuMGridU* grid) {
    std::vector<long> rows;
    for (const CMGridRowNode* n : grid->ScreenRows()) rows.push_back(n->row);
    return rows;
  }
  static std::vector<long> Range(long first, long last) {
    std::vector<long> rows;
    for (long r = first; r <= last; ++r) rows.push_back(r);
    return rows;
  }
  // The OnScrolling events heard, each as its three arguments.
  std::vector<std::vector<long>> Scrolls() {
    std::vector<std::vector<long>> out;
    for (const auto& c : Sink().calls())
      if (c.id == MGEVENT_OnScrolling)
        out.push_back({Long(c.args[0]), Long(c.args[1]), Long(c.args[2])});
    Sink().Clear();
    return out;
  }
  static bool BarShown(CLuMGridU* grid, DWORD bit) {
    return (GetWindowLongPtrW(grid->EngineWindow(), GWL_STYLE) & bit) != 0;
  }
  static SCROLLINFO Bar(CLuMGridU* grid, int bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(grid->EngineWindow(), bar, &info);
    return info;
  }
};

TEST_F(MGridScroll, RecordsScrollDownAndUpWithThePartlyShownLastRecord) {
  CLuMGridU* grid = MakeWith(20);
  const long page = grid->GetRowsPerPage();
  ASSERT_EQ(page, 6);
  EXPECT_EQ(Rows(grid), Range(1, 7));  // a page and one partly shown record
  // The vertical bar: range 1..visible rows, page rows per page.
  EXPECT_TRUE(BarShown(grid, WS_VSCROLL));
  EXPECT_EQ(Bar(grid, SB_VERT).nMin, 1);
  EXPECT_EQ(Bar(grid, SB_VERT).nMax, 20);
  EXPECT_EQ(Bar(grid, SB_VERT).nPage, 6u);

  // The last record partly shown and no row after it: one record down still moves.
  Call(grid, u"SetScrolling", {CComVariant(LONG{14}), CComVariant(LONG{1})});
  EXPECT_EQ(Rows(grid), Range(14, 20));
  EXPECT_EQ(grid->TopRow(), 14);
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{14, 1, 1}}));
  EXPECT_EQ(grid->ScrollDown(1, false), 1);
  EXPECT_EQ(Rows(grid), Range(15, 20));
  EXPECT_EQ(grid->ScrollDown(1, false), 0);  // a full last page stays
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{15, 1, 0}}));

  // Up by two keeps a page; far up stops at the first row.
  EXPECT_EQ(grid->ScrollUp(2, false), 1);
  EXPECT_EQ(Rows(grid), Range(13, 18));
  EXPECT_EQ(grid->ScrollUp(100, false), 1);
  EXPECT_EQ(Rows(grid), Range(1, 6));
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_EQ(grid->ScrollUp(1, false), 0);
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{13, 1, 0}, {1, 1, 0}}));

  // A jump past the end (a thumb drag) ends where record steps would: each step after the
  // last row drops one more, so the last five rows show.
  Call(grid, u"SetScrolling", {CComVariant(LONG{20}), CComVariant(LONG{1})});
  EXPECT_EQ(Rows(grid), Range(16, 20));
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{16, 1, 1}}));

  // The scroll bar messages: a line and a page up.
  SendMessageW(grid->EngineWindow(), WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(grid->TopRow(), 15);
  EXPECT_EQ(Rows(grid), Range(15, 20));
  SendMessageW(grid->EngineWindow(), WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(grid->TopRow(), 9);
  // After painting the bar shows the top row.
  plat::win::PumpPending();
  EXPECT_EQ(Bar(grid, SB_VERT).nPos, 9);
}

TEST_F(MGridScroll, EnsureRowVisibleMakesThePartlyShownRecordTheLastFullOne) {
  CLuMGridU* grid = MakeWith(20);
  ASSERT_EQ(Rows(grid), Range(1, 7));
  grid->EnsureRowVisible(grid->ScreenRows()[3]);  // fully shown: nothing
  EXPECT_TRUE(Scrolls().empty());
  grid->EnsureRowVisible(grid->ScreenRows().back());
  EXPECT_EQ(Rows(grid), Range(2, 8));
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{2, 1, 0}}));
  // A row above the screen goes to the top.
  grid->EnsureRowVisible(grid->Tree().FindByRow(1));
  EXPECT_EQ(Rows(grid), Range(1, 7));
  // A row far below goes to the bottom with the next one partly shown.
  grid->EnsureRowVisible(grid->Tree().FindByRow(15));
  EXPECT_EQ(Rows(grid), Range(10, 16));
  EXPECT_EQ(grid->TopRow(), 10);
}

TEST_F(MGridScroll, SetScrollingMovesOneStopAndNamesTheStopFirst) {
  CLuMGridU* grid = MakeWith(5, kWideLayout);
  // Lefts 16, 166, 316, 466 after the indicator; the last two stay in view from stop 3 on.
  ASSERT_TRUE(BarShown(grid, WS_HSCROLL));
  EXPECT_EQ(Bar(grid, SB_HORZ).nMin, 1);
  EXPECT_EQ(Bar(grid, SB_HORZ).nMax, 3);
  const CMGridColumn* b = grid->FindColumn(u"b");
  Call(grid, u"SetScrolling", {CComVariant(LONG{1}), CComVariant(LONG{5})});
  EXPECT_EQ(grid->HorizontalPosition(), 2);
  EXPECT_EQ(b->header.rect.left, 16);
  EXPECT_EQ(b->view.rect.left, 16);
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{2, 1, 1}}));
  Call(grid, u"SetScrolling", {CComVariant(LONG{1}), CComVariant(LONG{5})});
  Call(grid, u"SetScrolling", {CComVariant(LONG{1}), CComVariant(LONG{5})});
  EXPECT_EQ(grid->HorizontalPosition(), 3);  // the bar's end
  EXPECT_EQ(Scrolls().size(), 1u);
  // Left by the message: the stop before comes back, with the usual argument order.
  SendMessageW(grid->EngineWindow(), WM_HSCROLL, SB_LINELEFT, 0);
  EXPECT_EQ(grid->HorizontalPosition(), 2);
  EXPECT_EQ(b->header.rect.left, 16);
  EXPECT_EQ(Scrolls(), (std::vector<std::vector<long>>{{1, 2, 0}}));
  // Bringing the first column into view scrolls back to stop 1.
  grid->ScrollColumnIntoView(grid->FindColumn(u"a"), nullptr);
  EXPECT_EQ(grid->HorizontalPosition(), 1);
  EXPECT_EQ(grid->FindColumn(u"a")->header.rect.left, 16);
}

TEST_F(MGridScroll, FixedBarsStayDisabledWhenEverythingFits) {
  CLuMGridU* grid = MakeWith(5);
  EXPECT_FALSE(BarShown(grid, WS_HSCROLL));
  EXPECT_FALSE(BarShown(grid, WS_VSCROLL));
  Put(grid, u"FixHScroll", CComVariant(true));
  Put(grid, u"FixVScroll", CComVariant(true));
  EXPECT_TRUE(BarShown(grid, WS_HSCROLL));
  EXPECT_TRUE(BarShown(grid, WS_VSCROLL));
  EXPECT_EQ(grid->ScrollFlags(), 0);
  Put(grid, u"FixHScroll", CComVariant(false));
  EXPECT_FALSE(BarShown(grid, WS_HSCROLL));
}

}  // namespace
}  // namespace mgridtest
