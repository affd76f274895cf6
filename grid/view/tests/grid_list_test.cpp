// The grid's drop-down list: where combo and lookup lists open and how tall they are, what
// they show, the keys, clicks and wheel inside them, and what a choice writes into the cell
// (the code of "A1:Apple", a filtered lookup's key, a master's detail column) with the
// events around it; the search list of a search-lookup editor.
#include <gtest/gtest.h>

#include <algorithm>

#include "grid/view/tests/grid_window_page.h"
#include "platform/gdi/surface.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

using GridList = gridtest::GridWindowPage;

std::u16string Items(int n) {
  std::u16string data;
  for (int i = 0; i < n; ++i) {
    if (i) data += u",";
    data += u"c" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u":Item";
  }
  return data;
}

// A combo of 3 items is 3 entries high with no scroll bar; 25 items show 10 with a bar of
// range 1 to 25; the list opens under the cell, or above it near the screen's bottom.
TEST_F(GridList, ComboGeometry) {
  struct Case {
    int items;
    int screen;  // screen height
    LONG row;    // the current row, 0-based
    int visible;
    bool bar;
    bool above;
  };
  const Case cases[] = {
      {3, 1080, 0, 3, false, false}, {25, 1080, 0, 10, true, false}, {3, 200, 5, 3, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    plat::win::SetSystemMetric(SM_CYSCREEN, c.screen);
    Open(u"<C>id=ID width=40</C><C>id=NAME editstyle=combo width=80 data='" + Items(c.items) +
             u"'</C>",
         1);
    SendMessageW(window_, 0x861, c.row, 1);
    SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(List().Visible());
    EXPECT_EQ(GetFocus(), List().Window());
    EXPECT_EQ(List().VisibleCount(), c.visible);
    EXPECT_EQ((GetWindowLongW(List().Window(), GWL_STYLE) & WS_VSCROLL) != 0, c.bar);
    const RECT r = ListRect();
    EXPECT_EQ(r.bottom - r.top, c.visible * List().ItemHeight());
    EXPECT_EQ(r.right - r.left, 80);
    RECT window{};
    GetWindowRect(window_, &window);
    const LONG cell_top = window.top + grid_->HeaderHeight() + 2 + c.row * 20;
    EXPECT_EQ(r.left, window.left + 2 + 16 + 40);
    if (c.above) {
      EXPECT_EQ(r.bottom, cell_top);
    } else {
      EXPECT_EQ(r.top, cell_top + 20);
    }
    if (c.bar) {
      SCROLLINFO info;
      info.cbSize = sizeof info;
      info.fMask = SIF_ALL;
      GetScrollInfo(List().Window(), SB_VERT, &info);
      EXPECT_EQ(info.nMin, 1);
      EXPECT_EQ(info.nMax, 25);
      EXPECT_EQ(info.nPage, 10u);
    }
    DestroyWindow(window_);
    window_ = nullptr;
    grid_.Release();
  }
}

// "A1:Apple" shows Apple and writes A1; an item without ":" writes itself; Escape writes
// nothing and fires one OnCloseUp (through the focus loss).
TEST_F(GridList, ComboChoices) {
  plat::gdi::Recording recording;
  Open(u"<C>id=ID width=40</C><C>id=NAME editstyle=combo width=80 data='A1:Apple,Pear'</C>", 1);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(List().Visible());
  EXPECT_EQ(Count(GRIDEVENT_OnDropDown), 1);
  recording.Clear();
  UpdateWindow(List().Window());
  EXPECT_NE(recording.Text().find("\"Apple\""), std::string::npos) << recording.Text();
  EXPECT_EQ(recording.Text().find("\"A1:Apple\""), std::string::npos);
  ListKey(VK_DOWN);  // from no selection: the first item
  ListKey(VK_RETURN);
  EXPECT_FALSE(List().Visible());
  EXPECT_EQ(Cell(1, gridtest::kName), u"A1");
  const auto* select = Last(GRIDEVENT_OnListSelect);
  ASSERT_TRUE(select);
  ASSERT_EQ(select->args.size(), 3u);
  EXPECT_EQ(select->args[0].lVal, 1);
  EXPECT_EQ(select->args[1].lVal, 1);
  EXPECT_EQ(Count(GRIDEVENT_OnCloseUp), 1);
  EXPECT_EQ(GetFocus(), window_);
  // The cell now holds A1: the list opens on it; Down and Enter take "Pear".
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(List().Selection(), 0);
  ListKey(VK_DOWN);
  ListKey(VK_RETURN);
  EXPECT_EQ(Cell(1, gridtest::kName), u"Pear");
  // Escape: nothing written, one OnCloseUp.
  script_->Clear();
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ListKey(VK_UP);
  ListKey(VK_ESCAPE);
  EXPECT_FALSE(List().Visible());
  EXPECT_EQ(Cell(1, gridtest::kName), u"Pear");
  EXPECT_EQ(Count(GRIDEVENT_OnCloseUp), 1);
  EXPECT_EQ(Count(GRIDEVENT_OnListSelect), 0);
}

// A click on an entry chooses it; a click below the last entry chooses nothing; the wheel
// scrolls the list only with listwheel.
TEST_F(GridList, ClicksAndWheel) {
  for (const bool wheel : {false, true}) {
    SCOPED_TRACE(wheel);
    ds_->put_ColumnString(1, gridtest::kName, CComBSTR(u"Kim"));
    Open(u"<C>id=ID width=40</C><C>id=NAME editstyle=combo width=80 listcount=5 " +
             std::u16string(wheel ? u"listwheel=true " : u"") + u"data='" + Items(8) + u"'</C>",
         1);
    SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(List().Visible());
    const WPARAM down = static_cast<WPARAM>(static_cast<WORD>(-120)) << 16;
    SendMessageW(List().Window(), WM_MOUSEWHEEL, down, 0);
    EXPECT_EQ(List().Top(), wheel ? 1 : 0);
    const int h = List().ItemHeight();
    SendMessageW(List().Window(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 2 * h + 1));
    EXPECT_EQ(List().Selection(), List().Top() + 2);
    SendMessageW(List().Window(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 2 * h + 1));
    EXPECT_FALSE(List().Visible());
    EXPECT_EQ(Cell(1, gridtest::kName), wheel ? u"cd" : u"cc");
    DestroyWindow(window_);
    window_ = nullptr;
    grid_.Release();
  }
}

// A lookup list shows the display column and writes the key; with a master column (whose
// detailid names it) only rows of the master's group are listed, and the third listed row
// writes the third matching key. The master's choice fills the detail column.
TEST_F(GridList, LookupWithMasterFilter) {
  // ID is the master (codes by CODE; its detail is NAME); NAME lists codes filtered by GRP.
  Open(
      u"<C>id=ID editstyle=lookup data='codes:CODE:NAME' detailid=NAME width=60</C>"
      u"<C>id=NAME editstyle=lookup data='codes:CODE:NAME,GRP' width=80</C>",
      0);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(List().Visible());
  EXPECT_EQ(List().Count(), 6);
  ListKey(VK_HOME);
  ListKey(VK_DOWN);
  ListKey(VK_RETURN);  // k2, Busan
  EXPECT_EQ(Cell(1, gridtest::kId), u"k2");
  EXPECT_EQ(Cell(1, gridtest::kName), u"k2");  // the detail column takes the code
  // The master holds k1 (group A): NAME lists k1, k3, k5, k6.
  ds_->put_ColumnString(1, gridtest::kId, CComBSTR(u"k1"));
  SendMessageW(window_, 0x861, 0, 1);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(List().Visible());
  EXPECT_EQ(List().Count(), 4);
  EXPECT_EQ(List().VisibleCount(), 4);
  ListKey(VK_HOME);
  ListKey(VK_DOWN);
  ListKey(VK_DOWN);
  ListKey(VK_RETURN);
  EXPECT_EQ(Cell(1, gridtest::kName), u"k5");
  const auto* select = Last(GRIDEVENT_OnListSelect);
  ASSERT_TRUE(select);
  EXPECT_EQ(select->args[0].lVal, 5);  // the lookup row, 1-based
}

// Typing in a search-lookup cell lists the lookup rows whose name begins with the text; the
// match count is kept; a single match is taken at once with ShowColOneSelect.
TEST_F(GridList, SearchAsTyped) {
  Open(
      u"<C>id=ID width=40</C><C>id=NAME editstyle=lookup searchlookup=1 "
      u"data='codes:CODE:NAME' width=80</C>",
      1);
  for (char16_t ch : std::u16string_view(u"su")) SendMessageW(window_, WM_CHAR, ch, 0);
  ASSERT_TRUE(View().EditorVisible());
  View().ShowSearchList(u"s");
  EXPECT_EQ(View().SearchRowCount(), 2);  // Seoul, Suwon
  EXPECT_EQ(
      gridtest::Text(Call(u"DoMethod", {CComVariant(u"GetSearchRowCount"), CComVariant(u"")})),
      u"2");
  EXPECT_TRUE(List().Visible());
  EXPECT_EQ(GetFocus(), View().EditorWindow());  // typing goes on in the editor
  View().ShowSearchList(u"zz");
  EXPECT_EQ(View().SearchRowCount(), 0);
  EXPECT_FALSE(List().Window());
  Call(u"DoMethod", {CComVariant(u"ShowColOneSelect"), CComVariant(u"true")});
  View().ShowSearchList(u"inch");
  EXPECT_EQ(Cell(1, gridtest::kName), u"k3");
  EXPECT_FALSE(View().EditorVisible());
}

// The script's ShowDropDownList moves to the cell and opens its list.
TEST_F(GridList, ShowDropDownListFromScript) {
  Open(u"<C>id=ID width=40</C><C>id=NAME editstyle=combo width=80 data='a:A,b:B'</C>", 0);
  View().ShowDropDownList(2, u"name");
  EXPECT_EQ(grid_->CurrentRow(), 1);
  EXPECT_EQ(grid_->CurrentColumn(), 1);
  EXPECT_TRUE(List().Visible());
  ListKey(VK_END);
  ListKey(VK_RETURN);
  EXPECT_EQ(Cell(2, gridtest::kName), u"b");
}

}  // namespace
