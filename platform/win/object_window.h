// Windows whose messages an object answers: a control's own window class, and the standard
// child windows a control subclasses so that their messages reach it first. One window
// procedure serves every such class; the object is named by a member function pointer.
//
// The object's window: CreateWindowExW's creation parameter is the object. WM_NCCREATE keeps
// it in the window's user data (GWLP_USERDATA); from then on every message goes to the
// handler, and WM_NCDESTROY lets go of it after the handler has seen it. An object that has
// a member AttachControlWindow(HWND) is told its window at WM_NCCREATE, before the handler,
// and null after WM_NCDESTROY. A message the handler leaves unhandled goes on to
// DefWindowProcW.
//
// The handler has one of the forms
//   LRESULT Object::Handler(UINT message, WPARAM, LPARAM, bool* handled)
//   LRESULT Object::Handler(HWND hwnd, UINT message, WPARAM, LPARAM, bool* handled)
// the second for an object with more than one window of the class.
//
// Keep: the reference-counted interface through which the object is kept alive while its
// window handles a message, even one that releases the object's last outside reference
// (void for an object the window does not keep).
#pragma once

#include "platform/com/ole_control.h"
#include "platform/com/unknown.h"
#include "platform/gdi/objects.h"
#include "platform/win/window.h"

namespace plat::win {

namespace detail {

template <class Handler>
struct HandlerTraits;
template <class Object>
struct HandlerTraits<LRESULT (Object::*)(UINT, WPARAM, LPARAM, bool*)> {
  using Type = Object;
  static LRESULT Call(Object* object, LRESULT (Object::*handler)(UINT, WPARAM, LPARAM, bool*), HWND,
                      UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    return (object->*handler)(message, wParam, lParam, handled);
  }
};
template <class Object>
struct HandlerTraits<LRESULT (Object::*)(HWND, UINT, WPARAM, LPARAM, bool*)> {
  using Type = Object;
  static LRESULT Call(Object* object, LRESULT (Object::*handler)(HWND, UINT, WPARAM, LPARAM, bool*),
                      HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    return (object->*handler)(hwnd, message, wParam, lParam, handled);
  }
};

// Holds a reference to the object for the length of one message (none for Keep void).
template <class Keep>
struct KeepAlive {
  template <class Object>
  explicit KeepAlive(Object* object) : ref(static_cast<Keep*>(object)) {}
  CComPtr<Keep> ref;
};
template <>
struct KeepAlive<void> {
  template <class Object>
  explicit KeepAlive(Object*) {}
};

}  // namespace detail

template <auto Handler, class Keep = void>
LRESULT ObjectWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using Traits = detail::HandlerTraits<decltype(Handler)>;
  using Object = typename Traits::Type;
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Object*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  detail::KeepAlive<Keep> keep(self);
  constexpr bool kTellsWindow = requires(Object * o) { o->AttachControlWindow(hwnd); };
  if constexpr (kTellsWindow) {
    if (message == WM_NCCREATE) self->AttachControlWindow(hwnd);
  }
  bool handled = false;
  const LRESULT result = Traits::Call(self, Handler, hwnd, message, wParam, lParam, &handled);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if constexpr (kTellsWindow) self->AttachControlWindow(nullptr);
  }
  if (handled) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers, once in the process, the window class `name` whose windows' messages Handler
// answers (ObjectWindowProc), painted on `background` (null: the object paints it all).
template <auto Handler, class Keep = void>
void RegisterObjectWindowClass(const char16_t* name, HBRUSH background, UINT class_style = 0) {
  static const bool registered = [&] {
    WNDCLASSEXW wc;
    wc.style = class_style;
    wc.lpfnWndProc = &ObjectWindowProc<Handler, Keep>;
    wc.lpszClassName = name;
    wc.hbrBackground = background;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// The window of a control (WS_CHILD of parent, of class window_class, for object): at
// `position`, or at the origin in its design size when the container gives no place.
inline HWND CreateObjectWindow(const char16_t* window_class, DWORD style, HWND parent,
                               LPCRECT position, LONG design_cx, LONG design_cy, void* object,
                               DWORD ex_style = 0) {
  const RECT r = position ? *position : RECT{0, 0, design_cx, design_cy};
  return CreateWindowExW(ex_style, window_class, u"", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, nullptr, nullptr, object);
}

// Moves a control's window, when it has one, to its place in the container.
inline void MoveObjectWindow(HWND hwnd, const RECTL& position) {
  if (!hwnd || !IsWindow(hwnd)) return;
  MoveWindow(hwnd, position.left, position.top, position.right - position.left,
             position.bottom - position.top, TRUE);
}

// Destroys a control's window, when it has one, and forgets it.
inline void DestroyObjectWindow(HWND* hwnd) {
  if (*hwnd && IsWindow(*hwnd)) DestroyWindow(*hwnd);
  *hwnd = nullptr;
}

// The procedure of a subclassed child window: the object stands in the window property
// `Prop`, sees each message first (Handler, the first form above), and DefaultProc gives
// the child's own procedure, which takes what the object leaves. A window without the
// property (the object has let go of it) goes to DefWindowProcW.
template <auto Handler, auto DefaultProc, const char16_t* Prop, class Keep = void>
LRESULT SubclassedChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using Object = typename detail::HandlerTraits<decltype(Handler)>::Type;
  auto* self = static_cast<Object*>(GetPropW(hwnd, Prop));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  detail::KeepAlive<Keep> keep(self);
  const WNDPROC next = (self->*DefaultProc)();
  bool handled = false;
  const LRESULT result = (self->*Handler)(message, wParam, lParam, &handled);
  if (handled) return result;
  return CallWindowProcW(next, hwnd, message, wParam, lParam);
}

}  // namespace plat::win
