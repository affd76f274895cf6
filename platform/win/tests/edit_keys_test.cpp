// The caret keys of a multi-line edit and a rich edit over texts with line breaks: typed as a
// person types them, each case read back (text, selection, first shown line) and compared.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/key_text.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/rich_edit.h"
#include "platform/win/window.h"

namespace {

class EditKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"EditKeysParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // Made while the recording lives, the windows measure text with its fixed metrics: a
    // line is 11 pixels high, a narrow character 5 pixels wide and a wide one 11.
    parent_ = CreateWindowExW(0, u"EditKeysParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    plat::win::PumpPending();
    plat::win::ResetInput();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  // Three whole lines show: (36 - 1) / 11.
  HWND Make(LPCWSTR cls) {
    return CreateWindowExW(0, cls, u"",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0, 0,
                           200, 36, parent_, nullptr, nullptr, nullptr);
  }
  static void Type(std::u16string_view keys) {
    std::vector<plat::win::TypedKey> typed;
    plat::win::KeyTextError error;
    ASSERT_TRUE(plat::win::ParseKeyText(keys, &typed, &error)) << error.text;
    plat::win::QueueTypedKeys(typed);
    plat::win::PumpPending();
  }

  plat::gdi::Recording recording_;
  HWND parent_ = nullptr;
};

struct KeyCase {
  const char* what;
  std::u16string_view text;
  int anchor;  // EM_SETSEL's start and end: the anchor and the caret
  int caret;
  std::u16string_view keys;
  std::u16string_view want;
  DWORD start;
  DWORD end;
  int first_line;  // the first line shown after the keys
};

constexpr std::u16string_view kTwo = u"ab\r\ncd";
constexpr std::u16string_view kThree = u"ab\r\ncd\r\nef";
// Lines of 6, 2 and 6 characters, starting at 0, 8 and 12.
constexpr std::u16string_view kRagged = u"abcdef\r\nxy\r\nlmnopq";
// Three wide characters over six narrow ones (the second line starts at 5).
constexpr std::u16string_view kWideOverNarrow = u"\uAC00\uB098\uB2E4\r\nabcdef";
// Eight lines of one character: line k starts at 3k.
constexpr std::u16string_view kEight = u"0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7";

const KeyCase kKeyCases[] = {
    {"typing between a break and its line", u"", 0, 0, u"a{ENTER}b{LEFT}{LEFT}X", u"aX\r\nb", 2, 2,
     0},
    {"Left steps over a break", kTwo, 4, 4, u"{LEFT}", kTwo, 2, 2, 0},
    {"Right steps over a break", kTwo, 2, 2, u"{RIGHT}", kTwo, 4, 4, 0},
    {"Shift+Right selects a break whole", kTwo, 2, 2, u"{SHIFT+RIGHT}", kTwo, 2, 4, 0},
    {"Shift+Right then Delete removes the break", kTwo, 2, 2, u"{SHIFT+RIGHT}{DELETE}", u"abcd", 2,
     2, 0},
    {"Delete before a break removes both", kTwo, 2, 2, u"{DELETE}", u"abcd", 2, 2, 0},
    {"Backspace at a line start removes both", kTwo, 4, 4, u"{BACK}", u"abcd", 2, 2, 0},
    {"Shift+Left twice moves the caret end", kTwo, 5, 5, u"{SHIFT+LEFT}{SHIFT+LEFT}", kTwo, 2, 5,
     0},
    {"Shift+Right after Shift+Left shrinks from the caret end", kTwo, 5, 5,
     u"{SHIFT+LEFT}{SHIFT+LEFT}{SHIFT+RIGHT}", kTwo, 4, 5, 0},
    {"Left collapses a selection to its start", kThree, 1, 5, u"{LEFT}", kThree, 1, 1, 0},
    {"Right collapses a selection to its end", kThree, 5, 1, u"{RIGHT}", kThree, 5, 5, 0},
    {"a caret inside a break steps out forward", kTwo, 3, 3, u"{RIGHT}", kTwo, 4, 4, 0},
    {"a caret inside a break steps out back", kTwo, 3, 3, u"{LEFT}", kTwo, 2, 2, 0},
    {"Home goes to the line's start", kThree, 5, 5, u"{HOME}", kThree, 4, 4, 0},
    {"End goes to the line's end", kThree, 5, 5, u"{END}", kThree, 6, 6, 0},
    {"End on the last line", kThree, 8, 8, u"{END}", kThree, 10, 10, 0},
    {"Shift+Home selects to the line's start", kThree, 5, 5, u"{SHIFT+HOME}", kThree, 4, 5, 0},
    {"Shift+End selects to the line's end", kThree, 5, 5, u"{SHIFT+END}", kThree, 5, 6, 0},
    {"Ctrl+Home goes to the text's start", kThree, 5, 5, u"{CTRL+HOME}", kThree, 0, 0, 0},
    {"Ctrl+End goes to the text's end", kThree, 5, 5, u"{CTRL+END}", kThree, 10, 10, 0},
    {"Ctrl+Shift+Home selects to the text's start", kThree, 5, 5, u"{CTRL+SHIFT+HOME}", kThree, 0,
     5, 0},
    {"Down to a shorter line stops at its end", kRagged, 5, 5, u"{DOWN}", kRagged, 10, 10, 0},
    {"Down through a shorter line keeps the column", kRagged, 5, 5, u"{DOWN}{DOWN}", kRagged, 17,
     17, 0},
    {"Up through a shorter line keeps the column", kRagged, 17, 17, u"{UP}{UP}", kRagged, 5, 5, 0},
    {"Down and Up come back to the column", kRagged, 5, 5, u"{DOWN}{UP}", kRagged, 5, 5, 0},
    {"a sideways move sets a new column", kRagged, 5, 5, u"{DOWN}{LEFT}{DOWN}", kRagged, 13, 13, 0},
    {"Up on the first line stays", kRagged, 3, 3, u"{UP}", kRagged, 3, 3, 0},
    {"Down on the last line stays", kRagged, 14, 14, u"{DOWN}", kRagged, 14, 14, 0},
    {"Shift+Down selects to the next line", kRagged, 1, 1, u"{SHIFT+DOWN}", kRagged, 1, 9, 0},
    {"Shift+Down twice, then Shift+Up", kRagged, 1, 1, u"{SHIFT+DOWN}{SHIFT+DOWN}{SHIFT+UP}",
     kRagged, 1, 9, 0},
    // Up and Down keep the distance from the left, not the count of characters: a wide
    // character is two narrow ones wide.
    {"Down keeps the distance from the left", kWideOverNarrow, 2, 2, u"{DOWN}", kWideOverNarrow, 9,
     9, 0},
    {"Up keeps the distance from the left", kWideOverNarrow, 9, 9, u"{UP}", kWideOverNarrow, 2, 2,
     0},
    {"Down from a selection moves from its caret end", kRagged, 0, 2, u"{DOWN}", kRagged, 10, 10,
     0},
    {"typing after Up goes into the line above", kRagged, 12, 12, u"{UP}Z",
     u"abcdef\r\nZxy\r\nlmnopq", 9, 9, 0},
    {"Down below the shown lines scrolls one", kEight, 7, 7, u"{DOWN}", kEight, 10, 10, 1},
    {"Page Down moves and scrolls a page", kEight, 0, 0, u"{PGDN}", kEight, 9, 9, 3},
    {"Page Down stops scrolling at the last page", kEight, 0, 0, u"{PGDN}{PGDN}", kEight, 18, 18,
     5},
    {"Page Down on the last page goes to the last line", kEight, 1, 1, u"{PGDN}{PGDN}{PGDN}",
     kEight, 22, 22, 5},
    {"Ctrl+End shows the last line", kEight, 0, 0, u"{CTRL+END}", kEight, 22, 22, 5},
    {"Page Up moves and scrolls a page", kEight, 0, 0, u"{CTRL+END}{PGUP}", kEight, 13, 13, 2},
    {"Page Up on the first page goes to the first line", kEight, 0, 0,
     u"{CTRL+END}{PGUP}{PGUP}{PGUP}", kEight, 1, 1, 0},
    {"Shift+Page Down selects a page", kEight, 0, 0, u"{SHIFT+PGDN}", kEight, 0, 9, 3},
    {"Ctrl+Home shows the first line", kEight, 0, 0, u"{CTRL+END}{CTRL+HOME}", kEight, 0, 0, 0},
    // A lone "\n" or "\r" in a text the edit was given breaks its line as the drawing does.
    {"Left steps over a lone LF", u"ab\ncd", 3, 3, u"{LEFT}", u"ab\ncd", 2, 2, 0},
    {"Home after a lone LF", u"ab\ncd", 4, 4, u"{HOME}", u"ab\ncd", 3, 3, 0},
    {"Up over a lone LF", u"ab\ncd", 4, 4, u"{UP}", u"ab\ncd", 1, 1, 0},
    {"Backspace after a lone LF", u"ab\ncd", 3, 3, u"{BACK}", u"abcd", 2, 2, 0},
    {"Right steps over a lone CR", u"ab\rcd", 2, 2, u"{RIGHT}", u"ab\rcd", 3, 3, 0},
    {"Down over a lone CR then a CRLF", u"ab\rcd\r\nef", 1, 1, u"{DOWN}{DOWN}", u"ab\rcd\r\nef", 8,
     8, 0},
    {"Delete before a lone CR", u"ab\rcd", 2, 2, u"{DELETE}", u"abcd", 2, 2, 0},
};

TEST_F(EditKeysTest, CaretKeysOverLineBreaks) {
  for (LPCWSTR cls : {WC_EDITW, kRichEditClass}) {
    for (const KeyCase& c : kKeyCases) {
      SCOPED_TRACE(std::string(c.what) + (cls == kRichEditClass ? " (rich edit)" : " (edit)"));
      HWND edit = Make(cls);
      ASSERT_NE(edit, nullptr);
      SetFocus(edit);
      const std::u16string text(c.text);
      SetWindowTextW(edit, text.c_str());
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.anchor), c.caret);
      Type(c.keys);
      EXPECT_EQ(plat::win::WindowText(edit), c.want);
      DWORD start = 0;
      DWORD end = 0;
      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
      // After a paint as well: the shown lines hold where the keys left them.
      UpdateWindow(edit);
      EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), c.first_line);
      DestroyWindow(edit);
    }
  }
}

// The line messages count the lines the keys move over: a lone "\r" or "\n" ends one too.
TEST_F(EditKeysTest, LineMessagesAgreeWithTheKeys) {
  HWND edit = Make(WC_EDITW);
  SetWindowTextW(edit, u"a\rbc\nd\r\n\r\ne");
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 5);
  const int starts[] = {0, 2, 5, 8, 10};
  for (int line = 0; line < 5; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0), starts[line]);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(starts[line]), 0), line);
  }
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 5, 0), -1);
  // The caret's line: -1 asks for it.
  SendMessageW(edit, EM_SETSEL, 0, 6);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 5);
  DestroyWindow(edit);
}

}  // namespace
