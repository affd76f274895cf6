// Inside the window layer: the table of windows and classes that every file of this folder
// works on. Not for use outside platform/win.
//
// Locking: one recursive mutex guards the table and every window's fields. It is never held
// while a window procedure, hook or callback runs, so procedures may call back into the
// layer from any depth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/defs.h"
#include "support/rare_block.h"

namespace plat::win::detail {

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int window_extra = 0;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
};

struct ScrollBar {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  bool shown = false;
  UINT disabled = ESB_ENABLE_BOTH;
};

// What few windows set: the minimized or maximized state with its places, the caption's
// drawn state, scroll bars, icons and flashing. A window gets it on the first write; until
// then it reads the defaults, and its restored rectangle is its rectangle.
struct WindowRare {
  // Restored rectangle while minimized or maximized, and the state itself.
  RECT normal{};
  UINT show_state = SW_SHOWNORMAL;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  POINT min_position{-1, -1};
  POINT max_position{-1, -1};
  bool caption_active = false;  // the last WM_NCACTIVATE's default handling drew it active
  std::array<ScrollBar, 2> scroll;
  std::map<WPARAM, HICON> icons;
  DWORD flash_flags = 0;
  UINT flash_count = 0;
};

struct Window;

// Orders windows of one sibling list as the list does, front first (by Window::z_key).
struct ZOrderLess {
  bool operator()(const Window* a, const Window* b) const;
};

// A z-ordered list of window handles, front first. New windows go in front, and windows
// leave from the front (newest first) as often as from the back (oldest first): the list
// keeps free room before its first handle as a vector keeps it after its last, so that a
// window put in front or taken from either end moves no other handle, however many
// siblings it has.
class HandleList {
 public:
  using const_iterator = std::vector<HWND>::const_iterator;
  size_t size() const { return slots_.size() - head_; }
  bool empty() const { return slots_.size() == head_; }
  HWND operator[](size_t i) const { return slots_[head_ + i]; }
  HWND front() const { return slots_[head_]; }
  HWND back() const { return slots_.back(); }
  const_iterator begin() const { return slots_.begin() + static_cast<std::ptrdiff_t>(head_); }
  const_iterator end() const { return slots_.end(); }
  std::reverse_iterator<const_iterator> rbegin() const { return std::make_reverse_iterator(end()); }
  std::reverse_iterator<const_iterator> rend() const { return std::make_reverse_iterator(begin()); }
  std::vector<HWND> ToVector() const { return {begin(), end()}; }
  // Puts the handle at index (at most size()).
  void Insert(size_t index, HWND hwnd);
  // Takes the handle at index (below size()) out.
  void Erase(size_t index);

 private:
  std::vector<HWND> slots_;
  size_t head_ = 0;  // slots before it are free
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<const WindowClass> window_class;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;  // null for top-level windows (their parent is the desktop)
  HWND owner = nullptr;
  HandleList children;  // z-order, front first
  // The window's place in its sibling list: keys rise from front to back (see InsertSibling).
  int64_t z_key = 0;
  RECT rect;    // window rectangle in the parent's client coordinates
  RECT client;  // client rectangle relative to the window's top-left corner
  std::u16string text;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  std::vector<BYTE> extra;
  HINSTANCE instance = nullptr;
  DWORD thread = 0;
  bool destroying = false;
  bool created = false;  // WM_CREATE has been answered
  // Painting: pending erase and frame (beside the flags above, so that they pack), the update
  // region as a list of client rectangles.
  bool erase = false;
  bool frame_dirty = false;
  std::vector<RECT> update;
  // What a message retrieval paints next, without walking the tree: the visible children
  // that need painting or hold such a window below them, front first, and whether this
  // window is in its parent's set (or the top-level one). Kept by NotePaintState.
  std::set<Window*, ZOrderLess> paint_below;
  support::RareBlock<WindowRare> rare;
  bool in_paint_order = false;
  // By name (an atom as "#<n>"), in the order set: a window holds a few, which a look-up
  // compares by length first.
  std::vector<std::pair<std::u16string, void*>> props;

  const WindowRare& Rare() const { return rare.Read(); }
  WindowRare& MutableRare() {
    if (!rare.Made()) rare.Write().normal = rect;
    return rare.Write();
  }
  UINT ShowState() const { return Rare().show_state; }
  // The rectangle the window takes when restored.
  const RECT& NormalRect() const { return rare.Made() ? rare.Read().normal : rect; }
};

std::recursive_mutex& Mutex();
using Lock = std::lock_guard<std::recursive_mutex>;

// The windows found last, each in the place its handle's low bits give: most calls ask again
// for one of a few windows (a control's own, its parent), answered here without hashing.
// Handles are never reused, and a window's entry goes with it. Under the lock.
struct FoundWindow {
  uintptr_t key = 0;
  Window* window = nullptr;
};
constexpr size_t kFoundWindows = 256;
extern std::array<FoundWindow, kFoundWindows> found_windows;
inline FoundWindow& FoundSlot(uintptr_t key) { return found_windows[(key >> 2) % kFoundWindows]; }
// The window from the table, kept in its slot; null when there is none.
Window* FindInTable(HWND hwnd);

// The window or null; the caller holds the lock.
inline Window* Find(HWND hwnd) {
  const auto key = reinterpret_cast<uintptr_t>(hwnd);
  const FoundWindow& entry = FoundSlot(key);
  if (entry.key == key && key) return entry.window;
  return FindInTable(hwnd);
}
// A count that changes, under the lock, whenever a window goes or its procedure changes: a
// window's procedure read at one count holds while the count stays. A window made changes
// no other window, and its handle was never used before, so making one leaves the count.
uint64_t WindowsGeneration();
void NoteWindowsChanged();
// The z-ordered list that holds the window (its parent's children or the top-level list).
HandleList& Siblings(const Window& w);
HandleList& TopLevel();
// Puts the window into its sibling list at index (front is 0) and gives it a z_key between
// its neighbours'; takes it out again. Every change of a sibling list goes through these,
// inside a DetachFromPaintOrder/NotePaintState pair when the window was in the list before.
void InsertSibling(HandleList& list, size_t index, Window& w);
void RemoveSibling(HandleList& list, HWND hwnd);

// Called, under the lock, after a window's update region, pending frame or visibility
// changed: the window joins or leaves its parent's paint set, and so up the tree.
void NotePaintState(Window& w);
// Takes the window out of its parent's paint set before it moves in the tree (z-order,
// parent) or goes; NotePaintState puts it back where it then belongs.
void DetachFromPaintOrder(Window& w);
// The visible top-level windows that need painting or hold such a window, front first.
std::set<Window*, ZOrderLess>& TopLevelPaintOrder();

// The windows a window owns, in the order they were made; the caller holds the lock.
std::vector<HWND> OwnedWindows(HWND owner);

// Client origin in screen coordinates; the caller holds the lock.
POINT ClientOriginOnScreen(const Window& w);
// The window rectangle in screen coordinates; the caller holds the lock.
RECT WindowRectOnScreen(const Window& w);

// The desktop window's handle (the parent of every top-level window).
HWND DesktopHandle();

// The sibling made just before the window (whatever the z-order since), or null; takes the
// lock.
HWND SiblingMadeBefore(HWND hwnd);

// Clears style bits of a control while it is being made (from its WM_NCCREATE), as the control
// keeps its own style: no WM_STYLECHANGING/WM_STYLECHANGED pair goes to it, nothing having
// subclassed it yet. Takes the lock.
void ClearOwnStyleWhileMade(HWND hwnd, DWORD bits);

// Delivers one message to the window's procedure (recorded by the message log), without
// hooks. `posted` tells the log how it came.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool posted);

// Non-client insets of a window of these styles (what DefWindowProc's WM_NCCALCSIZE takes).
RECT NonClientInsets(DWORD style, DWORD ex_style);

// Sends WM_NCCALCSIZE and keeps the client rectangle it gives.
void RecalcClient(HWND hwnd);

// Runs the thread's idle handler once, as a modal loop of the layer does when nothing is
// queued; answers what it answers (false without one).
bool RunIdleHandler();

// Queues an input message (keys, mouse) to a thread; wakes it.
void PostInput(DWORD thread_id, const MSG& msg);
// Called when a key message is taken off the queue: the thread's key state follows it.
void ApplyKeyMessage(const MSG& msg);
// The thread of a window, 0 for none; takes the lock.
DWORD ThreadOf(HWND hwnd);
// The thread of a window and its procedure in *proc, in one look-up, with the windows' count
// (WindowsGeneration) at that moment in *generation; 0 for no window (*proc then unchanged);
// takes the lock.
DWORD ThreadAndProc(HWND hwnd, WNDPROC* proc, uint64_t* generation);

// Whether a hook is set or a message log records, so that a message sent may be seen by more
// than the procedure it goes to.
bool SentMessagesWatched();

// Called by DestroyWindow: drops the window's timers, posted messages stay (their
// dispatch to a dead window does nothing).
void ForgetWindowTimers(HWND hwnd);
// Called by DestroyWindow: the thread's focus, activation and capture let go of it.
void ForgetWindowInput(HWND hwnd);
// Posts WM_MOUSELEAVE to the window TrackMouseEvent watches when the point has left it.
void CheckMouseLeave(POINT screen_point);

}  // namespace plat::win::detail
