// The windowed control double of page tests.
#include "testing/page_control.h"

#include <algorithm>

#include "platform/com/class_registry.h"
#include "platform/win/window.h"

namespace testkit {
namespace {

constexpr const char16_t* kWindowClass = u"TestPageControl";
constexpr const char16_t* kControlProp = u"TestPageControlObject";

}  // namespace

HRESULT PageControl::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  offered.push_back({msg->message, msg->wParam});
  bool take = msg->message == WM_KEYDOWN &&
              std::find(take_keys.begin(), take_keys.end(), msg->wParam) != take_keys.end();
  return take ? S_OK : S_FALSE;
}

LRESULT PageControl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<PageControl*>(GetPropW(hwnd, kControlProp));
  if (self) {
    switch (message) {
      case WM_SETFOCUS:
        self->ControlFocusChanged(true);
        break;
      case WM_KILLFOCUS:
        self->ControlFocusChanged(false);
        break;
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_CHAR:
        self->received.push_back({message, wParam});
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND PageControl::CreateControlWindow(HWND parent, LPCRECT position) {
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &PageControl::WindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  if (!parent) return nullptr;
  RECT place = position ? *position : RECT{};
  HWND window = CreateWindowExW(0, kWindowClass, nullptr, WS_CHILD | WS_VISIBLE, place.left,
                                place.top, place.right - place.left, place.bottom - place.top,
                                parent, nullptr, nullptr, nullptr);
  if (window) SetPropW(window, kControlProp, this);
  return window;
}

void PageControl::MoveControlWindow(const RECTL& place) {
  MoveWindow(Window(), place.left, place.top, place.right - place.left, place.bottom - place.top,
             TRUE);
}

void PageControl::DestroyControlWindow() {
  if (IsWindow(Window())) DestroyWindow(Window());
}

HRESULT RegisterPageControl() {
  return plat::RegisterComClassOf<PageControl>(kPageControlClsid, kPageControlProgId,
                                               u"Testkit.PageControl", u"Page control double");
}

}  // namespace testkit
