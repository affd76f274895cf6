// Block selection on a bound grid by synthetic input and a manual clock: the mouse block's
// auto-scroll speeds below the grid, one stop per tick past the right edge, the range key
// with the navigation keys and what clears the block, no block in a group tree, and the
// block's rows and rectangle with the summary row on top.
#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/sys/clock.h"
#include "platform/win/input.h"

namespace mgridtest {
namespace {

// n columns of 100 pixels on one line.
std::u16string Columns(int n) {
  std::u16string layout = u"<COLUMNINFO>";
  for (int i = 0; i < n; ++i) {
    const std::u16string l = plat::utf8::ToUtf16(std::to_string(i * 100));
    const std::u16string r = plat::utf8::ToUtf16(std::to_string(i * 100 + 100));
    const char16_t* ref = i % 3 == 0 ? u"CODE" : i % 3 == 1 ? u"NAME" : u"QTY";
    layout += u"<COLUMN id='c" + plat::utf8::ToUtf16(std::to_string(i)) + u"' refcolid='" + ref +
              u"'><HEADER left='" + l + u"' top='0' right='" + r + u"' bottom='20'/><VIEW left='" +
              l + u"' top='0' right='" + r + u"' bottom='20'/></COLUMN>";
  }
  return layout + u"</COLUMNINFO>";
}

class MGridBlock : public MGridPage {
 protected:
  void TearDown() override {
    plat::win::ResetInput();
    MGridPage::TearDown();
  }
  CLuMGridU* MakeBlockGrid(long rows, int columns, std::u16string_view view_summary = u"0") {
    for (long row = 6; row <= rows; ++row)
      ds_->Table().AppendRow(u"x,More,1", CDataTable::kRowNormal, 0);
    return Make({{u"DataID", u"ds"},
                 {u"ColumnInfo", Columns(columns)},
                 {u"DragDrop", u"2"},
                 {u"ViewSummary", std::u16string(view_summary)}});
  }
  static void Send(CLuMGridU* grid, UINT message, int x, int y) {
    SendMessageW(grid->EngineWindow(), message, 0,
                 MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
  static void Key(CLuMGridU* grid, WPARAM vk) {
    SendMessageW(grid->EngineWindow(), WM_KEYDOWN, vk, 0);
  }
  static RECT Client(CLuMGridU* grid) {
    RECT r{};
    GetClientRect(grid->EngineWindow(), &r);
    return r;
  }
  static long FirstRow(CLuMGridU* grid) { return grid->ScreenRows().front()->row; }
  long Block(CLuMGridU* grid, const char16_t* part) {
    return Long(Get(grid, u"BlockSelect", {CComVariant(part)}));
  }
};

// Below the grid: 5 pixels scroll one record every 300 ms, 15 pixels one every 100 ms,
// 150 pixels fifty every 100 ms; each move scrolls once at once.
TEST_F(MGridBlock, MouseBlockScrollsFasterFurtherBelow) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  CLuMGridU* grid = MakeBlockGrid(400, 3);
  const int bottom = Client(grid).bottom;
  Send(grid, WM_LBUTTONDOWN, 50, 30);
  Send(grid, WM_MOUSEMOVE, 50, 60);
  ASSERT_EQ(grid->MouseState(), kMouseBlock);
  struct Case {
    int below;
    UINT period;
    long per_tick;
  };
  const Case cases[] = {{5, 300, 1}, {15, 100, 1}, {150, 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    long top = FirstRow(grid);
    Send(grid, WM_MOUSEMOVE, 50, bottom + c.below);
    EXPECT_EQ(FirstRow(grid), top + c.per_tick);  // the tick handled at once
    top = FirstRow(grid);
    clock.Advance(c.period - 1);
    plat::win::PumpPending();
    EXPECT_EQ(FirstRow(grid), top);
    clock.Advance(1);
    plat::win::PumpPending();
    EXPECT_EQ(FirstRow(grid), top + c.per_tick);
    EXPECT_EQ(Long(Get(grid, u"BlockSelect", {CComVariant(u"bottom")})), -1);  // still dragging
    EXPECT_EQ(grid->Block().moving_row, grid->ScreenRows().back()->row);
  }
  // Back inside: the timer stops; the release keeps the block.
  Send(grid, WM_MOUSEMOVE, 50, 60);
  const long top = FirstRow(grid);
  clock.Advance(1000);
  plat::win::PumpPending();
  EXPECT_EQ(FirstRow(grid), top);
  Send(grid, WM_LBUTTONUP, 50, 60);
  EXPECT_EQ(grid->MouseState(), kMouseIdle);
  EXPECT_EQ(Block(grid, u"top"), 1);
  EXPECT_EQ(Block(grid, u"bottom"), top + 2);  // the row under the pointer
  EXPECT_EQ(GetCapture(), nullptr);
}

// Past the right edge with the bar short of its last stop: one stop per tick, the moving
// column the one at the edge, never a jump to the last column.
TEST_F(MGridBlock, PastTheRightEdgeOneStopPerTick) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  CLuMGridU* grid = MakeBlockGrid(5, 12);
  const RECT client = Client(grid);
  Send(grid, WM_LBUTTONDOWN, 50, 30);
  Send(grid, WM_MOUSEMOVE, 60, 30);
  ASSERT_EQ(grid->MouseState(), kMouseBlock);
  EXPECT_EQ(grid->HorizontalPosition(), 1);
  Send(grid, WM_MOUSEMOVE, client.right + 40, 30);
  EXPECT_EQ(grid->HorizontalPosition(), 2);
  const CMGridColumn* moving = grid->Block().moving_column;
  ASSERT_NE(moving, nullptr);
  EXPECT_NE(moving->id, u"c11");
  EXPECT_LE(moving->view.rect.left, client.right - 1);
  EXPECT_GT(moving->view.rect.right, client.right - 1);
  for (long stop = 3; stop <= 5; ++stop) {
    clock.Advance(100);
    plat::win::PumpPending();
    EXPECT_EQ(grid->HorizontalPosition(), stop);
    EXPECT_NE(grid->Block().moving_column->id, u"c11");
  }
  Send(grid, WM_LBUTTONUP, client.right + 40, 30);
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"left")})), u"c0");
}

// The range key with the navigation keys; Up at row 1 and Down at the last row do nothing;
// a plain arrow moves the cell and clears the block; no block in a group tree.
TEST_F(MGridBlock, RangeKeysBuildAndAPlainArrowClears) {
  CLuMGridU* grid = MakeBlockGrid(5, 3);
  Send(grid, WM_LBUTTONDOWN, 50, 30);  // c0, row 1
  Send(grid, WM_LBUTTONUP, 50, 30);
  SetFocus(grid->EngineWindow());
  plat::win::SetKeyDown(VK_SHIFT, true);
  Sink().Clear();
  Key(grid, VK_UP);
  EXPECT_TRUE(grid->Block().active);
  EXPECT_EQ(Block(grid, u"top"), 1);
  EXPECT_EQ(Block(grid, u"bottom"), 1);
  EXPECT_EQ(Count(Sink(), MGEVENT_OnKeyDown), 0u);
  Key(grid, VK_RIGHT);
  Key(grid, VK_DOWN);
  Key(grid, VK_DOWN);
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"left")})), u"c0");
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"right")})), u"c1");
  EXPECT_EQ(Block(grid, u"bottom"), 3);
  Key(grid, VK_NEXT);
  EXPECT_EQ(Block(grid, u"bottom"), 5);
  Key(grid, VK_DOWN);  // at the last row: nothing
  EXPECT_EQ(Block(grid, u"bottom"), 5);
  Key(grid, VK_END);
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"right")})), u"c2");
  Key(grid, VK_LEFT);
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"right")})), u"c1");
  Key(grid, VK_HOME);
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"right")})), u"c0");
  Key(grid, VK_LEFT);  // nothing further left
  EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"left")})), u"c0");
  Key(grid, VK_PRIOR);
  EXPECT_EQ(Block(grid, u"top"), 1);
  EXPECT_EQ(Block(grid, u"bottom"), 1);
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"c0");  // the current cell stays
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 1);
  plat::win::SetKeyDown(VK_SHIFT, false);
  Key(grid, VK_DOWN);
  EXPECT_FALSE(grid->Block().active);
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 2);

  // A group tree starts no block, by mouse or by keys.
  ds_->levels = {0, 2, 0, 2, 1};
  ds_->subsum = u"1:CODE, 2:NAME";
  std::u16string tree = Columns(2);
  tree.insert(tree.find(u"<HEADER"), u"<TREE type='1'/>");
  CLuMGridU* group = Make({{u"DataID", u"ds"}, {u"ColumnInfo", tree}, {u"DragDrop", u"2"}});
  Send(group, WM_LBUTTONDOWN, 50, 30);
  Send(group, WM_MOUSEMOVE, 50, 70);
  EXPECT_NE(group->MouseState(), kMouseBlock);
  Send(group, WM_LBUTTONUP, 50, 70);
  plat::win::SetKeyDown(VK_SHIFT, true);
  Key(group, VK_DOWN);
  EXPECT_FALSE(group->Block().active);
}

// With the summary row on top the block's rows stay dataset rows: BlockSelect reports them
// and the rectangle sits one record lower than without it.
TEST_F(MGridBlock, SummaryOnTopKeepsDatasetRows) {
  for (const char16_t* summary : {u"0", u"2"}) {
    SCOPED_TRACE(plat::utf8::FromUtf16(summary));
    CLuMGridU* grid = MakeBlockGrid(5, 3, summary);
    const int shift = summary[0] == u'2' ? 20 : 0;
    // A press on row 2 dragged down to row 4.
    Send(grid, WM_LBUTTONDOWN, 150, 50 + shift);
    Send(grid, WM_MOUSEMOVE, 150, 54 + shift);  // starts the block
    Send(grid, WM_MOUSEMOVE, 250, 90 + shift);
    Send(grid, WM_LBUTTONUP, 250, 90 + shift);
    EXPECT_EQ(Block(grid, u"top"), 2);
    EXPECT_EQ(Block(grid, u"bottom"), 4);
    EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"left")})), u"c1");
    EXPECT_EQ(Text(Get(grid, u"BlockSelect", {CComVariant(u"right")})), u"c2");
    const RECT r = grid->GetBlockRect();
    EXPECT_EQ(r.top, 40 + shift);
    EXPECT_EQ(r.bottom, 100 + shift);
    EXPECT_EQ(r.left, 116);
    EXPECT_EQ(r.right, 316);
    // The paint blends the block's rectangle.
    {
      plat::gdi::Recording recording;
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 300);
      HGDIOBJ old = SelectObject(dc, bitmap);
      recording.Clear();
      grid->Paint(dc);
      const std::string rect = ", 116, " + std::to_string(40 + shift) + ", 200, 60,";
      size_t blends = 0;
      for (const std::string& c : recording.Calls())
        blends += c.rfind("AlphaBlend", 0) == 0 && c.find(rect) != std::string::npos;
      EXPECT_EQ(blends, 1u);
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
    // The keyboard extends from the current cell by dataset rows too.
    Put(grid, u"DragDrop", CComVariant(LONG{0}));
    Put(grid, u"DragDrop", CComVariant(LONG{2}));
    SetFocus(grid->EngineWindow());
    plat::win::SetKeyDown(VK_SHIFT, true);
    Key(grid, VK_UP);
    plat::win::SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(Block(grid, u"top"), 1);
    EXPECT_EQ(Block(grid, u"bottom"), 2);
    EXPECT_EQ(grid->GetBlockRect().top, 20 + shift);
    grid->Close(OLECLOSE_NOSAVE);
  }
}

}  // namespace
}  // namespace mgridtest
