// The window tree: creation sequences, sizing and placements, show states, z-order,
// activation and focus, and coordinates.
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sys/settings.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/system_metrics.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"TestPlain";
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    for (HWND h : created_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    plat::win::PumpPending();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  HWND Make(DWORD style, HWND parent, RECT r, DWORD ex_style = 0, LPCWSTR text = u"") {
    HWND h = CreateWindowExW(ex_style, u"TestPlain", text, style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    created_.push_back(h);
    return h;
  }
  std::vector<HWND> created_;
};

TEST_F(WindowTest, CreationSendsTheMessagesInOrder) {
  HWND top = Make(WS_OVERLAPPEDWINDOW, nullptr, {10, 20, 310, 220});
  plat::win::MessageLog log;
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, {5, 5, 105, 55});
  ASSERT_TRUE(child);
  std::vector<UINT> expected = {WM_NCCREATE,         WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                WM_MOVE,             WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                                WM_WINDOWPOSCHANGED};
  EXPECT_EQ(log.Messages(child), expected);
  EXPECT_EQ(log.Messages(top), std::vector<UINT>{WM_PARENTNOTIFY});
  EXPECT_EQ(GetParent(child), top);
  EXPECT_TRUE(IsChild(top, child));
  EXPECT_FALSE(IsWindowVisible(child));  // the parent is still hidden
  EXPECT_EQ(plat::win::ClassNameOf(child), u"TestPlain");
}

TEST_F(WindowTest, ClientAreaFollowsTheStyles) {
  HWND top = Make(WS_OVERLAPPEDWINDOW, nullptr, {0, 0, 300, 200});
  RECT client;
  GetClientRect(top, &client);
  int f = GetSystemMetrics(SM_CXFRAME);
  EXPECT_EQ(client.right, 300 - 2 * f);
  EXPECT_EQ(client.bottom, 200 - 2 * f - GetSystemMetrics(SM_CYCAPTION));
  HWND edge = Make(WS_CHILD | WS_VSCROLL, top, {0, 0, 100, 100}, WS_EX_CLIENTEDGE);
  GetClientRect(edge, &client);
  EXPECT_EQ(client.right, 100 - 4 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(client.bottom, 96);
  // A frame change takes effect with SWP_FRAMECHANGED.
  SetWindowLongW(top, GWL_STYLE, GetWindowLongW(top, GWL_STYLE) & ~WS_CAPTION);
  GetClientRect(top, &client);
  EXPECT_EQ(client.bottom, 200 - 2 * f - GetSystemMetrics(SM_CYCAPTION));
  SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  GetClientRect(top, &client);
  EXPECT_EQ(client.bottom, 200 - 2 * f);
  RECT r{0, 0, 100, 50};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(r.top, -f - GetSystemMetrics(SM_CYCAPTION));
}

TEST_F(WindowTest, MetricsFollowTheirSettingsAndOverridesAtOnce) {
  // Read once before the changes, so that an answer kept from then would show.
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  {
    plat::settings::ScopedSetting wide("metric.SM_CXVSCROLL", "21");
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 21);
    plat::win::ScopedSystemMetric wider(SM_CXVSCROLL, 25);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 25);
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  // Another thread reads what this one set.
  plat::win::ScopedSystemMetric frame(SM_CXFRAME, 6);
  int seen = 0;
  std::thread([&] { seen = GetSystemMetrics(SM_CXFRAME); }).join();
  EXPECT_EQ(seen, 6);
}

TEST_F(WindowTest, MoveAndSizeSendMoveAndSize) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 100});
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, {10, 10, 60, 60});
  plat::win::MessageLog log;
  MoveWindow(child, 20, 30, 50, 50, TRUE);
  EXPECT_EQ(log.Messages(child), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
  log.Clear();
  MoveWindow(child, 20, 30, 70, 40, TRUE);
  EXPECT_EQ(log.Messages(child),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
  auto size = log.Entries().back();
  EXPECT_EQ(size.lParam, MAKELPARAM(70, 40));
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r, (RECT{20, 30, 90, 70}));
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p, (POINT{20, 30}));
  ScreenToClient(top, &p);
  EXPECT_EQ(p, (POINT{20, 30}));
}

TEST_F(WindowTest, MinimizeMaximizeRestoreKeepTheNormalPlacement) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 801, 600});
  HWND frame = Make(WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, top, {10, 20, 210, 170});
  plat::win::MessageLog log;
  ShowWindow(frame, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(frame));
  WINDOWPLACEMENT wp;
  GetWindowPlacement(frame, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition, (RECT{10, 20, 210, 170}));
  RECT r;
  GetWindowRect(frame, &r);
  int f = GetSystemMetrics(SM_CXFRAME);
  EXPECT_EQ(r, (RECT{-f, -f, 801 + f, 600 + f}));
  auto entries = log.Entries();
  auto size = std::find_if(entries.begin(), entries.end(),
                           [](const auto& e) { return e.message == WM_SIZE; });
  ASSERT_NE(size, entries.end());
  EXPECT_EQ(size->wParam, SIZE_MAXIMIZED);

  ShowWindow(frame, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(frame));
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.bottom, 600);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINIMIZED));
  ShowWindow(frame, SW_RESTORE);
  GetWindowRect(frame, &r);
  EXPECT_EQ(r, (RECT{10, 20, 210, 170}));

  // A placement written back moves a normal window.
  GetWindowPlacement(frame, &wp);
  wp.rcNormalPosition = RECT{30, 40, 130, 140};
  wp.showCmd = SW_SHOW;
  SetWindowPlacement(frame, &wp);
  GetWindowRect(frame, &r);
  EXPECT_EQ(r, (RECT{30, 40, 130, 140}));
}

TEST_F(WindowTest, SystemCommandsGoThroughTheDefaultProcedure) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {0, 0, 300, 200});
  SendMessageW(top, WM_SYSCOMMAND, SC_MAXIMIZE + 2, 0);  // the low four bits are ignored
  EXPECT_TRUE(IsZoomed(top));
  SendMessageW(top, WM_SYSCOMMAND, SC_RESTORE + 2, 0);
  EXPECT_FALSE(IsZoomed(top));
  plat::win::MessageLog log;
  SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(top));
  auto m = log.Messages(top);
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0], WM_SYSCOMMAND);
  EXPECT_EQ(m[1], WM_CLOSE);
  EXPECT_EQ(m.back(), WM_NCDESTROY);
}

TEST_F(WindowTest, ZOrderAndEnumeration) {
  HWND top = Make(WS_POPUP, nullptr, {0, 0, 100, 100});
  HWND a = Make(WS_CHILD, top, {});
  HWND b = Make(WS_CHILD, top, {});
  HWND c = Make(WS_CHILD, top, {});
  EXPECT_EQ(GetTopWindow(top), c);  // the newest is in front
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(top), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c, GW_HWNDLAST), a);
  std::vector<HWND> seen;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{c, b, a}));
}

// A sibling list keeps its order whatever end windows come and go at: new windows in front,
// windows destroyed from the front, the back and the middle, raised and lowered, over lists
// long enough to have moved their room several times. The order seen through GetWindow is
// checked against a plain model after every step.
TEST_F(WindowTest, SiblingOrderHoldsWhereverWindowsComeAndGo) {
  HWND top = Make(WS_POPUP, nullptr, {0, 0, 100, 100});
  std::vector<HWND> model;  // front first
  auto order = [&] {
    std::vector<HWND> seen;
    for (HWND h = GetWindow(top, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) seen.push_back(h);
    return seen;
  };
  auto make = [&] { model.insert(model.begin(), Make(WS_CHILD, top, {})); };
  auto destroy = [&](size_t at) {
    DestroyWindow(model[at]);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto raise = [&](size_t at) {
    HWND h = model[at];
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    model.insert(model.begin(), h);
  };
  auto lower = [&](size_t at) {
    HWND h = model[at];
    SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    model.push_back(h);
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) make();
    ASSERT_EQ(order(), model);
    for (int i = 0; i < 5; ++i) destroy(0);  // newest first
    for (int i = 0; i < 5; ++i) destroy(model.size() - 1);  // oldest first
    destroy(model.size() / 2);
    ASSERT_EQ(order(), model);
    raise(model.size() - 1);
    lower(0);
    raise(model.size() / 3);
    make();
    ASSERT_EQ(order(), model);
    while (model.size() > 3) destroy(round % 2 ? 0 : model.size() - 1);
    ASSERT_EQ(order(), model);
  }
  while (!model.empty()) destroy(0);
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  make();
  make();
  EXPECT_EQ(order(), model);
}

TEST_F(WindowTest, DestroyingAWindowTakesTheWindowsItOwnsInTheOrderTheyWereMade) {
  HWND first = Make(WS_POPUP, nullptr, {0, 0, 100, 100});
  HWND second = Make(WS_POPUP, nullptr, {0, 0, 100, 100});
  HWND p1 = Make(WS_POPUP, first, {});
  HWND p2 = Make(WS_POPUP, first, {});
  HWND p3 = Make(WS_POPUP, first, {});
  HWND p4 = Make(WS_POPUP, second, {});
  EXPECT_EQ(GetWindow(p2, GW_OWNER), first);
  // The owner of a top-level window changes through its "parent".
  SetWindowLongPtrW(p2, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(second));
  SetWindowLongPtrW(p4, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(first));
  EXPECT_EQ(GetWindow(p2, GW_OWNER), second);
  plat::win::MessageLog log([](const auto& m) { return m.message == WM_DESTROY; });
  auto destroyed = [&] {
    std::vector<HWND> out;
    for (const auto& m : log.Entries()) out.push_back(m.hwnd);
    log.Clear();
    return out;
  };
  DestroyWindow(first);
  EXPECT_EQ(destroyed(), (std::vector<HWND>{p1, p3, p4, first}));
  EXPECT_TRUE(IsWindow(p2));
  DestroyWindow(second);
  EXPECT_EQ(destroyed(), (std::vector<HWND>{p2, second}));
}

TEST_F(WindowTest, ActivationAndFocus) {
  HWND one = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {0, 0, 300, 200});
  EXPECT_EQ(GetActiveWindow(), one);
  EXPECT_EQ(GetFocus(), one);
  HWND edit = Make(WS_CHILD | WS_VISIBLE, one, {0, 0, 50, 20});
  plat::win::MessageLog log;
  HWND two = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {50, 50, 350, 250});
  EXPECT_EQ(GetActiveWindow(), two);
  std::vector<UINT> deactivate = {WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS};
  EXPECT_EQ(log.Messages(one), deactivate);
  SetFocus(edit);  // focus into the other window activates it
  EXPECT_EQ(GetActiveWindow(), one);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetTopWindow(nullptr), one);
  DestroyWindow(one);  // the other window takes the activation
  EXPECT_EQ(GetActiveWindow(), two);
  EXPECT_EQ(GetFocus(), two);
}

TEST_F(WindowTest, MouseClickActivatesAndRoutes) {
  HWND one = Make(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 300, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE, one, {100, 100, 200, 150});
  HWND two = Make(WS_POPUP | WS_VISIBLE, nullptr, {400, 0, 500, 100});
  ASSERT_EQ(GetActiveWindow(), two);
  plat::win::PumpPending();  // the first paints
  plat::win::MessageLog log([&](const plat::win::LoggedMessage& m) { return m.hwnd == child; });
  plat::win::Click(POINT{110, 120});
  plat::win::PumpPending();
  std::vector<UINT> expected = {WM_NCHITTEST,  WM_MOUSEACTIVATE, WM_SETCURSOR, WM_NCHITTEST,
                                WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP};
  EXPECT_EQ(log.Messages(child), expected);
  EXPECT_EQ(GetActiveWindow(), one);
  auto down = log.Entries()[5];
  EXPECT_EQ(down.lParam, MAKELPARAM(10, 20));
  EXPECT_EQ(down.wParam, MK_LBUTTON);
  EXPECT_TRUE(down.posted);
  // A disabled window gets no input.
  EnableWindow(child, FALSE);
  log.Clear();
  plat::win::Click(POINT{110, 120});
  plat::win::PumpPending();
  EXPECT_TRUE(log.Messages(child).empty());
}

TEST_F(WindowTest, CaptureAndKeyState) {
  HWND one = Make(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 300, 200});
  HWND a = Make(WS_CHILD | WS_VISIBLE, one, {0, 0, 50, 50});
  HWND b = Make(WS_CHILD | WS_VISIBLE, one, {60, 0, 110, 50});
  plat::win::PumpPending();
  plat::win::MessageLog log;
  SetCapture(a);
  SetCapture(b);
  ASSERT_EQ(log.Messages(a), std::vector<UINT>{WM_CAPTURECHANGED});
  EXPECT_EQ(log.Entries()[0].lParam, reinterpret_cast<LPARAM>(b));
  // Under capture, a point outside the window still goes to it.
  log.Clear();
  plat::win::MouseMove(POINT{10, 10});
  plat::win::PumpPending();
  EXPECT_EQ(log.Messages(b), (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE}));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);

  SetFocus(a);
  plat::win::KeyDown(VK_SHIFT);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x80, 0);  // not yet retrieved
  plat::win::PumpPending();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x80, 0x80);
  log.Clear();
  plat::win::KeyPress('A');
  plat::win::PumpPending();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x80, 0x80);
  EXPECT_EQ(GetKeyState(VK_LSHIFT) & 0x80, 0x80);
  EXPECT_EQ(log.Messages(a), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(log.Entries()[1].wParam, static_cast<WPARAM>(u'A'));
  plat::win::KeyUp(VK_SHIFT);
  plat::win::PumpPending();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x80, 0);
  plat::win::ResetInput();
}

}  // namespace
