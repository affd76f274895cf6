// Painting and writing out a window tree.
#include "platform/win/window_tree.h"

#include <charconv>
#include <functional>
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
void AppendQuoted(std::u16string_view text, std::string* out) {
  const std::string utf8 = plat::utf8::FromUtf16(text);
  *out += '"';
  size_t plain = 0;  // the start of the run not yet appended
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char* escape = nullptr;
    switch (utf8[i]) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      default:
        continue;
    }
    out->append(utf8, plain, i - plain);
    *out += escape;
    plain = i + 1;
  }
  out->append(utf8, plain, std::string::npos);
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
  std::u16string class_name;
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
      f.class_name = w->window_class->name.substr(0, 255);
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
  f.class_name = name;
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
  AppendQuoted(f.class_name, out);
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
