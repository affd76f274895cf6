// The "Static" class: a label, icon or picture holder. It is transparent to the mouse unless
// it has SS_NOTIFY, in which case a click notifies STN_CLICKED.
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
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  bool Notifies() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & SS_NOTIFY) != 0; }

  HWND hwnd_;
  LPARAM image_ = 0;
};

}  // namespace

void RegisterStaticClass() { RegisterControlClass<StaticControl>(WC_STATICW); }

}  // namespace plat::win::detail
