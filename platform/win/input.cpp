// Focus, activation, capture, the two views of the key state, the cursor, and synthetic
// mouse and key input routed as real input is.
#include "platform/win/input.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/sys/clock.h"
#include "platform/sys/thread.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::Window;

namespace {

constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

struct ThreadInput {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND leave_tracked = nullptr;  // the window TME_LEAVE watches
  std::array<BYTE, 256> keys{};
};
thread_local ThreadInput thread_input;

struct AsyncInput {
  std::mutex mutex;
  std::array<BYTE, 256> keys{};
  POINT cursor{};
  HCURSOR cursor_shape = nullptr;
  // The last button press, for double clicks made by MouseDoubleClick.
};

AsyncInput& Async() {
  static AsyncInput a;
  return a;
}

bool AsyncDown(int vk) {
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  return (a.keys[static_cast<BYTE>(vk)] & kDown) != 0;
}

void SetAsync(int vk, bool down) {
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  BYTE& k = a.keys[static_cast<BYTE>(vk)];
  if (down && !(k & kDown)) k ^= kToggled;
  k = static_cast<BYTE>(down ? (k | kDown) : (k & ~kDown));
}

// The generic modifier of a left or right key, and the left key of a generic one.
int GenericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}
int LeftKey(int vk) {
  switch (vk) {
    case VK_SHIFT:
      return VK_LSHIFT;
    case VK_CONTROL:
      return VK_LCONTROL;
    case VK_MENU:
      return VK_LMENU;
    default:
      return 0;
  }
}

void SetSync(int vk, bool down) {
  BYTE& k = thread_input.keys[static_cast<BYTE>(vk)];
  if (down && !(k & kDown)) k ^= kToggled;
  k = static_cast<BYTE>(down ? (k | kDown) : (k & ~kDown));
}

bool IsThreadWindow(HWND hwnd) {
  return plat::win::detail::ThreadOf(hwnd) == GetCurrentThreadId();
}

HWND Activate(HWND hwnd, WORD how) {
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  if (hwnd && (!root || !IsThreadWindow(root))) return nullptr;
  HWND old = thread_input.active;
  if (old == root) return old;
  if (old && !IsWindow(old)) old = nullptr;
  thread_input.active = root;
  if (old) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                 reinterpret_cast<LPARAM>(root));
  }
  if (root && thread_input.active == root) {
    SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(root, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(root, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(root) ? 1 : 0),
                 reinterpret_cast<LPARAM>(old));
  } else if (!root && thread_input.focus) {
    SetFocus(nullptr);
  }
  return old;
}

}  // namespace

namespace plat::win::detail {

void ForgetWindowInput(HWND hwnd) {
  auto inside = [&](HWND h) { return h && (h == hwnd || IsChild(hwnd, h)); };
  if (thread_input.leave_tracked == hwnd) thread_input.leave_tracked = nullptr;
  if (inside(thread_input.capture)) ReleaseCapture();
  if (inside(thread_input.focus)) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    SetFocus(root != hwnd && inside(root) == false ? root : nullptr);
    if (inside(thread_input.focus)) thread_input.focus = nullptr;
  }
  if (thread_input.active == hwnd) {
    // The owner, else the next top-level window of the thread, takes the activation.
    HWND next = nullptr;
    {
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      if (w && w->owner && IsWindowVisible(w->owner) && IsWindowEnabled(w->owner)) next = w->owner;
      for (HWND h : TopLevel()) {
        if (next) break;
        Window* o = Find(h);
        if (h != hwnd && o && o->thread == GetCurrentThreadId() && (o->style & WS_VISIBLE) &&
            !(o->style & WS_DISABLED) && !o->destroying)
          next = h;
      }
    }
    Activate(next, WA_ACTIVE);
    if (thread_input.active == hwnd) thread_input.active = nullptr;
  }
}

void ApplyKeyMessage(const MSG& msg) {
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (!down && !up) return;
  int vk = static_cast<int>(msg.wParam & 0xFF);
  SetSync(vk, down);
  if (int left = LeftKey(vk)) {
    // The side keys follow what the keyboard reported for them.
    SetSync(left, AsyncDown(left));
    SetSync(left + 1, AsyncDown(left + 1));
  }
}

}  // namespace plat::win::detail

HWND SetFocus(HWND hwnd) {
  if (hwnd && (!IsWindow(hwnd) || !IsThreadWindow(hwnd))) return nullptr;
  if (hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (thread_input.active != root) Activate(root, WA_ACTIVE);
  }
  HWND old = thread_input.focus;
  if (old == hwnd) return old;
  if (old && !IsWindow(old)) old = nullptr;
  thread_input.focus = hwnd;
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && thread_input.focus == hwnd) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() {
  if (thread_input.focus && !IsWindow(thread_input.focus)) thread_input.focus = nullptr;
  return thread_input.focus;
}

HWND SetActiveWindow(HWND hwnd) { return Activate(hwnd, WA_ACTIVE); }

HWND GetActiveWindow() {
  if (thread_input.active && !IsWindow(thread_input.active)) thread_input.active = nullptr;
  return thread_input.active;
}

BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || GetActiveWindow() == hwnd; }
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  HWND old = thread_input.capture;
  if (hwnd && !IsThreadWindow(hwnd)) return nullptr;
  thread_input.capture = hwnd;
  if (old && old != hwnd && IsWindow(old)) {
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return old;
}

BOOL ReleaseCapture() {
  HWND old = thread_input.capture;
  thread_input.capture = nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  if (thread_input.capture && !IsWindow(thread_input.capture)) thread_input.capture = nullptr;
  return thread_input.capture;
}

SHORT GetKeyState(int vk) {
  BYTE k = thread_input.keys[static_cast<BYTE>(vk)];
  return static_cast<SHORT>(((k & kDown) ? 0xFF80 : 0) | (k & kToggled));
}

SHORT GetAsyncKeyState(int vk) { return AsyncDown(vk) ? static_cast<SHORT>(0x8000) : 0; }

BOOL GetKeyboardState(BYTE* state256) {
  if (!state256) return FALSE;
  std::copy(thread_input.keys.begin(), thread_input.keys.end(), state256);
  return TRUE;
}

BOOL SetKeyboardState(const BYTE* state256) {
  if (!state256) return FALSE;
  std::copy(state256, state256 + 256, thread_input.keys.begin());
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  *point = a.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  a.cursor = POINT{x, y};
  return TRUE;
}

namespace {

// The deepest visible window under a point given in `list`'s client coordinates. Disabled
// child windows are passed over, so their parent gets the point, as on the platform.
HWND Under(const plat::win::detail::HandleList& list, POINT p) {
  for (HWND h : list) {
    Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if ((w->style & WS_CHILD) && (w->style & WS_DISABLED)) continue;
    if (!PtInRect(&w->rect, p)) continue;
    POINT inner{p.x - w->rect.left - w->client.left, p.y - w->rect.top - w->client.top};
    RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    if (PtInRect(&client, inner) && !(w->style & WS_DISABLED)) {
      if (HWND c = Under(w->children, inner)) return c;
    }
    return h;
  }
  return nullptr;
}

}  // namespace

HWND WindowFromPoint(POINT screen_point) {
  Lock lock(Mutex());
  return Under(plat::win::detail::TopLevel(), screen_point);
}

HWND ChildWindowFromPoint(HWND parent, POINT client_point) {
  Lock lock(Mutex());
  Window* w = Find(parent);
  if (!w) return nullptr;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!PtInRect(&client, client_point)) return nullptr;
  for (HWND h : w->children) {
    Window* c = Find(h);
    if (c && PtInRect(&c->rect, client_point)) return h;
  }
  return parent;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  return MakeCursorHandle(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
}

HCURSOR SetCursor(HCURSOR cursor) {
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  HCURSOR old = a.cursor_shape;
  a.cursor_shape = cursor;
  return old;
}

HCURSOR GetCursor() {
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  return a.cursor_shape;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int vk = static_cast<int>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  char16_t ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) {
      ch = static_cast<char16_t>(vk - 'A' + 1);
    } else {
      ch = static_cast<char16_t>((shift != caps) ? vk : vk - 'A' + 'a');
    }
  } else if (vk >= '0' && vk <= '9' && !shift) {
    ch = static_cast<char16_t>(vk);
  } else if (vk == VK_SPACE) {
    ch = u' ';
  } else if (vk == VK_RETURN) {
    ch = u'\r';
  } else if (vk == VK_TAB) {
    ch = u'\t';
  } else if (vk == VK_BACK) {
    ch = 8;
  } else if (vk == VK_ESCAPE) {
    ch = 27;
  }
  if (!ch) return FALSE;
  PostMessageW(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
  return TRUE;
}

namespace plat::win {

void SetKeyDown(int vk, bool down) {
  SetAsync(vk, down);
  SetSync(vk, down);
  if (int generic = GenericKey(vk); generic != vk) {
    bool any = AsyncDown(LeftKey(generic)) || AsyncDown(LeftKey(generic) + 1);
    SetAsync(generic, any);
    SetSync(generic, any);
  }
}

void SetKeyToggled(int vk, bool toggled) {
  BYTE& k = thread_input.keys[static_cast<BYTE>(vk)];
  k = static_cast<BYTE>(toggled ? (k | kToggled) : (k & ~kToggled));
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  BYTE& ak = a.keys[static_cast<BYTE>(vk)];
  ak = static_cast<BYTE>(toggled ? (ak | kToggled) : (ak & ~kToggled));
}

void ResetInput() {
  thread_input.keys.fill(0);
  AsyncInput& a = Async();
  std::lock_guard lock(a.mutex);
  a.keys.fill(0);
}

namespace {

WPARAM MouseKeyState() {
  WPARAM s = 0;
  if (AsyncDown(VK_LBUTTON)) s |= MK_LBUTTON;
  if (AsyncDown(VK_RBUTTON)) s |= MK_RBUTTON;
  if (AsyncDown(VK_MBUTTON)) s |= MK_MBUTTON;
  if (AsyncDown(VK_SHIFT)) s |= MK_SHIFT;
  if (AsyncDown(VK_CONTROL)) s |= MK_CONTROL;
  return s;
}

int ButtonKey(MouseButton b) {
  return b == MouseButton::kLeft ? VK_LBUTTON : b == MouseButton::kRight ? VK_RBUTTON : VK_MBUTTON;
}

// The client message of a button event: base is WM_LBUTTONDOWN, WM_RBUTTONDOWN or
// WM_MBUTTONDOWN; offset 0 down, 1 up, 2 double click.
UINT ButtonMessage(MouseButton b, int offset) {
  UINT base = b == MouseButton::kLeft ? WM_LBUTTONDOWN
              : b == MouseButton::kRight ? WM_RBUTTONDOWN
                                         : WM_MBUTTONDOWN;
  return base + static_cast<UINT>(offset);
}

// The window under the point that takes the mouse (a transparent part hands the point to
// the parent), and its hit code.
HWND MouseWindowAt(POINT pt, LRESULT* hit) {
  HWND target = WindowFromPoint(pt);
  if (!target) return nullptr;
  *hit = SendMessageW(target, WM_NCHITTEST, 0, PointToLParam(pt.x, pt.y));
  while (*hit == HTTRANSPARENT && GetParent(target)) {
    target = GetParent(target);
    *hit = SendMessageW(target, WM_NCHITTEST, 0, PointToLParam(pt.x, pt.y));
  }
  return target;
}

// Posts WM_MOUSELEAVE to the tracked window when the mouse is no longer over its client
// area, and ends the tracking.
void CheckLeave(POINT pt) {
  HWND tracked = thread_input.leave_tracked;
  if (!tracked) return;
  LRESULT hit = HTNOWHERE;
  HWND under = MouseWindowAt(pt, &hit);
  if (under == tracked && hit == HTCLIENT) return;
  thread_input.leave_tracked = nullptr;
  if (IsWindow(tracked)) PostMessageW(tracked, WM_MOUSELEAVE, 0, 0);
}

}  // namespace

namespace detail {
void CheckMouseLeave(POINT pt) { CheckLeave(pt); }
}  // namespace detail

namespace {

void Route(POINT pt, UINT client_message, WPARAM extra_high) {
  SetCursorPos(pt.x, pt.y);
  CheckLeave(pt);
  HWND target = GetCapture();
  LRESULT hit = HTCLIENT;
  if (!target) {
    target = MouseWindowAt(pt, &hit);
    if (!target) return;
  }
  if (!IsWindowEnabled(target)) return;  // input to a disabled window goes nowhere
  bool is_down = client_message == WM_LBUTTONDOWN || client_message == WM_RBUTTONDOWN ||
                 client_message == WM_MBUTTONDOWN || client_message == WM_LBUTTONDBLCLK ||
                 client_message == WM_RBUTTONDBLCLK || client_message == WM_MBUTTONDBLCLK;
  if (is_down && !GetCapture()) {
    HWND top = GetAncestor(target, GA_ROOT);
    if (target != GetActiveWindow()) {
      LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(client_message)));
      if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && GetActiveWindow() != top &&
          IsWindow(top)) {
        Activate(top, WA_CLICKACTIVE);
      }
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
  }
  if (!IsWindow(target)) return;
  if (client_message != WM_MOUSEWHEEL) {
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(client_message)));
  }
  MSG m;
  m.hwnd = target;
  m.time = static_cast<DWORD>(NowMs());
  m.pt = pt;
  if (client_message == WM_MOUSEWHEEL) {
    // The wheel goes to the focus window, with the screen point.
    HWND focus = GetFocus();
    m.hwnd = focus ? focus : target;
    m.message = WM_MOUSEWHEEL;
    m.wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyState()), static_cast<WORD>(extra_high));
    m.lParam = PointToLParam(pt.x, pt.y);
  } else if (hit == HTCLIENT) {
    POINT c = pt;
    ScreenToClient(target, &c);
    m.message = client_message;
    if (client_message >= WM_LBUTTONDOWN && client_message <= WM_MBUTTONDBLCLK &&
        (client_message - WM_LBUTTONDOWN) % 3 == 2) {
      // A double click needs CS_DBLCLKS; without it the window sees a second press.
      Lock lock(Mutex());
      Window* w = Find(target);
      if (w && !(w->window_class->style & CS_DBLCLKS)) m.message = client_message - 2;
    }
    m.wParam = MouseKeyState();
    m.lParam = PointToLParam(c.x, c.y);
  } else {
    // Non-client messages: WM_NC* = client message - (WM_MOUSEMOVE - WM_NCMOUSEMOVE).
    m.message = client_message - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    m.wParam = static_cast<WPARAM>(hit);
    m.lParam = PointToLParam(pt.x, pt.y);
  }
  detail::PostInput(detail::ThreadOf(m.hwnd), m);
}

}  // namespace

void MouseMove(POINT pt) { Route(pt, WM_MOUSEMOVE, 0); }

void MouseDown(POINT pt, MouseButton button) {
  SetAsync(ButtonKey(button), true);
  Route(pt, ButtonMessage(button, 0), 0);
}

void MouseUp(POINT pt, MouseButton button) {
  SetAsync(ButtonKey(button), false);
  Route(pt, ButtonMessage(button, 1), 0);
}

void MouseDoubleClick(POINT pt, MouseButton button) {
  SetAsync(ButtonKey(button), true);
  Route(pt, ButtonMessage(button, 2), 0);
}

void MouseWheel(POINT pt, int delta) {
  Route(pt, WM_MOUSEWHEEL, static_cast<WORD>(static_cast<SHORT>(delta)));
}

void Click(POINT pt, MouseButton button) {
  MouseDown(pt, button);
  MouseUp(pt, button);
}

namespace {

void Key(int vk, bool down) {
  bool was_down = AsyncDown(vk);
  SetAsync(vk, down);
  int generic = GenericKey(vk);
  if (generic != vk) {
    SetAsync(generic, AsyncDown(LeftKey(generic)) || AsyncDown(LeftKey(generic) + 1));
  } else if (int left = LeftKey(vk)) {
    SetAsync(left, down);
  }
  bool alt = AsyncDown(VK_MENU);
  bool sys = (alt && generic != VK_CONTROL) || generic == VK_MENU || vk == VK_F10;
  HWND target = GetFocus();
  if (!target) {
    // Without a focus window the active window gets the keys as system keys.
    target = GetActiveWindow();
    sys = true;
  }
  if (!target) return;
  MSG m;
  m.hwnd = target;
  m.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  m.wParam = static_cast<WPARAM>(generic);
  // Keystroke flags: repeat count 1, context (Alt) bit 29, previous state bit 30,
  // transition bit 31.
  uint32_t flags = 1;
  if (alt) flags |= 1u << 29;
  if (was_down) flags |= 1u << 30;
  if (!down) flags |= (1u << 30) | (1u << 31);
  m.lParam = static_cast<LPARAM>(flags);
  m.time = static_cast<DWORD>(NowMs());
  GetCursorPos(&m.pt);
  detail::PostInput(detail::ThreadOf(target), m);
}

}  // namespace

void KeyDown(int vk) { Key(vk, true); }
void KeyUp(int vk) { Key(vk, false); }
void KeyPress(int vk) {
  Key(vk, true);
  Key(vk, false);
}

void TypeText(std::u16string_view text) {
  HWND target = GetFocus();
  if (!target) return;
  for (char16_t c : text) {
    MSG m;
    m.hwnd = target;
    m.message = WM_CHAR;
    m.wParam = c;
    m.lParam = 1;
    m.time = static_cast<DWORD>(NowMs());
    detail::PostInput(detail::ThreadOf(target), m);
  }
}

}  // namespace plat::win

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = thread_input.leave_tracked ? TME_LEAVE : 0;
    track->hwndTrack = thread_input.leave_tracked;
    return TRUE;
  }
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (track->dwFlags & TME_CANCEL) {
    if (thread_input.leave_tracked == track->hwndTrack) thread_input.leave_tracked = nullptr;
    return TRUE;
  }
  if (!IsWindow(track->hwndTrack) || !IsThreadWindow(track->hwndTrack)) return FALSE;
  thread_input.leave_tracked = track->hwndTrack;
  POINT cursor;
  GetCursorPos(&cursor);
  plat::win::detail::CheckMouseLeave(cursor);
  return TRUE;
}
