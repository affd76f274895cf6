// The radio group's windows: the control window, one owner-drawn "button" child per item on
// the grid of Cols columns (subclassed, so that its clicks reach the group first), the
// painting of items, the select and click messages that turn a choice into a write-back and
// posted events, the keys, the focus and the font.
#include <algorithm>
#include <cmath>

#include "common/font_fix.h"
#include "common/msg_resource.h"
#include "inputctl/radio/radio_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/frame_control.h"
#include "platform/gdi/ole_color.h"
#include "platform/gdi/ole_font.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kWindowClass[] = u"LuRadioUWindow";
constexpr char16_t kButtonProp[] = u"LuRadioUButton";
// The radio box: 14 pixels square, 5 pixels in from the item's left edge; the text starts
// at the mark width.
constexpr LONG kBoxLeft = 5;
constexpr LONG kBoxSize = 14;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuRadioU::OnControlMessage, IRadioU>(kWindowClass,
                                                                              nullptr);
}

RECT RadioBox(const RECT& item) {
  const LONG top = item.top + (item.bottom - item.top) / 2 - kBoxSize / 2;
  return RECT{item.left + kBoxLeft, top, item.left + kBoxLeft + kBoxSize, top + kBoxSize};
}

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

}  // namespace

// ---- The item windows -------------------------------------------------------------------

CRadioButton::CRadioButton(CLuRadioU* owner, const CRadioItem& item, int id, const RECT& cell,
                           HWND parent)
    : text(item.text), code(item.code), disabled(item.disabled), owner_(owner), id_(id) {
  hwnd_ =
      CreateWindowExW(0, WC_BUTTONW, text.c_str(), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, cell.left,
                      cell.top, cell.right - cell.left, cell.bottom - cell.top, parent,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (!hwnd_) return;
  SetPropW(hwnd_, kButtonProp, this);
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CRadioButton::Proc)));
}

CRadioButton::~CRadioButton() {
  if (!hwnd_ || !IsWindow(hwnd_)) return;
  RemovePropW(hwnd_, kButtonProp);
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  DestroyWindow(hwnd_);
}

LRESULT CRadioButton::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CRadioButton*>(GetPropW(hwnd, kButtonProp));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_LBUTTONDOWN) return self->OnLButtonDown(message, wParam, lParam);
  if (message == WM_SETFOCUS) self->owner_->ButtonFocused();
  return CallWindowProcW(self->previous_, hwnd, message, wParam, lParam);
}

LRESULT CRadioButton::OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam) {
  if (disabled) return 0;  // swallowed: no selection, no focus
  HWND control = GetParent(hwnd_);
  const auto id = static_cast<WPARAM>(id_);
  WNDPROC previous = previous_;
  HWND self = hwnd_;
  if (GetFocus() != hwnd_) {
    SendMessageW(control, kRadioItemSelect, id, 0);
    SendMessageW(control, kRadioItemClick, id, 0);
  } else if (pending_select) {
    pending_select = false;  // before the messages, which may delete this button
    SendMessageW(control, kRadioItemSelect, id, 0);
    SendMessageW(control, kRadioItemClick, id, 0);
  } else {
    SendMessageW(control, kRadioItemClick, id, 0);
  }
  // The messages may have recreated the buttons (a write-back the dataset answered): the
  // click goes on to the standard button only while this window lives.
  if (!IsWindow(self)) return 0;
  return CallWindowProcW(previous, self, message, wParam, lParam);
}

void CRadioButton::DrawCheck(bool checked, bool with_text) {
  if (!hwnd_) return;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  RECT box = radio_rect;
  DrawFrameControl(
      dc, &box, DFC_BUTTON,
      DFCS_BUTTONRADIO | (checked ? DFCS_CHECKED : 0) | (disabled ? DFCS_INACTIVE : 0));
  if (with_text) {
    InvalidateRect(hwnd_, &text_rect, TRUE);
    RECT r = text_rect;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER);
  }
  ReleaseDC(hwnd_, dc);
}

// ---- The control window -----------------------------------------------------------------

HWND CLuRadioU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                       parent, position, 120, 30, this);
}

void CLuRadioU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuRadioU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

HRESULT CLuRadioU::SetObjectRects(LPCRECT position, LPCRECT clip) {
  HRESULT hr = plat::ControlBase::SetObjectRects(position, clip);
  if (FAILED(hr) || !hwnd_ || !layout_) return hr;
  RECT client;
  GetClientRect(hwnd_, &client);
  layout_->SetRect(client);
  MoveButtons();
  return hr;
}

LRESULT CLuRadioU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE:
      Reset();
      if (enable_ == VARIANT_FALSE) EnableWindow(hwnd_, FALSE);
      MakeFont();
      return 0;
    case WM_DESTROY:
      DestroyButtons();
      items_.clear();
      layout_.reset();
      if (font_) DeleteObject(font_);
      font_ = nullptr;
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      *handled = false;
      return 0;
    case WM_SETFOCUS:
      FocusButtons();
      ControlFocusChanged(true);
      return 0;
    case WM_ERASEBKGND: {
      bool found = back_colour_ != kColourNotSet;
      COLORREF colour = found ? back_colour_ : AmbientColour(DISPID_AMBIENT_BACKCOLOR, &found);
      if (found) {
        RECT client;
        GetClientRect(hwnd_, &client);
        FillWith(reinterpret_cast<HDC>(wParam), client, colour);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client;
      GetClientRect(hwnd_, &client);
      if (dc) OnDraw(dc, RECTL{client.left, client.top, client.right, client.bottom});
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item)
        DrawItem(item->hDC, item->rcItem, static_cast<int>(item->CtlID), item->itemState, true);
      return TRUE;
    }
    case kRadioItemSelect:
      OnItemSelect(static_cast<int>(wParam));
      return 0;
    case kRadioItemClick:
      OnItemClick(static_cast<int>(wParam));
      return 0;
    case kRadioFireSelChange:
      FireEvent(DISPID_RADIOEVT_OnSelChange);
      return 0;
    case kRadioFireClick:
      FireEvent(DISPID_RADIOEVT_OnClick);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

COLORREF CLuRadioU::AmbientColour(DISPID id, bool* found) const {
  *found = false;
  plat::CComVariant value;
  if (!site_ || FAILED(site_->GetAmbientProperty(id, &value))) return 0;
  if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return 0;
  COLORREF colour = 0;
  if (FAILED(OleTranslateColor(static_cast<OLE_COLOR>(value.lVal), nullptr, &colour))) return 0;
  *found = true;
  return colour;
}

// ---- Buttons ----------------------------------------------------------------------------

LONG CLuRadioU::ItemWidth(HDC dc, const std::u16string& text) const {
  if (auto_margin_ != VARIANT_TRUE) return CRadioLayout::kMarkWidth;
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx + CRadioLayout::kMarkWidth;
}

void CLuRadioU::CreateButtons() {
  if (cols_ == 0 || !layout_ || !hwnd_) return;
  DestroyButtons();
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = font_ && dc ? SelectObject(dc, font_) : nullptr;
  for (size_t i = 0; i < items_.size(); ++i) {
    const RECT cell = layout_->CellRect(static_cast<int>(i), ItemWidth(dc, items_[i].text),
                                        auto_margin_ == VARIANT_TRUE);
    buttons_.push_back(
        std::make_unique<CRadioButton>(this, items_[i], static_cast<int>(i) + 1, cell, hwnd_));
  }
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(hwnd_, dc);
}

void CLuRadioU::DestroyButtons() {
  // The list is emptied first: a window destroyed below may still reach the group.
  std::vector<std::unique_ptr<CRadioButton>> doomed;
  doomed.swap(buttons_);
}

void CLuRadioU::MoveButtons() {
  if (!layout_ || !hwnd_) return;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = font_ && dc ? SelectObject(dc, font_) : nullptr;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const RECT cell = layout_->CellRect(static_cast<int>(i), ItemWidth(dc, buttons_[i]->text),
                                        auto_margin_ == VARIANT_TRUE);
    MoveWindow(buttons_[i]->Window(), cell.left, cell.top, cell.right - cell.left,
               cell.bottom - cell.top, FALSE);
  }
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(hwnd_, dc);
}

// ---- Painting ---------------------------------------------------------------------------

void CLuRadioU::DrawItem(HDC dc, const RECT& rect, int n, UINT state, bool from_window) {
  CRadioButton* button = from_window ? Button(n) : nullptr;
  const CRadioItem* item = n >= 1 && n <= static_cast<int>(items_.size())
                               ? &items_[static_cast<size_t>(n - 1)]
                               : nullptr;
  if (from_window && !button) return;
  if (!from_window && !item) return;
  const bool item_disabled = button ? button->disabled : item->disabled;
  const bool control_disabled = enable_ != VARIANT_TRUE;
  RECT box = RadioBox(rect);
  RECT text_rect{rect.left + CRadioLayout::kMarkWidth, rect.top, rect.right, rect.bottom};
  bool found = back_colour_ != kColourNotSet;
  COLORREF back = found ? back_colour_ : AmbientColour(DISPID_AMBIENT_BACKCOLOR, &found);
  if (found) FillWith(dc, rect, back);
  if (control_disabled || item_disabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    bool fore_found = text_colour_ != kColourNotSet;
    COLORREF fore =
        fore_found ? text_colour_ : AmbientColour(DISPID_AMBIENT_FORECOLOR, &fore_found);
    if (fore_found) SetTextColor(dc, fore);
  }
  const UINT inactive = control_disabled || item_disabled ? DFCS_INACTIVE : 0;
  DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONRADIO | inactive);
  if (from_window) {
    if (state & ODS_SELECTED)
      DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_INACTIVE);
    if (state & ODS_FOCUS) {
      RECT focus{box.left - 3, box.top - 3, box.right + 2, box.bottom + 2};
      DrawFocusRect(dc, &focus);
    }
  }
  if (n == selected_) {
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONRADIO | DFCS_CHECKED | (item_disabled ? DFCS_INACTIVE : 0));
  } else {
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONRADIO | inactive);
  }
  HGDIOBJ old_font = font_ ? SelectObject(dc, font_) : nullptr;
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const std::u16string& text = button ? button->text : item->text;
  if (button) {
    button->radio_rect = box;
    button->text_rect = text_rect;
    button->item_rect = rect;
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rect,
            DT_SINGLELINE | DT_VCENTER);
  SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);
}

HRESULT CLuRadioU::OnDraw(HDC dc, const RECTL& bounds) {
  if (!hwnd_ && (!format_ || format_->empty())) ParseFormat(u"1^Radio");
  if (cols_ == 0) return S_OK;
  const RECT area{bounds.left, bounds.top, bounds.right, bounds.bottom};
  bool found = back_colour_ != kColourNotSet;
  COLORREF back = found ? back_colour_ : AmbientColour(DISPID_AMBIENT_BACKCOLOR, &found);
  FillWith(dc, area, found ? back : RGB(255, 255, 255));
  std::optional<CRadioLayout> own;
  CRadioLayout* layout = nullptr;
  if (hwnd_ && layout_) {
    layout = &*layout_;
  } else {
    own.emplace(static_cast<int>(items_.size()), cols_, area);
    layout = &*own;
  }
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  for (size_t i = 0; i < items_.size(); ++i) {
    const RECT cell = layout->CellRect(static_cast<int>(i), ItemWidth(dc, items_[i].text),
                                       auto_margin_ == VARIANT_TRUE);
    DrawItem(dc, cell, static_cast<int>(i) + 1, 0, false);
  }
  if (old) SelectObject(dc, old);
  return S_OK;
}

// ---- Choice, keys and focus -------------------------------------------------------------

void CLuRadioU::OnItemSelect(int k) {
  const int old = selected_;
  selected_ = k;
  if (k == last_select_) return;
  last_select_ = k;
  if (CRadioButton* b = Button(old)) b->DrawCheck(false, false);
  if (CRadioButton* b = Button(k)) {
    b->DrawCheck(true, false);
    ChoiceMade();
    if (hwnd_) PostMessageW(hwnd_, kRadioFireSelChange, 0, 0);
  }
}

void CLuRadioU::OnItemClick(int k) {
  const int old = selected_;
  selected_ = k;
  if (CRadioButton* b = Button(old)) b->DrawCheck(false, false);
  if (CRadioButton* b = Button(k)) {
    b->DrawCheck(true, false);
    ChoiceMade();
    if (hwnd_) PostMessageW(hwnd_, kRadioFireClick, 0, 0);
  }
}

void CLuRadioU::MoveSelection(int to) {
  const int old = selected_;
  selected_ = to;
  CRadioButton* target = Button(to);
  if (!target) return;
  SetFocus(target->Window());
  if (CRadioButton* b = Button(old)) b->DrawCheck(false, false);
  target->DrawCheck(true, false);
  if (hwnd_) SendMessageW(hwnd_, kRadioItemSelect, static_cast<WPARAM>(to), 0);
}

int CLuRadioU::NextChoice(int from, int step) const {
  for (int k = from; ValidIndex(k); k += step) {
    if (!buttons_[static_cast<size_t>(k - 1)]->disabled) return k;
  }
  return -1;
}

bool CLuRadioU::OnKeyDown(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  const int count = static_cast<int>(buttons_.size());
  // Keys choose among the items that can be chosen: a disabled item is passed over, and a
  // disabled group (a read-only cell, or script's Enable FALSE) takes no choice at all.
  const bool choosing = count > 0 && enable_ == VARIANT_TRUE;
  int to = -1;
  switch (msg.wParam) {
    case VK_TAB:
      return false;
    case VK_UP:
      to = NextChoice(1, 1);
      break;
    case VK_DOWN:
      to = NextChoice(count, -1);
      break;
    case VK_LEFT:
      to = selected_ > 1 ? NextChoice(selected_ - 1, -1) : -1;
      break;
    case VK_RIGHT:
      to = NextChoice(selected_ < 1 ? 1 : selected_ + 1, 1);
      break;
    default:
      return true;  // swallowed
  }
  if (choosing && to != -1 && to != selected_) MoveSelection(to);
  return true;
}

HRESULT CLuRadioU::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  if (OnKeyDown(*msg)) return S_OK;
  auto control_site = plat::ComQuery<IOleControlSite>(ClientSite());
  if (!control_site) return S_FALSE;
  DWORD modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= KEYMOD_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= KEYMOD_CONTROL;
  if (GetKeyState(VK_MENU) < 0) modifiers |= KEYMOD_ALT;
  return control_site->TranslateAccelerator(msg, modifiers);
}

void CLuRadioU::FocusButtons() {
  if (buttons_.empty()) return;
  if (CRadioButton* b = Button(selected_)) {
    if (!b->disabled) SetFocus(b->Window());
    b->DrawCheck(true, false);
  } else {
    CRadioButton* first = buttons_.front().get();
    if (!first->disabled) SetFocus(first->Window());
    first->DrawCheck(false, false);
  }
  last_select_ = -1;
}

// ---- Font -------------------------------------------------------------------------------

void CLuRadioU::MakeFont() {
  LOGFONTW lf;
  const BYTE charset = CMsgResource::CodePageToCharset(code_page_);
  if (font_size_ > 0 && !font_name_.empty()) {
    HDC dc = GetDC(hwnd_);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(hwnd_, dc);
    lf.lfHeight = -MulDiv(static_cast<int>(font_size_), dpi, 72);
    lf.lfWeight = 400;
    const std::u16string_view face = std::u16string_view(font_name_).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfCharSet = plat::gdi::FaceExistsInCharset(face, charset) ? charset : DEFAULT_CHARSET;
    font_from_properties_ = true;
  } else {
    plat::CComVariant ambient;
    if (!site_ || FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_FONT, &ambient))) return;
    plat::CComPtr<IFont> font;
    if ((ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN) && ambient.punkVal)
      font = plat::ComQuery<IFont>(ambient.punkVal);
    HFONT handle = nullptr;
    if (!font || FAILED(font->get_hFont(&handle)) || !handle ||
        GetObjectW(handle, sizeof lf, &lf) != static_cast<int>(sizeof lf))
      return;
    if (plat::gdi::FaceExistsInCharset(lf.lfFaceName, charset)) lf.lfCharSet = charset;
    font_from_properties_ = false;
  }
  HFONT made = CreateFontIndirectW(&lf);
  if (!made) return;
  FixFontForUnicodeCodePage(code_page_, &made);
  if (font_) DeleteObject(font_);
  font_ = made;
}

HRESULT CLuRadioU::OnAmbientPropertyChange(DISPID) {
  if (!font_from_properties_ && hwnd_) {
    MakeFont();
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  return S_OK;
}
