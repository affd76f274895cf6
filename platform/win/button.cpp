// The "Button" class: push buttons, check boxes (two and three states, automatic or not),
// radio buttons (automatic ones clear the others of their group) and group boxes. A click
// is a press and a release inside the button, with the mouse or the space bar, or BM_CLICK.
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/control_state.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"

namespace plat::win::detail {
namespace {

class Button {
 public:
  explicit Button(HWND hwnd) : hwnd_(hwnd) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case BM_GETCHECK:
        return static_cast<LRESULT>(check_);
      case BM_SETCHECK:
        if (IsCheckable()) check_ = wParam;
        return 0;
      case BM_GETSTATE:
        return static_cast<LRESULT>(check_) | (pushed_ ? BST_PUSHED : 0) |
               (GetFocus() == hwnd_ ? BST_FOCUS : 0);
      case BM_SETSTATE:
        pushed_ = wParam != 0;
        InvalidateSelf();
        return 0;
      case BM_SETSTYLE: {
        LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
        SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG>((style & ~0xFFFF) | (wParam & 0xFFFF)));
        if (lParam) InvalidateSelf();
        return 0;
      }
      case BM_CLICK:
        if (IsWindowEnabled(hwnd_)) Clicked();
        return 0;
      case WM_GETDLGCODE:
        return DialogCode();
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (Type() == BS_GROUPBOX) return 0;
        SetFocus(hwnd_);
        SetCapture(hwnd_);
        pushed_ = true;
        return 0;
      case WM_LBUTTONUP: {
        if (!pushed_) return 0;
        pushed_ = false;
        ReleaseCapture();
        RECT client;
        GetClientRect(hwnd_, &client);
        if (PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) Clicked();
        return 0;
      }
      case WM_CAPTURECHANGED:
        pushed_ = false;
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_SPACE) pushed_ = true;
        return 0;
      case WM_KEYUP:
        if (wParam == VK_SPACE && pushed_) {
          pushed_ = false;
          Clicked();
        }
        return 0;
      case WM_SETFOCUS:
        if (Notifies()) NotifyParent(hwnd_, BN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        pushed_ = false;
        if (Notifies()) NotifyParent(hwnd_, BN_KILLFOCUS);
        return 0;
      case WM_NCHITTEST:
        return Type() == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
      case WM_SETFONT:
        return 0;
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  static constexpr DWORD BS_NOTIFY = 0x4000;

  DWORD Type() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & BS_TYPEMASK; }
  bool Notifies() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & BS_NOTIFY) != 0; }
  bool IsCheckable() const {
    DWORD t = Type();
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_3STATE ||
           t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
  }
  LRESULT DialogCode() const {
    switch (Type()) {
      case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      case BS_PUSHBUTTON:
      case BS_OWNERDRAW:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
      case BS_GROUPBOX:
        return DLGC_STATIC;
      default:
        return DLGC_BUTTON;
    }
  }
  void InvalidateSelf() { InvalidateRect(hwnd_, nullptr, FALSE); }

  void Clicked() {
    switch (Type()) {
      case BS_AUTOCHECKBOX:
        check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
      case BS_AUTO3STATE:
        check_ = (check_ + 1) % 3;
        break;
      case BS_AUTORADIOBUTTON:
        CheckInGroup();
        break;
      default:
        break;
    }
    InvalidateSelf();
    NotifyParent(hwnd_, BN_CLICKED);
  }

  // Checks this radio button and clears the automatic radio buttons of its group.
  void CheckInGroup() {
    check_ = BST_CHECKED;
    HWND parent = GetParent(hwnd_);
    for (HWND h = GetNextDlgGroupItem(parent, hwnd_, FALSE); h && h != hwnd_;
         h = GetNextDlgGroupItem(parent, h, FALSE)) {
      if (plat::EqualNoCaseAscii(ClassNameOf(h), WC_BUTTONW) &&
          (static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }

  HWND hwnd_;
  WPARAM check_ = BST_UNCHECKED;
  bool pushed_ = false;
};

}  // namespace

void RegisterButtonClass() { RegisterControlClass<Button>(WC_BUTTONW); }

}  // namespace plat::win::detail
