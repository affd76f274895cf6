// The grid's key filter as the container runs it (TranslateAccelerator): Enter as Tab, the
// in-grid Tab and TabToss, key-up events, the copy shortcut; the cell copy of Ctrl+C (never
// a password cell), row marking with Space, and the keyboard members of the script surface.
#include <gtest/gtest.h>

#include "grid/view/tests/grid_window_page.h"
#include "platform/com/stream.h"
#include "platform/win/clipboard.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridKeys : public gridtest::GridWindowPage {
 protected:
  // The grid of the editor tests: ID (not editable), NAME, QTY, AMT, FLAG.
  void OpenEditable() {
    Open(
        u"<C>id=ID edit=none width=40</C><C>id=NAME width=60</C><C>id=QTY width=40</C>"
        u"<C>id=AMT width=60</C><C>id=FLAG edit=upper width=40</C>",
        1);
  }
  // A key message through the filter: its result, and the key as the container goes on.
  HRESULT Filter(UINT message, WPARAM* key) {
    MSG msg{};
    msg.hwnd = window_;
    msg.message = message;
    msg.wParam = *key;
    const HRESULT hr = grid_->TranslateAccelerator(&msg);
    *key = msg.wParam;
    return hr;
  }
  std::u16string Clipboard() {
    if (!OpenClipboard(nullptr)) return u"<closed>";
    std::u16string text;
    if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const char16_t*>(GlobalLock(block));
      GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
  }
  void SetClipboard(std::u16string_view text) {
    OpenClipboard(nullptr);
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * 2);
    std::copy(text.begin(), text.end(), static_cast<char16_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  }
};

// Tab turns into the in-grid Tab while an editable cell is left in its direction; at the
// last one it stays a Tab (the container moves the focus on) unless TabToss is off. With
// TranslateKeyDown 1, Enter is taken as Tab and TranslatedKeyDown reads 1 until the next key.
TEST_F(GridKeys, TabAndEnterAsTab) {
  OpenEditable();
  struct Case {
    const char* what;
    LONG row;  // current cell
    int col;
    LONG tab_toss;
    bool shift;
    WPARAM key, becomes;
  };
  const Case cases[] = {
      {"a cell after", 0, 1, 1, false, VK_TAB, 255},
      {"the last cell leaves the grid", 9, 4, 1, false, VK_TAB, VK_TAB},
      {"the last cell stays with TabToss off", 9, 4, 0, false, VK_TAB, 255},
      {"Shift+Tab at the first cell leaves", 0, 1, 1, true, VK_TAB, VK_TAB},
      {"Shift+Tab with a cell before", 1, 1, 1, true, VK_TAB, 255},
  };
  for (const Case& c : cases) {
    SendMessageW(window_, 0x861, c.row, c.col);
    Put(u"TabToss", CComVariant(c.tab_toss != 0));
    plat::win::SetKeyDown(VK_SHIFT, c.shift);
    WPARAM key = c.key;
    EXPECT_EQ(Filter(WM_KEYDOWN, &key), S_FALSE) << c.what;
    EXPECT_EQ(key, c.becomes) << c.what;
    EXPECT_EQ(Call(u"IsChangeTabKeyIndex", {}).boolVal != 0, c.becomes == 255) << c.what;
  }
  plat::win::SetKeyDown(VK_SHIFT, false);
  SendMessageW(window_, 0x861, 0, 1);
  Put(u"TranslateKeyDown", CComVariant(LONG{1}));
  WPARAM key = VK_RETURN;
  Filter(WM_KEYDOWN, &key);
  EXPECT_EQ(key, 255u);
  EXPECT_EQ(Get(u"TranslatedKeyDown").boolVal, 1);
  EXPECT_EQ(Put(u"TranslatedKeyDown", CComVariant(false)), S_OK);  // accepted, changes nothing
  EXPECT_EQ(Get(u"TranslatedKeyDown").boolVal, 1);
  SendMessageW(window_, WM_KEYDOWN, key, 0);  // the in-grid Tab moves to QTY
  EXPECT_EQ(grid_->CurrentColumn(), 2);
  key = VK_DOWN;
  Filter(WM_KEYDOWN, &key);
  EXPECT_EQ(Get(u"TranslatedKeyDown").boolVal, 0);
}

// The search for the next editable cell asks each column's show and edit expressions row by
// row: a cell whose show or edit expression is false for its row is passed over.
TEST_F(GridKeys, TabSearchHonoursExpressions) {
  // QTY by row: 1, 2, 3, then 1 to the end.
  Open(u"<C>id=ID edit=none width=40</C><C>id=NAME edit={QTY > 2} width=60</C>"
       u"<C>id=QTY show={QTY = 2} width=40</C>",
       0);
  struct Case {
    const char* what;
    LONG row;  // current cell
    int col;
    bool backwards;
    bool found;
    LONG found_row;
    int found_col;
  };
  const Case cases[] = {
      {"the show expression is true in row 2", 0, 0, false, true, 1, 2},
      {"the edit expression is true in row 3", 1, 2, false, true, 2, 1},
      {"nothing after", 2, 1, false, false, 0, 0},
      {"backwards to row 2", 2, 1, true, true, 1, 2},
      {"nothing before", 1, 2, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SendMessageW(window_, 0x861, c.row, c.col);
    LONG row = -1;
    int col = -1;
    ASSERT_EQ(View().FindEditableCell(c.backwards, false, &row, &col), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(row, c.found_row) << c.what;
    EXPECT_EQ(col, c.found_col) << c.what;
  }
}

// After EnableTabKey(false) a Tab on an editable cell stays there when several columns are
// editable (the next Tab moves on), without asking CanColumnPosChange.
TEST_F(GridKeys, EnableTabKeyOneShot) {
  OpenEditable();
  Call(u"EnableTabKey", {CComVariant(false)});
  SendMessageW(window_, WM_KEYDOWN, 255, 0);
  EXPECT_EQ(grid_->CurrentColumn(), 1);
  EXPECT_EQ(Count(GRIDEVENT_CanColumnPosChange), 0);
  SendMessageW(window_, WM_KEYDOWN, 255, 0);
  EXPECT_EQ(grid_->CurrentColumn(), 2);
  EXPECT_EQ(Count(GRIDEVENT_CanColumnPosChange), 1);
}

// Key ups fire OnKeyUp with the key code (not for Tab and the IME key) and are consumed;
// Ctrl+C with BlockSelectMode posts the block copy and the grid window never sees the key;
// GetCtrlKeyPress tells which Ctrl keys were held.
TEST_F(GridKeys, KeyUpsCopyShortcutAndModifiers) {
  OpenEditable();
  for (const WPARAM k : {WPARAM{'A'}, WPARAM{VK_TAB}, WPARAM{0xE5}}) {
    WPARAM key = k;
    Filter(WM_KEYUP, &key);
  }
  ASSERT_EQ(Count(GRIDEVENT_OnKeyUp), 1);
  const auto* up = Last(GRIDEVENT_OnKeyUp);
  EXPECT_EQ(up->args[0].lVal, 1);
  EXPECT_EQ(gridtest::Text(up->args[1]), u"NAME");
  EXPECT_EQ(up->args[2].lVal, 'A');

  Put(u"BlockSelectMode", CComVariant(true));
  plat::win::SetKeyDown(VK_CONTROL, true);
  plat::win::SetKeyDown(VK_LCONTROL, true);
  plat::win::SetKeyDown(VK_RCONTROL, true);
  WPARAM key = 'C';
  EXPECT_EQ(Filter(WM_KEYDOWN, &key), S_OK);
  MSG posted{};
  EXPECT_TRUE(PeekMessageW(&posted, window_, 0x85F, 0x85F, PM_REMOVE));
  EXPECT_EQ(Call(u"GetCtrlKeyPress", {}).lVal, 3);
  EXPECT_EQ(Call(u"GetShiftKeyPress", {}).lVal, 0);
  plat::win::SetKeyDown(VK_RCONTROL, false);
  key = 'X';
  Filter(WM_KEYDOWN, &key);
  EXPECT_EQ(Call(u"GetCtrlKeyPress", {}).lVal, 1);
}

// Ctrl+C on the grid window puts the current cell's display text on the clipboard, except
// for a password cell (a flag or an expression), a check-box cell, and a cell the editor
// takes its text from.
TEST_F(GridKeys, CellCopy) {
  struct Case {
    const char* what;
    std::u16string_view format;
    bool editable;
    std::u16string_view copied;  // "-" nothing copied
  };
  const Case cases[] = {
      {"a text cell", u"<C>id=NAME width=60</C>", false, u"Kim"},
      {"a password flag", u"<C>id=NAME password=true width=60</C>", false, u"-"},
      {"a password expression", u"<C>id=NAME password={QTY > 0} width=60</C>", false, u"-"},
      {"a check-box cell", u"<C>id=FLAG editstyle=checkbox width=60</C>", true, u"-"},
      {"an editable text cell", u"<C>id=NAME width=60</C>", true, u"-"},
      {"a combo cell", u"<C>id=NAME editstyle=combo data='Kim:Mr Kim' width=60</C>", true,
       u"Mr Kim"},
  };
  for (const Case& c : cases) {
    Open(c.format, 0, c.editable);
    Put(u"ColSelect", CComVariant(true));
    SetClipboard(u"-");
    plat::win::SetKeyDown(VK_CONTROL, true);
    SendMessageW(window_, WM_KEYDOWN, 'C', 0);
    plat::win::SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(Clipboard(), c.copied) << c.what;
    DestroyWindow(window_);
    window_ = nullptr;
    grid_.Release();
  }
}

// Space in a multi-row grid that does not edit marks rows: alone the current row, with
// Shift the rows from the anchor, with Ctrl it flips the current row.
TEST_F(GridKeys, RowMarkingWithSpace) {
  Open(u"<C>id=NAME width=60</C>", 0, false);
  Put(u"MultiRowSelect", CComVariant(true));
  auto marks = [&] {
    std::string out;
    for (LONG r = 1; r <= 5; ++r) {
      LONG mark = 0;
      ds_->get_RowMark(r, &mark);
      out += mark == 1 ? 'x' : '.';
    }
    return out;
  };
  ds_->put_RowMark(1, 0);
  SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(marks(), "x....");
  SendMessageW(window_, 0x861, 3, 0);
  plat::win::SetKeyDown(VK_SHIFT, true);
  SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);
  plat::win::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(marks(), "xxxx.");
  plat::win::SetKeyDown(VK_CONTROL, true);
  SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);
  plat::win::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(marks(), "xxx..");
  SendMessageW(window_, WM_KEYDOWN, VK_SPACE, 0);  // several marked: the current row alone
  EXPECT_EQ(marks(), "...x.");
}

// IsEditableCell takes a 1-based row and a column index; GetEditText gives the open editor's
// text.
TEST_F(GridKeys, EditorMembers) {
  OpenEditable();
  EXPECT_EQ(Call(u"IsEditableCell", {CComVariant(LONG{1}), CComVariant(LONG{1})}).boolVal, 1);
  EXPECT_EQ(Call(u"IsEditableCell", {CComVariant(LONG{1}), CComVariant(LONG{0})}).boolVal, 0);
  EXPECT_EQ(gridtest::Text(Call(u"GetEditText", {})), u"");
  for (char16_t ch : std::u16string_view(u"Hong")) SendMessageW(window_, WM_CHAR, ch, 0);
  EXPECT_EQ(gridtest::Text(Call(u"GetEditText", {})), u"Hong");
  // AMT is a decimal column of size 12 with 2 decimals: 13 characters, 14 with a sign.
  SendMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageW(window_, 0x861, 0, 3);
  SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
  SetWindowTextW(View().EditorWindow(), u"123456789012345");
  EXPECT_EQ(gridtest::Text(Call(u"GetEditText", {})), u"1234567890123");
  SetWindowTextW(View().EditorWindow(), u"-123456789012345");
  EXPECT_EQ(gridtest::Text(Call(u"GetEditText", {})), u"-1234567890123");
}

}  // namespace
