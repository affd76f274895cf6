// The grid's sizing on a laid-out grid: SetColSizing's floor, auto-sizing and its events,
// percentage widths, Rearrange by topid, and the header geometry the mouse relies on.
#include <gtest/gtest.h>

#include "grid/core/tests/grid_fixture.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/surface.h"
#include "platform/sys/clock.h"
#include "platform/win/drag_drop.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridSizing : public gridtest::GridPage {
 protected:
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

TEST_F(GridSizing, PopupMenuFromMenuData) {
  Bound(u"<C>id=ID</C>");
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GridMenuParent";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  HWND parent = CreateWindowExW(0, u"GridMenuParent", u"", WS_POPUP, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  RECT place{0, 0, 300, 200};
  HWND window = grid_->CreateControlWindow(parent, &place);
  std::vector<plat::win::PopupMenuRequest> shown;
  UINT_PTR pick = 0;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    shown.push_back(r);
    return pick;
  });
  struct Case {
    const char16_t* data;
    UINT_PTR pick;
    std::vector<std::u16string> top;  // texts of the top items ("-" a separator)
    const char16_t* fired;            // OnCommand's text, null for none
  };
  const Case cases[] = {
      {u"A^0^1,B^0^2^false", 1, {u"A", u"B"}, u"A"},
      {u"A^0^1,B^0^2^false", 2, {u"A", u"B"}, nullptr},  // disabled: no pick
      {u"File^0^0,Open^1^11,Close^1^12,Help^0^90", 12, {u"File", u"Help"}, u"Close"},
      {u"A^0^1,SPT^0,spt^0,Single,B^0", 1, {u"A", u"-", u"-", u"B"}, u"A"},
      {u"A^0^5,B^0^5", 5, {u"A", u"B"}, u"A"},   // the first item of that number
      {u"A^0^7,B^-1^8,C^0^9", 7, {u"A"}, u"A"},  // a lower level ends the menu
      {u"Sub^1^3,A^0^4", 3, {u"Sub"}, u"Sub"},   // the first record sets the level
      {u"", 1, {}, nullptr},
  };
  const size_t menus_before = plat::win::LiveMenuCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.data));
    shown.clear();
    script_->Clear();
    pick = c.pick;
    Put(u"MenuData", CComVariant(c.data));
    Call(u"TrackPopupMenu", {CComVariant(LONG{5}), CComVariant(LONG{6})});
    std::vector<std::u16string> top;
    if (!shown.empty()) {
      for (const auto& item : shown[0].items) {
        top.push_back(item.flags & MF_SEPARATOR ? u"-" : item.text);
      }
    }
    EXPECT_EQ(top, c.top);
    if (c.fired) {
      ASSERT_EQ(script_->calls().size(), 1u);
      EXPECT_EQ(script_->calls()[0].id, GRIDEVENT_OnCommand);
      EXPECT_EQ(script_->calls()[0].args[0].lVal, static_cast<LONG>(c.pick));
      EXPECT_EQ(gridtest::Text(script_->calls()[0].args[1]), c.fired);
    } else {
      EXPECT_TRUE(script_->calls().empty());
    }
    EXPECT_EQ(plat::win::LiveMenuCount(), menus_before);
  }
  // File opens a submenu and carries no number of its own.
  Put(u"MenuData", CComVariant(u"File^0^0,Open^1^11,Close^1^12"));
  Call(u"TrackPopupMenu", {CComVariant(LONG{0}), CComVariant(LONG{0})});
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().items[0].submenu, nullptr);
  plat::win::SetMenuChooser(nullptr);
  DestroyWindow(window);
  DestroyWindow(parent);
}

TEST_F(GridSizing, AHeaderClickSortsAndAMoveButtonMoves) {
  CLuGridU* grid = Bound(
      u"<C>id=ID width=60 sort=true</C><C>id=NAME width=60 sort=true</C>"
      u"<C>id=QTY width=60</C>");
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GridClickParent";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  HWND parent = CreateWindowExW(0, u"GridClickParent", u"", WS_POPUP, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  RECT place{0, 0, 300, 200};
  HWND window = grid_->CreateControlWindow(parent, &place);
  Put(u"SortView", CComVariant(u"left"));
  EXPECT_EQ(Get(u"FocusState").lVal, 0);
  SetFocus(window);
  EXPECT_EQ(Get(u"FocusState").lVal, 1);
  auto click = [&](LONG x, LONG y) {
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  click(16 + 60 + 30, 10);  // NAME's title
  CComBSTR expr;
  ds_->get_SortExpr(&expr);
  EXPECT_EQ(expr.view(), u"NAME");
  // With HeadMoveMode 1, a press on ID's move button opens the list; choosing QTY's entry
  // moves ID before QTY.
  grid->Columns()[0].m_sortable = 0;
  Put(u"HeadMoveMode", CComVariant(LONG{1}));
  plat::win::SetMenuChooser([](const plat::win::PopupMenuRequest& r) -> UINT_PTR {
    for (size_t i = 0; i < r.items.size(); ++i) {
      if (r.items[i].text.rfind(u"2,c", 0) == 0) return i + 1;
    }
    return 0;
  });
  click(16 + 60 - 5, 10);
  plat::win::SetMenuChooser(nullptr);
  EXPECT_EQ(grid->Columns()[1].m_id, u"ID");
  EXPECT_EQ(grid->m_headMovePending, 0);
  DestroyWindow(window);
  DestroyWindow(parent);
}

TEST_F(GridSizing, DataDroppedOnACellIsWrittenUnderThePasteRules) {
  CLuGridU* grid = Bound(u"<C>id=ID width=60</C><C>id=NAME width=80</C><C>id=QTY width=60</C>");
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GridDropParent";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  HWND parent = CreateWindowExW(0, u"GridDropParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  RECT place{0, 0, 300, 200};
  HWND window = grid_->CreateControlWindow(parent, &place);
  Put(u"Editable", CComVariant(true));
  Put(u"DropMode", CComVariant(true));
  Put(u"DropCharFilter", CComVariant(u"0x0d,0x0a"));
  auto name = [&](LONG row) {
    CComBSTR text;
    ds_->get_NameString(row, CComBSTR(u"NAME"), &text);
    return std::u16string(text.view());
  };
  // Row 2's NAME cell: the two lines arrive as one.
  script_->Clear();
  const POINT cell{16 + 60 + 20, 20 + 20 + 5};
  plat::win::DragResult r = plat::win::DragTextOnto(window, cell, u"Ha\r\nn");
  EXPECT_EQ(r.result, DRAGDROP_S_DROP);
  EXPECT_EQ(r.effect, DROPEFFECT_COPY);
  EXPECT_EQ(name(2), u"Han");
  bool after = false;
  for (const auto& call : script_->calls()) after |= call.id == GRIDEVENT_OnDataDropAfter;
  EXPECT_TRUE(after);
  EXPECT_FALSE(grid->DropFrameShown());
  // Ctrl copies even with DropEffectMove; Shift moves.
  Put(u"DropEffectMove", CComVariant(true));
  r = plat::win::DragTextOnto(window, cell, u"Lim", DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL);
  EXPECT_EQ(r.effect, DROPEFFECT_COPY);
  r = plat::win::DragTextOnto(window, cell, u"Lim");
  EXPECT_EQ(r.effect, DROPEFFECT_MOVE);
  // A column that refuses drops: no effect, nothing written.
  grid->Columns()[1].MutableRare().m_dropMode = 0;
  r = plat::win::DragTextOnto(window, cell, u"Nope");
  EXPECT_EQ(r.effect, DROPEFFECT_NONE);
  EXPECT_EQ(name(2), u"Lim");
  // Without Editable the cell is not written.
  grid->Columns()[1].MutableRare().m_dropMode = 1;
  Put(u"Editable", CComVariant(false));
  plat::win::DragTextOnto(window, cell, u"Ro");
  EXPECT_EQ(name(2), u"Lim");
  DestroyWindow(window);
  DestroyWindow(parent);
}

TEST_F(GridSizing, ToolTipShowsAfterItsDelayAndHides) {
  Bound(u"<C>id=ID width=60 tooltiptext=Code</C><C>id=NAME width=80</C>");
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GridTipParent";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  HWND parent = CreateWindowExW(0, u"GridTipParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  RECT place{0, 0, 300, 200};
  HWND window = grid_->CreateControlWindow(parent, &place);
  CToolTipWnd* tip = static_cast<CGridView*>(grid_->View())->ToolTipWindow();
  ASSERT_NE(tip, nullptr);
  Put(u"ToolTip", CComVariant(u"use=true,createtime=500,header=true,backcolor=yellow"));
  auto move = [&](LONG x, LONG y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  };
  // The title of ID: its tooltip text, after 500 ms, on yellow.
  move(16 + 10, 5);
  EXPECT_EQ(tip->GetState(), 2);
  clock.Advance(400);
  plat::win::PumpPending();
  EXPECT_EQ(tip->GetState(), 2);
  clock.Advance(100);
  plat::win::PumpPending();
  ASSERT_EQ(tip->GetState(), 3);
  EXPECT_EQ(tip->Lines(), (std::vector<std::u16string>{u"Code"}));
  EXPECT_EQ(tip->ShownSettings().backcolor, 0x00FFFFu);
  // The next move hides it; a key hides a shown tip too.
  move(16 + 12, 5);
  EXPECT_EQ(tip->GetState(), 1);
  // OnToolTip's settings text changes the look and text of one tip only.
  script_->SetAnswer(GRIDEVENT_OnToolTip, CComVariant(u"ttt=Hello,backcolor=red"));
  move(16 + 70, 30);
  clock.Advance(500);
  plat::win::PumpPending();
  ASSERT_EQ(tip->GetState(), 3);
  EXPECT_EQ(tip->Lines(), (std::vector<std::u16string>{u"Hello"}));
  EXPECT_EQ(tip->ShownSettings().backcolor, 0x0000FFu);
  EXPECT_EQ(grid_->TipSettings().backcolor, 0x00FFFFu);
  SendMessageW(window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(tip->GetState(), 1);
  // The shown time runs out.
  script_->SetAnswer(GRIDEVENT_OnToolTip, CComVariant(u""));
  move(16 + 10, 6);
  clock.Advance(500);
  plat::win::PumpPending();
  ASSERT_EQ(tip->GetState(), 3);
  clock.Advance(3000);
  plat::win::PumpPending();
  EXPECT_EQ(tip->GetState(), 1);
  DestroyWindow(window);
  DestroyWindow(parent);
}

}  // namespace
