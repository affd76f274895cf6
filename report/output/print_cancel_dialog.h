// The cancel window of a print job (dialog 107): a modeless dialog over a disabled owner with
// a line of text and a Cancel button. Cancel sets the job's abort flag, which the job's
// abort procedure reads while it dispatches messages between pages.
#pragma once

#include <atomic>

#include "platform/win/defs.h"

class CPrintCancelDlg {
 public:
  CPrintCancelDlg() = default;
  ~CPrintCancelDlg() { Destroy(); }
  CPrintCancelDlg(const CPrintCancelDlg&) = delete;
  CPrintCancelDlg& operator=(const CPrintCancelDlg&) = delete;

  // Shows the window over `owner` with the job's caption; the texts are of the code page.
  bool Create(HWND owner, UINT code_page, std::atomic<bool>* abort);
  // The job ended: unless cancelled, the owner is enabled again and the window goes.
  void End();
  HWND Window() const { return window_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Destroy();

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  UINT code_page_ = 0;
  std::atomic<bool>* abort_ = nullptr;
};
