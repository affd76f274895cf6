// The progress window of the picture downloads, modeless or (worker mode) modal.
#include "report/output/image_progress_dialog.h"

#include <string>

#include "common/msg_resource.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr int kTextId = -1;
// The worker's notices, posted to the dialog: the pictures remaining (wParam), and the end.
constexpr UINT kImageRemaining = WM_USER + 1;
constexpr UINT kImageDownloadDone = WM_USER + 2;
constexpr UINT kMsgDownloading = 30091;
constexpr UINT kMsgRemaining = 602;  // one %d: the pictures remaining
constexpr UINT kMsgWait = 601;

const plat::win::DialogTemplate& Template() {
  static const plat::win::DialogTemplate t = [] {
    plat::win::DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d.cx = 121;
    d.cy = 37;
    d.caption = u"image DownLoading...";
    d.font_face = u"MS Sans Serif";
    d.font_size = 8;
    d.items = {{u"Static", u"", kTextId, SS_LEFT | WS_VISIBLE, 0, 7, 5, 107, 8, {}},
               {u"Button",
                u"Cancel",
                IDCANCEL,
                BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
                0,
                36,
                18,
                50,
                14,
                {}}};
    return d;
  }();
  return t;
}

std::u16string Message(UINT code_page, UINT id) {
  static const CMsgResource messages;
  WCHAR text[256] = {};
  messages.LoadMessage(code_page, id, text, 256);
  return text;
}

}  // namespace

bool CImageDownloadDlg::Show(HWND owner, UINT code_page, std::function<void()> on_cancel) {
  Close();
  owner_ = owner;
  code_page_ = code_page;
  on_cancel_ = std::move(on_cancel);
  window_ =
      CreateDialogIndirectParamW(nullptr, &Template(), owner, Proc, reinterpret_cast<LPARAM>(this));
  if (!window_) return false;
  SetWindowTextW(window_, u"Report");
  ShowWindow(window_, SW_SHOW);
  return true;
}

void CImageDownloadDlg::ShowRemaining(HWND dialog, int remaining) const {
  // The message's one %d is the count.
  std::u16string text = Message(code_page_, kMsgRemaining);
  const size_t at = text.find(u"%d");
  const std::string n = std::to_string(remaining);
  if (at != std::u16string::npos) text.replace(at, 2, std::u16string(n.begin(), n.end()));
  SetDlgItemTextW(dialog, kTextId, text.c_str());
}

void CImageDownloadDlg::Update(int remaining) {
  if (!window_) return;
  ShowRemaining(window_, remaining);
  if (remaining == 0) Close();
}

void CImageDownloadDlg::RunWorker(HWND owner, UINT code_page, Work work) {
  Close();
  owner_ = nullptr;  // the modal loop disables and enables the owner itself
  code_page_ = code_page;
  on_cancel_ = nullptr;
  work_ = std::move(work);
  worker_cancel_ = false;
  DialogBoxIndirectParamW(nullptr, &Template(), owner, Proc, reinterpret_cast<LPARAM>(this));
  // A dialog that could not be made leaves nothing running; one that ended has joined.
  if (worker_.joinable()) worker_.join();
  work_ = nullptr;
  window_ = nullptr;
}

// Waits for the work (which only posts to the dialog, so it never waits for this thread)
// and ends the modal loop.
void CImageDownloadDlg::EndWorker(HWND dialog) {
  if (worker_.joinable()) worker_.join();
  window_ = nullptr;
  EndDialog(dialog, 0);
}

void CImageDownloadDlg::Close() {
  if (!window_) return;
  if (owner_) EnableWindow(owner_, TRUE);
  HWND window = window_;
  window_ = nullptr;
  if (IsWindow(window)) DestroyWindow(window);
}

INT_PTR CImageDownloadDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CImageDownloadDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<CImageDownloadDlg*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // The window menu's Close is greyed: Cancel is the way out.
      EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      if (self->owner_) EnableWindow(self->owner_, FALSE);
      SetDlgItemTextW(dialog, kTextId, Message(self->code_page_, kMsgDownloading).c_str());
      if (self->work_) {
        self->window_ = dialog;
        self->worker_ = std::thread([self, dialog] {
          self->work_(self->worker_cancel_,
                      [dialog](int n) { PostMessageW(dialog, kImageRemaining, n, 0); });
          PostMessageW(dialog, kImageDownloadDone, 0, 0);
        });
      }
      return TRUE;
    case kImageRemaining:
      if (self) self->ShowRemaining(dialog, static_cast<int>(wParam));
      return TRUE;
    case kImageDownloadDone:
      if (self && self->work_) self->EndWorker(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && self && self->work_) {
        self->worker_cancel_ = true;
        self->EndWorker(dialog);
      } else if (LOWORD(wParam) == IDCANCEL && self) {
        SetDlgItemTextW(dialog, kTextId, Message(self->code_page_, kMsgWait).c_str());
        auto on_cancel = self->on_cancel_;
        self->Close();
        if (on_cancel) on_cancel();
      }
      return TRUE;
    default:
      return FALSE;
  }
}
