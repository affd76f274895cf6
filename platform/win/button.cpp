// The "Button" class: push buttons, check boxes (two and three states, automatic or not),
// radio buttons (automatic ones clear the others of their group) and group boxes. A click
// is a press and a release inside the button, with the mouse or the space bar, or BM_CLICK.
//
// A push button paints a raised face with its caption centred (sunken and the caption one
// pixel down and right while pressed; a black frame when it is the default button; a dotted
// focus frame); check boxes and radio buttons paint their box or circle and their text in
// the parent's static colours; a group box an etched frame with its text; an owner-drawn
// button asks its parent with WM_DRAWITEM (ODS_SELECTED while pressed).
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/control_paint.h"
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
        if (IsCheckable() && check_ != wParam) {
          check_ = wParam;
          InvalidateSelf();
        }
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
        SetPushed(true);
        return 0;
      case WM_LBUTTONUP: {
        if (!pushed_) return 0;
        SetPushed(false);
        ReleaseCapture();
        RECT client;
        GetClientRect(hwnd_, &client);
        if (PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) Clicked();
        return 0;
      }
      case WM_CAPTURECHANGED:
        SetPushed(false);
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_SPACE) SetPushed(true);
        return 0;
      case WM_KEYUP:
        if (wParam == VK_SPACE && pushed_) {
          SetPushed(false);
          Clicked();
        }
        return 0;
      case WM_SETFOCUS:
        InvalidateSelf();
        if (Notifies()) NotifyParent(hwnd_, BN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        SetPushed(false);
        InvalidateSelf();
        if (Notifies()) NotifyParent(hwnd_, BN_KILLFOCUS);
        return 0;
      case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd_, message, wParam, lParam);
        InvalidateSelf();
        return r;
      }
      case WM_ENABLE:
        InvalidateSelf();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the whole client area is painted in WM_PAINT
      case WM_PAINT:
        Paint();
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
  void SetPushed(bool pushed) {
    if (pushed_ == pushed) return;
    pushed_ = pushed;
    InvalidateSelf();
  }

  void Paint() {
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    if (!dc) return;
    bool enabled = IsWindowEnabled(hwnd_);
    bool focused = GetFocus() == hwnd_;
    if (Type() == BS_OWNERDRAW) {
      DRAWITEMSTRUCT item;
      item.CtlType = ODT_BUTTON;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd_));
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState =
          (pushed_ ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      item.hwndItem = hwnd_;
      item.hDC = dc;
      item.rcItem = paint.client();
      DrawItem(GetParent(hwnd_), item);
      return;
    }
    std::u16string text = WindowText(hwnd_);
    RECT r = paint.client();
    switch (Type()) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        PaintPush(dc, r, text, enabled, focused);
        break;
      case BS_GROUPBOX:
        PaintGroup(dc, r, text, enabled);
        break;
      default:
        PaintCheck(dc, r, text, enabled, focused);
        break;
    }
  }

  UINT TextAlign(UINT fallback) const {
    DWORD align = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & BS_CENTER;
    if (align == BS_LEFT) return DT_LEFT;
    if (align == BS_RIGHT) return DT_RIGHT;
    if (align == BS_CENTER) return DT_CENTER;
    return fallback;
  }

  void Caption(HDC dc, RECT r, const std::u16string& text, bool enabled, UINT format) {
    if (text.empty()) return;
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              format | DT_SINGLELINE | DT_VCENTER);
  }

  void PaintPush(HDC dc, RECT r, const std::u16string& text, bool enabled, bool focused) {
    FillRect(dc, &r, AskColours(hwnd_, dc, WM_CTLCOLORBTN));
    if (Type() == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    FillSys(dc, r, COLOR_BTNFACE);
    RECT face = r;
    if (pushed_) {
      FrameRect(dc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      DrawEdge(dc, &face, EDGE_RAISED, BF_RECT);
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT caption = r;
    InflateRect(&caption, -kTextGap, -1);
    if (pushed_) OffsetRect(&caption, 1, 1);
    Caption(dc, caption, text, enabled, TextAlign(DT_CENTER));
    if (focused) {
      RECT focus = r;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
  }

  void PaintGroup(HDC dc, RECT r, const std::u16string& text, bool enabled) {
    HBRUSH brush = AskColours(hwnd_, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &r, brush);
    int h = TextHeight(dc);
    RECT frame{r.left, r.top + h / 2, r.right, r.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (text.empty()) return;
    int w = TextWidth(dc, text);
    RECT label{r.left + 8, r.top, std::min<LONG>(r.right, r.left + 8 + w + 2 * kTextGap),
               r.top + h};
    FillRect(dc, &label, brush);
    InflateRect(&label, -kTextGap, 0);
    Caption(dc, label, text, enabled, DT_LEFT);
  }

  void PaintCheck(HDC dc, RECT r, const std::u16string& text, bool enabled, bool focused) {
    FillRect(dc, &r, AskColours(hwnd_, dc, WM_CTLCOLORSTATIC));
    constexpr int kBox = 13;
    int top = r.top + (r.bottom - r.top - kBox) / 2;
    RECT box{r.left, top, r.left + kBox, top + kBox};
    bool radio = Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON;
    HBRUSH field = GetSysColorBrush(pushed_ || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    if (radio) {
      HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
      HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
      Ellipse(dc, box.left, box.top, box.right, box.bottom);
      SelectObject(dc, field);
      Ellipse(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
      if (check_ == BST_CHECKED) {
        SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
      }
      SelectObject(dc, old_brush);
      SelectObject(dc, old_pen);
    } else {
      FillRect(dc, &box, field);
      RECT edge = box;
      DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
      if (check_ != BST_UNCHECKED) {
        int colour = check_ == BST_INDETERMINATE || !enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
        HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(colour));
        HGDIOBJ old = SelectObject(dc, pen);
        POINT mark[] = {
            {box.left + 3, box.top + 6}, {box.left + 5, box.top + 9}, {box.left + 10, box.top + 3}};
        Polyline(dc, mark, 3);
        SelectObject(dc, old);
        DeleteObject(pen);
      }
    }
    RECT label{box.right + 4, r.top, r.right, r.bottom};
    Caption(dc, label, text, enabled, TextAlign(DT_LEFT));
    if (focused && !text.empty()) {
      int w = std::min<int>(TextWidth(dc, text), label.right - label.left);
      int h = TextHeight(dc);
      int y = r.top + (r.bottom - r.top - h) / 2;
      RECT focus{label.left - 1, y - 1, label.left + w + 1, y + h + 1};
      DrawFocusRect(dc, &focus);
    }
  }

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
