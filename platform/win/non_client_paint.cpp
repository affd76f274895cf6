// The default drawing of a window's frame (DefWindowProc's WM_NCPAINT): the sizing or dialog
// frame as a raised edge, a thin border, the client edge round the client area and its
// scroll bars, the scroll bars, and the caption with its small icon, its text and the system
// buttons (minimize, maximize or restore, close), all in the system colours and metrics, in
// the classic desktop's look. The caption is drawn active after an activating
// WM_NCACTIVATE, or while a caption flash is on.
#include <algorithm>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::Window;
using plat::win::detail::WindowRare;

namespace {

// Space between the caption's parts.
constexpr int kCaptionGap = 2;
// Caption text size (em, pixels).
constexpr LONG kCaptionFontHeight = -12;

struct FrameLook {
  DWORD style = 0;
  DWORD ex_style = 0;
  int width = 0;
  int height = 0;
  RECT client{};  // in window coordinates
  std::u16string text;
  bool active = false;
  bool zoomed = false;
  HICON icon = nullptr;
};

bool ReadLook(HWND hwnd, FrameLook* look) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return false;
  look->style = w->style;
  look->ex_style = w->ex_style;
  RECT r = plat::win::detail::WindowRectOnScreen(*w);
  look->width = r.right - r.left;
  look->height = r.bottom - r.top;
  look->client = w->client;
  look->text = w->text;
  const WindowRare& rare = w->Rare();
  look->active = rare.caption_active || (rare.flash_flags & FLASHW_CAPTION);
  look->zoomed = rare.show_state == SW_SHOWMAXIMIZED;
  for (WPARAM kind : {static_cast<WPARAM>(ICON_SMALL), static_cast<WPARAM>(ICON_BIG)}) {
    auto it = rare.icons.find(kind);
    if (!look->icon && it != rare.icons.end()) look->icon = it->second;
  }
  if (!look->icon && w->window_class) look->icon = w->window_class->icon;
  return true;
}

void Fill(HDC dc, RECT r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// The frame's width and height: sizing frame, dialog frame or thin border.
SIZE FrameSize(DWORD style, DWORD ex_style) {
  if (style & WS_THICKFRAME) return {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
  if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    return {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
  }
  if (style & WS_BORDER) return {GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)};
  return {0, 0};
}

void DrawFrame(HDC dc, const FrameLook& look, SIZE frame) {
  RECT whole{0, 0, look.width, look.height};
  if (frame.cx <= 0 && frame.cy <= 0) return;
  bool thin =
      !(look.style & (WS_THICKFRAME | WS_DLGFRAME)) && !(look.ex_style & WS_EX_DLGMODALFRAME);
  if (thin) {
    FrameRect(dc, &whole, GetSysColorBrush(COLOR_WINDOWFRAME));
    return;
  }
  Fill(dc, {0, 0, look.width, frame.cy}, COLOR_BTNFACE);
  Fill(dc, {0, look.height - frame.cy, look.width, look.height}, COLOR_BTNFACE);
  Fill(dc, {0, 0, frame.cx, look.height}, COLOR_BTNFACE);
  Fill(dc, {look.width - frame.cx, 0, look.width, look.height}, COLOR_BTNFACE);
  DrawEdge(dc, &whole, EDGE_RAISED, BF_RECT);
}

enum class Glyph { kClose, kMaximize, kRestore, kMinimize };

void DrawButton(HDC dc, RECT r, Glyph glyph, bool enabled) {
  Fill(dc, r, COLOR_BTNFACE);
  RECT edge = r;
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  int size = std::max(2, std::min(w, h) - 8);  // the glyph's square
  int x = r.left + (w - size) / 2;
  int y = r.top + (h - size) / 2;
  switch (glyph) {
    case Glyph::kClose:
      for (int d = 0; d < 2; ++d) {
        Line(dc, x + d, y, x + size + d - 1, y + size);
        Line(dc, x + size + d - 2, y, x + d - 1, y + size);
      }
      break;
    case Glyph::kMaximize:
      Rectangle(dc, x, y, x + size, y + size);
      Line(dc, x, y + 1, x + size, y + 1);
      break;
    case Glyph::kRestore: {
      int s = size * 3 / 4;
      Rectangle(dc, x + size - s, y, x + size, y + s);
      RECT front{x, y + size - s, x + s, y + size};
      Fill(dc, front, COLOR_BTNFACE);
      Rectangle(dc, front.left, front.top, front.right, front.bottom);
      Line(dc, front.left, front.top + 1, front.right, front.top + 1);
      break;
    }
    case Glyph::kMinimize:
      Line(dc, x, y + size - 1, x + size * 2 / 3, y + size - 1);
      Line(dc, x, y + size - 2, x + size * 2 / 3, y + size - 2);
      break;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Draws the small icon when it is a picture of pixels; answers the width it took.
int DrawSmallIcon(HDC dc, HICON icon, int x, int top, int bottom) {
  auto bitmap = reinterpret_cast<HGDIOBJ>(icon);
  BITMAP info{};
  if (!icon || GetObjectType(bitmap) != OBJ_BITMAP || !GetObjectW(bitmap, sizeof info, &info) ||
      info.bmWidth <= 0 || info.bmHeight <= 0) {
    return 0;
  }
  int cx = GetSystemMetrics(SM_CXSMICON);
  int cy = std::min(GetSystemMetrics(SM_CYSMICON), static_cast<int>(bottom - top));
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;
  AlphaBlend(dc, x, top + (bottom - top - cy) / 2, cx, cy, memory, 0, 0, info.bmWidth,
             info.bmHeight, blend);
  SelectObject(memory, old);
  DeleteDC(memory);
  return cx;
}

void DrawCaption(HDC dc, const FrameLook& look, SIZE frame) {
  bool tool = look.ex_style & WS_EX_TOOLWINDOW;
  int ch = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
  RECT caption{frame.cx, frame.cy, look.width - frame.cx, frame.cy + ch};
  if (caption.right <= caption.left) return;
  TRIVERTEX v[2];
  COLORREF from = GetSysColor(look.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  COLORREF to =
      GetSysColor(look.active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  auto vertex = [](TRIVERTEX& t, LONG x, LONG y, COLORREF c) {
    t.x = x;
    t.y = y;
    t.Red = static_cast<COLOR16>(GetRValue(c) << 8);
    t.Green = static_cast<COLOR16>(GetGValue(c) << 8);
    t.Blue = static_cast<COLOR16>(GetBValue(c) << 8);
    t.Alpha = 0;
  };
  vertex(v[0], caption.left, caption.top, from);
  vertex(v[1], caption.right, caption.bottom, to);
  GRADIENT_RECT mesh{0, 1};
  GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);

  // The system buttons from the right: close, then maximize (or restore) and minimize.
  int bw = GetSystemMetrics(SM_CXSIZE);
  int right = caption.right;
  if (look.style & WS_SYSMENU) {
    auto button = [&](Glyph glyph, bool enabled) {
      RECT r{right - bw + 1, caption.top + kCaptionGap, right - 1, caption.bottom - kCaptionGap};
      DrawButton(dc, r, glyph, enabled);
      right -= bw;
    };
    button(Glyph::kClose, true);
    if (look.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
      button(look.zoomed ? Glyph::kRestore : Glyph::kMaximize, look.style & WS_MAXIMIZEBOX);
      button(Glyph::kMinimize, look.style & WS_MINIMIZEBOX);
    }
  }

  int left = caption.left + kCaptionGap;
  if ((look.style & WS_SYSMENU) && !tool) {
    int taken = DrawSmallIcon(dc, look.icon, left, caption.top, caption.bottom);
    if (taken) left += taken + kCaptionGap;
  }
  if (look.text.empty() || right - kCaptionGap <= left) return;
  LOGFONTW lf;
  lf.lfHeight = tool ? kCaptionFontHeight + 1 : kCaptionFontHeight;
  lf.lfWeight = 700;
  std::u16string_view face = u"MS Shell Dlg";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(look.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text{left, caption.top, right - kCaptionGap, caption.bottom};
  DrawTextW(dc, look.text.c_str(), static_cast<int>(look.text.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

namespace plat::win::detail {

void PaintNonClient(HWND hwnd) {
  FrameLook look;
  if (!ReadLook(hwnd, &look) || look.width <= 0 || look.height <= 0) return;
  SIZE frame = FrameSize(look.style, look.ex_style);
  bool caption = (look.style & WS_CAPTION) == WS_CAPTION;
  bool edge = look.ex_style & WS_EX_CLIENTEDGE;
  bool bars = look.style & (WS_VSCROLL | WS_HSCROLL);
  if (frame.cx <= 0 && frame.cy <= 0 && !caption && !edge && !bars) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  DrawFrame(dc, look, frame);
  if (caption) DrawCaption(dc, look, frame);
  if (bars) plat::win::detail::DrawScrollBars(hwnd, dc);
  if (edge) {
    // The client edge goes round the client area and its scroll bars together.
    RECT r = look.client;
    if (look.style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
    if (look.style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
    InflateRect(&r, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  }
  ReleaseDC(hwnd, dc);
}

}  // namespace plat::win::detail
