// Focus, activation, capture, key state and synthetic input.
//
// What is modelled: each thread has its own focus, active window and capture, as each
// thread's input state on the platform. Only top-level windows are active; activating a
// child activates its top-level window. The key state has two views: the asynchronous one
// (GetAsyncKeyState) changes when input is injected, the thread's one (GetKeyState) when the
// key message is retrieved from the queue, as on the platform. A test can set either.
//
// Synthetic input goes through the routing real input takes: a mouse event finds its window
// (the capture, else the deepest visible, enabled window under the point), asks it
// WM_NCHITTEST, sends WM_MOUSEACTIVATE and activates when a button goes down outside the
// active window, sends WM_SETCURSOR, and queues the client or non-client mouse message;
// a key event queues WM_KEYDOWN/WM_KEYUP (WM_SYSKEY* with Alt or F10) to the focus window,
// or to the active window when nothing has the focus. Queued input is delivered by the
// thread's message loop (GetMessage/PeekMessage, DispatchMessage), where the WH_KEYBOARD and
// WH_MOUSE hooks see it.
#pragma once

#include <string_view>

#include "platform/win/defs.h"

HWND SetFocus(HWND hwnd);  // WM_KILLFOCUS to the old, WM_SETFOCUS to the new; answers the old
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);  // answers the window active before
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Bit 0x8000 (the value is 0xFF80 as a SHORT) while down; bit 1 toggled (Caps Lock etc.).
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state256);
BOOL SetKeyboardState(const BYTE* state256);

// Mouse-leave tracking: with TME_LEAVE, the window is posted WM_MOUSELEAVE once when the
// mouse leaves it (at once when the mouse is not over it), and tracking ends; TME_CANCEL
// ends it; TME_QUERY fills in what is tracked. One window a thread is tracked. Hover
// tracking is not modelled (TME_HOVER is ignored).
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HWND WindowFromPoint(POINT screen_point);
// The child (direct) of parent under the client point, parent itself when none.
HWND ChildWindowFromPoint(HWND parent, POINT client_point);

// Cursors: the shape a window asked for last, identified by the IDC_ resource number.
inline HCURSOR MakeCursorHandle(int id) {
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
}
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
constexpr int IDC_HELP = 32651;
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace plat::win {

// Sets a key's state in both views (down, and the toggle bit when given).
void SetKeyDown(int vk, bool down);
void SetKeyToggled(int vk, bool toggled);
// Clears the keyboard and mouse button state of both views.
void ResetInput();

enum class MouseButton { kLeft, kRight, kMiddle };

// Mouse input at a screen point. Down and Up change the button state; DoubleClick sends
// the second press as a double click (the window class needs CS_DBLCLKS in its client area).
void MouseMove(POINT screen_point);
void MouseDown(POINT screen_point, MouseButton button = MouseButton::kLeft);
void MouseUp(POINT screen_point, MouseButton button = MouseButton::kLeft);
void MouseDoubleClick(POINT screen_point, MouseButton button = MouseButton::kLeft);
void MouseWheel(POINT screen_point, int delta);
// Down and up at the point.
void Click(POINT screen_point, MouseButton button = MouseButton::kLeft);

// Key input by virtual key.
void KeyDown(int vk);
void KeyUp(int vk);
void KeyPress(int vk);  // down and up
// Characters as a keyboard would give them after translation: WM_CHAR per UTF-16 unit.
void TypeText(std::u16string_view text);

}  // namespace plat::win
