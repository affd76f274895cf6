// Message queues, one per thread: sending (synchronous and re-entrant, also across threads),
// posting, the retrieval calls of message loops, hooks and timers.
//
// What is modelled: a thread's queue holds messages sent from other threads, posted
// messages, input messages (from plat::win input injection) and a quit flag; WM_PAINT and
// WM_TIMER are made when retrieval finds nothing else, as the platform does. Retrieval order:
// sent from other threads (delivered at once, not returned), posted, input, quit, paint,
// timers. A thread's queue also runs the tasks of its plat::MessageLoop (platform/sys), so
// work posted by other threads runs inside modal loops too.
//
// A cross-thread SendMessage waits for the window's thread to retrieve and answer it while
// delivering the messages sent to the waiting thread, so two threads sending to each other
// do not dead-lock. Timers run on the process clock (platform/sys/clock.h): a test installs
// a ManualClock and advances it, typically from the idle handler, which GetMessage calls
// whenever it would otherwise wait.
#pragma once

#include <functional>
#include <vector>

#include "platform/win/defs.h"
#include "platform/win/messages.h"

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Same thread: as SendMessage. Other thread: queued without waiting.
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues to the window's thread; a null window posts a thread message to the calling thread.
// FALSE for a window that does not exist.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);
// 0 when WM_QUIT was retrieved, 1 otherwise; waits for a message. The filter selects by
// window (and its descendants) and by message range (0, 0 takes all).
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// WM_KEYDOWN/WM_SYSKEYDOWN of a key that makes a character posts WM_CHAR/WM_SYSCHAR.
BOOL TranslateMessage(const MSG* msg);
// Delivers a posted message to its window (or a WM_TIMER to its TIMERPROC).
LRESULT DispatchMessageW(const MSG* msg);
// Waits until the calling thread's queue holds a message.
BOOL WaitMessage();
BOOL InSendMessage();
DWORD GetMessageTime();
DWORD GetQueueStatus(UINT flags);

// Timers. A window timer is keyed by (window, id); SetTimer on an existing key re-arms it.
// Without a window, the id is chosen here and WM_TIMER is posted to the thread.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The platform's lower bound for a timer interval.
constexpr UINT USER_TIMER_MINIMUM = 10;

// Hooks of the calling thread (thread_id 0 or the caller's id; other threads' ids are
// refused). WH_CALLWNDPROC sees every message sent to a window of the thread before its
// procedure; WH_GETMESSAGE every message GetMessage/PeekMessage return; WH_KEYBOARD and
// WH_MOUSE the key and mouse messages as they are retrieved (a non-zero answer drops them).
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_KEYBOARD = 2;
constexpr int WH_MOUSE = 7;
constexpr int WH_CALLWNDPROCRET = 12;
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
struct CWPSTRUCT {
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
struct CWPRETSTRUCT {
  LRESULT lResult = 0;
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd = nullptr;
  UINT wHitTestCode = 0;
  ULONG_PTR dwExtraInfo = 0;
};
HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

namespace plat::win {

// Called by GetMessage/WaitMessage on this thread whenever nothing is there to retrieve;
// a test uses it to play the user's next step or to advance a manual clock. Answers false
// when it has nothing more to do (the loop then waits for other threads). nullptr removes.
void SetIdleHandler(std::function<bool()> handler);

// Retrieves and dispatches what is there now (including due timers and paints), without
// waiting; answers how many messages were dispatched. Stops at WM_QUIT, which stays queued.
size_t PumpPending();

// Hooks installed and not removed (all threads), for tests.
size_t LiveHookCount();

// Messages waiting in the calling thread's queue (posted and input).
size_t PendingMessageCount();

// One message as a window procedure received it.
struct LoggedMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool posted = false;  // came through DispatchMessage rather than a send
};

// Records every message delivered to a window procedure while it lives (one log at a time;
// a second one replaces the first until it ends). The filter, when given, picks what to keep.
class MessageLog {
 public:
  explicit MessageLog(std::function<bool(const LoggedMessage&)> filter = nullptr);
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  std::vector<LoggedMessage> Entries() const;
  // The message numbers only, in order, optionally for one window.
  std::vector<UINT> Messages(HWND hwnd = nullptr) const;
  void Clear();

 private:
  MessageLog* previous_;
};

}  // namespace plat::win
