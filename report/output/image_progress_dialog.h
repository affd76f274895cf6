// The progress window of a report's picture downloads (dialog 103): a modeless dialog over a
// disabled owner that shows how many pictures remain and whose Cancel lets the output go on
// at once with the pictures received so far. In worker mode the same dialog is modal while
// a thread of its own fetches the pictures one after another; its Cancel waits for the
// picture being fetched.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/win/defs.h"

class CImageDownloadDlg {
 public:
  CImageDownloadDlg() = default;
  ~CImageDownloadDlg() {
    worker_cancel_ = true;  // never left running: the work ends before the dialog goes
    if (worker_.joinable()) worker_.join();
    Close();
  }
  CImageDownloadDlg(const CImageDownloadDlg&) = delete;
  CImageDownloadDlg& operator=(const CImageDownloadDlg&) = delete;

  // Shows the window over `owner` (texts of the code page); Cancel calls on_cancel after the
  // window is gone.
  bool Show(HWND owner, UINT code_page, std::function<void()> on_cancel);
  // The pictures remaining; at 0 the window closes and its owner is enabled again.
  void Update(int remaining);
  // Closes the window when it is still up.
  void Close();

  // Worker mode: the work, on a thread of its own, tells the pictures remaining before each
  // one (from that thread) and reads the job's cancel flag.
  using Work = std::function<void(const std::atomic<bool>& cancel,
                                  const std::function<void(int remaining)>& remaining)>;
  // Runs the window modally over `owner` until the work has ended, or until Cancel (which
  // sets the flag and waits for the work to end).
  void RunWorker(HWND owner, UINT code_page, Work work);
  HWND Window() const { return window_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  void ShowRemaining(HWND dialog, int remaining) const;
  void EndWorker(HWND dialog);

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  UINT code_page_ = 0;
  std::function<void()> on_cancel_;
  // Worker mode: the work, its thread, and the job's cancel flag.
  Work work_;
  std::thread worker_;
  std::atomic<bool> worker_cancel_{false};
};
