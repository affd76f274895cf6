// The progress window of a report's picture downloads (dialog 103): a modeless dialog over a
// disabled owner that shows how many pictures remain and whose Cancel lets the output go on
// at once with the pictures received so far.
#pragma once

#include <functional>

#include "platform/win/defs.h"

class CImageDownloadDlg {
 public:
  CImageDownloadDlg() = default;
  ~CImageDownloadDlg() { Close(); }
  CImageDownloadDlg(const CImageDownloadDlg&) = delete;
  CImageDownloadDlg& operator=(const CImageDownloadDlg&) = delete;

  // Shows the window over `owner` (texts of the code page); Cancel calls on_cancel after the
  // window is gone.
  bool Show(HWND owner, UINT code_page, std::function<void()> on_cancel);
  // The pictures remaining; at 0 the window closes and its owner is enabled again.
  void Update(int remaining);
  // Closes the window when it is still up.
  void Close();
  HWND Window() const { return window_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  UINT code_page_ = 0;
  std::function<void()> on_cancel_;
};
