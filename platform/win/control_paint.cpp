// What the standard controls share when they paint.
#include "platform/win/control_paint.h"

#include "platform/win/control_state.h"
#include "platform/win/window.h"

namespace plat::win::detail {

HFONT ControlFont(HWND control) {
  auto font = static_cast<HFONT>(GetPropW(control, kControlFontProp));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH AskColours(HWND control, HDC dc, UINT message) {
  return AskColoursOf(GetParent(control), control, dc, message);
}

HBRUSH AskColoursOf(HWND parent, HWND control, HDC dc, UINT message) {
  LRESULT brush = 0;
  if (parent) {
    brush = SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(control));
  }
  if (!brush) {
    brush = DefWindowProcW(control, message, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(control));
  }
  return reinterpret_cast<HBRUSH>(brush);
}

PaintScope::PaintScope(HWND hwnd) : hwnd_(hwnd) {
  BeginPaint(hwnd, &paint_);
  GetClientRect(hwnd, &client_);
  if (paint_.hdc) {
    old_font_ = SelectObject(paint_.hdc, ControlFont(hwnd));
    SetBkMode(paint_.hdc, TRANSPARENT);
  }
}

PaintScope::~PaintScope() {
  if (paint_.hdc && old_font_) SelectObject(paint_.hdc, old_font_);
  EndPaint(hwnd_, &paint_);
}

MeasureDc::MeasureDc(HWND hwnd) : hwnd_(hwnd), dc_(MeasuringDc(hwnd)) {
  if (!dc_) {
    hwnd_ = nullptr;
    dc_ = GetDC(nullptr);
  }
  if (dc_) old_font_ = SelectObject(dc_, ControlFont(hwnd));
}

MeasureDc::~MeasureDc() {
  if (dc_ && old_font_) SelectObject(dc_, old_font_);
  if (dc_) ReleaseDC(hwnd_, dc_);
}

int TextWidth(HDC dc, std::u16string_view text) {
  if (text.empty()) return 0;
  SIZE size;
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

int TextHeight(HDC dc) {
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

void FillSys(HDC dc, const RECT& rect, int colour) {
  FillRect(dc, &rect, GetSysColorBrush(colour));
}

UINT MeasureItem(HWND owner, MEASUREITEMSTRUCT item, UINT default_height) {
  item.itemHeight = default_height;
  if (owner) {
    SendMessageW(owner, WM_MEASUREITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  }
  return item.itemHeight ? item.itemHeight : default_height;
}

void DrawItem(HWND owner, const DRAWITEMSTRUCT& item) {
  if (!owner) return;
  DRAWITEMSTRUCT copy = item;
  SendMessageW(owner, WM_DRAWITEM, copy.CtlID, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace plat::win::detail
