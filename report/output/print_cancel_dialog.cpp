// The print job's cancel window.
#include "report/output/print_cancel_dialog.h"

#include "common/msg_resource.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"

namespace {

// Its text, and what it says while a job runs and once cancelled.
constexpr int kTextId = -1;
constexpr UINT kMsgCancelling = 608;
constexpr UINT kMsgWait = 601;
constexpr char16_t kCaption[] = u"QuarnWebReport";

const plat::win::DialogTemplate& Template() {
  static const plat::win::DialogTemplate t = [] {
    plat::win::DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d.cx = 95;
    d.cy = 28;
    d.caption = u"Report";
    d.font_face = u"MS Sans Serif";
    d.font_size = 8;
    d.items = {{u"Static", u"", kTextId, SS_LEFT | WS_VISIBLE, 0, 0, 3, 95, 8, {}},
               {u"Button",
                u"Cancel",
                IDCANCEL,
                BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
                0,
                23,
                14,
                48,
                14,
                {}}};
    return d;
  }();
  return t;
}

void SetMessage(HWND dialog, UINT code_page, UINT id) {
  static const CMsgResource messages;
  WCHAR text[256] = {};
  messages.LoadMessage(code_page, id, text, 256);
  SetDlgItemTextW(dialog, kTextId, text);
}

}  // namespace

bool CPrintCancelDlg::Create(HWND owner, UINT code_page, std::atomic<bool>* abort) {
  Destroy();
  owner_ = owner;
  code_page_ = code_page;
  abort_ = abort;
  window_ =
      CreateDialogIndirectParamW(nullptr, &Template(), owner, Proc, reinterpret_cast<LPARAM>(this));
  if (!window_) return false;
  ShowWindow(window_, SW_SHOW);
  SetWindowTextW(window_, kCaption);
  return true;
}

void CPrintCancelDlg::End() {
  if (abort_ && !*abort_) {
    if (owner_) EnableWindow(owner_, TRUE);
    Destroy();
  }
  window_ = nullptr;
}

void CPrintCancelDlg::Destroy() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
}

INT_PTR CPrintCancelDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CPrintCancelDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<CPrintCancelDlg*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // The window menu's Close is greyed: Cancel is the way out.
      EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      if (self->owner_) EnableWindow(self->owner_, FALSE);
      SetMessage(dialog, self->code_page_, kMsgCancelling);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && self) {
        SetMessage(dialog, self->code_page_, kMsgWait);
        if (self->abort_) *self->abort_ = true;
        if (self->owner_) EnableWindow(self->owner_, TRUE);
        self->window_ = nullptr;
        DestroyWindow(dialog);
      }
      return TRUE;
    default:
      return FALSE;
  }
}
