// The window table: classes, creation and destruction, window data, text, properties and
// the parent/child/owner tree. Positions and show states are in window_pos.cpp.
#include "platform/win/window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/com/dispatch.h"
#include "platform/sys/last_error.h"
#include "platform/sys/thread.h"
#include "platform/win/drag_drop.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window_store.h"

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_ACCESS_DENIED_WINDOW = 5;

namespace plat::win {
namespace detail {
namespace {

struct Table {
  // By handle: a page makes thousands of windows and every call looks its window up.
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<std::shared_ptr<const WindowClass>> classes;
  HandleList top_level;
  std::set<Window*, ZOrderLess> top_level_paint;
  // (owner, owned) for every window with an owner: the windows DestroyWindow takes along,
  // in the order they were made (handles rise and are never reused).
  std::set<std::pair<uintptr_t, uintptr_t>> owned;
  uintptr_t next_handle = 0x10010;
};

Table& GetTable() {
  static Table table;
  return table;
}

std::u16string ClassKey(LPCWSTR name) {
  if (!name) return {};
  if (!IS_INTRESOURCE(name)) return name;
  // An atom in place of a name: "#<n>", the way the platform spells built-in classes.
  std::u16string digits;
  for (auto n = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)); n; n /= 10) {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
  }
  std::u16string atom = u"#";
  atom += digits.empty() ? std::u16string(u"0") : digits;
  return atom;
}

std::shared_ptr<const WindowClass> FindClass(std::u16string_view name) {
  for (const auto& c : GetTable().classes) {
    if (EqualNoCaseAscii(c->name, name)) return c;
  }
  return nullptr;
}

}  // namespace

std::recursive_mutex& Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

namespace {
std::atomic<uint64_t> windows_generation{1};
std::atomic<uint64_t> data_generation{1};
}  // namespace

uint64_t WindowsGeneration() { return windows_generation.load(std::memory_order_acquire); }
void NoteWindowsChanged() {
  windows_generation.fetch_add(1, std::memory_order_acq_rel);
  data_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::array<FoundWindow, kFoundWindows> found_windows{};

Window* FindInTable(HWND hwnd) {
  const auto key = reinterpret_cast<uintptr_t>(hwnd);
  auto& windows = GetTable().windows;
  auto it = windows.find(key);
  if (it == windows.end()) return nullptr;
  FoundWindow& entry = FoundSlot(key);
  entry = {key, it->second.get()};
  return entry.window;
}

HandleList& TopLevel() { return GetTable().top_level; }

void HandleList::Insert(size_t index, HWND hwnd) {
  if (index == 0) {
    if (head_ == 0) {
      // Room in front as large as the list, as a vector doubles at its end.
      const size_t room = std::max<size_t>(size(), 4);
      slots_.insert(slots_.begin(), room, nullptr);
      head_ = room;
    }
    slots_[--head_] = hwnd;
    return;
  }
  slots_.insert(begin() + static_cast<std::ptrdiff_t>(index), hwnd);
}

void HandleList::Erase(size_t index) {
  if (index == 0) {
    slots_[head_++] = nullptr;
    if (empty()) {
      slots_.clear();
      head_ = 0;
    }
    return;
  }
  slots_.erase(begin() + static_cast<std::ptrdiff_t>(index));
}

bool ZOrderLess::operator()(const Window* a, const Window* b) const {
  return a->z_key != b->z_key
             ? a->z_key < b->z_key
             : reinterpret_cast<uintptr_t>(a->handle) < reinterpret_cast<uintptr_t>(b->handle);
}

namespace {

// Room between the keys of neighbours, so that a window put between two rarely makes the
// list number itself again.
constexpr int64_t kZKeySpacing = int64_t{1} << 20;
constexpr int64_t kZKeyFloor = INT64_MIN / 2;
constexpr int64_t kZKeyCeiling = INT64_MAX / 2;

// Gives the list's windows keys in even steps over the whole key range, from the front; their
// order, and with it every paint set that holds them, stays as it was. The steps are as wide
// as the range allows, so that windows put in one place one after another (each new window
// just behind the topmost ones) go a long way before the list numbers itself again.
void RenumberSiblings(const HandleList& list) {
  const int64_t step = std::max<int64_t>(
      kZKeySpacing, (kZKeyCeiling - kZKeyFloor) / static_cast<int64_t>(list.size() + 1));
  int64_t key = kZKeyFloor;
  for (HWND h : list) {
    key += step;
    if (Window* w = Find(h)) w->z_key = key;
  }
}

}  // namespace

void InsertSibling(HandleList& list, size_t index, Window& w) {
  index = std::min(index, list.size());
  Window* front = index > 0 ? Find(list[index - 1]) : nullptr;
  Window* back = index < list.size() ? Find(list[index]) : nullptr;
  list.Insert(index, w.handle);
  const bool lost = (index > 0 && !front) || (index + 1 < list.size() && !back);
  if (!lost && !front && !back) {
    w.z_key = 0;
  } else if (!lost && !front && back->z_key > kZKeyFloor) {
    w.z_key = back->z_key - kZKeySpacing;
  } else if (!lost && !back && front->z_key < kZKeyCeiling) {
    w.z_key = front->z_key + kZKeySpacing;
  } else if (!lost && front && back && back->z_key - front->z_key > 1) {
    // One step in front of the back neighbour while there is room: the next window put in
    // front of this one (as new windows go) still finds the gap to the front almost whole.
    w.z_key = back->z_key - std::min(kZKeySpacing, (back->z_key - front->z_key) / 2);
  } else {
    RenumberSiblings(list);
  }
}

void RemoveSibling(HandleList& list, HWND hwnd) {
  // Looked for from both ends at once: windows go newest first (the front) as often as
  // oldest first (the back), and a long list is then not walked whole for each.
  size_t front = 0, back = list.size();
  while (front < back) {
    if (list[front] == hwnd) {
      list.Erase(front);
      return;
    }
    if (list[--back] == hwnd) {
      list.Erase(back);
      return;
    }
    ++front;
  }
}

std::set<Window*, ZOrderLess>& TopLevelPaintOrder() { return GetTable().top_level_paint; }

std::vector<HWND> OwnedWindows(HWND owner) {
  std::vector<HWND> out;
  const auto key = reinterpret_cast<uintptr_t>(owner);
  auto& owned = GetTable().owned;
  for (auto it = owned.lower_bound({key, 0}); it != owned.end() && it->first == key; ++it) {
    out.push_back(reinterpret_cast<HWND>(it->second));
  }
  return out;
}

namespace {

void SetOwner(Window& w, HWND owner) {
  auto& owned = GetTable().owned;
  if (w.owner) {
    owned.erase({reinterpret_cast<uintptr_t>(w.owner), reinterpret_cast<uintptr_t>(w.handle)});
  }
  w.owner = owner;
  if (owner) {
    owned.emplace(reinterpret_cast<uintptr_t>(owner), reinterpret_cast<uintptr_t>(w.handle));
  }
}

}  // namespace

HandleList& Siblings(const Window& w) {
  if (w.parent) {
    if (Window* p = Find(w.parent)) return p->children;
  }
  return TopLevel();
}

HWND DesktopHandle() { return reinterpret_cast<HWND>(uintptr_t{0x10000}); }

void RegisterStandardClasses();

}  // namespace detail

size_t LiveWindowCount() {
  detail::Lock lock(detail::Mutex());
  return detail::GetTable().windows.size();
}

std::u16string ClassNameOf(HWND hwnd) {
  detail::Lock lock(detail::Mutex());
  if (hwnd == detail::DesktopHandle()) return u"#32769";
  detail::Window* w = detail::Find(hwnd);
  return w ? w->window_class->name : std::u16string();
}

std::u16string WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

FlashState GetFlashState(HWND hwnd) {
  detail::Lock lock(detail::Mutex());
  detail::Window* w = detail::Find(hwnd);
  return w ? FlashState{w->Rare().flash_flags, w->Rare().flash_count} : FlashState{};
}

HICON GetWindowIcon(HWND hwnd, WPARAM kind) {
  detail::Lock lock(detail::Mutex());
  detail::Window* w = detail::Find(hwnd);
  if (!w) return nullptr;
  const auto& icons = w->Rare().icons;
  auto it = icons.find(kind);
  return it == icons.end() ? nullptr : it->second;
}

}  // namespace plat::win

using plat::win::detail::data_generation;
using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::Window;
using plat::win::detail::WindowClass;

// ---- Classes ----------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name = plat::win::detail::ClassKey(wc->lpszClassName);
  Lock lock(Mutex());
  if (plat::win::detail::FindClass(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->window_extra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->icon = wc->hIcon;
  auto& classes = plat::win::detail::GetTable().classes;
  classes.push_back(std::move(c));
  return static_cast<ATOM>(0xC000 + classes.size());
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  std::u16string name = plat::win::detail::ClassKey(class_name);
  Lock lock(Mutex());
  auto& t = plat::win::detail::GetTable();
  // A class in use by a window stays.
  for (const auto& [key, w] : t.windows) {
    if (plat::EqualNoCaseAscii(w->window_class->name, name)) return FALSE;
  }
  auto it = std::find_if(t.classes.begin(), t.classes.end(),
                         [&](const auto& c) { return plat::EqualNoCaseAscii(c->name, name); });
  if (it == t.classes.end()) return FALSE;
  t.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* out) {
  plat::win::detail::RegisterStandardClasses();
  Lock lock(Mutex());
  auto c = plat::win::detail::FindClass(plat::win::detail::ClassKey(class_name));
  if (!c || !out) return FALSE;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbWndExtra = c->window_extra;
  out->hInstance = c->instance;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->hIcon = c->icon;
  out->lpszClassName = class_name;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  std::u16string name = plat::win::ClassNameOf(hwnd);
  if (!buffer || size <= 0 || name.empty()) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// ---- Creation and destruction -----------------------------------------------------------

namespace {

// The screen point of the next CW_USEDEFAULT top-level window: a cascade like the system's.
POINT NextDefaultPosition() {
  static int step = 0;
  int n = step++ % 8;
  return POINT{26 * (n + 1), 26 * (n + 1)};
}

void SendParentNotify(HWND child, UINT event) {
  HWND parent = nullptr;
  WPARAM id = 0;
  {
    Lock lock(Mutex());
    Window* w = Find(child);
    if (!w || !(w->style & WS_CHILD) || (w->ex_style & WS_EX_NOPARENTNOTIFY)) return;
    parent = w->parent;
    id = static_cast<WPARAM>(w->id);
  }
  if (parent) {
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), LOWORD(id)),
                 reinterpret_cast<LPARAM>(child));
  }
}

// Removes a window from the table; the caller sent the destruction messages.
void Unlink(HWND hwnd) {
  std::unique_ptr<Window> dead;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return;
    plat::win::detail::DetachFromPaintOrder(*w);
    // A child still listed (made while its parent went) paints no more through it.
    for (Window* below : w->paint_below) below->in_paint_order = false;
    plat::win::detail::SetOwner(*w, nullptr);
    plat::win::detail::RemoveSibling(plat::win::detail::Siblings(*w), hwnd);
    auto& table = plat::win::detail::GetTable();
    auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    dead = std::move(it->second);
    table.windows.erase(it);
    auto& entry = plat::win::detail::FoundSlot(reinterpret_cast<uintptr_t>(hwnd));
    if (entry.key == reinterpret_cast<uintptr_t>(hwnd)) entry = {};
    plat::win::detail::NoteWindowsChanged();
  }
}

void SendDestroy(HWND hwnd) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    Lock lock(Mutex());
    if (Window* w = Find(hwnd)) children = w->children.ToVector();
  }
  for (HWND c : children) {
    {
      Lock lock(Mutex());
      if (Window* cw = Find(c)) cw->destroying = true;
    }
    SendDestroy(c);
  }
}

void SendNcDestroy(HWND hwnd) {
  std::vector<HWND> children;
  {
    Lock lock(Mutex());
    if (Window* w = Find(hwnd)) children = w->children.ToVector();
  }
  for (HWND c : children) SendNcDestroy(c);
  plat::win::detail::ForgetWindowTimers(hwnd);
  GetSystemMenu(hwnd, TRUE);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  plat::win::detail::ForgetWindowSurface(hwnd);
  plat::win::detail::ForgetInputContext(hwnd);
  plat::win::detail::ForgetDropTarget(hwnd);
  Unlink(hwnd);
}

}  // namespace

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  plat::win::detail::RegisterStandardClasses();
  plat::win::detail::InstallWindowDcProvider();
  // A class named by text is looked for by that text; only an atom is spelt out.
  std::u16string atom;
  std::u16string_view key;
  if (class_name && IS_INTRESOURCE(class_name)) {
    atom = plat::win::detail::ClassKey(class_name);
    key = atom;
  } else if (class_name) {
    key = class_name;
  }
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  {
    Lock lock(Mutex());
    auto cls = plat::win::detail::FindClass(key);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent == plat::win::detail::DesktopHandle()) parent = nullptr;
    if (parent && !Find(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (!(style & WS_CHILD)) {
      // A top-level window's "parent" is its owner, which is always a top-level window.
      owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
      parent = nullptr;
      // An overlapped window always has a caption.
      if (!(style & WS_POPUP)) style |= WS_CAPTION;
    }
    if (x == CW_USEDEFAULT) {
      POINT p = (style & WS_CHILD) ? POINT{0, 0} : NextDefaultPosition();
      x = p.x;
      y = p.y;
    }
    if (width == CW_USEDEFAULT) {
      width = (style & WS_CHILD) ? 0 : 640;
      height = (style & WS_CHILD) ? 0 : 480;
    }
    auto w = std::make_unique<Window>();
    auto& t = plat::win::detail::GetTable();
    hwnd = reinterpret_cast<HWND>(t.next_handle);
    t.next_handle += 4;
    w->handle = hwnd;
    w->window_class = cls;
    w->proc = cls->proc;
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->ex_style = ex_style;
    w->parent = parent;
    plat::win::detail::SetOwner(*w, owner);
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->instance = instance;
    w->thread = GetCurrentThreadId();
    w->extra.assign(static_cast<size_t>(std::max(cls->window_extra, 0)), 0);
    // New windows go in front of their siblings; a non-topmost one behind the topmost ones.
    auto& siblings = parent ? Find(parent)->children : t.top_level;
    size_t pos = 0;
    if (!(ex_style & WS_EX_TOPMOST)) {
      while (pos < siblings.size() && Find(siblings[pos]) &&
             (Find(siblings[pos])->ex_style & WS_EX_TOPMOST))
        ++pos;
    }
    plat::win::detail::InsertSibling(siblings, pos, *w);
    t.windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(w);
    // The windows' and the data count stay: a handle is never used again, so what a thread
    // keeps of the other windows holds, and nothing is kept of this one yet.
  }

  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent ? parent : owner;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  if (!(style & WS_CHILD)) {
    MINMAXINFO mmi;
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  }
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    SendNcDestroy(hwnd);
    return nullptr;
  }
  // The frame as the styles give it (WM_NCCALCSIZE), then the creation proper.
  plat::win::detail::RecalcClient(hwnd);
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RECT client;
  POINT origin;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return nullptr;  // destroyed inside WM_CREATE
    w->created = true;
    client = w->client;
    origin = POINT{w->rect.left + w->client.left, w->rect.top + w->client.top};
  }
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(client.right - client.left),
                          static_cast<WORD>(client.bottom - client.top)));
  SendMessageW(hwnd, WM_MOVE, 0, PointToLParam(origin.x, origin.y));
  SendParentNotify(hwnd, WM_CREATE);
  if (!IsWindow(hwnd)) return nullptr;
  if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
    ShowWindow(hwnd, (style & WS_MINIMIZE) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED);
  }
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindowW(LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, class_name, window_name, style, x, y, width, height, parent, menu,
                         instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED_WINDOW);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    for (HWND o : plat::win::detail::OwnedWindows(hwnd)) {
      if (!Find(o)->destroying) owned.push_back(o);
    }
  }
  SendParentNotify(hwnd, WM_DESTROY);
  if (IsWindowVisible(hwnd)) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  plat::win::detail::ForgetWindowInput(hwnd);
  for (HWND o : owned) DestroyWindow(o);
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  Lock lock(Mutex());
  return Find(hwnd) != nullptr || hwnd == plat::win::detail::DesktopHandle();
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetDesktopWindow() { return plat::win::detail::DesktopHandle(); }

// ---- Window data ------------------------------------------------------------------------

namespace {

// A window's data that a control reads on every message (its user data, id, procedure and
// extra bytes, its properties) changes only through SetWindowLongPtrW, SetPropW and RemovePropW
// and with the window's going, each of which moves the data count under the lock (a window
// made has a handle never used before, so no read of it is kept yet). A thread keeps its last few such reads with the count they were made at; a read again while
// the count stays answers without the lock.
void NoteDataChanged() { data_generation.fetch_add(1, std::memory_order_acq_rel); }

struct LongRead {
  HWND hwnd = nullptr;
  int index = 0;
  LONG_PTR value = 0;
  uint64_t generation = 0;  // 0: empty (the count starts at 1)
};
struct PropRead {
  HWND hwnd = nullptr;
  std::u16string key;
  void* value = nullptr;
  uint64_t generation = 0;
};
constexpr size_t kKeptReads = 4;
thread_local std::array<LongRead, kKeptReads> long_reads;
thread_local size_t next_long_read = 0;
thread_local std::array<PropRead, kKeptReads> prop_reads;
thread_local size_t next_prop_read = 0;

// Whether a name given as text is the kept one, read no further than the first difference.
bool SameName(const std::u16string& kept, LPCWSTR name) {
  for (size_t i = 0; i < kept.size(); ++i) {
    if (name[i] != kept[i]) return false;
  }
  return name[kept.size()] == 0;
}

// The style and the parent change in many places (showing, enabling, SetParent): not kept.
bool KeptIndex(int index) {
  return index >= 0 || index == GWLP_USERDATA || index == GWLP_ID || index == GWLP_WNDPROC ||
         index == GWLP_HINSTANCE;
}

// A window's value at index; false (with the last error set) when it has none. The caller holds
// the lock.
bool ReadLong(const Window& w, int index, LONG_PTR* out) {
  switch (index) {
    case GWLP_WNDPROC:
      *out = reinterpret_cast<LONG_PTR>(w.proc);
      return true;
    case GWLP_HINSTANCE:
      *out = reinterpret_cast<LONG_PTR>(w.instance);
      return true;
    case GWLP_HWNDPARENT:
      *out = reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
      return true;
    case GWLP_ID:
      *out = w.id;
      return true;
    case GWL_STYLE:
      *out = static_cast<LONG_PTR>(static_cast<LONG>(w.style));
      return true;
    case GWL_EXSTYLE:
      *out = static_cast<LONG_PTR>(static_cast<LONG>(w.ex_style));
      return true;
    case GWLP_USERDATA:
      *out = w.user_data;
      return true;
    default:
      break;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w.extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::memcpy(out, w.extra.data() + index, sizeof *out);
  return true;
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  const bool kept = KeptIndex(index);
  if (kept) {
    const uint64_t now = data_generation.load(std::memory_order_acquire);
    for (const LongRead& r : long_reads) {
      if (r.generation == now && r.hwnd == hwnd && r.index == index) return r.value;
    }
  }
  Lock lock(Mutex());
  const uint64_t generation = data_generation.load(std::memory_order_acquire);
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR value = 0;
  if (!ReadLong(*w, index, &value)) return 0;
  if (kept) {
    long_reads[next_long_read] = LongRead{hwnd, index, value, generation};
    next_long_read = (next_long_read + 1) % kKeptReads;
  }
  return value;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    if (!IsWindow(hwnd)) return 0;
    struct {
      DWORD styleOld, styleNew;
    } change{static_cast<DWORD>(old), static_cast<DWORD>(value)};
    WPARAM which = static_cast<WPARAM>(static_cast<INT_PTR>(index));
    SendMessageW(hwnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&change));
    {
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      if (!w) return 0;
      if (index == GWL_STYLE) {
        // Visibility, minimized and maximized belong to ShowWindow.
        constexpr DWORD kKept = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;
        w->style = (change.styleNew & ~kKept) | (w->style & kKept);
      } else {
        w->ex_style = change.styleNew;
      }
    }
    SendMessageW(hwnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&change));
    return old;
  }
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      plat::win::detail::NoteWindowsChanged();
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      NoteDataChanged();
      return old;
    case GWLP_HWNDPARENT:
      // For a top-level window this sets the owner, as on the platform.
      old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
      if (!w->parent) plat::win::detail::SetOwner(*w, reinterpret_cast<HWND>(value));
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      NoteDataChanged();
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      NoteDataChanged();
      return old;
    default:
      break;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  NoteDataChanged();
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(
      SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

namespace {

// The name of a property as it is kept: a name as it is, an atom spelt "#<n>".
std::u16string_view PropKey(LPCWSTR name, std::u16string* atom) {
  if (!IS_INTRESOURCE(name)) return name;
  *atom = plat::win::detail::ClassKey(name);
  return *atom;
}

// The window's property of that name, or null. A subclassed control asks for its owner on
// every message, so the look-up copies nothing.
std::pair<std::u16string, void*>* FindProp(Window& w, std::u16string_view key) {
  for (auto& prop : w.props) {
    if (prop.first.size() == key.size() && std::equal(key.begin(), key.end(), prop.first.begin()))
      return &prop;
  }
  return nullptr;
}

}  // namespace

BOOL SetPropW(HWND hwnd, LPCWSTR name, void* data) {
  if (!name) return FALSE;
  std::u16string atom;
  const std::u16string_view key = PropKey(name, &atom);
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (auto* prop = FindProp(*w, key)) {
    prop->second = data;
  } else {
    w->props.emplace_back(std::u16string(key), data);
  }
  NoteDataChanged();
  return TRUE;
}

void* GetPropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  if (!IS_INTRESOURCE(name)) {
    const uint64_t now = data_generation.load(std::memory_order_acquire);
    for (const PropRead& r : prop_reads) {
      if (r.generation == now && r.hwnd == hwnd && SameName(r.key, name)) return r.value;
    }
  }
  std::u16string atom;
  const std::u16string_view key = PropKey(name, &atom);
  Lock lock(Mutex());
  const uint64_t generation = data_generation.load(std::memory_order_acquire);
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  auto* prop = FindProp(*w, key);
  void* value = prop ? prop->second : nullptr;
  PropRead& kept = prop_reads[next_prop_read];
  kept.hwnd = hwnd;
  kept.key.assign(key);
  kept.value = value;
  kept.generation = generation;
  next_prop_read = (next_prop_read + 1) % kKeptReads;
  return value;
}

void* RemovePropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::u16string atom;
  const std::u16string_view key = PropKey(name, &atom);
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  auto* prop = FindProp(*w, key);
  if (!prop) return nullptr;
  void* data = prop->second;
  w->props.erase(w->props.begin() + (prop - w->props.data()));
  NoteDataChanged();
  return data;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (process_id) *process_id = GetCurrentProcessId();
  return w->thread;
}

// ---- The tree ---------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  if (new_parent == plat::win::detail::DesktopHandle()) new_parent = nullptr;
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w || (new_parent && !Find(new_parent)) || hwnd == new_parent) return nullptr;
  for (HWND p = new_parent; p; p = Find(p)->parent) {
    if (p == hwnd) return nullptr;  // no cycles
  }
  HWND old = w->parent ? w->parent : plat::win::detail::DesktopHandle();
  plat::win::detail::DetachFromPaintOrder(*w);
  plat::win::detail::RemoveSibling(plat::win::detail::Siblings(*w), hwnd);
  w->parent = new_parent;
  plat::win::detail::InsertSibling(plat::win::detail::Siblings(*w), 0, *w);
  plat::win::detail::NotePaintState(*w);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT kind) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (kind) {
    case GA_PARENT:
      return w->parent ? w->parent : plat::win::detail::DesktopHandle();
    case GA_ROOT:
      while (w->parent) w = Find(w->parent);
      return w->handle;
    case GA_ROOTOWNER:
      while (w->parent || w->owner) w = Find(w->parent ? w->parent : w->owner);
      return w->handle;
    default:
      return nullptr;
  }
}

namespace plat::win::detail {

HWND SiblingMadeBefore(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  // Handles are handed out in rising order and never reused, so the latest sibling made
  // before this one holds the largest handle below its own.
  HWND best = nullptr;
  for (HWND h : Siblings(*w)) {
    if (reinterpret_cast<uintptr_t>(h) < reinterpret_cast<uintptr_t>(hwnd) &&
        reinterpret_cast<uintptr_t>(h) > reinterpret_cast<uintptr_t>(best)) {
      best = h;
    }
  }
  return best;
}

void ClearOwnStyleWhileMade(HWND hwnd, DWORD bits) {
  Lock lock(Mutex());
  if (Window* w = Find(hwnd)) w->style &= ~bits;
}

}  // namespace plat::win::detail

HWND GetWindow(HWND hwnd, UINT relation) {
  Lock lock(Mutex());
  if (hwnd == plat::win::detail::DesktopHandle()) {
    const auto& top = plat::win::detail::TopLevel();
    return relation == GW_CHILD && !top.empty() ? top.front() : nullptr;
  }
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_OWNER) return w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  auto& siblings = plat::win::detail::Siblings(*w);
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return it + 1 < siblings.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
      return it != siblings.begin() ? *(it - 1) : nullptr;
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  return GetWindow(hwnd ? hwnd : plat::win::detail::DesktopHandle(), GW_CHILD);
}

namespace {

bool EnumList(std::vector<HWND> list, const std::function<bool(HWND)>& visit, bool deep) {
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!visit(h)) return false;
    if (deep) {
      std::vector<HWND> children;
      {
        Lock lock(Mutex());
        if (Window* w = Find(h)) children = w->children.ToVector();
      }
      if (!EnumList(children, visit, true)) return false;
    }
  }
  return true;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC callback, LPARAM param) {
  if (!callback) return FALSE;
  std::vector<HWND> top;
  {
    Lock lock(Mutex());
    top = plat::win::detail::TopLevel().ToVector();
  }
  EnumList(
      top, [&](HWND h) { return callback(h, param) != FALSE; }, false);
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param) {
  if (!callback) return FALSE;
  std::vector<HWND> children;
  {
    Lock lock(Mutex());
    if (!parent || parent == plat::win::detail::DesktopHandle()) {
      children = plat::win::detail::TopLevel().ToVector();
    } else if (Window* w = Find(parent)) {
      children = w->children.ToVector();
    }
  }
  EnumList(
      children, [&](HWND h) { return callback(h, param) != FALSE; }, true);
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM param) {
  if (!callback) return FALSE;
  std::vector<HWND> top;
  {
    Lock lock(Mutex());
    for (HWND h : plat::win::detail::TopLevel()) {
      if (Find(h)->thread == thread_id) top.push_back(h);
    }
  }
  EnumList(
      top, [&](HWND h) { return callback(h, param) != FALSE; }, false);
  return TRUE;
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) {
  std::u16string key = class_name ? plat::win::detail::ClassKey(class_name) : u"";
  Lock lock(Mutex());
  std::vector<HWND> list;
  if (!parent || parent == plat::win::detail::DesktopHandle()) {
    list = plat::win::detail::TopLevel().ToVector();
  } else if (Window* p = Find(parent)) {
    list = p->children.ToVector();
  }
  auto it = list.begin();
  if (child_after) {
    it = std::find(list.begin(), list.end(), child_after);
    if (it != list.end()) ++it;
  }
  for (; it != list.end(); ++it) {
    Window* w = Find(*it);
    if (!w) continue;
    if (class_name && !plat::EqualNoCaseAscii(w->window_class->name, key)) continue;
    if (window_name && w->text != window_name) continue;
    return *it;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowExW(nullptr, nullptr, class_name, window_name);
}

// ---- Visibility and enabled state -------------------------------------------------------

BOOL IsWindowVisible(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  for (; w; w = w->parent ? Find(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (was_disabled == !enable) return was_disabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (!enable) {
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled;
}
