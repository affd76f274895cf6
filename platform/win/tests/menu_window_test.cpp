// Pop-up menus without a test's chooser: the menu shows as a window of its own at the point
// asked, draws its items, and its loop takes the keys and clicks that pick from it or
// dismiss it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"

namespace {

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The visible menu window, null when none is open.
HWND MenuWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        WCHAR name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (IsWindowVisible(hwnd) && std::u16string_view(name) == u"#32768") {
          *reinterpret_cast<HWND*>(param) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Copy, a separator, Paste (grey), More with a sub-menu holding Inner, and &Delete.
class MenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = u"TestMenuOwner";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    owner_ = CreateWindowExW(0, u"TestMenuOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    SetFocus(owner_);
    menu_ = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 21, u"Inner");
    AppendMenuW(menu_, MF_STRING, 11, u"Copy\tCtrl+C");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, 12, u"Paste");
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    AppendMenuW(menu_, MF_STRING, 13, u"&Delete");
  }
  void TearDown() override {
    plat::win::SetIdleHandler(nullptr);
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    plat::win::PumpPending();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  UINT_PTR Track(int x = 50, int y = 40) {
    return static_cast<UINT_PTR>(TrackPopupMenu(menu_, TPM_RETURNCMD, x, y, 0, owner_, nullptr));
  }

  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
};

TEST_F(MenuWindowTest, KeysMoveThroughTheMenuAndPickOrDismiss) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    UINT_PTR picked;
  };
  const Case kCases[] = {
      {"nothing queued: dismissed", {}, 0},
      {"first item", {VK_DOWN, VK_RETURN}, 11},
      {"over the separator to a grey item, which does not pick", {VK_DOWN, VK_DOWN, VK_RETURN}, 0},
      {"up from the top comes round to the last", {VK_UP, VK_RETURN}, 13},
      {"the marked letter", {'D'}, 13},
      {"escape", {VK_DOWN, VK_ESCAPE, VK_RETURN}, 0},
      {"into the sub-menu", {VK_UP, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 21},
      {"out of the sub-menu again", {VK_UP, VK_UP, VK_RETURN, VK_LEFT, VK_DOWN, VK_RETURN}, 13},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (int key : c.keys) plat::win::KeyPress(key);
    EXPECT_EQ(Track(), c.picked);
    EXPECT_EQ(MenuWindow(), nullptr);
    // What the menu did not take stays for the window with the focus.
    plat::win::PumpPending();
  }
}

TEST_F(MenuWindowTest, MenuShowsAtThePointAndAClickOnAnItemPicksIt) {
  plat::gdi::Recording recording;
  RECT shown{};
  std::string drawn;
  int step = 0;
  // The user's steps come while the menu's loop waits for them.
  plat::win::SetIdleHandler([&] {
    HWND menu = MenuWindow();
    if (!menu || step++ > 0) return false;
    GetWindowRect(menu, &shown);
    recording.Clear();
    plat::win::PaintWindowTree(menu);
    drawn = recording.Text();
    // The first item's middle: one pixel of border, then 19 pixels an item.
    plat::win::Click(POINT{shown.left + 30, shown.top + 1 + 9});
    return true;
  });
  EXPECT_EQ(Track(50, 40), 11u);
  EXPECT_EQ(shown.left, 50);
  EXPECT_EQ(shown.top, 40);
  EXPECT_NE(drawn.find("\"Copy\""), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("\"Ctrl+C\""), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("\"&Delete\""), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Polygon("), std::string::npos) << drawn;  // the sub-menu's arrow

  // A click off the menu dismisses it.
  step = 0;
  plat::win::SetIdleHandler([&] {
    if (!MenuWindow() || step++ > 0) return false;
    plat::win::Click(POINT{350, 250});
    return true;
  });
  EXPECT_EQ(Track(50, 40), 0u);
  EXPECT_EQ(MenuWindow(), nullptr);
}

TEST_F(MenuWindowTest, AnIdleHandlerThatNeverGivesInputCannotHoldTheMenu) {
  int rounds = 0;
  plat::win::SetIdleHandler([&] {
    ++rounds;
    return true;
  });
  EXPECT_EQ(Track(), 0u);
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(MenuWindow(), nullptr);
}

TEST_F(MenuWindowTest, PickedCommandReachesTheOwnerWithoutReturnCmd) {
  plat::win::MessageLog log([&](const plat::win::LoggedMessage& m) {
    return m.hwnd == owner_ && m.message == WM_COMMAND;
  });
  plat::win::KeyPress(VK_DOWN);
  plat::win::KeyPress(VK_RETURN);
  EXPECT_TRUE(TrackPopupMenu(menu_, 0, 10, 10, 0, owner_, nullptr));
  plat::win::PumpPending();
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(LOWORD(entries[0].wParam), 11);
}

}  // namespace
