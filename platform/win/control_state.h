// Inside the window layer: the plumbing of the standard controls. A control class T has a
// constructor T(HWND) and LRESULT Handle(UINT, WPARAM, LPARAM); ControlProc<T> keeps one T
// per window in the first pointer of the window's extra bytes, from WM_NCCREATE to
// WM_NCDESTROY. Not for use outside platform/win.
#pragma once

#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace plat::win::detail {

// The property that keeps a control's font.
inline constexpr const char16_t* kControlFontProp = u"#ControlFont";

template <class T>
T* ControlState(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

template <class T>
LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && !ControlState<T>(hwnd)) {
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new T(hwnd)));
  }
  T* state = ControlState<T>(hwnd);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete state;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // Every control keeps the font it is given (WM_SETFONT) and answers it (WM_GETFONT); a
  // control that passes the font on to its children still sees WM_SETFONT.
  if (message == WM_SETFONT) {
    SetPropW(hwnd, kControlFontProp, reinterpret_cast<void*>(wParam));
    if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
  } else if (message == WM_GETFONT) {
    return reinterpret_cast<LRESULT>(GetPropW(hwnd, kControlFontProp));
  }
  return state->Handle(message, wParam, lParam);
}

// Registers a control class whose state is T.
template <class T>
void RegisterControlClass(const char16_t* name, UINT class_style = CS_DBLCLKS) {
  WNDCLASSEXW wc;
  wc.style = class_style | CS_GLOBALCLASS;
  wc.lpfnWndProc = &ControlProc<T>;
  wc.cbWndExtra = static_cast<int>(sizeof(void*));
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

// The property of a combo box's pop-up list that names its combo box.
inline constexpr const char16_t* kComboOfListProp = u"#ComboOfList";

// Sends WM_COMMAND (id, code) from a control to its parent (its owner for a pop-up).
inline void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

}  // namespace plat::win::detail
