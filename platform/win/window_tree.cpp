// Painting and writing out a window tree.
#include "platform/win/window_tree.h"

#include <cstdio>
#include <vector>

#include "platform/sys/utf8.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

namespace plat::win {

namespace {

// The children of a window from back to front, read off the list at once (stepping with
// GW_HWNDNEXT looks each one up in the list again).
std::vector<HWND> ChildrenBackToFront(HWND parent) {
  detail::Lock lock(detail::Mutex());
  const detail::Window* w = detail::Find(parent);
  return w ? std::vector<HWND>(w->children.rbegin(), w->children.rend()) : std::vector<HWND>{};
}

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : plat::utf8::FromUtf16(text)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

void Dump(HWND hwnd, int depth, std::string* out) {
  WCHAR name[256] = {};
  GetClassNameW(hwnd, name, 256);
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  RECT r{}, client{};
  GetWindowRect(hwnd, &r);
  GetClientRect(hwnd, &client);
  POINT at{r.left, r.top};
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  if (parent && parent != GetDesktopWindow()) ScreenToClient(parent, &at);
  char line[160];
  std::snprintf(line, sizeof line, " %ld,%ld %ldx%ld client %ldx%ld style=0x%08lx exstyle=0x%08lx",
                static_cast<long>(at.x), static_cast<long>(at.y),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
                static_cast<long>(client.right), static_cast<long>(client.bottom),
                static_cast<unsigned long>(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))),
                static_cast<unsigned long>(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))));
  out->append(static_cast<size_t>(depth) * 2, ' ');
  *out += Quoted(name) + " " + Quoted(text) + line;
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE)) *out += " hidden";
  *out += "\n";
  for (HWND child : ChildrenBackToFront(hwnd)) Dump(child, depth + 1, out);
}

}  // namespace

void PaintWindowTree(HWND root) {
  if (!IsWindow(root) || !IsWindowVisible(root)) return;
  // The frame is drawn here, not left to BeginPaint: a procedure may paint without it.
  RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  SendMessageW(root, WM_NCPAINT, 1, 0);
  SendMessageW(root, WM_PAINT, 0, 0);
  for (HWND child : ChildrenBackToFront(root)) PaintWindowTree(child);
}

std::string DumpWindowTree(HWND root) {
  std::string out;
  if (IsWindow(root)) Dump(root, 0, &out);
  return out;
}

}  // namespace plat::win
