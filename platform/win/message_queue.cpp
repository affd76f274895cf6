// The thread queues: a registry of per-thread queues, cross-thread sends that wait while
// delivering incoming sends, the retrieval order of GetMessage/PeekMessage, hooks, timers
// and the message log.
#include "platform/win/message_queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/thread.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

namespace plat::win {
namespace {

// How long a waiting loop sleeps before it looks again at work that does not wake it (tasks
// of the thread's plat::MessageLoop, timers on the steady clock).
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
// PumpPending stops after this many messages, so a window that never validates its update
// region cannot hold a test forever.
constexpr size_t kPumpLimit = 100000;

struct ThreadQueue;

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  bool notify = false;  // SendNotifyMessage: nobody waits
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct ThreadQueue {
  explicit ThreadQueue(DWORD t) : thread(t) {}
  const DWORD thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  UINT_PTR next_timer_id = 0x7FF0;
  std::optional<MessageLoop::Poster> loop_poster;
  bool closed = false;

  // Called without the mutex held. The poster is read under it: the queue's own thread sets
  // it at its first use under a message loop, while others may be posting.
  void Wake() {
    std::optional<MessageLoop::Poster> poster;
    {
      std::lock_guard lock(mutex);
      poster = loop_poster;
    }
    changed.notify_all();
    if (poster) poster->Post([] {});
  }
};

struct Registry {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& GetRegistry() {
  static Registry r;
  return r;
}

void CloseQueue(const std::shared_ptr<ThreadQueue>& q);

// Removes the thread's queue when the thread ends; senders still waiting get 0.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue;
  // The queue follows a message loop already: nothing more to set up on later uses.
  bool follows_loop = false;
  ~QueueOwner() {
    if (queue) CloseQueue(queue);
  }
};

thread_local QueueOwner own_queue;
thread_local std::function<bool()> idle_handler;
thread_local int in_send_from_other_thread = 0;
thread_local DWORD last_message_time = 0;

std::shared_ptr<ThreadQueue> FindQueue(DWORD thread) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.queues.find(thread);
  return it == r.queues.end() ? nullptr : it->second;
}

// The calling thread's queue, made on first use; it follows the thread's message loop.
ThreadQueue& OwnQueue() {
  if (!own_queue.queue) {
    DWORD self = GetCurrentThreadId();
    auto q = std::make_shared<ThreadQueue>(self);
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    r.queues[self] = q;
    own_queue.queue = q;
  }
  ThreadQueue& q = *own_queue.queue;
  if (own_queue.follows_loop) return q;
  if (MessageLoop* loop = MessageLoop::Current()) {
    std::lock_guard lock(q.mutex);
    if (!q.loop_poster) q.loop_poster = loop->GetPoster();
    own_queue.follows_loop = true;
  }
  return q;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
  if (thread == GetCurrentThreadId()) {
    OwnQueue();
    return own_queue.queue;
  }
  return FindQueue(thread);
}

void CloseQueue(const std::shared_ptr<ThreadQueue>& q) {
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    r.queues.erase(q->thread);
  }
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(q->mutex);
    q->closed = true;
    orphans.swap(q->incoming);
  }
  for (auto& s : orphans) {
    if (!s->sender) continue;
    std::lock_guard lock(s->sender->mutex);
    s->done = true;
    s->sender->changed.notify_all();
  }
}

// ---- Hooks ------------------------------------------------------------------------------

struct Hook {
  uintptr_t id;
  int kind;
  HOOKPROC proc;
  DWORD thread;
};

struct HookTable {
  std::mutex mutex;
  std::vector<Hook> hooks;  // oldest first
  uintptr_t next_id = 0x20000;
  // The size of hooks, written under the mutex: a message sent while no hook is set (nearly
  // every one) does not take the mutex to learn so.
  std::atomic<size_t> count{0};
  // Moves, under the mutex, with every hook set or removed: a thread's copy of the table made
  // at one value is the table while the value stays.
  std::atomic<uint64_t> generation{1};
};

HookTable& GetHooks() {
  static HookTable t;
  return t;
}

// The calling thread's copy of the hook table, so that a message sent while hooks are set
// walks the chain without the table's mutex. Trivially destructible: it stays usable by
// whatever a thread's or the process's ending still sends. A table larger than the copy holds
// is read under the mutex each time.
constexpr size_t kCopiedHooks = 16;
struct HookCopy {
  uint64_t generation = 0;  // 0: never made (the table's count starts at 1)
  size_t size = 0;
  bool whole = false;
  uint32_t kinds = 0;  // bit 1 << kind for each kind of hook this thread has
  std::array<Hook, kCopiedHooks> hooks{};
  // The chains walked as they are: the newest hook of this thread of each kind, and for each
  // hook the next older one of its kind and thread (null: none).
  std::array<HOOKPROC, 32> first{};
  std::array<HOOKPROC, kCopiedHooks> after{};
};
thread_local HookCopy hook_copy;

void CopyHooks(HookTable& t) {
  std::lock_guard lock(t.mutex);
  const DWORD self = GetCurrentThreadId();
  hook_copy.generation = t.generation.load(std::memory_order_relaxed);
  hook_copy.whole = t.hooks.size() <= kCopiedHooks;
  hook_copy.size = hook_copy.whole ? t.hooks.size() : 0;
  hook_copy.kinds = 0;
  hook_copy.first.fill(nullptr);
  for (size_t i = 0; i < hook_copy.size; ++i) {
    const Hook& h = t.hooks[i];
    hook_copy.hooks[i] = h;
    hook_copy.after[i] = nullptr;
    for (size_t j = i; j-- > 0;) {
      if (t.hooks[j].kind == h.kind && t.hooks[j].thread == h.thread) {
        hook_copy.after[i] = t.hooks[j].proc;
        break;
      }
    }
    if (h.thread == self && h.kind >= 0 && h.kind < 32) {
      hook_copy.kinds |= 1u << h.kind;
      hook_copy.first[static_cast<size_t>(h.kind)] = h.proc;  // the newest comes last
    }
  }
}

// The thread's copy, made again when the table changed since; null when the table does not fit.
inline const HookCopy* CopiedHooks() {
  HookTable& t = GetHooks();
  if (hook_copy.generation != t.generation.load(std::memory_order_acquire)) CopyHooks(t);
  return hook_copy.whole ? &hook_copy : nullptr;
}

// The kinds of hook (bit 1 << kind) this thread may have: none while no hook is set, every
// kind when the table is not copied.
inline uint32_t HookKindsOfThisThread() {
  if (GetHooks().count.load(std::memory_order_acquire) == 0) return 0;
  const HookCopy* copy = CopiedHooks();
  return copy ? copy->kinds : ~0u;
}

constexpr uint32_t KindBit(int kind) { return 1u << kind; }

// Whether this thread may have a hook of the kind (true when the table is not copied).
bool MayHaveHook(int kind) { return (HookKindsOfThisThread() & KindBit(kind)) != 0; }

// The hook to call after `after` (0: the first) in the chain of this kind on this thread;
// the newest hook is called first.
std::optional<Hook> NextHookIn(std::span<const Hook> hooks, int kind, DWORD thread,
                               uintptr_t after) {
  bool passed = after == 0;
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    if (!passed) {
      passed = it->id == after;
      continue;
    }
    if (it->kind == kind && it->thread == thread) return *it;
  }
  return std::nullopt;
}

std::optional<Hook> NextHook(int kind, DWORD thread, uintptr_t after) {
  HookTable& t = GetHooks();
  if (t.count.load(std::memory_order_acquire) == 0) return std::nullopt;
  if (const HookCopy* copy = CopiedHooks())
    return NextHookIn(std::span(copy->hooks.data(), copy->size), kind, thread, after);
  std::lock_guard lock(t.mutex);
  return NextHookIn(t.hooks, kind, thread, after);
}

// The procedure of the hook after the one of that handle in its chain (the next older hook of
// its kind and thread), in one pass over the table as it is now; null for none, or for a
// handle the table does not hold.
HOOKPROC HookAfter(uintptr_t id) {
  HookTable& t = GetHooks();
  if (t.count.load(std::memory_order_acquire) == 0) return nullptr;
  if (const HookCopy* copy = CopiedHooks()) {
    for (size_t i = copy->size; i-- > 0;) {
      if (copy->hooks[i].id == id) return copy->after[i];
    }
    return nullptr;
  }
  auto find = [id](std::span<const Hook> hooks) -> HOOKPROC {
    const Hook* current = nullptr;
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
      if (!current) {
        if (it->id == id) current = &*it;
      } else if (it->kind == current->kind && it->thread == current->thread) {
        return it->proc;
      }
    }
    return nullptr;
  };
  std::lock_guard lock(t.mutex);
  return find(t.hooks);
}

constexpr uint32_t kSendHookKinds = KindBit(WH_CALLWNDPROC) | KindBit(WH_CALLWNDPROCRET);

// Calls the newest hook of the kind on this thread, if any; the caller knows the thread may
// have one.
LRESULT CallFirstHook(int kind, int code, WPARAM wParam, LPARAM lParam) {
  if (GetHooks().count.load(std::memory_order_acquire) == 0) return 0;
  if (const HookCopy* copy = CopiedHooks(); copy && kind >= 0 && kind < 32) {
    const HOOKPROC first = copy->first[static_cast<size_t>(kind)];
    return first ? first(code, wParam, lParam) : 0;
  }
  auto hook = NextHook(kind, GetCurrentThreadId(), 0);
  return hook ? hook->proc(code, wParam, lParam) : 0;
}

LRESULT CallHooks(int kind, int code, WPARAM wParam, LPARAM lParam) {
  return MayHaveHook(kind) ? CallFirstHook(kind, code, wParam, lParam) : 0;
}

// ---- Message log ------------------------------------------------------------------------

// Whether a log is active, written under the log's mutex: a message delivered while none is
// (nearly every one) neither takes the mutex nor reaches the log's state to learn so.
std::atomic<bool> log_any{false};

struct LogState {
  std::mutex mutex;
  MessageLog* active = nullptr;
  std::map<const MessageLog*, std::vector<LoggedMessage>> entries;
  std::map<const MessageLog*, std::function<bool(const LoggedMessage&)>> filters;
};

LogState& GetLog() {
  static LogState s;
  return s;
}

void RecordInLog(const LoggedMessage& m) {
  LogState& s = GetLog();
  std::function<bool(const LoggedMessage&)> filter;
  {
    std::lock_guard lock(s.mutex);
    if (!s.active) return;
    filter = s.filters[s.active];
  }
  if (filter && !filter(m)) return;
  std::lock_guard lock(s.mutex);
  if (s.active) s.entries[s.active].push_back(m);
}

inline void Record(const LoggedMessage& m) {
  if (log_any.load(std::memory_order_acquire)) RecordInLog(m);
}

// ---- Sending ----------------------------------------------------------------------------

// The windows of this thread sent to last, each with its procedure and the windows' count
// when it was read; an entry holds while the count stays.
struct OwnWindow {
  HWND hwnd = nullptr;
  WNDPROC proc = nullptr;
  uint64_t generation = 0;
};
constexpr size_t kOwnWindows = 4;
thread_local std::array<OwnWindow, kOwnWindows> own_windows;
thread_local size_t own_windows_next = 0;

bool RecentOwnWindow(HWND hwnd, WNDPROC* proc, uint64_t* generation = nullptr) {
  if (!hwnd) return false;
  const uint64_t now = detail::WindowsGeneration();
  for (const OwnWindow& w : own_windows) {
    if (w.hwnd == hwnd && w.generation == now) {
      *proc = w.proc;
      if (generation) *generation = now;
      return true;
    }
  }
  return false;
}

void RememberOwnWindow(HWND hwnd, WNDPROC proc, uint64_t generation) {
  for (OwnWindow& w : own_windows) {
    if (w.hwnd == hwnd) {
      w = OwnWindow{hwnd, proc, generation};
      return;
    }
  }
  own_windows[own_windows_next] = OwnWindow{hwnd, proc, generation};
  own_windows_next = (own_windows_next + 1) % kOwnWindows;
}

// Sends through this thread's send hooks. `kinds` are the thread's hook kinds as the caller
// read them just before. With `proc` given, the window's procedure read at windows' count
// `generation`: it is called straight when the hooks left the window and the count as they were.
LRESULT SendOnThisThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool own,
                         uint32_t kinds, WNDPROC proc = nullptr, uint64_t generation = 0) {
  CWPSTRUCT cwp{lParam, wParam, message, hwnd};
  if (kinds & KindBit(WH_CALLWNDPROC))
    CallFirstHook(WH_CALLWNDPROC, HC_ACTION, own ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
  LRESULT result;
  if (proc && cwp.hwnd == hwnd && detail::WindowsGeneration() == generation) {
    Record(LoggedMessage{cwp.hwnd, cwp.message, cwp.wParam, cwp.lParam, false});
    result = proc(cwp.hwnd, cwp.message, cwp.wParam, cwp.lParam);
  } else {
    result = detail::Deliver(cwp.hwnd, cwp.message, cwp.wParam, cwp.lParam, false);
  }
  // A hook of the kind may have been set while the message was handled.
  if (MayHaveHook(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{result, lParam, wParam, message, hwnd};
    CallFirstHook(WH_CALLWNDPROCRET, HC_ACTION, own ? 1 : 0, reinterpret_cast<LPARAM>(&ret));
  }
  return result;
}

// Delivers the messages other threads sent to this one; answers how many.
size_t DeliverIncoming(ThreadQueue& q) {
  size_t n = 0;
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard lock(q.mutex);
      if (q.incoming.empty()) return n;
      s = q.incoming.front();
      q.incoming.pop_front();
    }
    ++in_send_from_other_thread;
    LRESULT result =
        SendOnThisThread(s->hwnd, s->message, s->wParam, s->lParam, false, HookKindsOfThisThread());
    --in_send_from_other_thread;
    ++n;
    if (s->sender) {
      std::lock_guard lock(s->sender->mutex);
      s->result = result;
      s->done = true;
      s->sender->changed.notify_all();
    }
  }
}

bool QueueSend(DWORD thread, std::shared_ptr<SentMessage> s) {
  auto target = FindQueue(thread);
  if (!target) return false;
  {
    std::lock_guard lock(target->mutex);
    if (target->closed) return false;
    target->incoming.push_back(std::move(s));
  }
  target->Wake();
  return true;
}

// ---- Retrieval --------------------------------------------------------------------------

bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (min || max) {
    if (m.message < min || m.message > max) return false;
  }
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t{-1})) return m.hwnd == nullptr;
  return m.hwnd == filter || IsChild(filter, m.hwnd);
}

bool TakeFrom(ThreadQueue& q, std::deque<MSG>& list, MSG* out, HWND filter, UINT min, UINT max,
              bool remove) {
  std::lock_guard lock(q.mutex);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!Matches(*it, filter, min, max)) continue;
    *out = *it;
    if (remove) list.erase(it);
    return true;
  }
  return false;
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= 0x00A9);
}

// Keys go to the window that has the focus when they are taken from the queue, not the one
// that had it when they were queued: a key that moves the focus (a click's editor, a Tab)
// sends the keys after it to the new focus, as typing ahead does on the platform.
bool TakeInputFrom(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  HWND focus = GetFocus();
  if (!focus) focus = GetActiveWindow();
  std::lock_guard lock(q.mutex);
  for (auto it = q.input.begin(); it != q.input.end(); ++it) {
    MSG m = *it;
    if (focus && IsKeyMessage(m.message)) m.hwnd = focus;
    if (!Matches(m, filter, min, max)) continue;
    *out = m;
    if (remove) q.input.erase(it);
    return true;
  }
  return false;
}

// Input goes through the keyboard and mouse hooks; a hook's non-zero answer drops it.
bool TakeInput(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  while (TakeInputFrom(q, out, filter, min, max, remove)) {
    int code = remove ? HC_ACTION : HC_NOREMOVE;
    LRESULT drop = 0;
    if (IsKeyMessage(out->message)) {
      if (remove) detail::ApplyKeyMessage(*out);
      if (out->message != WM_CHAR && out->message != WM_SYSCHAR) {
        drop = CallHooks(WH_KEYBOARD, code, out->wParam, out->lParam);
      }
    } else if (IsMouseMessage(out->message)) {
      MOUSEHOOKSTRUCT mh{out->pt, out->hwnd, 0, 0};
      drop = CallHooks(WH_MOUSE, code, out->message, reinterpret_cast<LPARAM>(&mh));
    }
    if (!drop) return true;
    if (!remove) {
      // Not removed and dropped: take it off now so the loop does not see it again.
      TakeInputFrom(q, out, filter, min, max, true);
    }
  }
  return false;
}

bool TakeTimer(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  uint64_t now = NowMs();
  std::lock_guard lock(q.mutex);
  for (Timer& t : q.timers) {
    if (t.due > now) continue;
    MSG m;
    m.hwnd = t.hwnd;
    m.message = WM_TIMER;
    m.wParam = t.id;
    m.lParam = reinterpret_cast<LPARAM>(t.proc);
    m.time = static_cast<DWORD>(now);
    if (!Matches(m, filter, min, max)) continue;
    // One WM_TIMER however many periods passed, as on the platform.
    if (remove) t.due = now + t.elapse;
    *out = m;
    return true;
  }
  return false;
}

bool TakePaint(MSG* out, HWND filter, UINT min, UINT max) {
  for (;;) {
    HWND h = detail::FindWindowToPaint(GetCurrentThreadId());
    if (!h) return false;
    if (UpdateRegion(h).empty()) {
      // Only the frame is invalid: it is drawn at once, no WM_PAINT is needed.
      RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW);
      if (detail::FindWindowToPaint(GetCurrentThreadId()) == h) return false;
      continue;
    }
    MSG m;
    m.hwnd = h;
    m.message = WM_PAINT;
    m.time = static_cast<DWORD>(NowMs());
    if (!Matches(m, filter, min, max)) return false;
    *out = m;
    return true;
  }
}

void RunLoopTasks() {
  if (MessageLoop* loop = MessageLoop::Current()) loop->RunPending();
}

bool Retrieve(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
  ThreadQueue& q = OwnQueue();
  for (;;) {
    DeliverIncoming(q);
    RunLoopTasks();
    DeliverIncoming(q);
    bool got = TakeFrom(q, q.posted, out, filter, min, max, remove) ||
               TakeInput(q, out, filter, min, max, remove);
    if (!got) {
      std::unique_lock lock(q.mutex);
      if (q.quit && (!(min || max) || (WM_QUIT >= min && WM_QUIT <= max))) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quit_code);
        out->time = static_cast<DWORD>(NowMs());
        if (remove) q.quit = false;
        got = true;
      }
    }
    got = got || TakePaint(out, filter, min, max) || TakeTimer(q, out, filter, min, max, remove);
    if (got) {
      last_message_time = out->time;
      CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
                reinterpret_cast<LPARAM>(out));
      return true;
    }
    if (!wait) return false;
    if (idle_handler && idle_handler()) continue;
    std::unique_lock lock(q.mutex);
    q.changed.wait_for(lock, kWaitSlice, [&] {
      return !q.incoming.empty() || !q.posted.empty() || !q.input.empty() || q.quit;
    });
  }
}

}  // namespace

namespace detail {

LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool posted) {
  WNDPROC proc = nullptr;
  // Messages are delivered on the window's own thread: a window of this thread sent to before,
  // with no window made, gone or subclassed since, has the procedure then read.
  if (!RecentOwnWindow(hwnd, &proc)) {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  Record(LoggedMessage{hwnd, message, wParam, lParam, posted});
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

bool SentMessagesWatched() {
  return GetHooks().count.load(std::memory_order_acquire) != 0 ||
         log_any.load(std::memory_order_acquire);
}

DWORD ThreadOf(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  return w ? w->thread : 0;
}

// The thread and the procedure of a window in one look-up; 0 for no window.
DWORD ThreadAndProc(HWND hwnd, WNDPROC* proc, uint64_t* generation) {
  Lock lock(Mutex());
  *generation = WindowsGeneration();
  Window* w = Find(hwnd);
  if (!w) return 0;
  *proc = w->proc;
  return w->thread;
}

bool RunIdleHandler() {
  if (!idle_handler) return false;
  // The handler may replace itself: it runs from a copy.
  std::function<bool()> handler = idle_handler;
  return handler();
}

void PostInput(DWORD thread_id, const MSG& msg) {
  auto q = QueueOf(thread_id);
  if (!q) return;
  {
    std::lock_guard lock(q->mutex);
    q->input.push_back(msg);
  }
  q->Wake();
}

void ForgetWindowTimers(HWND hwnd) {
  auto q = QueueOf(ThreadOf(hwnd));
  if (!q) return;
  std::lock_guard lock(q->mutex);
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd; }),
                  q->timers.end());
}

}  // namespace detail

void SetIdleHandler(std::function<bool()> handler) { idle_handler = std::move(handler); }

size_t PumpPending() {
  size_t n = 0;
  MSG msg;
  while (n < kPumpLimit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

size_t LiveHookCount() {
  HookTable& t = GetHooks();
  std::lock_guard lock(t.mutex);
  return t.hooks.size();
}

size_t PendingMessageCount() {
  ThreadQueue& q = OwnQueue();
  std::lock_guard lock(q.mutex);
  return q.posted.size() + q.input.size();
}

MessageLog::MessageLog(std::function<bool(const LoggedMessage&)> filter) {
  LogState& s = GetLog();
  std::lock_guard lock(s.mutex);
  previous_ = s.active;
  s.active = this;
  log_any.store(true, std::memory_order_release);
  s.entries[this];
  s.filters[this] = std::move(filter);
}

MessageLog::~MessageLog() {
  LogState& s = GetLog();
  std::lock_guard lock(s.mutex);
  if (s.active == this) s.active = previous_;
  log_any.store(s.active != nullptr, std::memory_order_release);
  s.entries.erase(this);
  s.filters.erase(this);
}

std::vector<LoggedMessage> MessageLog::Entries() const {
  LogState& s = GetLog();
  std::lock_guard lock(s.mutex);
  return s.entries[this];
}

std::vector<UINT> MessageLog::Messages(HWND hwnd) const {
  std::vector<UINT> out;
  for (const auto& e : Entries()) {
    if (!hwnd || e.hwnd == hwnd) out.push_back(e.message);
  }
  return out;
}

void MessageLog::Clear() {
  LogState& s = GetLog();
  std::lock_guard lock(s.mutex);
  s.entries[this].clear();
}

}  // namespace plat::win

using namespace plat::win;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Hooks of other threads never see this thread's sends: only this thread's are asked for.
  const uint32_t kinds = HookKindsOfThisThread();
  const bool hooks = (kinds & kSendHookKinds) != 0;
  WNDPROC proc = nullptr;
  uint64_t generation = 0;
  // A window of this thread that was sent to before, with no window gone or subclassed since,
  // is found without the lock.
  if (RecentOwnWindow(hwnd, &proc, &generation)) {
    if (hooks)
      return SendOnThisThread(hwnd, message, wParam, lParam, true, kinds, proc, generation);
    Record(LoggedMessage{hwnd, message, wParam, lParam, false});
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
  }
  DWORD target = detail::ThreadAndProc(hwnd, &proc, &generation);
  if (!target) return 0;
  if (target == GetCurrentThreadId()) {
    OwnQueue();
    RememberOwnWindow(hwnd, proc, generation);
    // Without hooks (which may change the message or the window's procedure) the window's
    // procedure is the one just read: it is called straight, as Deliver would call it.
    if (!hooks) {
      Record(LoggedMessage{hwnd, message, wParam, lParam, false});
      return proc ? proc(hwnd, message, wParam, lParam) : 0;
    }
    return SendOnThisThread(hwnd, message, wParam, lParam, true, kinds, proc, generation);
  }
  ThreadQueue& self = OwnQueue();
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->message = message;
  s->wParam = wParam;
  s->lParam = lParam;
  s->sender = own_queue.queue;
  if (!QueueSend(target, s)) return 0;
  // While waiting, messages sent to this thread are delivered, so that two threads that
  // send to each other both go on.
  for (;;) {
    DeliverIncoming(self);
    std::unique_lock lock(self.mutex);
    if (s->done) return s->result;
    self.changed.wait_for(lock, kWaitSlice, [&] { return s->done || !self.incoming.empty(); });
    if (s->done) return s->result;
  }
}

BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD target = detail::ThreadOf(hwnd);
  if (!target) return FALSE;
  if (target == GetCurrentThreadId()) {
    SendMessageW(hwnd, message, wParam, lParam);
    return TRUE;
  }
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->message = message;
  s->wParam = wParam;
  s->lParam = lParam;
  s->notify = true;
  return QueueSend(target, s) ? TRUE : FALSE;
}

namespace {
BOOL PostTo(DWORD thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOf(thread);
  if (!q) return FALSE;
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(plat::NowMs());
  GetCursorPos(&m.pt);
  {
    std::lock_guard lock(q->mutex);
    if (q->closed) return FALSE;
    q->posted.push_back(m);
  }
  q->Wake();
  return TRUE;
}
}  // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostTo(GetCurrentThreadId(), nullptr, message, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> top;
    {
      detail::Lock lock(detail::Mutex());
      top = detail::TopLevel().ToVector();
    }
    for (HWND h : top) PostMessageW(h, message, wParam, lParam);
    return TRUE;
  }
  DWORD target = detail::ThreadOf(hwnd);
  if (!target) return FALSE;
  return PostTo(target, hwnd, message, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostTo(thread_id, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exit_code) {
  ThreadQueue& q = OwnQueue();
  std::lock_guard lock(q.mutex);
  q.quit = true;
  q.quit_code = exit_code;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (!msg) return -1;
  Retrieve(msg, hwnd, filter_min, filter_max, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (!msg) return FALSE;
  return Retrieve(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0, false) ? TRUE
                                                                                       : FALSE;
}

BOOL WaitMessage() {
  MSG msg;
  Retrieve(&msg, nullptr, 0, 0, false, true);
  return TRUE;
}

BOOL InSendMessage() { return in_send_from_other_thread > 0; }
DWORD GetMessageTime() { return last_message_time; }

DWORD GetQueueStatus(UINT) {
  ThreadQueue& q = OwnQueue();
  std::lock_guard lock(q.mutex);
  return static_cast<DWORD>(q.posted.size() + q.input.size() + q.incoming.size());
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  // A window sent to lately from this thread is one of its own.
  WNDPROC proc = nullptr;
  if (!RecentOwnWindow(msg->hwnd, &proc) && detail::ThreadOf(msg->hwnd) != GetCurrentThreadId())
    return 0;
  return detail::Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  if (hwnd && detail::ThreadOf(hwnd) != GetCurrentThreadId()) return 0;
  ThreadQueue& q = OwnQueue();
  elapse_ms = std::max(elapse_ms, USER_TIMER_MINIMUM);
  std::lock_guard lock(q.mutex);
  uint64_t due = plat::NowMs() + elapse_ms;
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id && (hwnd || id)) {
      t.elapse = elapse_ms;
      t.proc = proc;
      t.due = due;
      return hwnd ? 1 : id;
    }
  }
  if (!hwnd) id = q.next_timer_id++;
  q.timers.push_back(Timer{hwnd, id, elapse_ms, proc, due});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  ThreadQueue& q = OwnQueue();
  std::lock_guard lock(q.mutex);
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q.timers.end()) return FALSE;
  q.timers.erase(it);
  // A WM_TIMER already retrieved is not recalled; none is queued ahead, as timers are made
  // at retrieval.
  return TRUE;
}

HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
  DWORD self = GetCurrentThreadId();
  if (!proc || (thread_id != 0 && thread_id != self)) return nullptr;
  switch (kind) {
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_CALLWNDPROCRET:
    case WH_KEYBOARD:
    case WH_MOUSE:
      break;
    default:
      return nullptr;
  }
  HookTable& t = GetHooks();
  std::lock_guard lock(t.mutex);
  uintptr_t id = t.next_id++;
  t.hooks.push_back(Hook{id, kind, proc, self});
  t.count.store(t.hooks.size(), std::memory_order_release);
  t.generation.fetch_add(1, std::memory_order_acq_rel);
  return reinterpret_cast<HHOOK>(id);
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  HOOKPROC next = HookAfter(reinterpret_cast<uintptr_t>(hook));
  return next ? next(code, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  HookTable& t = GetHooks();
  std::lock_guard lock(t.mutex);
  auto it = std::find_if(t.hooks.begin(), t.hooks.end(),
                         [&](const Hook& h) { return h.id == reinterpret_cast<uintptr_t>(hook); });
  if (it == t.hooks.end()) return FALSE;
  t.hooks.erase(it);
  t.count.store(t.hooks.size(), std::memory_order_release);
  t.generation.fetch_add(1, std::memory_order_acq_rel);
  return TRUE;
}
