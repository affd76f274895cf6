// Painting and writing out a window tree.
#include "platform/win/window_tree.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <string_view>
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

// Appends the text in double quotes, UTF-8, with quotes, backslashes and line breaks escaped.
// The text is encoded in place; only a text that holds one of those is written again.
void AppendQuoted(std::u16string_view text, std::string* out) {
  *out += '"';
  const size_t start = out->size();
  plat::utf8::Encode(text, *out);
  auto special = [](char c) { return c == '"' || c == '\\' || c == '\n' || c == '\r'; };
  if (std::find_if(out->begin() + static_cast<std::ptrdiff_t>(start), out->end(), special) !=
      out->end()) {
    // The escaped bytes are ASCII, never part of a longer sequence.
    const std::string utf8 = out->substr(start);
    out->resize(start);
    for (const char c : utf8) {
      switch (c) {
        case '"':
          *out += "\\\"";
          break;
        case '\\':
          *out += "\\\\";
          break;
        case '\n':
          *out += "\\n";
          break;
        case '\r':
          *out += "\\r";
          break;
        default:
          *out += c;
      }
    }
  }
  *out += '"';
}

// Appends a number in decimal.
void AppendDecimal(long value, std::string* out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, end);
}

// Appends 0x and the value in eight lower-case hexadecimal digits.
void AppendHex32(DWORD value, std::string* out) {
  char digits[8];
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 0xF];
  *out += "0x";
  out->append(digits, sizeof digits);
}

// What the dump shows of a window besides its text.
struct Facts {
  // The class's name as the class keeps it (held with it), or as read for the desktop.
  std::shared_ptr<const detail::WindowClass> window_class;
  std::u16string read_class_name;
  std::u16string_view ClassName() const {
    return window_class ? std::u16string_view(window_class->name).substr(0, 255)
                        : std::u16string_view(read_class_name);
  }
  RECT window{};  // on the screen
  RECT client{};
  POINT at{};  // the window's corner in its parent's client area (on the screen at the top)
  DWORD style = 0;
  DWORD ex_style = 0;
  std::vector<HWND> children;  // back to front
};

// A window of the table is read in one look-up; another (the desktop) through the calls that
// answer for it.
Facts ReadFacts(HWND hwnd) {
  Facts f;
  {
    detail::Lock lock(detail::Mutex());
    const detail::Window* w = hwnd == detail::DesktopHandle() ? nullptr : detail::Find(hwnd);
    if (w) {
      f.window_class = w->window_class;
      f.window = detail::WindowRectOnScreen(*w);
      f.client = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
      f.at = POINT{f.window.left, f.window.top};
      if (const detail::Window* parent = w->parent ? detail::Find(w->parent) : nullptr) {
        const POINT origin = detail::ClientOriginOnScreen(*parent);
        f.at.x -= origin.x;
        f.at.y -= origin.y;
      }
      f.style = w->style;
      f.ex_style = w->ex_style;
      f.children.assign(w->children.rbegin(), w->children.rend());
      return f;
    }
  }
  WCHAR name[256] = {};
  GetClassNameW(hwnd, name, 256);
  f.read_class_name = name;
  GetWindowRect(hwnd, &f.window);
  GetClientRect(hwnd, &f.client);
  f.at = POINT{f.window.left, f.window.top};
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  if (parent && parent != GetDesktopWindow()) ScreenToClient(parent, &f.at);
  f.style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  f.ex_style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  f.children = ChildrenBackToFront(hwnd);
  return f;
}

// The window's line, then its children's: `out` is the room each line is made in, handed
// on whole to `write`.
void Dump(HWND hwnd, int depth, std::string* out,
          const std::function<void(std::string_view)>& write) {
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  const Facts f = ReadFacts(hwnd);
  const RECT& r = f.window;
  const RECT& client = f.client;
  const POINT& at = f.at;
  const DWORD style = f.style;
  const DWORD ex_style = f.ex_style;
  // name text x,y WxH client WxH style=0x........ exstyle=0x........ [hidden]
  out->assign(static_cast<size_t>(depth) * 2, ' ');
  AppendQuoted(f.ClassName(), out);
  *out += ' ';
  AppendQuoted(text, out);
  *out += ' ';
  AppendDecimal(at.x, out);
  *out += ',';
  AppendDecimal(at.y, out);
  *out += ' ';
  AppendDecimal(r.right - r.left, out);
  *out += 'x';
  AppendDecimal(r.bottom - r.top, out);
  *out += " client ";
  AppendDecimal(client.right, out);
  *out += 'x';
  AppendDecimal(client.bottom, out);
  *out += " style=";
  AppendHex32(style, out);
  *out += " exstyle=";
  AppendHex32(ex_style, out);
  if (!(style & WS_VISIBLE)) *out += " hidden";
  *out += '\n';
  write(*out);
  for (HWND child : f.children) Dump(child, depth + 1, out, write);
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
