// Frame windows: their templates, message handling and the modal loop of dialog frames.
#include "runtime/frames/frame_window.h"

#include <mutex>

#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"

namespace {

constexpr WPARAM kSizeMaximized = 2;
constexpr WPARAM kScMaximize2 = 0xF032;
constexpr WPARAM kScRestore2 = 0xF122;

plat::win::DialogTemplate Template(DWORD style, DWORD ex_style, const char16_t* caption,
                                   short cx, short cy) {
  plat::win::DialogTemplate t;
  t.style = style | DS_SETFONT;
  t.ex_style = ex_style;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.font_face = u"MS Shell Dlg";
  return t;
}

void SetResult(HWND hwnd, LRESULT value) { SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value); }

}  // namespace

void RegisterFrameTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    const DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
    plat::win::RegisterDialogTemplate(
        nullptr, kFrameTypeWindow,
        Template(child | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                     WS_MAXIMIZEBOX,
                 WS_EX_APPWINDOW, u"Nimbrel Frame", 186, 95));
    plat::win::RegisterDialogTemplate(nullptr, kFrameTypeBar,
                                      Template(child | DS_MODALFRAME, 0, u"", 171, 96));
    plat::win::RegisterDialogTemplate(nullptr, kFrameTypeSunken,
                                      Template(child | WS_SYSMENU, 0, u"", 186, 95));
    plat::win::RegisterDialogTemplate(
        nullptr, kFrameTypeTool,
        Template(child | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, u"Nimbrel Tool", 187, 94));
    plat::win::RegisterDialogTemplate(
        nullptr, kFrameTypeDialog,
        Template(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOOLWINDOW,
                 u"Modal Dialog", 201, 102));
    plat::win::RegisterDialogTemplate(
        nullptr, kFrameTypeDialogWindow,
        Template(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, u"Modal Dialog", 186, 90));
    plat::win::RegisterDialogTemplate(
        nullptr, kFrameTypeDialogSunken,
        Template(WS_POPUP | WS_SYSMENU | DS_MODALFRAME, 0, u"", 186, 90));
  });
}

bool IsDialogFrameType(ULONG type) {
  return type == kFrameTypeDialog || type == kFrameTypeDialogWindow ||
         type == kFrameTypeDialogSunken;
}

CFrameWindow::~CFrameWindow() {
  if (window_ && IsWindow(window_)) {
    SetWindowLongPtrW(window_, DWLP_USER, 0);
    DestroyWindow(window_);
  }
}

HWND CFrameWindow::Create(HWND parent) {
  if (!plat::win::FindDialogTemplate(nullptr, static_cast<int>(frame_type_))) return nullptr;
  window_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(static_cast<int>(frame_type_)), parent,
                               &FrameDialogProc, reinterpret_cast<LPARAM>(this));
  return window_;
}

INT_PTR CFrameWindow::RunModal(HWND owner) {
  if (!plat::win::FindDialogTemplate(nullptr, static_cast<int>(frame_type_))) return -1;
  return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(static_cast<int>(frame_type_)), owner,
                         &FrameDialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CFrameWindow::FrameDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CFrameWindow*>(lParam);
    if (!self) return TRUE;
    if (!self->window_) self->window_ = hwnd;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<CFrameWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self || self->window_ != hwnd) return FALSE;
  bool handled = false;
  // Docking sees every message first.
  if (LRESULT docked = 0; self->docking_.OnMessage(hwnd, message, lParam, &docked)) {
    SetResult(hwnd, docked);
    return TRUE;
  }
  INT_PTR result = self->OnMessage(message, wParam, lParam, &handled);
  if (!handled) return FALSE;
  SetResult(hwnd, result);
  return TRUE;
}

INT_PTR CFrameWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  switch (message) {
    case WM_MOVE:
      if (provider_) TrackPlacement(provider_->Placement(), window_);
      return 0;
    case WM_SIZE:
      OnSize(wParam);
      return 0;
    case WM_SHOWWINDOW:
      *handled = true;
      return 0;
    case WM_MOUSEACTIVATE:
      if (!modal_ && manager_) {
        HWND control = manager_->ControlWindow();
        SetActiveWindow(control);
        SendMessageW(control, WM_SETFOCUS, wParam, lParam);
        manager_->ActivateWindow(window_);
        SetActiveWindow(window_);
      }
      *handled = true;
      return lParam;
    case WM_NCPAINT:
      return OnNcPaint(wParam, lParam, handled);
    case WM_NCACTIVATE: {
      LRESULT r = OnNcActivate(wParam, lParam, handled);
      if (*handled) return r;
      // Default handling, then the caption buttons over the caption it drew.
      *handled = true;
      r = DefWindowProcW(window_, WM_NCACTIVATE, wParam, lParam);
      SendMessageW(window_, WM_NCPAINT, 1, 0);
      return r;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return OnNcLButton(message, lParam, handled);
    case WM_LBUTTONUP:
      return OnLButtonUp(lParam, handled);
    case WM_CAPTURECHANGED:
      if (pressed_button_ >= 0 && provider_) provider_->SetCaptionButtonPressed(pressed_button_, 0);
      pressed_button_ = -1;
      capture_ = 0;
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam, handled);
    case kFrameEventMessage:
      *handled = true;
      return provider_ ? provider_->FireFrameEvent(static_cast<LONG>(wParam), lParam, 0) : 0;
    default:
      return 0;
  }
}

void CFrameWindow::OnSize(WPARAM wParam) {
  if (!show_max_caption_ && wParam == kSizeMaximized) {
    LONG style = GetWindowLongW(window_, GWL_STYLE);
    SetWindowLongW(window_, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION));
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  }
  if (!provider_) return;
  provider_->FitBrowser();
  provider_->ResizeChildren();
  if (provider_->SizeEventEnable()) {
    PostMessageW(window_, kFrameEventMessage, kFrameEventSize, 0);
  }
}

LRESULT CFrameWindow::OnNcPaint(WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  DefWindowProcW(window_, WM_NCPAINT, wParam, lParam);
  if (provider_) provider_->DrawCaptionButtons();
  return 0;
}

LRESULT CFrameWindow::OnNcLButton(UINT message, LPARAM lParam, bool* handled) {
  int slot = provider_ ? provider_->HitCaptionButton(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
                       : -1;
  if (slot >= 0) {
    *handled = true;
    if (message == WM_NCLBUTTONDOWN) {
      SetCapture(window_);
      capture_ = 1;
      pressed_button_ = slot;
      provider_->SetCaptionButtonPressed(slot, 1);
    }
    return 0;
  }
  // A locked caption refuses dragging and double-clicks.
  if (provider_ && provider_->FrameLock()) *handled = true;
  return 0;
}

LRESULT CFrameWindow::OnLButtonUp(LPARAM lParam, bool* handled) {
  if (pressed_button_ < 0 || !provider_) return 0;
  *handled = true;
  // Releasing the capture forgets the button: keep it for the release.
  const int slot = pressed_button_;
  if (capture_) ReleaseCapture();
  capture_ = 0;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(window_, &p);
  int hit = provider_->HitCaptionButton(p.x, p.y);
  provider_->SetCaptionButtonPressed(slot, 0);
  pressed_button_ = -1;
  if (hit == slot) provider_->RunCaptionButton(slot);
  return 0;
}

LRESULT CFrameWindow::OnNcActivate(WPARAM wParam, LPARAM lParam, bool* handled) {
  if (modal_ || !manager_) return 0;
  HWND top = manager_->GetTopWindow();
  if (top && top != window_) {
    if (FindWindowEntry(top)) {
      SendMessageW(top, WM_NCACTIVATE, wParam, lParam);
      if (wParam) {
        *handled = true;
        return 0;
      }
    } else if (wParam) {
      manager_->ActivateWindow(window_);
    }
  } else if (top == window_) {
    if (!wParam && !IsDialogFrameType(frame_type_)) {
      *handled = true;  // the frame keeps its active caption
      return 0;
    }
    if (wParam) manager_->ActivateWindow(window_);
  }
  return 0;
}

LRESULT CFrameWindow::OnSysCommand(WPARAM wParam, bool* handled) {
  WPARAM command = wParam & 0xFFF0;
  if (wParam == kScMaximize2 || wParam == kScRestore2) command = wParam;
  switch (command) {
    case SC_CLOSE:
      *handled = true;
      if (modal_) {
        // The modal loop ends; a message wakes it if it waits for one.
        modal_ = 0;
        PostMessageW(window_, WM_NULL, 0, 0);
      } else {
        SendMessageW(window_, kFrameEventMessage, kFrameEventClose, 0);
        if (manager_) {
          PostMessageW(manager_->ControlWindow(), kFrameCloseMessage, 0,
                       reinterpret_cast<LPARAM>(window_));
        }
      }
      return 0;
    case SC_MINIMIZE:
    case SC_RESTORE:
    case kScRestore2: {
      *handled = true;
      LONG style = GetWindowLongW(window_, GWL_STYLE);
      SetWindowLongW(window_, GWL_STYLE, style | static_cast<LONG>(WS_CAPTION));
      bool minimize = command == SC_MINIMIZE;
      ShowWindow(window_, minimize ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
      PostMessageW(window_, kFrameEventMessage, minimize ? kFrameEventMinimize : kFrameEventRestore,
                   0);
      if (provider_) provider_->WindowResize();
      return 0;
    }
    case SC_MAXIMIZE:
    case kScMaximize2:
      PostMessageW(window_, kFrameEventMessage, kFrameEventMaximize, 0);
      return 0;
    default:
      return 0;
  }
}

INT_PTR CFrameWindow::OnInitDialog() {
  if (!modal_) return TRUE;
  if (!manager_ || !provider_ || FAILED(provider_->SetUpDialog(window_))) {
    EndDialog(window_, -1);
    return TRUE;
  }
  manager_->ActivateWindow(window_);
  SetActiveWindow(window_);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  MSG msg;
  const HWND self = window_;
  // Script run from the loop may close this frame for good (the registry then destroys the
  // window and this object): the loop ends without touching either again.
  auto alive = [&] {
    return IsWindow(self) &&
           GetWindowLongPtrW(self, DWLP_USER) == reinterpret_cast<LONG_PTR>(this);
  };
  while (modal_ == 1) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!alive()) return TRUE;
    if (provider_->FireFrameEvent(kFrameEventKeyboard, reinterpret_cast<LPARAM>(&msg), 0)) continue;
    if (msg.message == WM_NCACTIVATE) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (!alive()) return TRUE;
  }
  EndDialog(window_, 0);
  return TRUE;
}
