// The menu's window: painting the bar (or the design sample), hot and pressed tracking of
// the mouse, clicks and keys, and the popup menus built on demand from the rows under a bar
// entry, measured and drawn by the control, whose picks fire OnClick with their row.
#include <algorithm>
#include <string>

#include "inputctl/menu/menu_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/frame_control.h"
#include "platform/gdi/ole_color.h"
#include "platform/sys/last_error.h"
#include "platform/sys/prompt.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kWindowClass[] = u"LuMenuUWindow";
// Popup submenus nest at most this deep; deeper rows join the deepest submenu.
constexpr int kMaxPopupDepth = 32;
// A popup item's id is its place in the popup record list plus one; WM_COMMAND carries 16
// bits of it, so a popup holds at most this many items.
constexpr size_t kMaxPopupItems = 0xFFFF;
// "SPT" texts are separators.
constexpr std::u16string_view kSeparator = u"SPT";
constexpr LONG kSeparatorHeight = 10;

bool IsSeparator(std::u16string_view text) {
  if (text.size() != kSeparator.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i] >= u'a' && text[i] <= u'z' ? text[i] - 32 : text[i];
    if (c != kSeparator[i]) return false;
  }
  return true;
}

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuMenuU::OnControlMessage, IMenuU>(kWindowClass, nullptr);
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

HWND CLuMenuU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                       parent, position, 234, 30, this);
}

void CLuMenuU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuMenuU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

LRESULT CLuMenuU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE:
      if (MakeButton()) LayoutInWindow();
      return 0;
    case WM_DESTROY:
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      *handled = false;
      return 0;
    case WM_SETFOCUS:
      ControlFocusChanged(true);
      for (size_t i = 0; i < bar_.Buttons().size(); ++i) {
        if (static_cast<int>(i) != bar_.current_index) bar_.Cool(static_cast<int>(i));
      }
      if (bar_.current_index >= 0 && bar_.current_index < static_cast<int>(bar_.Buttons().size())) {
        bar_.Buttons()[static_cast<size_t>(bar_.current_index)]->hot = true;
        bar_.hot_index = bar_.current_index;
        bar_.Repaint(bar_.current_index);
      }
      focused_ = true;
      return 0;
    case WM_KILLFOCUS:
      bar_.CoolAll();
      ControlFocusChanged(false);
      focused_ = false;
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(PointOf(lParam));
      return 0;
    case WM_MOUSELEAVE:
      if (!GetCapture()) {
        bar_.Cool(bar_.hot_index);
        bar_.hot_index = -1;
      }
      leave_requested_ = false;
      return 0;
    case WM_NCMOUSEMOVE: {
      RECT window;
      GetWindowRect(hwnd_, &window);
      if (!PtInRect(&window, PointOf(lParam))) bar_.CoolAll();
      return 0;
    }
    case WM_LBUTTONDOWN:
      OnLButtonDown(wParam, PointOf(lParam));
      return 0;
    case WM_LBUTTONUP: {
      const int i = bar_.HitTest(PointOf(lParam), img_margin_adjust_);
      if (i >= 0) {
        bar_.Buttons()[static_cast<size_t>(i)]->pressed = false;
        bar_.Repaint(i);
      }
      return 0;
    }
    case WM_COMMAND: {
      // The id is the pick's place in the popup record list (plus one), not its row: rows
      // beyond 16 bits are reported whole.
      const size_t id = LOWORD(wParam);
      if (id >= 1 && id <= popup_records_.size()) {
        FireEvent(DISPID_MENUEVT_OnClick, {plat::CComVariant(popup_records_[id - 1].row)});
        bar_.CoolAll();
      }
      return 0;
    }
    case WM_MEASUREITEM:
      OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_ERASEBKGND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(white_brush_);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client;
      GetClientRect(hwnd_, &client);
      if (dc) OnDraw(dc, RECTL{client.left, client.top, client.right, client.bottom});
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      *handled = false;
      return 0;
  }
}

// ---- Painting ---------------------------------------------------------------------------

COLORREF CLuMenuU::AmbientColour(DISPID id, COLORREF fallback) const {
  plat::CComVariant value;
  if (!site_ || FAILED(site_->GetAmbientProperty(id, &value)) ||
      FAILED(VariantChangeType(&value, &value, 0, VT_I4)))
    return fallback;
  COLORREF colour = fallback;
  if (FAILED(OleTranslateColor(static_cast<OLE_COLOR>(value.lVal), nullptr, &colour)))
    return fallback;
  return colour;
}

HRESULT CLuMenuU::OnDraw(HDC dc, const RECTL& bounds) {
  if (inherit_color_ == VARIANT_TRUE) {
    back_colour_ = AmbientColour(DISPID_AMBIENT_BACKCOLOR, GetSysColor(COLOR_MENU));
    text_colour_ = AmbientColour(DISPID_AMBIENT_FORECOLOR, GetSysColor(COLOR_MENUTEXT));
  } else {
    back_colour_ = GetSysColor(COLOR_MENU);
    text_colour_ = GetSysColor(COLOR_MENUTEXT);
  }
  const COLORREF old_text = SetTextColor(dc, text_colour_);
  const COLORREF old_back = SetBkColor(dc, back_colour_);
  const RECT area{bounds.left, bounds.top, bounds.right, bounds.bottom};
  HBRUSH brush = CreateSolidBrush(back_colour_);
  FillRect(dc, &area, brush);
  HGDIOBJ old_font = font_ ? SelectObject(dc, font_) : nullptr;
  HGDIOBJ old_brush = SelectObject(dc, brush);
  plat::CComVariant user_mode;
  const bool designing =
      site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &user_mode)) &&
      user_mode.vt == VT_BOOL && user_mode.boolVal == VARIANT_FALSE;
  if (designing) {
    RECT sample{area.left + 8, area.top + 6, area.left + 108, area.bottom - 4};
    DrawEdge(dc, &sample, BDR_RAISEDINNER, BF_RECT);
    RECT grip{area.left + 2, area.top + 2, area.left + 5, area.bottom - 2};
    DrawEdge(dc, &grip, BDR_RAISEDINNER, BF_RECT);
    RECT frame = area;
    DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);
    const int mode = SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, area.left + 28, area.top + 6, u"Menu1", 5);
    TextOutW(dc, area.left + 138, area.top + 6, u"Menu2", 5);
    SetBkMode(dc, mode);
  } else {
    bar_.Layout(hwnd_, dc, LayoutRect(area.right - area.left, area.bottom - area.top), 1,
                img_margin_adjust_);
    bar_.Draw(dc);
  }
  if (old_font) SelectObject(dc, old_font);
  SelectObject(dc, old_brush);
  SetTextColor(dc, old_text);
  SetBkColor(dc, old_back);
  DeleteObject(brush);
  return S_OK;
}

// ---- Mouse and keys ---------------------------------------------------------------------

void CLuMenuU::OnMouseMove(POINT point) {
  if (!leave_requested_) {
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd_;
    TrackMouseEvent(&track);
    leave_requested_ = true;
  }
  const int i = bar_.HitTest(point, img_margin_adjust_);
  if (bar_.hot_index >= 0 && i != bar_.hot_index) {
    bar_.Cool(bar_.hot_index);
    if (i == -1) {
      bar_.hot_index = -1;
      return;
    }
  }
  if (i == bar_.hot_index) return;
  if (i >= 0) {
    bar_.Buttons()[static_cast<size_t>(i)]->hot = true;
    bar_.Repaint(i);
    bar_.hot_index = i;
  }
}

void CLuMenuU::OnLButtonDown(WPARAM keys, POINT point) {
  if (!focused_) SetFocus(hwnd_);
  if (keys != MK_LBUTTON) return;  // another button or a modifier held: focus only
  bar_.CoolAll();
  const int i = bar_.HitTest(point, img_margin_adjust_);
  if (bar_.hot_index >= 0 && bar_.hot_index != i) bar_.Cool(bar_.hot_index);
  if (i == -1) return;
  bar_.Buttons()[static_cast<size_t>(i)]->pressed = true;
  bar_.Repaint(i);
  bar_.hot_index = i;
  if (popup_ && IsMenu(popup_)) DestroyMenu(popup_);
  popup_ = nullptr;
  if (static_cast<size_t>(i) >= bar_.Items().size()) return;
  const CMenuItem& item = bar_.Items()[static_cast<size_t>(i)];
  if (!item.enabled) return;
  if (item.leaf) {
    FireEvent(DISPID_MENUEVT_OnClick, {plat::CComVariant(item.row)});
  } else {
    ShowPopup(i);
  }
}

HRESULT CLuMenuU::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  if (msg->message == WM_KEYDOWN) {
    bar_.OnKeyDown(static_cast<UINT>(msg->wParam));
    if (msg->wParam == VK_DOWN) ShowPopup(bar_.current_index);
  }
  auto control_site = plat::ComQuery<IOleControlSite>(ClientSite());
  if (!control_site) return S_FALSE;
  DWORD modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= KEYMOD_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= KEYMOD_CONTROL;
  if (GetKeyState(VK_MENU) < 0) modifiers |= KEYMOD_ALT;
  return control_site->TranslateAccelerator(msg, modifiers);
}

// ---- Popups -----------------------------------------------------------------------------

void CLuMenuU::ShowPopup(int index) {
  if (index < 0 || static_cast<size_t>(index) >= bar_.Buttons().size() ||
      static_cast<size_t>(index) >= bar_.Items().size() || !hwnd_)
    return;
  const CMenuButton& button = *bar_.Buttons()[static_cast<size_t>(index)];
  POINT at{button.rect.left + pop_menu_margin_adjust_, button.rect.bottom};
  if (!dataset_ || row_count_ < 1 || button.row == row_count_) return;
  LONG cursor = button.row + 1;
  const LONG end = static_cast<size_t>(index) + 1 < bar_.Items().size()
                       ? bar_.Items()[static_cast<size_t>(index) + 1].row
                       : row_count_ + 1;
  const LONG level = RowLevel(cursor);
  popup_records_.clear();
  popup_ = CreatePopupMenu();
  BuildPopup(&cursor, end, level, popup_);
  ClientToScreen(hwnd_, &at);
  SetLastError(0);
  if (!TrackPopupMenu(popup_, TPM_VERTICAL, at.x, at.y, 0, hwnd_, nullptr) && GetLastError()) {
    const std::u16string text = u"System error " + [] {
      const std::string n = std::to_string(GetLastError());
      return std::u16string(n.begin(), n.end());
    }() + u".";
    MessageBoxW(hwnd_, text.c_str(), u"Error", MB_ICONINFORMATION);
  }
  if (popup_ && IsMenu(popup_)) DestroyMenu(popup_);
  popup_ = nullptr;
}

LONG CLuMenuU::BuildPopup(LONG* cursor, LONG end, LONG level, HMENU menu, int depth) {
  if (!dataset_) return level;
  for (LONG& r = *cursor; r < end; ++r) {
    if (popup_records_.size() >= kMaxPopupItems) return level;
    popup_records_.push_back(RowRecord(r));
    const CMenuItem& record = popup_records_.back();
    const auto id = static_cast<UINT_PTR>(popup_records_.size());
    const auto data = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id));
    const UINT grayed = record.enabled ? 0 : MF_GRAYED;
    const UINT item_flags =
        IsSeparator(record.text) ? MF_SEPARATOR | MF_OWNERDRAW : MF_OWNERDRAW | grayed;
    if (r + 1 >= end) {
      AppendMenuW(menu, item_flags, id, data);
      break;
    }
    const LONG next = RowLevel(r + 1);
    if (next > level && depth < kMaxPopupDepth) {
      HMENU sub = CreateMenu();
      ++r;
      const LONG returned = BuildPopup(cursor, end, next, sub, depth + 1);
      AppendMenuW(menu, MF_POPUP | MF_OWNERDRAW | grayed, reinterpret_cast<UINT_PTR>(sub), data);
      if (returned < level) return returned;
      continue;
    }
    AppendMenuW(menu, item_flags, id, data);
    // At the depth bound deeper rows stay in this menu, as siblings.
    if (next < level) return next;
  }
  return level;
}

void CLuMenuU::OnMeasureItem(MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU) return;
  const size_t id = item->itemData;
  if (id < 1 || id > popup_records_.size()) return;
  const CMenuItem& record = popup_records_[id - 1];
  if (IsSeparator(record.text)) {
    item->itemWidth = 0;
    item->itemHeight = kSeparatorHeight;
    return;
  }
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = font_ && dc ? SelectObject(dc, font_) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, record.text.c_str(), static_cast<int>(record.text.size()), &size);
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(hwnd_, dc);
  item->itemWidth = static_cast<UINT>(size.cx + 2 * GetSystemMetrics(SM_CXSMICON));
  item->itemHeight = static_cast<UINT>(size.cy + 4);
}

void CLuMenuU::OnDrawItem(const DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU) return;
  const size_t id = item->itemData;
  if (id < 1 || id > popup_records_.size()) return;
  const CMenuItem& record = popup_records_[id - 1];
  HDC dc = item->hDC;
  const RECT& rc = item->rcItem;
  COLORREF t = text_colour_, b = back_colour_;
  const bool selected = item->itemState & ODS_SELECTED;
  const bool grayed = item->itemState & ODS_GRAYED;
  const bool disabled_state = item->itemState & ODS_DISABLED;
  if (selected) {
    t = SetTextColor(dc, highlight_text_colour_);
    b = SetBkColor(dc, highlight_back_colour_);
  } else if (!disabled_state) {
    if (grayed) {
      t = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else {
      SetTextColor(dc, t);
      SetBkColor(dc, b);
    }
  }
  if (!record.enabled) {
    SetTextColor(dc, record.disabled_colour);
    SetBkColor(dc, b);
  }
  if (IsSeparator(record.text)) {
    SetTextColor(dc, t);
    SetBkColor(dc, b);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    // A sunken frame of height 2 across the item, 3 pixels below its top: the top and left
    // edges in the shadow colour, the right and bottom ones in the highlight colour.
    const RECT top_line{rc.left, rc.top + 3, rc.right - 1, rc.top + 4};
    const RECT bottom_line{rc.left, rc.top + 4, rc.right, rc.top + 5};
    FillRect(dc, &top_line, GetSysColorBrush(COLOR_BTNSHADOW));
    const RECT right_edge{rc.right - 1, rc.top + 3, rc.right, rc.top + 4};
    FillRect(dc, &bottom_line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FillRect(dc, &right_edge, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  } else {
    HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
    ExtTextOutW(dc, rc.left + GetSystemMetrics(SM_CXSMICON) + left_margin_, rc.top + 2, ETO_OPAQUE,
                &rc, record.text.c_str(), static_cast<UINT>(record.text.size()), nullptr);
    if (old) SelectObject(dc, old);
  }
  auto pictures = image_set_ ? plat::ComQuery<IImageSetUBuf>(image_set_.get()) : nullptr;
  if (!pictures) {
    if (!img_data_id_.empty()) ReportError(kMenuErrorNotFound, u"property:ImgDataID");
  } else if (!record.image_name.empty()) {
    IPicture* picture = nullptr;
    pictures->GetPicture(record.image_name.c_str(), &picture);
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (picture && SUCCEEDED(picture->get_Type(&type)) && SUCCEEDED(picture->get_Handle(&handle)) &&
        handle) {
      const bool dim = grayed || disabled_state;
      if (type == PICTYPE_BITMAP) {
        BITMAP info;
        if (GetObjectW(reinterpret_cast<HBITMAP>(handle), sizeof info, &info) != 0) {
          const LONG frame = info.bmWidth / 4;
          const LONG from = dim ? frame * 3 : selected ? info.bmWidth / 2 : 0;
          HDC memory = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(memory, reinterpret_cast<HBITMAP>(handle));
          BitBlt(dc, rc.left, rc.top, frame, std::abs(info.bmHeight), memory, from, 0, SRCCOPY);
          SelectObject(memory, old);
          DeleteDC(memory);
        }
      } else if (type == PICTYPE_ICON) {
        if (dim) {
          DrawState(dc, GetSysColorBrush(COLOR_BTNFACE), nullptr, static_cast<LPARAM>(handle), 0,
                    rc.left, rc.top, 0, 0, DST_ICON | DSS_DISABLED);
        } else {
          DrawIconEx(dc, rc.left, rc.top, reinterpret_cast<HICON>(handle), 0, 0, 0, nullptr,
                     DI_NORMAL);
        }
      }
    }
    if (picture) picture->Release();
  }
  if (selected) {
    SetTextColor(dc, t);
    SetBkColor(dc, b);
  }
  if (!record.enabled) SetTextColor(dc, t);
}
