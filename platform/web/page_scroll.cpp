// Scrolling a page larger than its window.
#include "platform/web/page_scroll.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/web/element_place.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace plat::web {

namespace {

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// A size in pixels ("800", "800px"); none for percentages and other units.
std::optional<LONG> Pixels(std::u16string_view text) {
  if (text.size() > 2 && SameNoCase(text.substr(text.size() - 2), u"px")) {
    text.remove_suffix(2);
  }
  if (text.empty() || text.size() > 7) return std::nullopt;
  LONG value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return std::min(value, kMaxElementPlace);
}

struct Extent {
  LONG width = 0;
  LONG height = 0;
  bool scrolls = true;
};

Extent PageExtent(Document* page) {
  Extent e;
  for (size_t i = 0; i < page->ElementCount(); ++i) {
    Element* element = page->Item(i);
    if (SameNoCase(element->TagName(), u"BODY")) {
      if (SameNoCase(element->GetAttribute(u"scroll"), u"no")) e.scrolls = false;
      e.width = std::max(e.width, Pixels(element->GetAttribute(u"width")).value_or(0));
      e.height = std::max(e.height, Pixels(element->GetAttribute(u"height")).value_or(0));
      continue;
    }
    // A PARAM is never shown, whatever its attributes say; a page holds thousands of them.
    if (SameNoCase(element->TagName(), u"PARAM")) continue;
    if (auto place = ElementPlace(*element)) {
      e.width = std::max(e.width, place->right);
      e.height = std::max(e.height, place->bottom);
    }
  }
  return e;
}

int Position(HWND window, int bar, DWORD style_bit) {
  if (!(GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(style_bit))) return 0;
  return GetScrollPos(window, bar);
}

// Moves the page's windows by the change of the origin and paints the page again.
void MoveContent(HWND window, POINT from, POINT to) {
  int dx = from.x - to.x;
  int dy = from.y - to.y;
  if (!dx && !dy) return;
  std::vector<HWND> children;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    children.push_back(c);
  }
  for (HWND child : children) {
    RECT r;
    GetWindowRect(child, &r);
    POINT at{r.left, r.top};
    ScreenToClient(window, &at);
    SetWindowPos(child, nullptr, at.x + dx, at.y + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window, nullptr, TRUE);
}

// Sets one bar's range and page from the position the page is at; answers the position it
// keeps.
int SetBar(HWND window, int bar, bool shown, LONG extent, LONG page, int pos) {
  ShowScrollBar(window, bar, shown ? TRUE : FALSE);
  if (!shown) return 0;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS};
  si.nPos = pos;
  si.nMin = 0;
  si.nMax = static_cast<int>(extent) - 1;
  si.nPage = static_cast<UINT>(std::max<LONG>(page, 0));
  return SetScrollInfo(window, bar, &si, TRUE);
}

}  // namespace

POINT PageScrollOrigin(HWND window) {
  return POINT{Position(window, SB_HORZ, WS_HSCROLL), Position(window, SB_VERT, WS_VSCROLL)};
}

void UpdatePageScroll(Document* page, HWND window) {
  // Showing a bar resizes the client area, which asks for this again: once is enough.
  static thread_local bool updating = false;
  if (!page || !IsWindow(window) || updating) return;
  updating = true;
  POINT before = PageScrollOrigin(window);
  Extent extent = PageExtent(page);
  // The window's whole client area, as it is without scroll bars.
  RECT client;
  GetClientRect(window, &client);
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  LONG width = client.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  LONG height = client.bottom + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  bool need_v = extent.scrolls && extent.height > height;
  bool need_h =
      extent.scrolls && extent.width > width - (need_v ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  if (need_h && !need_v)
    need_v = extent.scrolls && extent.height > height - GetSystemMetrics(SM_CYHSCROLL);
  LONG shown_w = width - (need_v ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  LONG shown_h = height - (need_h ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  POINT after{SetBar(window, SB_HORZ, need_h, extent.width, shown_w, before.x),
              SetBar(window, SB_VERT, need_v, extent.height, shown_h, before.y)};
  MoveContent(window, before, after);
  updating = false;
}

bool HandlePageScroll(HWND window, UINT message, WPARAM wParam) {
  if (message != WM_VSCROLL && message != WM_HSCROLL) return false;
  const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL};
  if (!GetScrollInfo(window, bar, &si)) return true;
  int pos = si.nPos;
  const int page = std::max(1, static_cast<int>(si.nPage));
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      pos -= kPageScrollLine;
      break;
    case SB_LINEDOWN:
      pos += kPageScrollLine;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = si.nTrackPos;
      break;
    case SB_TOP:
      pos = si.nMin;
      break;
    case SB_BOTTOM:
      pos = si.nMax;
      break;
    default:
      return true;
  }
  POINT before = PageScrollOrigin(window);
  SetScrollPos(window, bar, pos, TRUE);
  MoveContent(window, before, PageScrollOrigin(window));
  return true;
}

}  // namespace plat::web
