// The client area: the runtime control's window laid over the browser's document window of
// this thread, registered so that the document window's size changes reach the control.
#pragma once

#include <string>

#include "platform/win/defs.h"

// The document window of the host's top-level browser window of this thread: the first
// top-level window of the thread that holds a window of class "Internet Explorer_Server"
// (a page host's browser). Null when none.
HWND FindBrowserDocumentWindow();

class CClientArea {
 public:
  CClientArea() = default;
  ~CClientArea();
  CClientArea(const CClientArea&) = delete;
  CClientArea& operator=(const CClientArea&) = delete;

  // Creates the control's window (of the class given, with `param` as its creation data) as
  // a child of the parent over its client rectangle, shows it and registers the parent as a
  // client area forwarding to it. Without a parent the browser's document window of this
  // thread is taken. Null on failure.
  HWND CreateAreaWindow(LPCWSTR window_class, HWND parent, const WCHAR* title, LPVOID param);
  // 1 with the parent's client rectangle; 0 without a parent.
  int GetAreaRect(RECT* out) const;
  HWND Parent() const { return parent_; }
  const std::u16string& Title() const { return title_; }

 private:
  std::u16string title_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
  RECT rect_{0, 0, 0, 0};
};
