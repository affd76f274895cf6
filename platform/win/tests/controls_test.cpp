// The standard controls, menus, the clipboard and the common dialogs, through their messages
// and the notifications their parent hears.
#include "platform/win/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/rich_edit.h"
#include "platform/win/window.h"

namespace {

std::vector<std::pair<int, WORD>>* commands = nullptr;
// Owner-draw asks of menu items: 'M' measure or 'D' draw, the item id, data, state, rect.
struct OwnerDrawAsk {
  char kind;
  UINT id;
  ULONG_PTR data;
  UINT state;
  RECT rect;
};
std::vector<OwnerDrawAsk>* owner_draw = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && commands) commands->emplace_back(LOWORD(wParam), HIWORD(wParam));
  if (message == WM_MEASUREITEM && owner_draw) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (m->CtlType != ODT_MENU) return FALSE;
    owner_draw->push_back({'M', m->itemID, m->itemData, 0, {}});
    m->itemWidth = 50 + static_cast<UINT>(m->itemData);
    m->itemHeight = 10 * static_cast<UINT>(m->itemData);
    return TRUE;
  }
  if (message == WM_DRAWITEM && owner_draw) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    owner_draw->push_back({'D', d->itemID, d->itemData, d->itemState, d->rcItem});
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"TestParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    parent_ = CreateWindowExW(0, u"TestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    commands = &commands_;
  }
  void TearDown() override {
    commands = nullptr;
    DestroyWindow(parent_);
    plat::win::PumpPending();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  HWND Make(LPCWSTR cls, DWORD style, int id, RECT r = {10, 10, 110, 30}) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  HWND parent_ = nullptr;
  std::vector<std::pair<int, WORD>> commands_;
};

TEST_F(ControlsTest, RichEditEventMaskRangesColoursAndScrolling) {
  HWND rich = Make(kRichEditClass, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 7,
                   RECT{0, 0, 200, 40});
  ASSERT_NE(rich, nullptr);
  SetFocus(rich);
  commands_.clear();
  plat::win::TypeText(u"ab");
  plat::win::PumpPending();
  // Without ENM_CHANGE no change notice; with it, one per change.
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), std::pair<int, WORD>{7, EN_CHANGE}), 0);
  EXPECT_EQ(SendMessageW(rich, EM_SETEVENTMASK, 0, ENM_CHANGE), 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETEVENTMASK, 0, 0), static_cast<LRESULT>(ENM_CHANGE));
  plat::win::TypeText(u"c\rd");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(rich), u"abc\r\nd");
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), std::pair<int, WORD>{7, EN_CHANGE}), 3);
  // The text read in place is the window text, NUL after it.
  std::u16string_view view = GetEditTextView(rich);
  EXPECT_EQ(view, u"abc\r\nd");
  EXPECT_EQ(view.data()[view.size()], u'\0');
  // The limit, and selection ranges.
  SendMessageW(rich, EM_EXLIMITTEXT, 0, 6);
  EXPECT_EQ(SendMessageW(rich, EM_GETLIMITTEXT, 0, 0), 6);
  CHARRANGE all{0, -1};
  SendMessageW(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
  CHARRANGE got;
  SendMessageW(rich, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.cpMin, 0);
  EXPECT_EQ(got.cpMax, 6);
  // The default character colour and the language options.
  CHARFORMATW format;
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  EXPECT_TRUE(format.dwEffects & CFE_AUTOCOLOR);
  format.dwMask = CFM_COLOR;
  format.dwEffects = 0;
  format.crTextColor = 0x0000FF;
  SendMessageW(rich, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  CHARFORMATW again;
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&again));
  EXPECT_EQ(again.crTextColor, 0x0000FFu);
  EXPECT_FALSE(again.dwEffects & CFE_AUTOCOLOR);
  EXPECT_EQ(SendMessageW(rich, EM_GETLANGOPTIONS, 0, 0), static_cast<LRESULT>(IMF_AUTOFONT));
  EXPECT_EQ(SendMessageW(rich, EM_SETBKGNDCOLOR, 0, 0x00FF00), 0xFFFFFF);
  // Line scrolling stops with the last line at the bottom: two lines that fit stay put.
  SendMessageW(rich, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageW(rich, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // EM_CANPASTE follows the clipboard.
  plat::win::SetClipboardText(u"x", parent_);
  EXPECT_TRUE(SendMessageW(rich, EM_CANPASTE, 0, 0));
}

// A multi-line edit typed into below its last shown line scrolls down to its caret and shows
// where it is on its scroll bar; scrolling by the bar leaves the caret where it is.
TEST_F(ControlsTest, MultiLineEditFollowsItsCaretDown) {
  HWND rich = Make(kRichEditClass, WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 8,
                   RECT{0, 0, 200, 70});
  ASSERT_NE(rich, nullptr);
  SetFocus(rich);
  plat::win::TypeText(u"1\r2\r3\r4\r5\r6\r7\r8");
  plat::win::PumpPending();
  const LRESULT first = SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, 0);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS | SIF_PAGE | SIF_RANGE};
  ASSERT_TRUE(GetScrollInfo(rich, SB_VERT, &si));
  EXPECT_EQ(si.nPos, first);
  // The range is the eight lines, and the last one shows at the bottom of the page.
  EXPECT_EQ(si.nMax, 7);
  EXPECT_EQ(static_cast<LRESULT>(si.nPage) + first, 8);
  SendMessageW(rich, WM_VSCROLL, SB_LINEUP, 0);
  plat::win::PumpPending();
  InvalidateRect(rich, nullptr, TRUE);
  plat::win::PumpPending();
  EXPECT_EQ(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), first - 1);
}

TEST_F(ControlsTest, EditTypingLimitUndoAndClipboard) {
  HWND edit = Make(WC_EDITW, ES_AUTOHSCROLL, 5);
  SendMessageW(edit, EM_LIMITTEXT, 5, 0);
  SetFocus(edit);
  commands_.clear();
  plat::win::TypeText(u"abcdefg");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(edit), u"abcde");
  // Each accepted character: EN_UPDATE then EN_CHANGE; the refused ones: EN_MAXTEXT.
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), std::pair<int, WORD>{5, EN_CHANGE}), 5);
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), std::pair<int, WORD>{5, EN_MAXTEXT}), 2);
  EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  SendMessageW(edit, EM_SETSEL, 1, 3);
  SendMessageW(edit, WM_CUT, 0, 0);
  EXPECT_EQ(plat::win::WindowText(edit), u"ade");
  EXPECT_EQ(plat::win::ClipboardText(), u"bc");
  SendMessageW(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(plat::win::WindowText(edit), u"abcde");
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(plat::win::WindowText(edit), u"bc");
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  plat::win::TypeText(u"x");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(edit), u"bc");

  HWND digits = Make(WC_EDITW, ES_NUMBER | ES_UPPERCASE, 6);
  SetFocus(digits);
  plat::win::TypeText(u"1a2");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(digits), u"12");
  EXPECT_EQ(GetEditTextView(digits), u"12");
  // Only an edit's text is read in place; another window gives an empty text.
  SetWindowTextW(edit, u"new");
  EXPECT_EQ(GetEditTextView(edit), u"new");
  HWND button = Make(WC_BUTTONW, BS_PUSHBUTTON, 8);
  SetWindowTextW(button, u"OK");
  EXPECT_EQ(GetEditTextView(button), u"");
  EXPECT_EQ(GetEditTextView(button).data()[0], u'\0');
}

TEST_F(ControlsTest, ButtonsCheckAndGroupRadios) {
  HWND check = Make(WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP, 1, {0, 0, 50, 20});
  HWND r1 = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 2, {0, 30, 50, 50});
  HWND r2 = Make(WC_BUTTONW, BS_AUTORADIOBUTTON, 3, {0, 60, 50, 80});
  HWND other = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 4, {0, 90, 50, 110});
  // Children stand newest first; the groups follow creation order.
  for (HWND h : {check, r1, r2, other}) {
    SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  plat::win::Click(POINT{10, 10});
  plat::win::PumpPending();
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(commands_.back(), (std::pair<int, WORD>{1, BN_CLICKED}));
  SendMessageW(other, BM_CLICK, 0, 0);
  SendMessageW(r1, BM_CLICK, 0, 0);
  SendMessageW(r2, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  // A press that leaves the button before the release is no click.
  commands_.clear();
  plat::win::MouseDown(POINT{10, 10});
  plat::win::MouseUp(POINT{200, 200});
  plat::win::PumpPending();
  EXPECT_TRUE(commands_.empty());
}

TEST_F(ControlsTest, ListAndComboBoxes) {
  HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | LBS_SORT, 7, {0, 0, 100, 100});
  for (const char16_t* s : {u"pear", u"Apple", u"fig"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  char16_t buffer[16];
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::u16string(buffer), u"Apple");
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"PE")), 2);
  plat::win::Click(POINT{5, kListItemHeight + 5});
  plat::win::PumpPending();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(commands_.back(), (std::pair<int, WORD>{7, LBN_SELCHANGE}));

  HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWN | CBS_UPPERCASE, 8, {0, 120, 100, 140});
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  EXPECT_EQ(GetDlgCtrlID(info.hwndItem), kComboEditId);
  EXPECT_EQ(plat::win::ClassNameOf(info.hwndList), u"ComboLBox");
  for (const char16_t* s : {u"one", u"two"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  commands_.clear();
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  RECT lr;
  GetWindowRect(info.hwndList, &lr);
  plat::win::Click(POINT{lr.left + 5, lr.top + kListItemHeight + 5});
  plat::win::PumpPending();
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(plat::win::WindowText(combo), u"TWO");  // CBS_UPPERCASE folds what it shows
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  std::vector<std::pair<int, WORD>> expected = {
      {8, CBN_DROPDOWN}, {8, CBN_SELCHANGE}, {8, CBN_SELENDOK}, {8, CBN_CLOSEUP}};
  EXPECT_EQ(commands_, expected);
  SetFocus(info.hwndItem);
  SendMessageW(info.hwndItem, EM_SETSEL, 0, -1);
  plat::win::TypeText(u"x");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(combo), u"X");
  EXPECT_EQ(commands_.back(), (std::pair<int, WORD>{8, CBN_EDITCHANGE}));
}

// A combo box makes its item list when first needed. Until then it answers as one whose empty
// list is made, and the item height and font it is given meanwhile are the list's once made.
TEST_F(ControlsTest, ComboBoxMakesItsListWhenFirstNeeded) {
  HWND made = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS, 9, {0, 0, 100, 20});
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(made, &info));  // asking for the list makes it
  ASSERT_NE(info.hwndList, nullptr);
  const size_t windows = plat::win::LiveWindowCount();
  HWND due = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS, 10, {0, 30, 100, 50});
  EXPECT_EQ(plat::win::LiveWindowCount(), windows + 1);  // the combo box alone

  struct Ask {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const auto any = static_cast<WPARAM>(-1);
  const auto text = reinterpret_cast<LPARAM>(u"a");
  char16_t buffer[8] = {};
  const Ask asks[] = {
      {CB_GETCOUNT, 0, 0},
      {CB_GETCURSEL, 0, 0},
      {CB_SETCURSEL, 0, 0},
      {CB_SETCURSEL, any, 0},
      {CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buffer)},
      {CB_GETLBTEXTLEN, 0, 0},
      {CB_GETITEMDATA, 0, 0},
      {CB_FINDSTRING, any, text},
      {CB_FINDSTRINGEXACT, any, text},
      {CB_SELECTSTRING, any, text},
      {CB_DELETESTRING, 0, 0},
      {CB_RESETCONTENT, 0, 0},
      {WM_GETTEXTLENGTH, 0, 0},
      {WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buffer)},
      {CB_GETITEMHEIGHT, 0, 0},
      {CB_SETITEMHEIGHT, 0, 0},    // out of range
      {CB_SETITEMHEIGHT, 0, 256},  // out of range
      {CB_SETITEMHEIGHT, 0, 21},
      {CB_GETITEMHEIGHT, 0, 0},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.message);
    EXPECT_EQ(SendMessageW(due, a.message, a.wParam, a.lParam),
              SendMessageW(made, a.message, a.wParam, a.lParam));
  }
  RECT due_rect, made_rect;
  SendMessageW(due, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&due_rect));
  SendMessageW(made, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&made_rect));
  EXPECT_EQ(due_rect.bottom - due_rect.top, made_rect.bottom - made_rect.top);
  EXPECT_EQ(plat::win::LiveWindowCount(), windows + 1);  // none of that made the list

  LOGFONTW lf = {};
  lf.lfHeight = -20;
  HFONT font = CreateFontIndirectW(&lf);
  SendMessageW(due, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  EXPECT_EQ(SendMessageW(due, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one")), 0);
  EXPECT_EQ(plat::win::LiveWindowCount(), windows + 2);
  ASSERT_TRUE(GetComboBoxInfo(due, &info));
  EXPECT_EQ(plat::win::ClassNameOf(info.hwndList), u"ComboLBox");
  EXPECT_EQ(SendMessageW(info.hwndList, LB_GETITEMHEIGHT, 0, 0), 21);
  EXPECT_EQ(SendMessageW(info.hwndList, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  EXPECT_EQ(SendMessageW(due, CB_GETCOUNT, 0, 0), 1);
  DestroyWindow(due);
  DeleteObject(font);
}

// The scroll bar styles given to a combo box are its list's: the field itself keeps none, and
// its client area is its whole inside from the start (no room is kept for a bar).
TEST_F(ControlsTest, ComboBoxGivesItsScrollBarStylesToItsList) {
  HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_HSCROLL, 11, {0, 0, 100, 20});
  const DWORD style = static_cast<DWORD>(GetWindowLongW(combo, GWL_STYLE));
  EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), 0u);
  EXPECT_TRUE(style & WS_VISIBLE);
  RECT client;
  GetClientRect(combo, &client);
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 20);
  DestroyWindow(combo);
}

// A list moved to the desktop (as a drop-down list is) still reports to the window it was
// created under; keys keep the current row in view and the scroll bar scrolls.
TEST_F(ControlsTest, ListKeepsItsCreatorAndScrolls) {
  HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 9,
                   {0, 0, 100, 4 * kListItemHeight + 2});
  for (int i = 0; i < 10; ++i) {
    std::u16string text = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SetParent(list, GetDesktopWindow());
  EXPECT_EQ(GetParent(list), nullptr);
  commands_.clear();
  SendMessageW(list, WM_KEYDOWN, VK_NEXT, 0);  // a page less one row: 0 -> 3
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);  // row 4 comes into view at the bottom
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(commands_, (std::vector<std::pair<int, WORD>>{{9, LBN_SELCHANGE}, {9, LBN_SELCHANGE}}));
  RECT r;
  GetWindowRect(list, &r);
  SendMessageW(list, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(r.right - 3, r.bottom - 4));
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 2);  // the lower arrow: one line
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6);
  SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6);  // never past the last page
  SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);  // a notch up: three lines
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
  SendMessageW(list, LB_SETTOPINDEX, 9, 0);  // no further than the last full page
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  MoveWindow(list, 0, 0, 100, 10 * kListItemHeight + 2, FALSE);  // all rows fit: back to 0
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);  // and the bar goes
  DestroyWindow(list);
}

// With redrawing off a list takes items without showing its scroll bar or asking to be
// painted; turned back on, it does both once, and its top index stays on the last page.
TEST_F(ControlsTest, ListWithRedrawOffCatchesUpWhenTurnedOn) {
  HWND list = Make(WC_LISTBOXW, WS_BORDER | WS_VSCROLL, 10, {0, 0, 100, 4 * kListItemHeight + 2});
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);  // no rows yet: no bar
  ValidateRect(list, nullptr);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (const char16_t* text : {u"a", u"b", u"c", u"d", u"e", u"f"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  RECT dirty{};
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(GetUpdateRect(list, &dirty, FALSE));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(GetUpdateRect(list, &dirty, FALSE));
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 6);
  SendMessageW(list, LB_SETTOPINDEX, 2, 0);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"z"));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  DestroyWindow(list);
}

// Many items inserted anywhere and deleted (enough to make the list rebuild where it keeps
// the texts) and the list emptied: every item keeps its own text, an empty one included, and
// an owner-drawn list without strings its data.
TEST_F(ControlsTest, ListKeepsEachTextThroughInsertsAndDeletes) {
  HWND list = Make(WC_LISTBOXW, 0, 11, {0, 0, 100, 100});
  std::vector<std::u16string> model;
  auto text_of = [](int i) {
    const std::string digits = i % 7 == 0 ? std::string() : "item " + std::to_string(i * 31);
    return std::u16string(digits.begin(), digits.end());
  };
  auto check = [&] {
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
      char16_t buffer[32] = {u'x'};
      ASSERT_EQ(SendMessageW(list, LB_GETTEXTLEN, i, 0), static_cast<LRESULT>(model[i].size()));
      ASSERT_EQ(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer)),
                static_cast<LRESULT>(model[i].size()));
      ASSERT_EQ(std::u16string(buffer), model[i]) << i;
    }
  };
  for (int i = 0; i < 3000; ++i) {
    const std::u16string text = text_of(i);
    const size_t at = i % 3 == 0 ? model.size() / 2 : model.size();
    ASSERT_EQ(SendMessageW(list, LB_INSERTSTRING, i % 3 == 0 ? at : static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text.c_str())),
              static_cast<LRESULT>(at));
    model.insert(model.begin() + static_cast<ptrdiff_t>(at), text);
  }
  check();
  // Every other item deleted, twice: three in four texts are unused by the end.
  for (int round = 0; round < 2; ++round) {
    for (size_t end = model.size(); end >= 2; end -= 2) {
      ASSERT_EQ(SendMessageW(list, LB_DELETESTRING, end - 1, 0),
                static_cast<LRESULT>(model.size() - 1));
      model.erase(model.begin() + static_cast<ptrdiff_t>(end - 1));
    }
    check();
  }
  const std::u16string& wanted = model[100];
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(wanted.c_str())),
            std::find(model.begin(), model.end(), wanted) - model.begin());
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  model.clear();
  for (const char16_t* text : {u"b", u"", u"a"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    model.emplace_back(text);
  }
  check();
  DestroyWindow(list);

  HWND drawn = Make(WC_LISTBOXW, LBS_OWNERDRAWFIXED, 12, {0, 0, 100, 100});
  for (LPARAM data : {11, 22, 33}) SendMessageW(drawn, LB_ADDSTRING, 0, data);
  SendMessageW(drawn, LB_DELETESTRING, 1, 0);
  EXPECT_EQ(SendMessageW(drawn, LB_GETITEMDATA, 0, 0), 11);
  EXPECT_EQ(SendMessageW(drawn, LB_GETITEMDATA, 1, 0), 33);
  EXPECT_EQ(SendMessageW(drawn, LB_GETTEXTLEN, 1, 0), 0);
  DestroyWindow(drawn);
}

TEST_F(ControlsTest, ProgressBarKeepsItsPositionInRange) {
  HWND bar = Make(PROGRESS_CLASSW, 0, 306);
  EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELONG(0, 100));
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 80, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50);
  SendMessageW(bar, PBM_SETPOS, 45, 0);
  SendMessageW(bar, PBM_STEPIT, 0, 0);  // past the end wraps
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5);
}

TEST_F(ControlsTest, PopupMenusAnswerTheChooser) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 21, u"Inner");
  AppendMenuW(menu, MF_STRING, 11, u"Copy");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, u"Paste");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
  EXPECT_EQ(EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_GRAYED);
  char16_t text[3];
  EXPECT_EQ(GetMenuStringW(menu, 11, text, 3, MF_BYCOMMAND), 2);
  EXPECT_EQ(std::u16string(text), u"Co");
  std::vector<UINT_PTR> answers = {21, 12, 0};
  size_t next = 0;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    EXPECT_EQ(r.items.size(), 4u);
    return answers[next++];
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, parent_, nullptr), 21);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, parent_, nullptr), 0);  // grayed
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, parent_, nullptr));
  plat::win::SetMenuChooser([](const auto&) { return UINT_PTR{11}; });
  commands_.clear();
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, parent_, nullptr));
  plat::win::PumpPending();
  EXPECT_EQ(commands_, (std::vector<std::pair<int, WORD>>{{11, 0}}));
  plat::win::SetMenuChooser(nullptr);
  DestroyMenu(menu);
  EXPECT_FALSE(IsMenu(sub));
  HMENU system = GetSystemMenu(parent_, FALSE);
  EXPECT_NE(EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
}

TEST_F(ControlsTest, OwnerDrawnMenuItemsAreMeasuredWhenTrackedAndDrawnWhenAsked) {
  std::vector<OwnerDrawAsk> asks;
  owner_draw = &asks;
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreateMenu();
  AppendMenuW(sub, MF_OWNERDRAW, 7, reinterpret_cast<LPCWSTR>(3));
  AppendMenuW(menu, MF_OWNERDRAW, 5, reinterpret_cast<LPCWSTR>(1));
  AppendMenuW(menu, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
              reinterpret_cast<LPCWSTR>(2));
  AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 6, reinterpret_cast<LPCWSTR>(4));
  const UINT sub_id = static_cast<UINT>(reinterpret_cast<uintptr_t>(sub));
  // While the menu is tracked every owner-drawn item has been measured, sub-menus too.
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    EXPECT_EQ(r.items[0].data, 1u);
    EXPECT_EQ(asks.size(), 4u);
    asks.clear();
    EXPECT_EQ(plat::win::DrawMenuItems(r.menu, r.owner, nullptr, 6), 10 + 20 + 40);
    return UINT_PTR{7};
  });
  commands_.clear();
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_VERTICAL, 0, 0, 0, parent_, nullptr));
  plat::win::PumpPending();
  EXPECT_EQ(commands_, (std::vector<std::pair<int, WORD>>{{7, 0}}));
  ASSERT_EQ(asks.size(), 3u);
  struct Want {
    UINT id;
    ULONG_PTR data;
    UINT state;
    RECT rect;
  };
  const Want want[] = {{5, 1, 0, {0, 0, 54, 10}},
                       {sub_id, 2, 0, {0, 10, 54, 30}},
                       {6, 4, ODS_SELECTED | ODS_GRAYED, {0, 30, 54, 70}}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asks[i].kind, 'D');
    EXPECT_EQ(asks[i].id, want[i].id);
    EXPECT_EQ(asks[i].data, want[i].data);
    EXPECT_EQ(asks[i].state, want[i].state);
    EXPECT_TRUE(EqualRect(&asks[i].rect, &want[i].rect));
  }
  plat::win::SetMenuChooser(nullptr);
  owner_draw = nullptr;
  DestroyMenu(menu);
}

TEST_F(ControlsTest, FileAndColourDialogsGoThroughThePromptService) {
  plat::PromptService::SetFileAnswerer([](const plat::FileDialogRequest& r) {
    EXPECT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].second, u"*.xls");
    return plat::FileDialogAnswer{true, {u"/tmp/out/report"}, 2};
  });
  char16_t file[260] = u"first";
  OPENFILENAMEW ofn;
  ofn.hwndOwner = parent_;
  ofn.lpstrFilter = u"Html File(*.html)\0*.html\0Excel Text File(*.xls)\0*.xls\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.lpstrDefExt = u"xls";
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"/tmp/out/report.xls");
  EXPECT_EQ(ofn.nFileOffset, 9);
  EXPECT_EQ(ofn.nFileExtension, 16);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(plat::PromptService::FileDialogRecords().back().initial_file, u"first");
  ofn.nMaxFile = 5;  // too small: the size needed, and the error
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  plat::PromptService::SetFileAnswerer(nullptr);
  ofn.nMaxFile = 260;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // headless: cancelled
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  CHOOSECOLORW cc;
  COLORREF custom[16] = {};
  cc.lpCustColors = custom;
  cc.rgbResult = 0x123456;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  plat::PromptService::SetColorAnswerer([](const plat::ColorDialogRequest& r) {
    return plat::ColorDialogAnswer{true, r.initial + 1};
  });
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, 0x123457u);
  plat::PromptService::SetColorAnswerer(nullptr);
  plat::PromptService::ClearRecords();
}

}  // namespace
