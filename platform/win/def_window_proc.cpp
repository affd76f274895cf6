// The default window procedure: window text, the frame and its hit-testing, closing and the
// system commands, activation and focus defaults, the caption's move loop and the caption
// buttons, icons, and the WM_WINDOWPOSCHANGED → WM_MOVE/WM_SIZE step.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::Window;

namespace {

constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;

LRESULT HitTest(HWND hwnd, POINT screen) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr = plat::win::detail::WindowRectOnScreen(*w);
  if (!PtInRect(&wr, screen)) return HTNOWHERE;
  POINT p{screen.x - wr.left, screen.y - wr.top};  // window coordinates
  if (PtInRect(&w->client, p)) return HTCLIENT;
  int width = wr.right - wr.left;
  int height = wr.bottom - wr.top;
  RECT frame = plat::win::detail::NonClientInsets(w->style & ~(WS_VSCROLL | WS_HSCROLL | WS_CAPTION),
                                                  w->ex_style & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    frame = plat::win::detail::NonClientInsets(w->style & ~(WS_VSCROLL | WS_HSCROLL),
                                               w->ex_style & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    frame.top = frame.left;
  }
  bool sizing = (w->style & WS_THICKFRAME) && w->ShowState() == SW_SHOWNORMAL;
  if (p.x < frame.left || p.x >= width - frame.right || p.y < frame.top ||
      p.y >= height - frame.bottom) {
    if (!sizing) return HTBORDER;
    bool left = p.x < frame.left;
    bool right = p.x >= width - frame.right;
    bool top = p.y < frame.top;
    bool bottom = p.y >= height - frame.bottom;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : HTRIGHT;
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int caption = (w->ex_style & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                                    : GetSystemMetrics(SM_CYCAPTION);
    if (p.y < frame.top + caption) {
      // Caption buttons from the right: close, then maximize and minimize.
      int bw = GetSystemMetrics(SM_CXSIZE);
      int x = width - frame.right - p.x;
      if (w->style & WS_SYSMENU) {
        if (x <= bw) return HTCLOSE;
        if (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
          if (x <= 2 * bw) return HTMAXBUTTON;
          if (x <= 3 * bw) return HTMINBUTTON;
        }
        if (!(w->ex_style & WS_EX_TOOLWINDOW) && p.x < frame.left + GetSystemMetrics(SM_CXSMICON))
          return HTSYSMENU;
      }
      return HTCAPTION;
    }
  }
  int client_right = w->client.right;
  int client_bottom = w->client.bottom;
  if ((w->style & WS_VSCROLL) && p.x >= client_right && p.y < client_bottom) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && p.y >= client_bottom && p.x < client_right) return HTHSCROLL;
  return HTBORDER;
}

// Runs until the left button goes up: the caption drag (WM_ENTERSIZEMOVE, WM_MOVING and the
// move per mouse move, WM_EXITSIZEMOVE), or the tracking of a caption button, which sends
// its system command when the button goes up over it.
void TrackCaption(HWND hwnd, LRESULT hit, POINT start) {
  RECT start_rect;
  GetWindowRect(hwnd, &start_rect);
  SetCapture(hwnd);
  bool moving = hit == HTCAPTION;
  if (moving) SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  MSG msg;
  while (GetCapture() == hwnd && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd && moving) {
      POINT p = msg.pt;
      RECT r = start_rect;
      OffsetRect(&r, p.x - start.x, p.y - start.y);
      SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
      POINT origin{r.left, r.top};
      HWND parent = GetParent(hwnd);
      if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) ScreenToClient(parent, &origin);
      SetWindowPos(hwnd, nullptr, origin.x, origin.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    if (msg.message == WM_LBUTTONUP && msg.hwnd == hwnd) {
      ReleaseCapture();
      if (!moving && HitTest(hwnd, msg.pt) == hit) {
        WPARAM command = hit == HTCLOSE        ? SC_CLOSE
                         : hit == HTMINBUTTON ? SC_MINIMIZE
                         : IsZoomed(hwnd)     ? SC_RESTORE
                                              : SC_MAXIMIZE;
        SendMessageW(hwnd, WM_SYSCOMMAND, command, PointToLParam(msg.pt.x, msg.pt.y));
      }
      break;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      ReleaseCapture();
      if (moving) {
        POINT origin{start_rect.left, start_rect.top};
        HWND parent = GetParent(hwnd);
        if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) ScreenToClient(parent, &origin);
        SetWindowPos(hwnd, nullptr, origin.x, origin.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
  if (GetCapture() == hwnd) ReleaseCapture();
  if (moving && IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

bool IsChildWindow(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Lock lock(Mutex());
        if (Window* w = Find(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                       : reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      DWORD style;
      DWORD ex_style;
      {
        Lock lock(Mutex());
        Window* w = Find(hwnd);
        if (!w) return 0;
        style = w->style;
        ex_style = w->ex_style;
      }
      RECT in = plat::win::detail::NonClientInsets(style, ex_style);
      r->left += in.left;
      r->top += in.top;
      r->right -= in.right;
      r->bottom -= in.bottom;
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETTEXT: {
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      if (!w) return FALSE;
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->text = text ? text : u"";
      if ((w->style & WS_CAPTION) == WS_CAPTION) {
        w->frame_dirty = true;
        plat::win::detail::NotePaintState(*w);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      if (!w) return 0;
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::copy_n(w->text.begin(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        default:
          return 0;
      }
    case WM_MOUSEACTIVATE:
      if (IsChildWindow(hwnd)) {
        if (LRESULT r = SendMessageW(GetParent(hwnd), WM_MOUSEACTIVATE, wParam, lParam)) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      if (IsChildWindow(hwnd)) {
        if (SendMessageW(GetParent(hwnd), WM_SETCURSOR, wParam, lParam)) return TRUE;
      }
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR cursor = nullptr;
        {
          Lock lock(Mutex());
          if (Window* w = Find(hwnd)) cursor = w->window_class->cursor;
        }
        if (cursor) {
          SetCursor(cursor);
          return TRUE;
        }
      }
      SetCursor(MakeCursorHandle(IDC_ARROW));
      return FALSE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: {
      Lock lock(Mutex());
      if (Window* w = Find(hwnd)) {
        w->frame_dirty = true;
        plat::win::detail::NotePaintState(*w);
        if (w->rare.Made() || wParam) w->MutableRare().caption_active = wParam != 0;
      }
      return TRUE;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT client;
      POINT origin;
      UINT state;
      {
        Lock lock(Mutex());
        Window* w = Find(hwnd);
        if (!w) return 0;
        client = w->client;
        origin = POINT{w->rect.left + w->client.left, w->rect.top + w->client.top};
        state = w->ShowState();
      }
      if (!(wp->flags & SWP_NOCLIENTMOVE)) {
        SendMessageW(hwnd, WM_MOVE, 0, PointToLParam(origin.x, origin.y));
      }
      if (!(wp->flags & SWP_NOCLIENTSIZE)) {
        WPARAM kind = state == SW_SHOWMINIMIZED   ? SIZE_MINIMIZED
                      : state == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
        SendMessageW(hwnd, WM_SIZE, kind,
                     MAKELPARAM(static_cast<WORD>(client.right - client.left),
                                static_cast<WORD>(client.bottom - client.top)));
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        Lock lock(Mutex());
        Window* w = Find(hwnd);
        if (w) brush = w->window_class->background;
      }
      // Without a class brush the background stays as it is and the window is told so (0).
      if (!brush || !wParam) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      // Edits and lists on the window colour, everything else on the face colour.
      bool window_colour = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(window_colour ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
      SetBkColor(dc, GetSysColor(window_colour ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window_colour ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_NCPAINT: {
      {
        Lock lock(Mutex());
        if (Window* w = Find(hwnd)) {
          w->frame_dirty = false;
          plat::win::detail::NotePaintState(*w);
        }
      }
      plat::win::detail::PaintNonClient(hwnd);
      return 0;
    }
    case WM_SETICON: {
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      if (!w) return 0;
      HICON& icon = w->MutableRare().icons[wParam];
      HICON old = icon;
      icon = reinterpret_cast<HICON>(lParam);
      w->frame_dirty = true;
      plat::win::detail::NotePaintState(*w);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      Lock lock(Mutex());
      Window* w = Find(hwnd);
      if (!w) return 0;
      const auto& icons = w->Rare().icons;
      auto it = icons.find(wParam);
      return it == icons.end() ? 0 : reinterpret_cast<LRESULT>(it->second);
    }
    case WM_NCLBUTTONDOWN: {
      POINT start{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if ((wParam == static_cast<WPARAM>(HTCAPTION) && !IsZoomed(hwnd)) ||
          wParam == static_cast<WPARAM>(HTCLOSE) || wParam == static_cast<WPARAM>(HTMINBUTTON) ||
          wParam == static_cast<WPARAM>(HTMAXBUTTON)) {
        TrackCaption(hwnd, static_cast<LRESULT>(wParam), start);
      } else if (wParam == static_cast<WPARAM>(HTVSCROLL) ||
                 wParam == static_cast<WPARAM>(HTHSCROLL)) {
        plat::win::detail::TrackScrollBar(
            hwnd, wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ, start);
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == static_cast<WPARAM>(HTCAPTION)) {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        if (style & WS_MAXIMIZEBOX) {
          SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        }
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000)) {
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_CONTEXTMENU:
      if (IsChildWindow(hwnd)) SendMessageW(GetParent(hwnd), WM_CONTEXTMENU, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (IsChildWindow(hwnd)) return SendMessageW(GetParent(hwnd), WM_MOUSEWHEEL, wParam, lParam);
      return 0;
    case WM_IME_COMPOSITION:
      // A completed composition reaches a window that ignores the input method as WM_IME_CHAR.
      if (lParam & GCS_RESULTSTR) {
        HIMC context = ImmGetContext(hwnd);
        LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
        std::u16string result(bytes > 0 ? static_cast<size_t>(bytes) / 2 : 0, u'\0');
        if (!result.empty()) {
          ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(),
                                   static_cast<DWORD>(bytes));
        }
        for (char16_t c : result) SendMessageW(hwnd, WM_IME_CHAR, c, 1);
      }
      return 0;
    case WM_IME_CHAR:
      PostMessageW(hwnd, WM_CHAR, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}
