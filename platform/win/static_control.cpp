// The "Static" class: a label, icon or picture holder. It is transparent to the mouse unless
// it has SS_NOTIFY, in which case a click notifies STN_CLICKED. It paints on the brush its
// parent answers to WM_CTLCOLORSTATIC: a text wrapped at words and aligned by its style (grey
// when disabled), or the bitmap it holds (SS_BITMAP) at its top left.
#include <string>

#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/controls.h"

namespace plat::win::detail {
namespace {

class StaticControl {
 public:
  explicit StaticControl(HWND hwnd) : hwnd_(hwnd) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_NCHITTEST:
        return Notifies() ? HTCLIENT : HTTRANSPARENT;
      case WM_LBUTTONDOWN:
        if (Notifies()) NotifyParent(hwnd_, STN_CLICKED);
        return 0;
      case WM_LBUTTONDBLCLK:
        if (Notifies()) NotifyParent(hwnd_, STN_DBLCLK);
        return 0;
      case WM_GETDLGCODE:
        return DLGC_STATIC;
      case STM_SETICON:
      case STM_SETIMAGE: {
        LPARAM image = message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam;
        LPARAM old = image_;
        image_ = image;
        InvalidateRect(hwnd_, nullptr, TRUE);
        return old;
      }
      case STM_GETICON:
      case STM_GETIMAGE:
        return image_;
      case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd_, message, wParam, lParam);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return r;
      }
      case WM_SETFONT:
        return 0;
      case WM_ENABLE:
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the whole client area is painted in WM_PAINT
      case WM_PAINT:
        Paint();
        return 0;
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  static constexpr DWORD SS_TYPEMASK = 0x1F;
  static constexpr DWORD SS_NOPREFIX = 0x0080;

  void Paint() {
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    if (!dc) return;
    RECT r = paint.client();
    FillRect(dc, &r, AskColours(hwnd_, dc, WM_CTLCOLORSTATIC));
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
    DWORD type = style & SS_TYPEMASK;
    if (type == SS_BITMAP || type == SS_ICON) {
      PaintImage(dc);
      return;
    }
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) return;
    std::u16string text = WindowText(hwnd_);
    if (text.empty()) return;
    if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    UINT format = DT_WORDBREAK | DT_EXPANDTABS | (type == SS_CENTER ? DT_CENTER : 0) |
                  (type == SS_RIGHT ? DT_RIGHT : 0) | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  }

  void PaintImage(HDC dc) {
    auto bitmap = reinterpret_cast<HGDIOBJ>(image_);
    BITMAP info{};
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP || !GetObjectW(bitmap, sizeof info, &info)) {
      return;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }

  bool Notifies() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & SS_NOTIFY) != 0; }

  HWND hwnd_;
  LPARAM image_ = 0;
};

}  // namespace

void RegisterStaticClass() { RegisterControlClass<StaticControl>(WC_STATICW); }

}  // namespace plat::win::detail
