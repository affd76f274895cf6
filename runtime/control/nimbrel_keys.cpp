// The runtime control's key routing: before the container sees a keystroke, the key-state
// table, the key maps, the tab keys and the active frame get it.
#include <exception>

#include "platform/sys/prompt.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "runtime/control/nimbrel.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/frame_registry.h"
#include "runtime/frames/key_routing.h"

namespace {

constexpr char16_t kRoutingErrorText[] = u"Message Exception error";
constexpr char16_t kRoutingErrorCaption[] = u"Nimbrel Message";
constexpr int kTabForward = 1;
constexpr int kTabBackward = 0;

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool IsKeyUp(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

DWORD ModifierState() {
  DWORD modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= KEYMOD_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= KEYMOD_CONTROL;
  if (GetKeyState(VK_MENU) < 0) modifiers |= KEYMOD_ALT;
  return modifiers;
}

}  // namespace

HRESULT CNimbrel::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  if (RouteKey(msg)) return S_OK;
  IOleClientSite* site = ClientSite();
  if (!site) return S_FALSE;
  plat::CComPtr<IOleControlSite> control_site = plat::ComQuery<IOleControlSite>(site);
  return control_site ? control_site->TranslateAccelerator(msg, ModifierState()) : S_FALSE;
}

bool CNimbrel::RouteKey(MSG* msg) {
  try {
    return RouteKeyUnguarded(msg);
  } catch (const std::exception&) {
    MessageBoxW(hwnd_, kRoutingErrorText, kRoutingErrorCaption, MB_OK);
    return false;
  }
}

bool CNimbrel::RouteKeyUnguarded(MSG* msg) {
  if (!manager_) return false;
  HWND top = manager_->GetTopWindow();
  const UINT message = msg->message;
  if (IsKeyDown(message)) manager_->KeyState().SetKey(msg->wParam & 0xFF, 1);
  if (IsKeyUp(message)) manager_->KeyState().SetKey(msg->wParam & 0xFF, 0);
  // The control's key maps: the same step as a frame's (a function may remove its own map).
  if (IsKeyDown(message) &&
      RunKeyMaps(manager_->KeyMaps(), manager_->KeyState()) == kKeyMapTaken) {
    return false;
  }
  if (message == WM_KEYDOWN) {
    CTabGroupStore& tabs = manager_->TabGroups();
    if (tabs.IsForwardKeyDown()) {
      manager_->StepTab(kTabForward);
    } else if (tabs.IsBackwardKeyDown()) {
      manager_->StepTab(kTabBackward);
    }
    top = manager_->GetTopWindow();
  }
  if (top == hwnd_) {
    if (!provider_object_) return false;
    if (provider_object_->FireFrameEvent(kFrameEventKeyboard, reinterpret_cast<LPARAM>(msg), 0) ==
        0) {
      TranslateMessage(msg);
      DispatchMessageW(msg);
    }
    return true;
  }
  if (!top || msg->hwnd == top) return false;
  LRESULT taken =
      SendMessageW(top, kFrameEventMessage, kFrameEventKeyboard, reinterpret_cast<LPARAM>(msg));
  if (taken || message == WM_NCACTIVATE) return true;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return true;
}
