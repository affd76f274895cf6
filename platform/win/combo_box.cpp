// The "ComboBox" class: a selection field (an "Edit" child with id 1001 for CBS_SIMPLE and
// CBS_DROPDOWN, the combo itself for CBS_DROPDOWNLIST) over a pop-up "ComboLBox" list that
// holds the items. Item messages go to the list; the list's and the edit's notifications
// come back as CBN_ notifications to the combo's parent.
//
// It paints a one-pixel frame round its client area, the drop button at the right (a raised
// face with an arrow, flat while the list is down) and, for a drop-down list, the selected
// item in the field (highlighted while it has the focus; drawn by the owner when owner-drawn,
// with ODS_COMBOBOXEDIT). Its children's colour asks go on to its parent. The scroll bar
// styles given to a combo box are its list's; the field has none of its own. The clipboard
// messages of a field with an edit go to the edit.
#include <algorithm>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/gdi/shared_font.h"
#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window_store.h"

namespace plat::win::detail {
namespace {

constexpr int kListId = 1000;
constexpr int kVisibleItems = 8;
// A field's height beyond its text: the frame and the margins above and below the text.
constexpr int kFieldMargins = 8;

class ComboBox {
 public:
  explicit ComboBox(HWND hwnd) : hwnd_(hwnd) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_NCCREATE:
        // The scroll bar styles are the list's: the field itself has no scroll bars.
        ClearOwnStyleWhileMade(hwnd_, WS_VSCROLL | WS_HSCROLL);
        return DefWindowProcW(hwnd_, message, wParam, lParam);
      case WM_CREATE:
        if (!Create()) return -1;
        FitToField();
        return 0;
      case WM_SIZE:
        if (edit_) {
          RECT field = Field();
          MoveWindow(edit_, field.left, field.top, field.right - field.left,
                     field.bottom - field.top, TRUE);
        }
        return 0;
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORSTATIC:
        if (HWND parent = GetParent(hwnd_)) return SendMessageW(parent, message, wParam, lParam);
        return DefWindowProcW(hwnd_, message, wParam, lParam);
      case WM_ERASEBKGND:
        return 1;  // the whole client area is painted in WM_PAINT
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ENABLE:
        InvalidateRect(hwnd_, nullptr, TRUE);
        if (edit_) EnableWindow(edit_, wParam ? TRUE : FALSE);
        return 0;
      case WM_DESTROY:
        if (list_ && IsWindow(list_)) DestroyWindow(list_);
        list_ = nullptr;
        return 0;
      case CB_ADDSTRING:
        return ToList(LB_ADDSTRING, wParam, lParam);
      case CB_INSERTSTRING:
        return ToList(LB_INSERTSTRING, wParam, lParam);
      case CB_DELETESTRING:
        return ToList(LB_DELETESTRING, wParam, lParam);
      case CB_RESETCONTENT:
        ToList(LB_RESETCONTENT, 0, 0);
        if (edit_) SetWindowTextW(edit_, u"");
        return CB_OKAY;
      case CB_GETCOUNT:
        return ToList(LB_GETCOUNT, 0, 0);
      case CB_GETCURSEL:
        return ToList(LB_GETCURSEL, 0, 0);
      case CB_SETCURSEL: {
        LRESULT r = ToList(LB_SETCURSEL, wParam, 0);
        ShowSelection();
        return r;
      }
      case CB_GETLBTEXT:
        return ToList(LB_GETTEXT, wParam, lParam);
      case CB_GETLBTEXTLEN:
        return ToList(LB_GETTEXTLEN, wParam, 0);
      case CB_GETITEMDATA:
        return ToList(LB_GETITEMDATA, wParam, 0);
      case CB_SETITEMDATA:
        return ToList(LB_SETITEMDATA, wParam, lParam);
      case CB_FINDSTRING:
        return ToList(LB_FINDSTRING, wParam, lParam);
      case CB_FINDSTRINGEXACT:
        return ToList(LB_FINDSTRINGEXACT, wParam, lParam);
      case CB_SELECTSTRING: {
        LRESULT r = ToList(LB_SELECTSTRING, wParam, lParam);
        if (r != CB_ERR) ShowSelection();
        return r;
      }
      case CB_SETITEMHEIGHT:
        if (static_cast<INT_PTR>(wParam) == -1) {
          field_height_ = static_cast<int>(lParam);
          return 0;
        }
        return ToList(LB_SETITEMHEIGHT, 0, lParam);
      case CB_GETITEMHEIGHT:
        return static_cast<INT_PTR>(wParam) == -1 ? field_height_ : ToList(LB_GETITEMHEIGHT, 0, 0);
      case CB_LIMITTEXT:
        if (edit_) SendMessageW(edit_, EM_LIMITTEXT, wParam, 0);
        return TRUE;
      case CB_SETEDITSEL:
        if (!edit_) return CB_ERR;
        SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                     static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
      case CB_GETEDITSEL:
        return edit_ ? SendMessageW(edit_, EM_GETSEL, wParam, lParam) : CB_ERR;
      case CB_SHOWDROPDOWN:
        Drop(wParam != 0);
        return TRUE;
      case CB_GETDROPPEDSTATE:
        return dropped_ ? TRUE : FALSE;
      case CB_GETDROPPEDWIDTH:
        return DroppedWidth();
      case CB_SETDROPPEDWIDTH:
        dropped_width_ = static_cast<int>(wParam);
        return DroppedWidth();
      case CB_GETDROPPEDCONTROLRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = DroppedRect();
        return TRUE;
      case WM_SETTEXT:
        if (edit_) return SendMessageW(edit_, WM_SETTEXT, wParam, lParam);
        {
          // A drop-down list shows only its items: the text selects the matching item.
          LRESULT found = ToList(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
          ToList(LB_SETCURSEL, static_cast<WPARAM>(found), 0);
          return found == CB_ERR ? CB_ERR : TRUE;
        }
      case WM_CUT:
      case WM_COPY:
      case WM_PASTE:
      case WM_CLEAR:
        // The clipboard messages of a field with an edit go to the edit.
        return edit_ ? SendMessageW(edit_, message, wParam, lParam) : 0;
      case WM_GETTEXT:
        if (edit_) return SendMessageW(edit_, WM_GETTEXT, wParam, lParam);
        return SelectionText(reinterpret_cast<LPWSTR>(lParam), static_cast<size_t>(wParam));
      case WM_GETTEXTLENGTH:
        if (edit_) return SendMessageW(edit_, WM_GETTEXTLENGTH, 0, 0);
        {
          LRESULT sel = ToList(LB_GETCURSEL, 0, 0);
          return sel == CB_ERR ? 0 : ToList(LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
        }
      case WM_SETFONT:
        // A list made later is given the font the combo box has then.
        if (edit_) SendMessageW(edit_, WM_SETFONT, wParam, lParam);
        if (list_) SendMessageW(list_, WM_SETFONT, wParam, lParam);
        if (fitted_) FitToField();
        return 0;
      case WM_SETFOCUS:
        if (edit_) {
          SetFocus(edit_);
        } else {
          InvalidateRect(hwnd_, nullptr, TRUE);
          NotifyParent(hwnd_, CBN_SETFOCUS);
        }
        return 0;
      case WM_KILLFOCUS:
        if (!edit_) {
          Drop(false);
          InvalidateRect(hwnd_, nullptr, TRUE);
          NotifyParent(hwnd_, CBN_KILLFOCUS);
        }
        return 0;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd_);
        Drop(!dropped_);
        return 0;
      case WM_KEYDOWN:
        return OnKey(static_cast<int>(wParam));
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_COMMAND:
        OnChildNotify(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

  HWND edit() const { return edit_; }
  HWND list() {
    MakeList();
    return list_;
  }

 private:
  static constexpr LRESULT CB_OKAY = 0;

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
  DWORD Kind() const { return Style() & 0x3; }

  bool OwnerDrawn() const { return (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

 public:
  // Inside the frame: the drop button at the right (none for a simple combo box) and the
  // field left of it.
  RECT Button() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    InflateRect(&r, -1, -1);
    int width = Kind() == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
    r.left = std::max(r.left, r.right - width);
    return r;
  }
  RECT Field() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    InflateRect(&r, -1, -1);
    r.right = std::max(r.left, Button().left);
    return r;
  }

 private:
  // A drop-down combo box made more than two fields tall was given a height that counts its
  // dropped list (as a dialog template gives it): its window becomes one field tall, the
  // height of its font's text with the frame and margins, as the platform sizes it. A window
  // about one field tall keeps its height as the field's (controls that size their field so).
  void FitToField() {
    if (Kind() == CBS_SIMPLE) return;
    int field = kFieldMargins;
    TEXTMETRICW tm;
    if (FontMetrics(&tm)) field += tm.tmHeight;
    RECT window;
    GetWindowRect(hwnd_, &window);
    const int height = window.bottom - window.top;
    if (!fitted_ && height <= 2 * field) return;
    fitted_ = true;
    if (height == field) return;
    SetWindowPos(hwnd_, nullptr, 0, 0, window.right - window.left, field,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    GetClientRect(hwnd_, &client);
    field_height_ = client.bottom;
    if (edit_) {
      RECT r = Field();
      MoveWindow(edit_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
  }

  // The metrics of the font on the window's measuring device context. The fields of a page
  // share one font (or all have the stock one): its metrics are measured once.
  bool FontMetrics(TEXTMETRICW* tm) const {
    auto measure = [this](TEXTMETRICW* out) {
      MeasureDc dc(hwnd_);
      return dc.dc() && GetTextMetricsW(dc.dc(), out);
    };
    // The measuring context is one of the window's surface, where it has one.
    if (plat::gdi::Surface* surface = WindowSurface(hwnd_))
      return plat::gdi::SharedFontMetrics(ControlFont(hwnd_), surface->GetBackend(), measure, tm);
    return measure(tm);
  }

  bool Create() {
    RECT client;
    GetClientRect(hwnd_, &client);
    field_height_ = client.bottom;
    // The style is read once, and again after the edit is made (its making sends the combo
    // box messages).
    DWORD style = Style();
    if ((style & 0x3) == CBS_SIMPLE || (style & 0x3) == CBS_DROPDOWN) {
      DWORD edit_style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
      if (style & CBS_UPPERCASE) edit_style |= ES_UPPERCASE;
      if (style & CBS_LOWERCASE) edit_style |= ES_LOWERCASE;
      RECT field = Field();
      edit_ = CreateWindowExW(0, WC_EDITW, u"", edit_style, field.left, field.top,
                              field.right - field.left, field.bottom - field.top, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboEditId)), nullptr,
                              nullptr);
      if (!edit_) return false;
      style = Style();
    }
    const bool owner_drawn = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
    // An owner-drawn combo box without CBS_HASSTRINGS keeps its items' lParams as data.
    DWORD list_style = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
    if (!owner_drawn || (style & CBS_HASSTRINGS)) list_style |= LBS_HASSTRINGS;
    if (style & CBS_SORT) list_style |= LBS_SORT;
    if (style & CBS_OWNERDRAWFIXED) list_style |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE) list_style |= LBS_OWNERDRAWVARIABLE;
    if (owner_drawn) {
      MEASUREITEMSTRUCT field;
      field.CtlType = ODT_COMBOBOX;
      field.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd_));
      field.itemID = static_cast<UINT>(-1);
      field.itemWidth = static_cast<UINT>(client.right);
      field_height_ =
          static_cast<int>(MeasureItem(GetParent(hwnd_), field, static_cast<UINT>(client.bottom)));
    }
    list_style_ = list_style;
    // An owner-drawn list measures its items by asking the parent as it is made, which is
    // done at once; another is made when first needed (most fields of a page never drop, nor
    // hold items), and until then answers as the empty list it would be.
    list_due_ = true;
    if (!owner_drawn) return true;
    // The parent, asked, may have changed the style.
    return !OwnerDrawn() || MakeList();
  }

  // Makes the due list; false when it cannot be made.
  bool MakeList() {
    if (!list_due_) return list_ != nullptr;
    list_due_ = false;
    // The list learns its combo box from its creation parameter, before it measures.
    list_ =
        CreateWindowExW(WS_EX_TOOLWINDOW, WC_COMBOLBOXW, u"", list_style_, 0, 0, 0, 0, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), nullptr, hwnd_);
    if (!list_) return false;
    if (void* font = GetPropW(hwnd_, kControlFontProp)) {
      SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (due_item_height_ > 0) SendMessageW(list_, LB_SETITEMHEIGHT, 0, due_item_height_);
    return true;
  }

  // The answer of the empty list that is not made yet, or false when the message needs it.
  bool AnswerForDueList(UINT message, LPARAM lParam, LRESULT* answer) {
    switch (message) {
      case LB_GETCOUNT:
        *answer = 0;
        return true;
      case LB_GETCURSEL:
      case LB_GETTEXT:
      case LB_GETTEXTLEN:
      case LB_GETITEMDATA:
      case LB_FINDSTRING:
      case LB_FINDSTRINGEXACT:
      case LB_SELECTSTRING:
      case LB_DELETESTRING:
        *answer = LB_ERR;
        return true;
      case LB_SETCURSEL:
        *answer = LB_ERR;  // no item to select, and none selected
        return true;
      case LB_RESETCONTENT:
        *answer = 0;
        return true;
      case LB_GETITEMHEIGHT:
        *answer = due_item_height_ > 0 ? due_item_height_ : kListItemHeight;
        return true;
      case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) {
          *answer = LB_ERR;
        } else {
          due_item_height_ = LOWORD(lParam);
          *answer = 0;
        }
        return true;
      default:
        return false;
    }
  }

  void Paint() {
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    if (!dc) return;
    RECT client = paint.client();
    bool enabled = IsWindowEnabled(hwnd_);
    HBRUSH brush = AskColours(hwnd_, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(dc, &client, brush);
    FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    if (!edit_) PaintField(dc, Field(), enabled);
    if (Kind() != CBS_SIMPLE) PaintButton(dc, Button(), enabled);
  }

  void PaintField(HDC dc, RECT field, bool enabled) {
    bool focused = GetFocus() == hwnd_ && !dropped_;
    LRESULT sel = ToList(LB_GETCURSEL, 0, 0);
    RECT inner = field;
    InflateRect(&inner, -1, -1);
    if (OwnerDrawn()) {
      DRAWITEMSTRUCT item;
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd_));
      item.itemID = static_cast<UINT>(sel);
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) |
                       (enabled ? 0 : ODS_DISABLED);
      item.hwndItem = hwnd_;
      item.hDC = dc;
      item.rcItem = inner;
      item.itemData =
          sel == CB_ERR
              ? 0
              : static_cast<ULONG_PTR>(ToList(LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
      DrawItem(GetParent(hwnd_), item);
      return;
    }
    if (focused) {
      FillSys(dc, inner, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    std::u16string text(256, u'\0');
    text.resize(static_cast<size_t>(SelectionText(text.data(), text.size())));
    RECT r = inner;
    r.left += kTextGap - 1;
    if (!text.empty()) {
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (focused) DrawFocusRect(dc, &inner);
  }

  void PaintButton(HDC dc, RECT button, bool enabled) {
    FillSys(dc, button, COLOR_BTNFACE);
    RECT edge = button;
    if (dropped_) {
      FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    }
    // A filled arrow of four rows, 7 pixels wide at the top, centred (one pixel lower while
    // the list is down).
    int cx = (button.left + button.right) / 2 + (dropped_ ? 1 : 0);
    int cy = (button.top + button.bottom) / 2 - 2 + (dropped_ ? 1 : 0);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    for (int row = 0; row < 4; ++row) {
      MoveToEx(dc, cx - 3 + row, cy + row, nullptr);
      LineTo(dc, cx + 4 - row, cy + row);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }

  LRESULT ToList(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (list_due_ && AnswerForDueList(message, lParam, &answer)) return answer;
    MakeList();
    return list_ ? SendMessageW(list_, message, wParam, lParam) : CB_ERR;
  }

  int DroppedWidth() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return std::max(dropped_width_, static_cast<int>(r.right - r.left));
  }

  RECT DroppedRect() {
    RECT r;
    GetWindowRect(hwnd_, &r);
    LRESULT count =
        std::max<LRESULT>(1, std::min<LRESULT>(ToList(LB_GETCOUNT, 0, 0), kVisibleItems));
    LRESULT item = ToList(LB_GETITEMHEIGHT, 0, 0);
    int height = static_cast<int>(count * (item > 0 ? item : kListItemHeight)) + 2;
    return RECT{r.left, r.bottom, r.left + DroppedWidth(), r.bottom + height};
  }

  void Drop(bool open) {
    if (open) MakeList();
    if (Kind() == CBS_SIMPLE || open == dropped_ || !list_) return;
    if (open) {
      NotifyParent(hwnd_, CBN_DROPDOWN);
      RECT r = DroppedRect();
      dropped_ = true;
      InvalidateRect(hwnd_, nullptr, TRUE);
      SetWindowPos(list_, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
      dropped_ = false;
      InvalidateRect(hwnd_, nullptr, TRUE);
      ShowWindow(list_, SW_HIDE);
      NotifyParent(hwnd_, CBN_CLOSEUP);
    }
  }

  LRESULT SelectionText(LPWSTR buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    LRESULT sel = ToList(LB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return 0;
    std::u16string text(static_cast<size_t>(ToList(LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0)),
                        u'\0');
    ToList(LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
  }

  // The edit shows the selected item's text.
  void ShowSelection() {
    if (edit_) {
      std::u16string text(256, u'\0');
      LRESULT n = SelectionText(text.data(), text.size());
      text.resize(static_cast<size_t>(n));
      suppress_edit_notify_ = true;
      SetWindowTextW(edit_, text.c_str());
      suppress_edit_notify_ = false;
      // A choice shows in a focused field as a whole, selected, with the caret after it.
      HWND focus = GetFocus();
      if (focus == edit_ || focus == hwnd_) SendMessageW(edit_, EM_SETSEL, 0, -1);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  LRESULT OnKey(int vk) {
    if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && GetKeyState(VK_MENU) < 0)) {
      Drop(!dropped_);
      return 0;
    }
    if (vk == VK_RETURN || vk == VK_ESCAPE) {
      if (dropped_) {
        NotifyParent(hwnd_, vk == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
        Drop(false);
      }
      return 0;
    }
    if (vk != VK_UP && vk != VK_DOWN) return 0;
    LRESULT count = ToList(LB_GETCOUNT, 0, 0);
    LRESULT sel = ToList(LB_GETCURSEL, 0, 0);
    LRESULT next = vk == VK_DOWN ? std::min(count - 1, sel + 1) : std::max<LRESULT>(0, sel - 1);
    if (count > 0 && next != sel) {
      ToList(LB_SETCURSEL, static_cast<WPARAM>(next), 0);
      ShowSelection();
      NotifyParent(hwnd_, CBN_SELCHANGE);
    }
    return 0;
  }

  void OnChildNotify(HWND from, WORD code) {
    if (from == list_) {
      if (code == LBN_SELCHANGE) {
        ShowSelection();
        NotifyParent(hwnd_, CBN_SELCHANGE);
        if (dropped_) {
          NotifyParent(hwnd_, CBN_SELENDOK);
          Drop(false);
        }
      } else if (code == LBN_DBLCLK) {
        NotifyParent(hwnd_, CBN_DBLCLK);
      }
      return;
    }
    if (from != edit_ || suppress_edit_notify_) {
      if (from == edit_ && code == EN_CHANGE) InvalidateRect(hwnd_, nullptr, TRUE);
      return;
    }
    switch (code) {
      case EN_UPDATE:
        NotifyParent(hwnd_, CBN_EDITUPDATE);
        break;
      case EN_CHANGE:
        NotifyParent(hwnd_, CBN_EDITCHANGE);
        break;
      case EN_SETFOCUS:
        NotifyParent(hwnd_, CBN_SETFOCUS);
        break;
      case EN_KILLFOCUS:
        Drop(false);
        NotifyParent(hwnd_, CBN_KILLFOCUS);
        break;
      default:
        break;
    }
  }

  HWND hwnd_;
  HWND edit_ = nullptr;
  HWND list_ = nullptr;
  bool list_due_ = false;    // the list is made when first needed
  DWORD list_style_ = 0;     // the style it is made with
  int due_item_height_ = 0;  // its item height, set before it is made (0: none)
  bool dropped_ = false;
  bool suppress_edit_notify_ = false;
  int dropped_width_ = 0;
  int field_height_ = 0;
  bool fitted_ = false;  // sized to its field by FitToField
};

}  // namespace

void RegisterComboBoxClass() { RegisterControlClass<ComboBox>(WC_COMBOBOXW); }

}  // namespace plat::win::detail

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  if (!info || !plat::EqualNoCaseAscii(plat::win::ClassNameOf(combo), WC_COMBOBOXW)) return FALSE;
  auto* state = plat::win::detail::ControlState<plat::win::detail::ComboBox>(combo);
  if (!state) return FALSE;
  info->hwndCombo = combo;
  info->hwndItem = state->edit();
  info->hwndList = state->list();
  info->rcItem = state->Field();
  info->rcButton = state->Button();
  return TRUE;
}
