// Message queues: retrieval order, painting, timers on a manual clock, hooks, and sends
// across threads.
#include "platform/win/message_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/sys/clock.h"
#include "platform/sys/thread.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

LRESULT PaintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT square{10, 10, 20, 20};
    FillRect(dc, &square, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow(DWORD style = WS_POPUP | WS_VISIBLE, RECT r = {0, 0, 100, 80}) {
  static bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = PaintingProc;
    wc.lpszClassName = u"TestPainting";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"TestPainting", u"", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

TEST(MessageQueueTest, PaintComesAfterPostedMessagesAndDrawsIntoTheSurface) {
  HWND w = MakeWindow();
  plat::win::PumpPending();
  plat::win::MessageLog log([&](const auto& m) { return m.hwnd == w; });
  InvalidateRect(w, nullptr, TRUE);
  PostMessageW(w, WM_USER + 5, 1, 2);
  plat::win::PumpPending();
  EXPECT_EQ(log.Messages(w), (std::vector<UINT>{WM_USER + 5, WM_PAINT, WM_ERASEBKGND}));
  EXPECT_TRUE(plat::win::UpdateRegion(w).empty());

  HDC dc = plat::win::WindowSurface(w)->CreateDC();
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 50, 50), GetSysColor(COLOR_WINDOW));
  DeleteDC(dc);

  // Update regions: a rectangle inside another adds nothing; the paint sees their bounds.
  RECT a{0, 0, 10, 10};
  RECT b{2, 2, 5, 5};
  RECT c{20, 30, 40, 50};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  InvalidateRect(w, &c, FALSE);
  EXPECT_EQ(plat::win::UpdateRegion(w).size(), 2u);
  RECT bounds;
  EXPECT_TRUE(GetUpdateRect(w, &bounds, FALSE));
  EXPECT_EQ(bounds, (RECT{0, 0, 40, 50}));
  ValidateRect(w, &c);
  GetUpdateRect(w, &bounds, FALSE);
  EXPECT_EQ(bounds, (RECT{0, 0, 10, 10}));
  log.Clear();
  UpdateWindow(w);  // sent at once, without the queue
  EXPECT_EQ(log.Messages(w), std::vector<UINT>{WM_PAINT});
  DestroyWindow(w);
}

// Held painting: the window's update region gathers while neither the queue, UpdateWindow
// nor RDW_UPDATENOW paints it, and nothing is drawn; painting it on purpose still draws, and
// once painting is let go the queue paints what is left.
TEST(MessageQueueTest, HeldPaintingLeavesWindowsUnpaintedUntilLetGo) {
  HWND w = MakeWindow();
  plat::win::PumpPending();
  plat::win::MessageLog log([&](const auto& m) { return m.hwnd == w; });
  plat::win::HoldPainting(true);
  RECT a{0, 0, 10, 10};
  InvalidateRect(w, &a, TRUE);
  plat::win::PumpPending();
  UpdateWindow(w);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(log.Messages(w).empty());
  EXPECT_FALSE(plat::win::UpdateRegion(w).empty());

  SendMessageW(w, WM_PAINT, 0, 0);  // on purpose: drawn as ever
  EXPECT_EQ(log.Messages(w), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  HDC dc = plat::win::WindowSurface(w)->CreateDC();
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));
  DeleteDC(dc);

  InvalidateRect(w, nullptr, FALSE);
  plat::win::PumpPending();
  EXPECT_FALSE(plat::win::UpdateRegion(w).empty());
  plat::win::HoldPainting(false);
  log.Clear();
  plat::win::PumpPending();
  EXPECT_EQ(log.Messages(w), std::vector<UINT>{WM_PAINT});
  EXPECT_TRUE(plat::win::UpdateRegion(w).empty());
  DestroyWindow(w);
}

// The windows WM_PAINT went to, in order, while the queue was emptied.
std::vector<HWND> PaintedWhilePumping() {
  plat::win::MessageLog log([](const auto& m) { return m.message == WM_PAINT; });
  plat::win::PumpPending();
  std::vector<HWND> painted;
  for (const auto& m : log.Entries()) painted.push_back(m.hwnd);
  return painted;
}

TEST(MessageQueueTest, PaintGoesParentFirstAndFrontToBackAsTheTreeChanges) {
  HWND top = MakeWindow();
  auto child = [](HWND parent) {
    return CreateWindowExW(0, u"TestPainting", u"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, parent,
                           nullptr, nullptr, nullptr);
  };
  HWND a = child(top);
  HWND b = child(top);
  HWND c = child(top);  // the newest is in front: c, b, a
  HWND a1 = child(a);
  plat::win::PumpPending();
  auto invalidate = [](std::initializer_list<HWND> windows) {
    for (HWND h : windows) InvalidateRect(h, nullptr, FALSE);
  };
  invalidate({a1, a, c, b, top});
  EXPECT_EQ(PaintedWhilePumping(), (std::vector<HWND>{top, c, b, a, a1}));

  // Brought to the front, a comes first with what it holds.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  invalidate({b, a1, c, a, top});
  EXPECT_EQ(PaintedWhilePumping(), (std::vector<HWND>{top, a, a1, c, b}));

  // A hidden window holds back what is below it until it shows again.
  ShowWindow(a, SW_HIDE);
  PaintedWhilePumping();
  invalidate({a1, b});
  EXPECT_EQ(PaintedWhilePumping(), std::vector<HWND>{b});
  EXPECT_FALSE(plat::win::UpdateRegion(a1).empty());
  ShowWindow(a, SW_SHOW);
  std::vector<HWND> shown = PaintedWhilePumping();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.front(), a);
  EXPECT_EQ(shown.back(), a1);

  // Moved under c, a1 is painted after c and before c's back sibling.
  SetParent(a1, c);
  PaintedWhilePumping();
  invalidate({b, a1, c});
  EXPECT_EQ(PaintedWhilePumping(), (std::vector<HWND>{c, a1, b}));

  // A window that goes with its update region pending is not painted, nor is what it held.
  invalidate({c, a1, b});
  DestroyWindow(c);
  EXPECT_EQ(PaintedWhilePumping(), std::vector<HWND>{b});
  EXPECT_FALSE(IsWindow(a1));
  DestroyWindow(top);
  EXPECT_TRUE(PaintedWhilePumping().empty());
}

TEST(MessageQueueTest, TimersRunOnTheProcessClock) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  HWND w = MakeWindow(WS_POPUP);
  plat::win::MessageLog log([&](const auto& m) { return m.message == WM_TIMER; });
  EXPECT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  plat::win::PumpPending();
  EXPECT_TRUE(log.Entries().empty());
  clock.Advance(99);
  plat::win::PumpPending();
  EXPECT_TRUE(log.Entries().empty());
  clock.Advance(1);
  plat::win::PumpPending();
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].wParam, 7u);
  clock.Advance(1000);  // many periods pass: one WM_TIMER
  plat::win::PumpPending();
  EXPECT_EQ(log.Entries().size(), 2u);
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  clock.Advance(1000);
  plat::win::PumpPending();
  EXPECT_EQ(log.Entries().size(), 2u);

  // A thread timer with a procedure; GetMessage waits while the idle handler moves time.
  static int calls = 0;
  calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  plat::win::SetIdleHandler([&] {
    clock.Advance(USER_TIMER_MINIMUM);  // intervals below the minimum take the minimum
    return true;
  });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  DispatchMessageW(&msg);
  EXPECT_EQ(calls, 1);
  plat::win::SetIdleHandler(nullptr);
  KillTimer(nullptr, id);
  DestroyWindow(w);
}

HHOOK first_hook = nullptr;
std::vector<std::string>* hook_calls = nullptr;

TEST(MessageQueueTest, HooksSeeSentRetrievedAndKeyMessages) {
  HWND w = MakeWindow();
  SetFocus(w);
  plat::win::PumpPending();
  std::vector<std::string> calls;
  hook_calls = &calls;
  HHOOK send = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
        if (cwp->message == WM_USER + 1) hook_calls->push_back("send");
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, 0);
  HHOOK keys = SetWindowsHookExW(
      WH_KEYBOARD,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        hook_calls->push_back("key " + std::to_string(wParam));
        if (wParam == 'X') return 1;  // swallowed
        return CallNextHookEx(first_hook, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  first_hook = keys;
  // Another thread's hooks cannot be set here.
  EXPECT_EQ(SetWindowsHookExW(
                WH_KEYBOARD, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr,
                GetCurrentThreadId() + 1),
            nullptr);
  plat::win::MessageLog log([&](const auto& m) { return m.message == WM_KEYDOWN; });
  SendMessageW(w, WM_USER + 1, 0, 0);
  plat::win::KeyPress('X');
  plat::win::KeyPress('Y');
  plat::win::PumpPending();
  EXPECT_EQ(calls, (std::vector<std::string>{"send", "key 88", "key 88", "key 89", "key 89"}));
  ASSERT_EQ(log.Entries().size(), 1u);  // the X went nowhere
  EXPECT_EQ(log.Entries()[0].wParam, static_cast<WPARAM>('Y'));
  EXPECT_TRUE(UnhookWindowsHookEx(send));
  EXPECT_TRUE(UnhookWindowsHookEx(keys));
  EXPECT_FALSE(UnhookWindowsHookEx(keys));
  EXPECT_EQ(plat::win::LiveHookCount(), 0u);
  DestroyWindow(w);
  plat::win::ResetInput();
}

// Hooks that note their number and pass the message on; each knows its own handle.
std::vector<int>* chain_calls = nullptr;
std::vector<HHOOK> chain_hooks;
template <int kNumber>
LRESULT NumberedHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
  if (cwp->message == WM_USER + 30) chain_calls->push_back(kNumber);
  return CallNextHookEx(chain_hooks[kNumber], code, wParam, lParam);
}
template <size_t... kNumbers>
constexpr std::array<HOOKPROC, sizeof...(kNumbers)> NumberedHooks(
    std::index_sequence<kNumbers...>) {
  return {&NumberedHook<static_cast<int>(kNumbers)>...};
}

TEST(MessageQueueTest, HookChainsRunNewestFirstAndFollowEveryChangeOnTheirThreadOnly) {
  HWND w = MakeWindow(WS_POPUP);
  std::vector<int> calls;
  chain_calls = &calls;
  // More hooks than a thread keeps a copy of, then fewer: the chain is the same either way.
  constexpr auto kProcs = NumberedHooks(std::make_index_sequence<20>());
  chain_hooks.clear();
  for (HOOKPROC proc : kProcs)
    chain_hooks.push_back(SetWindowsHookExW(WH_CALLWNDPROC, proc, nullptr, 0));
  SendMessageW(w, WM_USER + 30, 0, 0);
  std::vector<int> expected;
  for (int i = 19; i >= 0; --i) expected.push_back(i);
  EXPECT_EQ(calls, expected);
  for (int i = 1; i < 20; i += 2) EXPECT_TRUE(UnhookWindowsHookEx(chain_hooks[i]));
  calls.clear();
  SendMessageW(w, WM_USER + 30, 0, 0);
  expected.clear();
  for (int i = 18; i >= 0; i -= 2) expected.push_back(i);
  EXPECT_EQ(calls, expected);
  // A hook another thread sets sees that thread's sends, never this one's; while it is set,
  // and after it goes, this thread's chain stays as it was.
  std::atomic<int> theirs{0};
  static std::atomic<int>* their_calls = nullptr;
  their_calls = &theirs;
  std::atomic<bool> set{false}, done{false};
  std::thread other([&] {
    HWND own = MakeWindow(WS_POPUP);
    HHOOK hook = SetWindowsHookExW(
        WH_CALLWNDPROC,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
          if (reinterpret_cast<CWPSTRUCT*>(lParam)->message == WM_USER + 30) ++*their_calls;
          return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, 0);
    SendMessageW(own, WM_USER + 30, 0, 0);
    set = true;
    while (!done) std::this_thread::yield();
    UnhookWindowsHookEx(hook);
    DestroyWindow(own);
  });
  while (!set) std::this_thread::yield();
  calls.clear();
  SendMessageW(w, WM_USER + 30, 0, 0);
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(theirs.load(), 1);
  done = true;
  other.join();
  for (int i = 0; i < 20; i += 2) EXPECT_TRUE(UnhookWindowsHookEx(chain_hooks[i]));
  calls.clear();
  SendMessageW(w, WM_USER + 30, 0, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(plat::win::LiveHookCount(), 0u);
  DestroyWindow(w);
}

LRESULT EchoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 10) {
    // Sends back to the window of the thread that is waiting for this answer.
    return SendMessageW(reinterpret_cast<HWND>(lParam), WM_USER + 11, wParam, 0) + 1;
  }
  if (message == WM_USER + 11) return static_cast<LRESULT>(wParam) * 10;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(MessageQueueTest, SendsAcrossThreadsAreAnsweredAndReentrant) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = EchoProc;
  wc.lpszClassName = u"TestEcho";
  RegisterClassExW(&wc);
  HWND mine = CreateWindowExW(0, u"TestEcho", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    HWND h = CreateWindowExW(0, u"TestEcho", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    theirs = h;
    MSG msg;
    while (!stop) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      WaitMessage();
    }
    DestroyWindow(h);
  });
  while (!theirs) std::this_thread::yield();
  // The worker's window sends back to this thread's window while this thread waits.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 10, 4, reinterpret_cast<LPARAM>(mine)), 41);
  // A window of another thread is not destroyed from here.
  EXPECT_FALSE(DestroyWindow(theirs));
  stop = true;
  PostMessageW(theirs, WM_NULL, 0, 0);
  worker.join();
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 11, 1, 0), 0);  // gone: nothing answers
  DestroyWindow(mine);
}

// A window's procedure that answers its own number, so that a test sees which one ran.
template <LRESULT kAnswer>
LRESULT AnswerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 20) return kAnswer;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(MessageQueueTest, SendsOnTheOwnThreadFollowSubclassingHooksLogsAndDestruction) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = AnswerProc<1>;
  wc.lpszClassName = u"TestAnswer";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"TestAnswer", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  HWND other = CreateWindowExW(0, u"TestAnswer", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  // Sent twice, the second time as a window sent to before.
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  // A subclass takes the next message at once, and gives it back when it leaves.
  auto old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerProc<2>));
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 2);
  EXPECT_EQ(SendMessageW(other, WM_USER + 20, 0, 0), 1);
  SetWindowLongPtrW(w, GWLP_WNDPROC, old);
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  // A log and a hook set after the window was sent to see the next send.
  plat::win::MessageLog log([&](const auto& m) { return m.hwnd == w; });
  static int hooked = 0;
  hooked = 0;
  HHOOK hook = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (reinterpret_cast<CWPSTRUCT*>(lParam)->message == WM_USER + 20) ++hooked;
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(log.Messages(w), (std::vector<UINT>{WM_USER + 20, WM_USER + 20}));
  // A destroyed window answers nothing.
  DestroyWindow(w);
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 0);
  EXPECT_EQ(SendMessageW(other, WM_USER + 20, 0, 0), 1);
  DestroyWindow(other);
}

// A send hook may turn a message to another window: the window it names then gets it, even
// one sent to just before. A window made meanwhile leaves what was found of the others, and a
// subclass set by the procedure takes the next message. A return hook set while a message is
// handled sees that message come back.
HWND redirect_to = nullptr;
HHOOK return_hook = nullptr;
std::vector<LRESULT>* returned = nullptr;
LRESULT SetReturnHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 21) {
    return_hook = SetWindowsHookExW(
        WH_CALLWNDPROCRET,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
          returned->push_back(reinterpret_cast<CWPRETSTRUCT*>(lParam)->lResult);
          return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    return 5;
  }
  return AnswerProc<1>(hwnd, message, wParam, lParam);
}

TEST(MessageQueueTest, SendHooksMayTurnAMessageAndAReturnHookSetMeanwhileSeesItsAnswer) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = SetReturnHookProc;
  wc.lpszClassName = u"TestSetsReturnHook";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"TestSetsReturnHook", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  HWND other = MakeWindow(WS_POPUP);
  SetWindowLongPtrW(other, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerProc<3>));
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  EXPECT_EQ(SendMessageW(other, WM_USER + 20, 0, 0), 3);
  HHOOK turn = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
        if (redirect_to && cwp->message == WM_USER + 20) cwp->hwnd = redirect_to;
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  redirect_to = other;
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 3);
  redirect_to = nullptr;
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  HWND made = MakeWindow(WS_POPUP);
  EXPECT_EQ(SendMessageW(w, WM_USER + 20, 0, 0), 1);
  EXPECT_EQ(SendMessageW(other, WM_USER + 20, 0, 0), 3);
  SetWindowLongPtrW(other, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerProc<4>));
  EXPECT_EQ(SendMessageW(other, WM_USER + 20, 0, 0), 4);
  std::vector<LRESULT> answers;
  returned = &answers;
  EXPECT_EQ(SendMessageW(w, WM_USER + 21, 0, 0), 5);
  EXPECT_EQ(answers, (std::vector<LRESULT>{5}));
  EXPECT_TRUE(UnhookWindowsHookEx(return_hook));
  EXPECT_TRUE(UnhookWindowsHookEx(turn));
  EXPECT_EQ(plat::win::LiveHookCount(), 0u);
  DestroyWindow(made);
  DestroyWindow(other);
  DestroyWindow(w);
}

TEST(MessageQueueTest, PropertiesAreFoundByTheirNameOrAtom) {
  HWND w = MakeWindow(WS_POPUP);
  int a = 0, b = 0;
  EXPECT_TRUE(SetPropW(w, u"Owner", &a));
  EXPECT_TRUE(SetPropW(w, reinterpret_cast<LPCWSTR>(uintptr_t{42}), &b));
  const std::u16string copy = u"Owner";  // another buffer with the same name
  EXPECT_EQ(GetPropW(w, copy.c_str()), &a);
  EXPECT_EQ(GetPropW(w, u"#42"), &b);  // an atom is its number's name
  EXPECT_EQ(GetPropW(w, u"Own"), nullptr);
  EXPECT_EQ(GetPropW(w, u"Owner2"), nullptr);
  EXPECT_EQ(GetPropW(w, u"owner"), nullptr);  // names are exact
  EXPECT_TRUE(SetPropW(w, u"Owner", &b));     // set again: replaced
  EXPECT_EQ(GetPropW(w, u"Owner"), &b);
  EXPECT_EQ(RemovePropW(w, u"Owner"), &b);
  EXPECT_EQ(GetPropW(w, u"Owner"), nullptr);
  EXPECT_EQ(RemovePropW(w, u"Owner"), nullptr);
  EXPECT_EQ(GetPropW(w, reinterpret_cast<LPCWSTR>(uintptr_t{42})), &b);
  EXPECT_EQ(GetPropW(w, nullptr), nullptr);
  EXPECT_FALSE(SetPropW(w, nullptr, &a));
  DestroyWindow(w);
  EXPECT_EQ(GetPropW(w, u"#42"), nullptr);
}

// A control reads its state and its owner on every message; a read again answers what the last
// change made, whichever thread made it, and nothing once the window is gone.
TEST(MessageQueueTest, WindowDataReadAgainSeesEveryChange) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TestExtraBytes";
  wc.cbWndExtra = static_cast<int>(2 * sizeof(LONG_PTR));
  RegisterClassExW(&wc);
  HWND windows[6];
  for (HWND& w : windows) {
    w = CreateWindowExW(0, u"TestExtraBytes", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                        nullptr, nullptr);
  }
  int marks[6] = {};
  auto read_all = [&](LONG_PTR base) {
    // More windows than a thread keeps reads of, each read twice.
    for (int twice = 0; twice < 2; ++twice) {
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(GetWindowLongPtrW(windows[i], 0), base + i);
        EXPECT_EQ(GetWindowLongPtrW(windows[i], sizeof(LONG_PTR)), base - i);
        EXPECT_EQ(GetWindowLongPtrW(windows[i], GWLP_USERDATA), base * 2 + i);
        EXPECT_EQ(GetPropW(windows[i], u"Owner"), base == 10 ? &marks[i] : nullptr);
      }
    }
  };
  auto write_all = [&](LONG_PTR base) {
    for (int i = 0; i < 6; ++i) {
      SetWindowLongPtrW(windows[i], 0, base + i);
      SetWindowLongPtrW(windows[i], sizeof(LONG_PTR), base - i);
      SetWindowLongPtrW(windows[i], GWLP_USERDATA, base * 2 + i);
      if (base == 10) {
        SetPropW(windows[i], u"Owner", &marks[i]);
      } else {
        RemovePropW(windows[i], u"Owner");
      }
    }
  };
  write_all(10);
  read_all(10);
  write_all(20);  // on this thread
  read_all(20);
  std::thread([&] { write_all(10); }).join();  // on another
  read_all(10);
  // Read, changed, read again at once.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GetWindowLongPtrW(windows[0], 0), 10);
    EXPECT_EQ(GetPropW(windows[0], u"Owner"), &marks[0]);
  }
  SetWindowLongPtrW(windows[0], 0, 11);
  RemovePropW(windows[0], u"Owner");
  EXPECT_EQ(GetWindowLongPtrW(windows[0], 0), 11);
  EXPECT_EQ(GetPropW(windows[0], u"Owner"), nullptr);
  std::thread([&] {
    SetWindowLongPtrW(windows[0], 0, 12);
    SetPropW(windows[0], u"Owner", &marks[1]);
  }).join();
  EXPECT_EQ(GetWindowLongPtrW(windows[0], 0), 12);
  EXPECT_EQ(GetPropW(windows[0], u"Owner"), &marks[1]);
  SetWindowLongPtrW(windows[0], GWLP_ID, 7);
  EXPECT_EQ(GetDlgCtrlID(windows[0]), 7);
  SetWindowLongPtrW(windows[0], GWLP_ID, 8);
  EXPECT_EQ(GetDlgCtrlID(windows[0]), 8);
  for (HWND w : windows) DestroyWindow(w);
  EXPECT_EQ(GetWindowLongPtrW(windows[1], 0), 0);
  EXPECT_EQ(GetWindowLongPtrW(windows[1], GWLP_USERDATA), 0);
  EXPECT_EQ(GetPropW(windows[1], u"Owner"), nullptr);
}

TEST(MessageQueueTest, QuitEndsGetMessageAfterPostedMessages) {
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 0, 0);
  PostQuitMessage(4);
  MSG msg;
  EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 3);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace

namespace {

// The window that takes the first character moves the focus to the second one, as a grid
// opens its cell editor.
HWND focus_after_first = nullptr;
std::vector<std::pair<HWND, WPARAM>>* chars_heard = nullptr;

LRESULT HandOverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && chars_heard) {
    chars_heard->push_back({hwnd, wParam});
    if (focus_after_first && GetFocus() == hwnd) SetFocus(focus_after_first);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

TEST(MessageQueueTest, KeysGoToTheFocusWhenTheyAreTakenNotWhenQueued) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = HandOverProc;
  wc.lpszClassName = u"TestHandOver";
  RegisterClassExW(&wc);
  HWND top = MakeWindow();
  auto make = [&](int x) {
    return CreateWindowExW(0, u"TestHandOver", u"", WS_CHILD | WS_VISIBLE, x, 0, 20, 20, top,
                           nullptr, nullptr, nullptr);
  };
  HWND first = make(0);
  HWND editor = make(30);
  std::vector<std::pair<HWND, WPARAM>> heard;
  chars_heard = &heard;
  focus_after_first = editor;
  SetFocus(first);
  plat::win::TypeText(u"abc");  // all three queued while the first window has the focus
  plat::win::KeyPress(VK_RETURN);
  plat::win::PumpPending();
  chars_heard = nullptr;
  focus_after_first = nullptr;
  EXPECT_EQ(heard, (std::vector<std::pair<HWND, WPARAM>>{
                       {first, 'a'}, {editor, 'b'}, {editor, 'c'}, {editor, '\r'}}));
  DestroyWindow(top);
  plat::win::PumpPending();
}
