// A window's standard scroll bars: layout, drawing and the press that scrolls.
#include "platform/win/scroll_bar.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

namespace plat::win::detail {

namespace {

// The smallest thumb, so that a long range still leaves something to grab.
constexpr int kMinThumb = 8;

struct BarState {
  RECT bar{};
  SCROLLINFO info{};
  UINT disabled = ESB_ENABLE_BOTH;
};

bool ReadBar(HWND hwnd, int which, BarState* out) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return false;
  DWORD bit = which == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!(w->style & bit)) return false;
  const RECT& c = w->client;
  out->bar = which == SB_VERT
                 ? RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom}
                 : RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  const ScrollBar& bar = w->Rare().scroll[static_cast<size_t>(which)];
  out->info = bar.info;
  out->disabled = bar.disabled;
  return true;
}

int MaxPos(const SCROLLINFO& si) {
  return std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}

int Start(const RECT& r, bool vertical) { return vertical ? r.top : r.left; }
int End(const RECT& r, bool vertical) { return vertical ? r.bottom : r.right; }

void Fill(HDC dc, RECT r, int colour) {
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(colour));
}

void RaisedBox(HDC dc, RECT r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  Fill(dc, r, COLOR_BTNFACE);
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

enum class Direction { kUp, kDown, kLeft, kRight };

// An arrow button: a raised box with a solid triangle, grey when the arrow is off.
void DrawArrow(HDC dc, RECT r, Direction d, bool enabled) {
  RaisedBox(dc, r);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  int half = std::max(1, std::min(w, h) / 4);  // the triangle's half base
  int cx = r.left + w / 2;
  int cy = r.top + h / 2;
  POINT p[3];
  switch (d) {
    case Direction::kUp:
      p[0] = {cx - half, cy + half / 2};
      p[1] = {cx + half, cy + half / 2};
      p[2] = {cx, cy - half / 2 - 1};
      break;
    case Direction::kDown:
      p[0] = {cx - half, cy - half / 2};
      p[1] = {cx + half, cy - half / 2};
      p[2] = {cx, cy + half / 2 + 1};
      break;
    case Direction::kLeft:
      p[0] = {cx + half / 2, cy - half};
      p[1] = {cx + half / 2, cy + half};
      p[2] = {cx - half / 2 - 1, cy};
      break;
    case Direction::kRight:
      p[0] = {cx - half / 2, cy - half};
      p[1] = {cx - half / 2, cy + half};
      p[2] = {cx + half / 2 + 1, cy};
      break;
  }
  COLORREF colour = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  plat::gdi::SolidPolygon(dc, p, 3, colour);
}

void DrawBar(HDC dc, const ScrollBarParts& parts, bool vertical, UINT disabled) {
  bool back_on = parts.scrollable && !(disabled & ESB_DISABLE_LTUP);
  bool forward_on = parts.scrollable && !(disabled & ESB_DISABLE_RTDN);
  DrawArrow(dc, parts.arrow_back, vertical ? Direction::kUp : Direction::kLeft, back_on);
  DrawArrow(dc, parts.arrow_forward, vertical ? Direction::kDown : Direction::kRight, forward_on);
  Fill(dc, parts.track, COLOR_SCROLLBAR);
  RaisedBox(dc, parts.thumb);
}

}  // namespace

ScrollBarParts LayoutScrollBar(RECT bar, bool vertical, const SCROLLINFO& info, UINT disabled) {
  ScrollBarParts parts;
  parts.bar = bar;
  int length = End(bar, vertical) - Start(bar, vertical);
  int arrow = vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  arrow = std::min(arrow, length / 2);  // a short bar shares its length between the arrows
  auto span = [&](int from, int to) {
    return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
  };
  int s = Start(bar, vertical);
  int e = End(bar, vertical);
  parts.arrow_back = span(s, s + arrow);
  parts.arrow_forward = span(e - arrow, e);
  parts.track = span(s + arrow, e - arrow);
  int range = info.nMax - info.nMin + 1;
  int page = static_cast<int>(info.nPage);
  parts.scrollable = (disabled & ESB_DISABLE_BOTH) != ESB_DISABLE_BOTH && info.nMax > info.nMin &&
                     (page == 0 || range > page);
  int track = e - s - 2 * arrow;
  if (!parts.scrollable || track <= 0) return parts;
  int thumb = page == 0 ? (vertical ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB))
                        : static_cast<int>(static_cast<long long>(track) * page / range);
  thumb = std::max(thumb, kMinThumb);
  if (thumb > track) return parts;  // no room for a thumb
  int span_pos = MaxPos(info) - info.nMin;
  int pos = std::clamp(info.nPos, info.nMin, MaxPos(info)) - info.nMin;
  int offset =
      span_pos > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * pos / span_pos) : 0;
  parts.thumb = span(s + arrow + offset, s + arrow + offset + thumb);
  return parts;
}

ScrollBarPart HitScrollBar(const ScrollBarParts& parts, bool vertical, POINT p) {
  if (!PtInRect(&parts.bar, p)) return ScrollBarPart::kNone;
  if (PtInRect(&parts.arrow_back, p)) return ScrollBarPart::kArrowBack;
  if (PtInRect(&parts.arrow_forward, p)) return ScrollBarPart::kArrowForward;
  if (IsRectEmpty(&parts.thumb)) return ScrollBarPart::kNone;
  if (PtInRect(&parts.thumb, p)) return ScrollBarPart::kThumb;
  int at = vertical ? p.y : p.x;
  return at < Start(parts.thumb, vertical) ? ScrollBarPart::kTrackBack
                                           : ScrollBarPart::kTrackForward;
}

int ScrollPosAt(const ScrollBarParts& parts, bool vertical, const SCROLLINFO& info,
                int thumb_start) {
  int track_start = Start(parts.track, vertical);
  int room = (End(parts.track, vertical) - track_start) -
             (End(parts.thumb, vertical) - Start(parts.thumb, vertical));
  if (room <= 0) return info.nMin;
  int offset = std::clamp(thumb_start - track_start, 0, room);
  long long span = MaxPos(info) - info.nMin;
  return info.nMin + static_cast<int>((offset * span + room / 2) / room);
}

RECT VerticalBarRect(HWND hwnd) {
  BarState s;
  return ReadBar(hwnd, SB_VERT, &s) ? s.bar : RECT{};
}

RECT HorizontalBarRect(HWND hwnd) {
  BarState s;
  return ReadBar(hwnd, SB_HORZ, &s) ? s.bar : RECT{};
}

void DrawScrollBars(HWND hwnd, HDC dc) {
  BarState v;
  BarState h;
  bool has_v = ReadBar(hwnd, SB_VERT, &v);
  bool has_h = ReadBar(hwnd, SB_HORZ, &h);
  if (has_v) DrawBar(dc, LayoutScrollBar(v.bar, true, v.info, v.disabled), true, v.disabled);
  if (has_h) DrawBar(dc, LayoutScrollBar(h.bar, false, h.info, h.disabled), false, h.disabled);
  // The size box in the corner between the two bars.
  if (has_v && has_h)
    Fill(dc, RECT{v.bar.left, h.bar.top, v.bar.right, h.bar.bottom}, COLOR_BTNFACE);
}

namespace {

void SendScroll(HWND hwnd, int which, WORD code, int pos) {
  UINT message = which == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(hwnd, message, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

void SetTrackPos(HWND hwnd, int which, int pos) {
  Lock lock(Mutex());
  if (Window* w = Find(hwnd)) w->MutableRare().scroll[static_cast<size_t>(which)].info.nTrackPos = pos;
}

// Follows the mouse while the thumb is held: SB_THUMBTRACK at each new position, then
// SB_THUMBPOSITION where the button goes up (Escape puts the thumb back and ends).
void DragThumb(HWND hwnd, int which, const BarState& start, const ScrollBarParts& parts,
               POINT origin_on_screen, POINT press) {
  bool vertical = which == SB_VERT;
  int grab = (vertical ? press.y : press.x) - Start(parts.thumb, vertical);
  int last = start.info.nPos;
  SetTrackPos(hwnd, which, last);
  SetCapture(hwnd);
  MSG msg;
  while (GetCapture() == hwnd && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
      POINT p{msg.pt.x - origin_on_screen.x, msg.pt.y - origin_on_screen.y};
      int pos = ScrollPosAt(parts, vertical, start.info, (vertical ? p.y : p.x) - grab);
      SetTrackPos(hwnd, which, pos);
      if (msg.message == WM_LBUTTONUP) {
        ReleaseCapture();
        SendScroll(hwnd, which, SB_THUMBPOSITION, pos);
        break;
      }
      if (pos != last) SendScroll(hwnd, which, SB_THUMBTRACK, pos);
      last = pos;
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      ReleaseCapture();
      SendScroll(hwnd, which, SB_THUMBPOSITION, start.info.nPos);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
  if (GetCapture() == hwnd) ReleaseCapture();
}

}  // namespace

void TrackScrollBar(HWND hwnd, int which, POINT screen) {
  BarState state;
  if (!ReadBar(hwnd, which, &state)) return;
  RECT window;
  GetWindowRect(hwnd, &window);
  POINT origin{window.left, window.top};
  POINT p{screen.x - origin.x, screen.y - origin.y};
  bool vertical = which == SB_VERT;
  ScrollBarParts parts = LayoutScrollBar(state.bar, vertical, state.info, state.disabled);
  if (!parts.scrollable) return;
  WORD code;
  switch (HitScrollBar(parts, vertical, p)) {
    case ScrollBarPart::kArrowBack:
      if (state.disabled & ESB_DISABLE_LTUP) return;
      code = SB_LINEUP;
      break;
    case ScrollBarPart::kArrowForward:
      if (state.disabled & ESB_DISABLE_RTDN) return;
      code = SB_LINEDOWN;
      break;
    case ScrollBarPart::kTrackBack:
      code = SB_PAGEUP;
      break;
    case ScrollBarPart::kTrackForward:
      code = SB_PAGEDOWN;
      break;
    case ScrollBarPart::kThumb:
      DragThumb(hwnd, which, state, parts, origin, p);
      if (IsWindow(hwnd)) SendScroll(hwnd, which, SB_ENDSCROLL, 0);
      return;
    case ScrollBarPart::kNone:
    default:
      return;
  }
  // One step a press: the layer has no repeat while the button is held.
  SendScroll(hwnd, which, code, 0);
  if (IsWindow(hwnd)) SendScroll(hwnd, which, SB_ENDSCROLL, 0);
}

}  // namespace plat::win::detail
