// Windows: classes and window procedures, creation and destruction, styles, text, the
// parent/child/owner tree and its z-order, visibility and enabled state, window and client
// rectangles, placements, SetWindowPos/MoveWindow/ShowWindow, coordinate mapping and the
// default window procedure.
//
// What is modelled: every window lives in one process-wide table, belongs to the thread that
// created it and receives its messages on that thread. The screen is a rectangle of the
// system metrics (SM_CXSCREEN × SM_CYSCREEN); nothing is shown anywhere. Non-client areas
// follow the styles (caption, frames, borders, client edge, scroll bars) with the sizes of
// the system metrics, computed through WM_NCCALCSIZE. Minimized windows take the size
// SM_CXMINIMIZED × SM_CYMINIMIZED at the bottom-left of their parent; maximized child
// windows cover their parent's client area with their frame outside it, maximized
// top-level windows the work area likewise.
//
// Message sequences follow the platform for the calls made here, among them:
//   CreateWindowEx: WM_GETMINMAXINFO (top-level), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
//     WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to the parent (child), then ShowWindow when
//     WS_VISIBLE is given.
//   SetWindowPos: WM_WINDOWPOSCHANGING, WM_NCCALCSIZE (size or frame change),
//     WM_WINDOWPOSCHANGED, whose default handling sends WM_MOVE and WM_SIZE.
//   ShowWindow: WM_SHOWWINDOW (show state change), then as SetWindowPos; activation of a
//     top-level window unless the command says not to.
//   DestroyWindow: hides, lets go of focus, activation and capture, destroys owned windows,
//     WM_DESTROY parent first, WM_NCDESTROY children first.
//   DefWindowProc: WM_CLOSE destroys; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, SC_MINIMIZE,
//     SC_MAXIMIZE and SC_RESTORE show accordingly; WM_MOUSEACTIVATE and WM_SETCURSOR ask the
//     parent first; WM_ACTIVATE gives the window the focus; WM_PAINT validates.
#pragma once

#include <string>
#include <vector>

#include "platform/win/defs.h"
#include "platform/win/messages.h"

// Classes. A class name is matched without regard to ASCII case; an atom is never needed.
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
ATOM RegisterClassW(const WNDCLASSW* window_class);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);

// Creation and destruction. hMenu is the child id for a child window. Null on failure
// (unknown class, a parent that is not a window, WM_NCCREATE answering 0, WM_CREATE -1).
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID param);
HWND CreateWindowW(LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                   LPVOID param);
// Only the window's own thread may destroy it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDesktopWindow();

// Window data.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Style changes send WM_STYLECHANGING and WM_STYLECHANGED; a frame change takes effect on
// SetWindowPos(SWP_FRAMECHANGED), as on the platform.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
BOOL SetPropW(HWND hwnd, LPCWSTR name, void* data);
void* GetPropW(HWND hwnd, LPCWSTR name);
void* RemovePropW(HWND hwnd, LPCWSTR name);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

// The tree. GetParent answers the parent of a child window and the owner of any other.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND new_parent);
HWND GetAncestor(HWND hwnd, UINT kind);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);  // null: the frontmost top-level window
// Top-level windows front to back; the callback answers FALSE to stop.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM param);
// Every descendant, depth first, each parent before its children.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param);
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM param);
// By class and/or caption (null matches any); top-level windows only.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name);

// Visibility and state.
BOOL IsWindowVisible(HWND hwnd);  // the window and every ancestor have WS_VISIBLE
BOOL IsWindowEnabled(HWND hwnd);
// Sends WM_ENABLE on a change; a disabled window loses the focus. Answers whether the window
// was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);  // answers whether it was visible before
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height,
                  UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
// Records the request; tests read it with plat::win::FlashState. Answers whether the
// caption was drawn active before, as the platform does.
BOOL FlashWindowEx(const FLASHWINFO* info);

// Rectangles and coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);

// Scroll bars of a window (SB_HORZ, SB_VERT). Positions are clamped to
// [nMin, nMax - max(nPage - 1, 0)] as the platform does.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

namespace plat::win {

// What FlashWindowEx last asked of a window, and how many times it was asked.
struct FlashState {
  DWORD flags = 0;
  UINT requests = 0;
};
FlashState GetFlashState(HWND hwnd);

// The icons set by WM_SETICON through the default procedure.
HICON GetWindowIcon(HWND hwnd, WPARAM kind);

// Windows alive, for tests that check that everything was destroyed.
size_t LiveWindowCount();

// The class name as text (empty for an unknown window).
std::u16string ClassNameOf(HWND hwnd);
std::u16string WindowText(HWND hwnd);

}  // namespace plat::win
