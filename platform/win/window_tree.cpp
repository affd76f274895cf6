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

// The window's line, then its children's: `line` is the room each is made in.
void Dump(HWND hwnd, int depth, std::string* line,
          const std::function<void(std::string_view)>& write) {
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
  char place[160];
  std::snprintf(place, sizeof place, " %ld,%ld %ldx%ld client %ldx%ld style=0x%08lx exstyle=0x%08lx",
                static_cast<long>(at.x), static_cast<long>(at.y),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
                static_cast<long>(client.right), static_cast<long>(client.bottom),
                static_cast<unsigned long>(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))),
                static_cast<unsigned long>(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))));
  line->assign(static_cast<size_t>(depth) * 2, ' ');
  *line += Quoted(name) + " " + Quoted(text) + place;
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE)) *line += " hidden";
  *line += "\n";
  write(*line);
  for (HWND child : ChildrenBackToFront(hwnd)) Dump(child, depth + 1, line, write);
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
  DumpWindowTree(root, [&out](std::string_view line) { out += line; });
  return out;
}

void DumpWindowTree(HWND root, const std::function<void(std::string_view line)>& write) {
  std::string line;
  if (IsWindow(root)) Dump(root, 0, &line, write);
}

}  // namespace plat::win
