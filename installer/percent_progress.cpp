// The installer's self-drawn progress bar. It paints into a memory bitmap of the area to
// repaint and copies it in one block, so the bar does not flicker.
#include "installer/percent_progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace installer {
namespace {

constexpr const char16_t* kSelfProp = u"installer.CPercentProgressCtrl";

}  // namespace

CPercentProgressCtrl::CPercentProgressCtrl()
    : bar_colour(GetSysColor(COLOR_HIGHLIGHT)),
      back_colour(GetSysColor(COLOR_WINDOW)),
      text_on_back_colour(GetSysColor(COLOR_HIGHLIGHT)),
      text_on_bar_colour(GetSysColor(COLOR_WINDOW)) {}

CPercentProgressCtrl::~CPercentProgressCtrl() {
  if (hwnd_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropW(hwnd_, kSelfProp);
  }
}

bool CPercentProgressCtrl::SubclassWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || hwnd_) return false;
  hwnd_ = hwnd;
  SetPropW(hwnd, kSelfProp, this);
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  return true;
}

void CPercentProgressCtrl::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
}

int CPercentProgressCtrl::SetPos(int pos) {
  if (!hwnd_ || !IsWindow(hwnd_)) return -1;
  const int previous = pos_;
  pos_ = pos;
  RECT client{};
  GetClientRect(hwnd_, &client);
  const double span = static_cast<double>(max_) - min_;
  const int width =
      span != 0 ? static_cast<int>((pos_ - min_) / span * (client.right - client.left)) : 0;
  if (width != bar_width_) {
    bar_width_ = width;
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  return previous;
}

int CPercentProgressCtrl::SetStep(int step) {
  const int previous = step_;
  step_ = step;
  return previous;
}

void CPercentProgressCtrl::SetShowText(bool on) {
  const bool changed = on != show_text_;
  show_text_ = on;
  if (hwnd_ && IsWindow(hwnd_) && changed) InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT CPercentProgressCtrl::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CPercentProgressCtrl*>(GetPropW(hwnd, kSelfProp));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT CPercentProgressCtrl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return TRUE;
    case WM_SIZE: {
      const LRESULT result = CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
      bar_width_ = -1;
      return result;
    }
    case WM_SETTEXT: {
      const LRESULT result = CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      std::u16string value = text ? std::u16string(text) : std::u16string();
      if (value != text_) {
        text_ = std::move(value);
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      return result;
    }
    case WM_GETTEXT: {
      // Copies what fits with its terminating NUL; answers the characters copied.
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (!buffer || wParam == 0) return 0;
      const size_t n = std::min<size_t>(text_.size(), wParam - 1);
      std::copy_n(text_.data(), n, buffer);
      buffer[n] = u'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text_.size());
    case WM_PAINT:
      Paint();
      return 0;
    case WM_NCDESTROY: {
      const LRESULT result = CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
      RemovePropW(hwnd_, kSelfProp);
      hwnd_ = nullptr;
      return result;
    }
    default:
      return CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
  }
}

void CPercentProgressCtrl::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd_, &ps);
  ++paints_;
  if (!dc || min_ >= max_) {
    EndPaint(hwnd_, &ps);
    return;
  }
  const double fraction = (static_cast<double>(pos_) - min_) / (static_cast<double>(max_) - min_);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const RECT area = ps.rcPaint;
  const int area_w = area.right - area.left;
  const int area_h = area.bottom - area.top;
  if (area_w > 0 && area_h > 0) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, area_w, area_h);
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
    SetWindowOrgEx(memory, area.left, area.top, nullptr);
    HGDIOBJ old_font =
        SelectObject(memory, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    if (!old_font) SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));

    const int split = client.left + static_cast<int>((client.right - client.left) * fraction);
    RECT filled{client.left, client.top, split, client.bottom};
    RECT unfilled{split, client.top, client.right, client.bottom};
    HBRUSH bar = CreateSolidBrush(bar_colour);
    HBRUSH back = CreateSolidBrush(back_colour);
    FillRect(memory, &filled, bar);
    FillRect(memory, &unfilled, back);
    DeleteObject(bar);
    DeleteObject(back);

    if (show_text_) {
      std::u16string shown = text_;
      if (shown.empty()) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(fraction * 100));
        for (const char* c = percent; *c; ++c) shown.push_back(static_cast<char16_t>(*c));
      }
      SetBkMode(memory, TRANSPARENT);
      const struct {
        RECT clip;
        COLORREF colour;
      } halves[] = {{filled, text_on_bar_colour}, {unfilled, text_on_back_colour}};
      for (const auto& half : halves) {
        SaveDC(memory);
        IntersectClipRect(memory, half.clip.left, half.clip.top, half.clip.right, half.clip.bottom);
        SetTextColor(memory, half.colour);
        RECT box = client;
        DrawTextW(memory, shown.c_str(), static_cast<int>(shown.size()), &box,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(memory, -1);
      }
    }
    BitBlt(dc, area.left, area.top, area_w, area_h, memory, area.left, area.top, SRCCOPY);
    SelectObject(memory, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
  EndPaint(hwnd_, &ps);
}

}  // namespace installer
