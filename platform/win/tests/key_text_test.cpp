// Key texts: the keys each form gives, the errors with their positions, the bound, and the
// keys arriving at the focus window as a keyboard's would, in the order typed.
#include "platform/win/key_text.h"

#include <gtest/gtest.h>

#include "platform/sys/utf8.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

using plat::win::TypedKey;

// Keys written compactly for the table: vk, character, modifiers as "S", "C", "A".
TypedKey K(int vk, char16_t ch, std::string_view mods = "") {
  TypedKey k;
  k.vk = vk;
  k.ch = ch;
  k.shift = mods.find('S') != std::string_view::npos;
  k.ctrl = mods.find('C') != std::string_view::npos;
  k.alt = mods.find('A') != std::string_view::npos;
  return k;
}

TEST(KeyText, ReadsCharactersNamesModifiersAndBraces) {
  struct Case {
    std::u16string_view text;
    std::vector<TypedKey> keys;
  };
  const Case cases[] = {
      {u"aZ9", {K('A', u'a'), K('Z', u'Z', "S"), K('9', u'9')}},
      {u"!;\"~ ",
       {K('1', u'!', "S"), K(0xBA, u';'), K(0xDE, u'"', "S"), K(0xC0, u'~', "S"),
        K(VK_SPACE, u' ')}},
      {u"{ENTER}{tab}{Esc}{BACK}{DELETE}{SPACE}",
       {K(VK_RETURN, u'\r'), K(VK_TAB, u'\t'), K(VK_ESCAPE, 0x1B), K(VK_BACK, 8), K(VK_DELETE, 0),
        K(VK_SPACE, u' ')}},
      {u"{LEFT}{RIGHT}{UP}{DOWN}{HOME}{END}{PGUP}{PGDN}",
       {K(VK_LEFT, 0), K(VK_RIGHT, 0), K(VK_UP, 0), K(VK_DOWN, 0), K(VK_HOME, 0), K(VK_END, 0),
        K(VK_PRIOR, 0), K(VK_NEXT, 0)}},
      {u"{CTRL+A}{ctrl+shift+END}{ALT+F}{SHIFT+a}{SHIFT+TAB}{CTRL+ENTER}",
       {K('A', 0, "C"), K(VK_END, 0, "CS"), K('F', 0, "A"), K('A', u'A', "S"),
        K(VK_TAB, u'\t', "S"), K(VK_RETURN, 0, "C")}},
      {u"{{}x{}}{CTRL+}}",
       {K(0xDB, u'{', "S"), K('X', u'x'), K(0xDD, u'}', "S"), K(0xDD, 0, "CS")}},
      {u"a\nb\t", {K('A', u'a'), K(VK_RETURN, u'\r'), K('B', u'b'), K(VK_TAB, u'\t')}},
      // Characters without a US key come as an input method gives them.
      {u"서울", {K(VK_PROCESSKEY, u'서'), K(VK_PROCESSKEY, u'울')}},
      {u"\U0001F600", {K(VK_PROCESSKEY, 0xD83D), K(VK_PROCESSKEY, 0xDE00)}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    std::vector<TypedKey> keys;
    plat::win::KeyTextError error;
    ASSERT_TRUE(plat::win::ParseKeyText(c.text, &keys, &error)) << error.text;
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KeyText, ErrorsNameWhatAndWhere) {
  struct Case {
    std::u16string_view text;
    size_t position;
    std::string_view error;
  };
  const Case cases[] = {
      {u"ab{ENTER", 3, "{ without its }"},
      {u"ab}", 3, "} outside braces (write {}} to type it)"},
      {u"x{}", 3, "an empty key name"},
      {u"x{CTRL+}", 3, "no key after CTRL+"},
      {u"{ENTRE}", 2, "unknown key {ENTRE}"},
      {u"{CTRL+WIN+A}", 7, "unknown key {WIN+A}"},
      {u"서{F1}", 3, "unknown key {F1}"},  // positions count characters
      {u"\U0001F600{X", 2, "{ without its }"},
      {u"a\x01", 2, "a control character (write keys by their names in braces)"},
      {u"a\xD800z", 2, "a broken character"},
      {u"{AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA}", 1, "{ without its }"},
      {u"{AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA}", 2, "unknown key {AAAAAAAAAAAAAAAA...}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    std::vector<TypedKey> keys{K('A', u'a')};
    plat::win::KeyTextError error;
    EXPECT_FALSE(plat::win::ParseKeyText(c.text, &keys, &error));
    EXPECT_EQ(error.position, c.position);
    EXPECT_EQ(error.text, c.error);
    EXPECT_TRUE(keys.empty());
  }
}

TEST(KeyText, AtMostTheBoundOfKeys) {
  std::u16string text(plat::win::kMaxKeyTextKeys, u'a');
  std::vector<TypedKey> keys;
  plat::win::KeyTextError error;
  EXPECT_TRUE(plat::win::ParseKeyText(text, &keys, &error));
  EXPECT_EQ(keys.size(), plat::win::kMaxKeyTextKeys);
  text += u"{END}";
  EXPECT_FALSE(plat::win::ParseKeyText(text, &keys, &error));
  EXPECT_EQ(error.position, plat::win::kMaxKeyTextKeys + 1);
  EXPECT_EQ(error.text, "more than 4096 keys");
}

std::vector<std::string>* heard = nullptr;

LRESULT ListenerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (heard && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
    heard->push_back("down " + std::to_string(wParam) +
                     (GetKeyState(VK_CONTROL) < 0 ? " ctrl" : "") +
                     (GetKeyState(VK_SHIFT) < 0 ? " shift" : ""));
  } else if (heard && (message == WM_CHAR || message == WM_SYSCHAR)) {
    heard->push_back("char " + plat::utf8::FromUtf16(std::u16string(1, char16_t(wParam))));
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(KeyText, QueuedKeysArriveAsTypedWithOneCharacterEach) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = ListenerProc;
  wc.lpszClassName = u"KeyListener";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"KeyListener", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
  SetFocus(window);
  std::vector<std::string> log;
  heard = &log;
  std::vector<TypedKey> keys;
  plat::win::KeyTextError error;
  ASSERT_TRUE(plat::win::ParseKeyText(u"aB!{CTRL+END}서", &keys, &error));
  plat::win::QueueTypedKeys(keys);
  plat::win::PumpPending();
  heard = nullptr;
  const std::vector<std::string> expected{
      "down 65",       "char a", "down 16 shift", "down 66 shift", "char B",   "down 16 shift",
      "down 49 shift", "char !", "down 17 ctrl",  "down 35 ctrl",  "down 229", "char 서"};
  EXPECT_EQ(log, expected);
  DestroyWindow(window);
  plat::win::PumpPending();
  plat::win::ResetInput();
}

TEST(KeyText, TypingIntoAnEditMovesItsCaret) {
  HWND edit = CreateWindowExW(0, WC_EDITW, u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 24, nullptr,
                              nullptr, nullptr, nullptr);
  SetFocus(edit);
  std::vector<TypedKey> keys;
  plat::win::KeyTextError error;
  ASSERT_TRUE(plat::win::ParseKeyText(u"Seoul{HOME}X{END}!", &keys, &error));
  plat::win::QueueTypedKeys(keys);
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(edit), u"XSeoul!");
  DestroyWindow(edit);
  plat::win::PumpPending();
  plat::win::ResetInput();
}

}  // namespace
