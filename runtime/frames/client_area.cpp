// The client area of the runtime control.
#include "runtime/frames/client_area.h"

#include "platform/sys/thread.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/base/path_tree.h"
#include "runtime/frames/frame_registry.h"

namespace {

constexpr char16_t kBrowserDocumentClass[] = u"Internet Explorer_Server";

struct Search {
  HWND found = nullptr;
};

BOOL FindDocumentChild(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  if (plat::win::ClassNameOf(hwnd) == kBrowserDocumentClass &&
      GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL FindInTopLevel(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  EnumChildWindows(hwnd, &FindDocumentChild, param);
  return s->found ? FALSE : TRUE;
}

}  // namespace

HWND FindBrowserDocumentWindow() {
  Search s;
  EnumThreadWindows(GetCurrentThreadId(), &FindInTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

CClientArea::~CClientArea() {
  if (parent_) RemoveClientArea(parent_);
}

HWND CClientArea::CreateAreaWindow(LPCWSTR window_class, HWND parent, const WCHAR* title,
                                   LPVOID param) {
  if (!parent) parent = FindBrowserDocumentWindow();
  if (!parent) return nullptr;
  parent_ = parent;
  title_ = title ? title : u"";
  GetClientRect(parent, &rect_);
  window_ = CreateWindowExW(0, window_class, title_.c_str(), WS_CHILD | WS_CLIPSIBLINGS,
                            rect_.left, rect_.top, rect_.right - rect_.left,
                            rect_.bottom - rect_.top, parent, nullptr, nullptr, param);
  if (!window_) return nullptr;
  UpdateWindow(window_);
  ShowWindow(window_, SW_SHOW);
  const ClientAreaRecord record{window_, 0};
  if (AddClientArea(parent, record) == kPathEntryExists) {
    RemoveClientArea(parent);
    AddClientArea(parent, record);
  }
  return window_;
}

int CClientArea::GetAreaRect(RECT* out) const {
  if (!parent_ || !out) return 0;
  GetClientRect(parent_, out);
  return 1;
}
