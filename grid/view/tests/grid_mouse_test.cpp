// Mouse gestures of the grid window: sizing a column from its title edge, the list and
// popup buttons of cells, the popup cell's Enter, the editor reopening after a scroll, and
// the auto-scroll of selection drags and of data dragged over the grid on a manual clock.
#include <gtest/gtest.h>

#include "grid/view/tests/grid_window_page.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf8.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridMouseGestures : public gridtest::GridWindowPage {
 protected:
  void Press(LONG x, LONG y) { SendMessageW(window_, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y)); }
  void Move(LONG x, LONG y, WPARAM keys = 0) {
    SendMessageW(window_, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
  }
  void Release(LONG x, LONG y) { SendMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void Close() {
    DestroyWindow(window_);
    window_ = nullptr;
    grid_.Release();
  }
};

// Title edges (indicator 16 + NAME 80 → 96, + QTY 60 → 156): a press within 5 pixels sizes
// the column, 6 pixels away is a click; a column sized below 12 pixels is 12 wide.
TEST_F(GridMouseGestures, SizingFromATitleEdge) {
  struct Case {
    LONG press, release;
    int column;  // sized column, -1 a plain click
    int width;
  };
  const Case cases[] = {{101, 121, 0, 100}, {91, 21, 0, 12}, {102, 130, -1, 80}, {153, 180, 1, 87}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    Open(u"<C>id=NAME width=80</C><C>id=QTY width=60</C>", 0);
    Put(u"ColSizing", CComVariant(true));
    Press(c.press, 10);
    EXPECT_EQ(View().SizingColumn(), c.column);
    Move(c.release, 10);
    Release(c.release, 10);
    EXPECT_EQ(View().SizingColumn(), -1);
    if (c.column >= 0) {
      EXPECT_EQ(grid_->Columns()[c.column].m_width, c.width);
      const auto* sized = Last(GRIDEVENT_OnColSizing);
      ASSERT_TRUE(sized);
      EXPECT_EQ(sized->args[0].lVal, c.column);
      EXPECT_EQ(sized->args[2].lVal, c.release + (c.column == 0 ? 96 : 156) - c.press);
    } else {
      EXPECT_EQ(Count(GRIDEVENT_OnColSizing), 0);
      EXPECT_EQ(Count(GRIDEVENT_OnClick), 1);
    }
    Close();
  }
}

// A header click sorts by its column at the release, unless the pointer moved 2 pixels or
// more, or the release is on a title edge (which sizes instead).
TEST_F(GridMouseGestures, HeaderClickSorts) {
  struct Case {
    LONG press, release;
    bool sorts;
  };
  const Case cases[] = {
      {50, 50, true}, {50, 51, true}, {50, 52, false}, {90, 90, true}, {91, 91, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press * 1000 + c.release);
    Open(u"<C>id=NAME sort=true width=80</C><C>id=QTY sort=true width=60</C>", 0);
    Put(u"ColSizing", CComVariant(true));
    Put(u"SortView", CComVariant(u"LEFT"));
    Press(c.press, 10);
    Release(c.release, 10);
    EXPECT_EQ(Count(GRIDEVENT_OnSort), c.sorts ? 1 : 0);
    Close();
  }
}

// A double click on a title edge with AutoResizing sizes the column to its widest text and
// the release that follows does nothing.
TEST_F(GridMouseGestures, DoubleClickAutoSize) {
  Open(u"<C>id=NAME sort=true width=20</C><C>id=QTY width=60</C>", 0);
  Put(u"ColSizing", CComVariant(true));
  Put(u"AutoResizing", CComVariant(true));
  Put(u"SortView", CComVariant(u"LEFT"));
  Press(36, 10);
  Release(36, 10);
  SendMessageW(window_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(36, 10));
  Release(36, 10);
  EXPECT_GT(grid_->Columns()[0].m_width, 20);
  const auto* sized = Last(GRIDEVENT_OnColSizing);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->args[1].lVal, 20);
  EXPECT_EQ(sized->args[2].lVal, grid_->Columns()[0].m_width);
  EXPECT_EQ(Count(GRIDEVENT_OnSort), 0);  // neither release sorted
}

// A combo cell's button (its rightmost 17 pixels) opens the list only once the grid had the
// focus and painted since; a popup cell's button fires OnPopup with the press position, and
// Enter on a popup cell fires it with -1, -1.
TEST_F(GridMouseGestures, CellButtons) {
  Open(
      u"<C>id=NAME editstyle=combo data='a:A,b:B' width=80</C>"
      u"<C>id=FLAG editstyle=popup width=60</C>",
      0);
  // Row 1's middle is at 20 + 10; NAME's right edge at 96.
  SetFocus(parent_);
  Press(90, 30);  // this press gives the grid the focus: no list yet
  EXPECT_FALSE(List().Visible());
  UpdateWindow(window_);
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
  Press(90, 30);
  EXPECT_TRUE(List().Visible());
  ListKey(VK_ESCAPE);
  SendMessageW(window_, 0x861, 0, 1);
  SetFocus(window_);
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
  script_->Clear();
  Press(150, 28);
  const auto* popup = Last(GRIDEVENT_OnPopup);
  ASSERT_TRUE(popup);
  EXPECT_EQ(gridtest::Text(popup->args[2]), u"T");
  EXPECT_EQ(popup->args[3].lVal, 150);
  EXPECT_EQ(popup->args[4].lVal, 28);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);     // opens the editor
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);  // writes it and fires OnPopup
  popup = Last(GRIDEVENT_OnPopup);
  EXPECT_EQ(Count(GRIDEVENT_OnPopup), 2);
  EXPECT_EQ(popup->args[3].lVal, -1);
}

// A press on the current check-box cell toggles it only on its box: a centred box in a
// 100-pixel cell from 6 pixels left to 4 pixels right of the cell's centre.
TEST_F(GridMouseGestures, CheckBoxPress) {
  Open(u"<C>id=FLAG editstyle=checkbox width=100</C>", 0);
  const LONG centre = 16 + 50;
  struct Case {
    LONG dx;
    bool toggles;
  };
  const Case cases[] = {{-7, false}, {-6, true}, {0, true}, {4, true}, {5, false}};
  for (const Case& c : cases) {
    SetFocus(window_);
    script_->Clear();
    CComBSTR before;
    ds_->get_ColumnString(1, gridtest::kFlag, &before);
    Press(centre + c.dx, 30);
    CComBSTR after;
    ds_->get_ColumnString(1, gridtest::kFlag, &after);
    EXPECT_EQ(before.view() != after.view(), c.toggles) << c.dx;
    EXPECT_EQ(Count(GRIDEVENT_OnCheckClick), c.toggles ? 1 : 0) << c.dx;
    if (c.toggles) {
      EXPECT_EQ(Last(GRIDEVENT_OnCheckClick)->args[2].lVal, after.view() == u"T" ? 1 : 0);
    }
  }
}

// A header check box (FLAG from x 96 to 156, box 10 pixels centred in the 20-pixel title row)
// toggles at the release of a press on it, by the title alignment: beside a title, centred
// without one, left of the right edge, or the whole cell left-aligned. OnHeadCheckClick
// tells the column index, its id and the new state; the press never sorts.
TEST_F(GridMouseGestures, HeaderCheckBox) {
  struct Case {
    const char16_t* attributes;
    LONG x;
    bool toggles;
  };
  const Case cases[] = {
      {u"title=All", 98, false},
      {u"title=All", 99, true},
      {u"title=All", 111, true},
      {u"title=All", 112, false},
      {u"", 120, false},
      {u"", 121, true},
      {u"", 131, true},
      {u"", 132, false},
      {u"title=All titlealign=right", 140, false},
      {u"title=All titlealign=right", 141, true},
      {u"title=All titlealign=left", 97, true},
      {u"title=All titlealign=left", 150, true},
  };
  // One grid takes every Format (each grid bound to the page's dataset refreshes the others).
  Open(u"<C>id=NAME width=80</C>", 0);
  Put(u"SortView", CComVariant(u"LEFT"));
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.attributes) + " x " + std::to_string(c.x));
    Put(u"Format",
        CComVariant(std::u16string(u"<C>id=NAME width=80</C><C>id=FLAG editstyle=checkbox "
                                   u"headcheckshow=1 sort=true width=60 ") +
                    c.attributes + u"</C>"));
    script_->Clear();
    Press(c.x, 10);
    Release(c.x, 10);
    EXPECT_EQ(grid_->Columns()[1].Rare().m_headCheck, c.toggles ? 1 : 0);
    EXPECT_EQ(Count(GRIDEVENT_OnHeadCheckClick), c.toggles ? 1 : 0);
    if (c.toggles) {
      const auto* click = Last(GRIDEVENT_OnHeadCheckClick);
      ASSERT_TRUE(click);
      EXPECT_EQ(click->args[0].lVal, 1);
      EXPECT_EQ(gridtest::Text(click->args[1]), u"FLAG");
      EXPECT_EQ(click->args[2].lVal, 1);
      EXPECT_EQ(Count(GRIDEVENT_OnSort), 0);
    }
    // Above the box, or released away from it: nothing toggles.
    Press(c.x, 2);
    Release(c.x, 2);
    Press(c.x, 10);
    Release(c.x, 40);
    EXPECT_EQ(grid_->Columns()[1].Rare().m_headCheck, c.toggles ? 1 : 0);
  }
  // A double click toggles once; a disabled box tells the click without changing; a grid
  // that takes no edits toggles nothing.
  Put(u"Format", CComVariant(u"<C>id=FLAG editstyle=checkbox headcheckshow=1 width=60</C>"));
  script_->Clear();
  Press(46, 10);
  Release(46, 10);
  SendMessageW(window_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(46, 10));
  Release(46, 10);
  EXPECT_EQ(grid_->Columns()[0].Rare().m_headCheck, 1);
  EXPECT_EQ(Count(GRIDEVENT_OnHeadCheckClick), 1);
  Put(u"Format", CComVariant(u"<C>id=FLAG editstyle=checkbox headcheckshow=1 "
                             u"headcheckEnable=false width=60</C>"));
  script_->Clear();
  Press(46, 10);
  Release(46, 10);
  EXPECT_EQ(grid_->Columns()[0].Rare().m_headCheck, 0);
  ASSERT_EQ(Count(GRIDEVENT_OnHeadCheckClick), 1);
  EXPECT_EQ(Last(GRIDEVENT_OnHeadCheckClick)->args[2].lVal, 0);
  Put(u"Format", CComVariant(u"<C>id=FLAG editstyle=checkbox headcheckshow=1 width=60</C>"));
  Put(u"Editable", CComVariant(false));
  script_->Clear();
  Press(46, 10);
  Release(46, 10);
  EXPECT_EQ(grid_->Columns()[0].Rare().m_headCheck, 0);
  EXPECT_EQ(Count(GRIDEVENT_OnHeadCheckClick), 0);
}

// With EnableFixedColumn a right press on a title edge fixes the columns up to it (with the
// columns starting again from the first scrolling one); a second right press unfixes them.
// Without it, or off an edge, nothing changes.
TEST_F(GridMouseGestures, RightPressFixesColumns) {
  const std::u16string format =
      u"<C>id=ID width=60</C><C>id=NAME width=80</C><C>id=QTY width=80</C>"
      u"<C>id=AMT width=80</C><C>id=FLAG width=80</C>";
  const auto right_press = [&](LONG x, LONG y) {
    SendMessageW(window_, WM_RBUTTONDOWN, 0, MAKELPARAM(x, y));
    SendMessageW(window_, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  };
  Open(format, 0);
  right_press(156, 10);  // the edge after NAME: 16 + 60 + 80
  EXPECT_EQ(grid_->FixedColumnCount(), 0);
  EXPECT_EQ(Count(GRIDEVENT_OnRButtonDown), 1);
  Put(u"EnableFixedColumn", CComVariant(true));
  SendMessageW(window_, WM_HSCROLL, SB_LINERIGHT, 0);
  right_press(120, 10);  // not on an edge
  EXPECT_EQ(grid_->FixedColumnCount(), 0);
  SendMessageW(window_, WM_HSCROLL, SB_LINELEFT, 0);
  right_press(156, 10);
  EXPECT_EQ(grid_->FixedColumnCount(), 2);
  EXPECT_TRUE(grid_->Columns()[0].m_fixed && grid_->Columns()[1].m_fixed);
  EXPECT_FALSE(grid_->Columns()[2].m_fixed);
  EXPECT_EQ(grid_->LeftCol(), 2);
  // The fixed columns stay while the rest scrolls.
  SendMessageW(window_, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(grid_->LeftCol(), 3);
  right_press(76, 10);  // any edge: every column scrolls again
  EXPECT_EQ(grid_->FixedColumnCount(), 0);
  EXPECT_FALSE(grid_->Columns()[0].m_fixed || grid_->Columns()[1].m_fixed);
  EXPECT_EQ(grid_->LeftCol(), 0);
}

// A press on a body cell asks OnDataDragBefore (row, id); TRUE prepares a drag of the cell's
// text, which the first move away from the press with the button down starts. A press on
// the indicator, or with AllShowEdit, prepares none.
TEST_F(GridMouseGestures, PressPreparesDataDrag) {
  Open(u"<C>id=NAME width=80</C><C>id=QTY width=60</C>", 0, false);
  script_->SetAnswer(GRIDEVENT_OnDataDragBefore, CComVariant(LONG{-1}));
  Press(120, 50);  // row 2, QTY
  const auto* before = Last(GRIDEVENT_OnDataDragBefore);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->args[0].lVal, 2);
  EXPECT_EQ(gridtest::Text(before->args[1]), u"QTY");
  EXPECT_EQ(grid_->DataDragKind(), 1);
  SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(130, 50));           // no button: no drag
  SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 50));  // not moved yet
  EXPECT_EQ(grid_->DataDragKind(), 1);
  SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(125, 50));
  EXPECT_EQ(grid_->DataDragKind(), 0);  // the drag ran (and ended, with no input left)
  Release(125, 50);
  script_->Clear();
  Press(8, 50);  // the indicator
  EXPECT_EQ(Count(GRIDEVENT_OnDataDragBefore), 0);
  script_->SetAnswer(GRIDEVENT_OnDataDragBefore, CComVariant(LONG{0}));
  Press(120, 70);
  EXPECT_EQ(Count(GRIDEVENT_OnDataDragBefore), 1);
  EXPECT_EQ(grid_->DataDragKind(), 0);
  Close();
  Open(u"<C>id=NAME width=80</C><C>id=QTY width=60</C>", 0);
  Put(u"AllShowEdit", CComVariant(true));
  script_->SetAnswer(GRIDEVENT_OnDataDragBefore, CComVariant(LONG{-1}));
  Press(120, 50);
  EXPECT_EQ(Count(GRIDEVENT_OnDataDragBefore), 0);
  EXPECT_EQ(grid_->DataDragKind(), 0);
}

// Row marking by presses with MultiRowSelect (rows are 20 pixels under a 20-pixel header):
// a plain press marks the row alone, Shift marks from the anchor, Ctrl flips one row, and a
// plain press among several marked rows leaves that row alone marked.
TEST_F(GridMouseGestures, PressesMarkRowsByModifiers) {
  Open(u"<C>id=NAME width=80</C><C>id=QTY width=60</C>", 0, false);
  Put(u"MultiRowSelect", CComVariant(true));
  const auto marked = [&] {
    std::vector<LONG> rows;
    for (LONG r = 0; r < 10; ++r) {
      LONG mark = 0;
      ds_->get_RowMark(r + 1, &mark);
      if (mark == 1) rows.push_back(r);
    }
    return rows;
  };
  const auto listed = [&] {
    std::vector<LONG> rows = grid_->SelectedRows();
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  struct Case {
    int key;  // modifier held, 0 none
    LONG y;
    std::vector<LONG> rows;
  };
  const Case cases[] = {
      {0, 50, {1}},
      {VK_SHIFT, 90, {1, 2, 3}},
      {VK_CONTROL, 70, {1, 3}},
      {VK_CONTROL, 110, {1, 3, 4}},
      {0, 30, {0}},
      {VK_SHIFT, 70, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.y));
    if (c.key) plat::win::SetKeyDown(c.key, true);
    Press(50, c.y);
    Release(50, c.y);
    if (c.key) plat::win::SetKeyDown(c.key, false);
    EXPECT_EQ(marked(), c.rows);
    EXPECT_EQ(listed(), c.rows);
  }
}

// Drags that select: with MultiRowSelectMDragMode a press starts marking rows to the pointer
// (going back unmarks what the drag passed); with BlockSelectMode the block runs from the
// pressed cell to the pointer, Shift extends it without moving the current cell, and the
// indicator selects whole rows. Past the bottom the auto-scroll (manual clock) carries the
// drag's end with the rows it scrolls.
TEST_F(GridMouseGestures, SelectionDrags) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  for (int i = 0; i < 30; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  Open(u"<C>id=NAME width=80</C><C>id=QTY width=60</C><C>id=AMT width=60</C>", 0, false);
  Put(u"MultiRowSelect", CComVariant(true));
  Put(u"MultiRowSelectMDragMode", CComVariant(true));
  const auto mark = [&](LONG r) {
    LONG m = 0;
    ds_->get_RowMark(r + 1, &m);
    return m;
  };
  Press(50, 50);
  Move(50, 110, MK_LBUTTON);
  EXPECT_EQ(std::vector<LONG>({mark(0), mark(1), mark(4), mark(5)}),
            std::vector<LONG>({0, 1, 1, 0}));
  Move(50, 70, MK_LBUTTON);  // back up: rows 3 and 4 unmarked
  EXPECT_EQ(std::vector<LONG>({mark(1), mark(2), mark(3), mark(4)}),
            std::vector<LONG>({1, 1, 0, 0}));
  // Below the grid: the timer scrolls two rows a tick and the drag's end goes with them.
  RECT client{};
  GetClientRect(window_, &client);
  POINT below{50, client.bottom + 31};
  POINT screen = below;
  ClientToScreen(window_, &screen);
  SetCursorPos(screen.x, screen.y);
  Move(below.x, below.y, MK_LBUTTON);
  EXPECT_TRUE(View().AutoScrollTimerRunning());
  const LONG end = grid_->TopRow() + grid_->RowsOnScreen() + 2;
  clock.Advance(10);
  plat::win::PumpPending();
  EXPECT_EQ(grid_->TopRow(), 2);
  EXPECT_EQ(mark(end), 1);
  EXPECT_EQ(mark(end + 1), 0);
  Release(below.x, below.y);
  EXPECT_FALSE(View().AutoScrollArmed());
  EXPECT_EQ(static_cast<LONG>(grid_->SelectedRows().size()), end);  // rows 1 to end
  Close();

  // Blocks: from the pressed cell (row 2, QTY) to the pointer (row 4, AMT).
  Open(u"<C>id=NAME width=80</C><C>id=QTY width=60</C><C>id=AMT width=60</C>", 0);
  Put(u"BlockSelectMode", CComVariant(true));
  Press(120, 50);
  Move(180, 90, MK_LBUTTON);
  Release(180, 90);
  EXPECT_EQ(Get(u"SelStartRow").lVal, 2);
  EXPECT_EQ(gridtest::Text(Get(u"SelStartCol")), u"QTY");
  EXPECT_EQ(Get(u"SelEndRow").lVal, 4);
  EXPECT_EQ(gridtest::Text(Get(u"SelEndCol")), u"AMT");
  plat::win::SetKeyDown(VK_SHIFT, true);  // Shift: the block grows, the current cell stays
  Press(50, 130);
  Release(50, 130);
  plat::win::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(Get(u"SelEndRow").lVal, 6);
  EXPECT_EQ(gridtest::Text(Get(u"SelEndCol")), u"NAME");
  EXPECT_EQ(grid_->CurrentRow(), 1);
  Put(u"IndicatorBlockSelectMode", CComVariant(true));
  Press(8, 30);  // the indicator: whole rows from row 1
  Move(8, 70, MK_LBUTTON);
  Release(8, 70);
  EXPECT_EQ(Get(u"SelStartRow").lVal, 1);
  EXPECT_EQ(Get(u"SelEndRow").lVal, 3);
  EXPECT_EQ(gridtest::Text(Get(u"SelStartCol")), u"NAME");
  EXPECT_EQ(gridtest::Text(Get(u"SelEndCol")), u"AMT");
}

// With DragDropEnable a scrolling column's title dragged onto another column moves it there
// (OnColIndexChanged, no sort), its picture following the pointer; a release far below the
// header or a drag out to the right moves nothing.
TEST_F(GridMouseGestures, HeaderDragMovesColumn) {
  const auto order = [&] {
    std::u16string ids;
    for (const CGridColumn& c : grid_->Columns()) ids += c.m_id + u" ";
    return plat::utf8::FromUtf16(ids);
  };
  // Titles: NAME 16-96, QTY 96-156, AMT 156-216, FLAG 216-276.
  Open(
      u"<C>id=NAME sort=true width=80</C><C>id=QTY sort=true width=60</C>"
      u"<C>id=AMT width=60</C><C>id=FLAG width=60</C>",
      0);
  Put(u"SortView", CComVariant(u"LEFT"));
  Press(120, 10);
  Move(121, 10, MK_LBUTTON);
  Release(121, 10);
  EXPECT_EQ(order(), "NAME QTY AMT FLAG ");
  EXPECT_EQ(Count(GRIDEVENT_OnSort), 1);  // without DragDropEnable a click sorts
  Put(u"DragDropEnable", CComVariant(true));
  script_->Clear();
  Press(120, 10);
  Move(125, 10, MK_LBUTTON);
  EXPECT_TRUE(View().HeaderDragging());
  EXPECT_TRUE(View().DragImageShown());
  Move(240, 35, MK_LBUTTON);
  EXPECT_TRUE(View().DragImageShown());
  Move(240, 60, MK_LBUTTON);  // far below the header: the image hides
  EXPECT_FALSE(View().DragImageShown());
  Move(240, 10, MK_LBUTTON);
  Release(240, 10);
  EXPECT_FALSE(View().HeaderDragging());
  EXPECT_EQ(order(), "NAME AMT FLAG QTY ");
  const auto* moved = Last(GRIDEVENT_OnColIndexChanged);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->args[0].lVal, 1);
  EXPECT_EQ(moved->args[1].lVal, 3);
  EXPECT_EQ(Count(GRIDEVENT_OnSort), 0);
  // Released far below the header, or dragged out to the right: nothing moves.
  Press(120, 10);
  Move(125, 10, MK_LBUTTON);
  Move(60, 10, MK_LBUTTON);
  Release(60, 80);
  Press(120, 10);
  Move(125, 10, MK_LBUTTON);
  Move(400, 10, MK_LBUTTON);
  EXPECT_FALSE(View().HeaderDragging());
  Release(400, 10);
  EXPECT_EQ(order(), "NAME AMT FLAG QTY ");
  EXPECT_EQ(Count(GRIDEVENT_OnColIndexChanged), 1);
  // With DragDropImg the small drag picture follows the pointer instead; back to the front.
  Put(u"DragDropImg", CComVariant(LONG{1}));
  Press(250, 10);
  Move(251, 10, MK_LBUTTON);
  EXPECT_TRUE(View().DragImageShown());
  Move(30, 10, MK_LBUTTON);
  Release(30, 10);
  EXPECT_EQ(order(), "QTY NAME AMT FLAG ");
}

// The editor open before a scroll opens again on its cell after it while the cell is in view.
TEST_F(GridMouseGestures, EditorReopensAfterScrolling) {
  for (int i = 0; i < 30; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  Open(u"<C>id=NAME width=80</C>", 0);
  SendMessageW(window_, 0x861, 2, 0);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(View().EditorVisible());
  SendMessageW(window_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_TRUE(View().EditorVisible());
  RECT r{};
  GetWindowRect(View().EditorWindow(), &r);
  RECT w{};
  GetWindowRect(window_, &w);
  EXPECT_EQ(r.top - w.top - 2, 20 + 20);  // row 3 is now the second row shown
  SendMessageW(window_, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageW(window_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_FALSE(View().EditorVisible());  // scrolled out
}

// Timer 1 of a selection drag: 31 pixels below the grid two rows move per tick every 90 ms,
// 150 pixels below six rows per tick at the shortest interval; with the pointer inside no
// timer runs at all.
TEST_F(GridMouseGestures, SelectionDragAutoScroll) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  for (int i = 0; i < 30; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  Open(u"<C>id=NAME width=80</C>", 0);
  RECT w{};
  GetWindowRect(window_, &w);
  POINT client_origin{0, 0};
  ClientToScreen(window_, &client_origin);
  SetCursorPos(client_origin.x + 20, client_origin.y + 40);  // inside
  Move(20, 40);
  View().ArmAutoScroll();
  EXPECT_TRUE(View().AutoScrollArmed());
  EXPECT_FALSE(View().AutoScrollTimerRunning());
  const LONG client_bottom = [&] {
    RECT c{};
    GetClientRect(window_, &c);
    return c.bottom;
  }();
  SetCursorPos(client_origin.x + 20, client_origin.y + client_bottom + 31);
  Move(20, static_cast<LONG>(client_bottom + 31));
  EXPECT_TRUE(View().AutoScrollTimerRunning());
  const LONG top = grid_->TopRow();
  clock.Advance(10);
  plat::win::PumpPending();
  EXPECT_EQ(grid_->TopRow(), top + 2);
  clock.Advance(89);
  plat::win::PumpPending();
  EXPECT_EQ(grid_->TopRow(), top + 2);
  clock.Advance(1);
  plat::win::PumpPending();
  EXPECT_EQ(grid_->TopRow(), top + 4);
  SetCursorPos(client_origin.x + 20, client_origin.y + client_bottom + 150);
  clock.Advance(90);
  plat::win::PumpPending();
  EXPECT_EQ(grid_->TopRow(), top + 10);
  SetCursorPos(client_origin.x + 20, client_origin.y + 40);  // back inside: the timer stops
  clock.Advance(10);
  plat::win::PumpPending();
  EXPECT_FALSE(View().AutoScrollTimerRunning());
  const LONG stopped = grid_->TopRow();
  clock.Advance(1000);
  plat::win::PumpPending();
  EXPECT_EQ(grid_->TopRow(), stopped);
  Release(20, 40);
  EXPECT_FALSE(View().AutoScrollArmed());
}

// Data dragged below the grid scrolls one row, then nothing until 400 ms have passed.
TEST_F(GridMouseGestures, DragOverAutoScroll) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  for (int i = 0; i < 30; ++i) ds_->Table().AppendRow(u"x,X,1,1,F", CDataTable::kRowNormal, 0);
  Open(u"<C>id=NAME width=80</C>", 0);
  RECT w{};
  GetWindowRect(window_, &w);
  const POINT below{w.left + 30, w.bottom + 5};
  EXPECT_TRUE(View().AutoScrollOnDragOver(below));
  EXPECT_EQ(grid_->TopRow(), 1);
  clock.Advance(399);
  EXPECT_FALSE(View().AutoScrollOnDragOver(below));
  clock.Advance(1);
  EXPECT_TRUE(View().AutoScrollOnDragOver(below));
  EXPECT_EQ(grid_->TopRow(), 2);
  clock.Advance(400);
  const POINT inside{w.left + 30, w.top + 60};
  EXPECT_FALSE(View().AutoScrollOnDragOver(inside));
}

}  // namespace
