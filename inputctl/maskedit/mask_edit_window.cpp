// The masked edit's windows: the control window and its EDIT child (subclassed, so that its
// messages reach the control first), creation with the keyboard protection, re-creation when
// a look property changes, colours and the border, the font, the vertical alignment, the
// cursor, and the drawing without a window.
#include <algorithm>

#include "common/colour.h"
#include "common/font_fix.h"
#include "common/msg_resource.h"
#include "inputctl/maskedit/mask_edit_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/ole_color.h"
#include "platform/gdi/ole_font.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kWindowClass[] = u"LuMaskEditUWindow";
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kSilver = RGB(192, 192, 192);

constexpr WNDPROC kEditProc =
    plat::win::SubclassedChildProc<&CLuMaskEditU::OnEditMessage, &CLuMaskEditU::EditDefaultProc,
                                   kMaskEditOwnerProp, IMaskEditU>;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuMaskEditU::OnControlMessage, IMaskEditU>(
      kWindowClass, GetSysColorBrush(COLOR_WINDOW));
}

// A colour property's text; fallback when empty or unreadable.
COLORREF ColourOf(const std::u16string& text, COLORREF fallback) {
  if (text.empty()) return fallback;
  const LONG colour = ParseColor(text.c_str(), TRUE);
  return colour == -1 ? fallback : static_cast<COLORREF>(colour);
}

}  // namespace

// ---- The control window -----------------------------------------------------------------

HWND CLuMaskEditU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(
      kWindowClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent, position,
      192, 20, this, border_ ? WS_EX_CLIENTEDGE : 0);
}

void CLuMaskEditU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuMaskEditU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

HRESULT CLuMaskEditU::SetObjectRects(LPCRECT position, LPCRECT clip) {
  HRESULT hr = plat::ControlBase::SetObjectRects(position, clip);
  if (FAILED(hr) || !position) return hr;
  if (edit_) {
    RECT client;
    GetClientRect(hwnd_, &client);
    MoveWindow(edit_, 0, 0, client.right, client.bottom, TRUE);
  }
  return S_OK;
}

LRESULT CLuMaskEditU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_SETFOCUS:
      if (!focus_in_done_) OnEditSetFocus();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE && reinterpret_cast<HWND>(lParam) == edit_) {
        if (ContentMode() == Mode::kGeneral) OnGeneralChange();
      } else if (HIWORD(wParam) == 1) {
        OnCommand(LOWORD(wParam));
      }
      return 0;
    case kMaskFocusMessage:
      Focus();
      return 0;
    case WM_SETCURSOR:
      if (cursor_ < 0) break;
      return OnSetCursor();
    case WM_CTLCOLOREDIT:
      return OnCtlColor(reinterpret_cast<HDC>(wParam), true);
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(reinterpret_cast<HDC>(wParam), false);
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               brush_ ? brush_ : GetSysColorBrush(COLOR_WINDOW));
      return 1;
    }
    case WM_SIZE:
      if (edit_) MoveWindow(edit_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      if (brush_) DeleteObject(brush_);
      brush_ = nullptr;
      if (use_npk_crypt_) key_crypt_.Close();
      break;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      edit_ = nullptr;
      model_.window_exists = false;
      break;
    default:
      break;
  }
  *handled = false;
  return 0;
}

void CLuMaskEditU::OnCreate() {
  if (use_npk_crypt_ && enable_) key_crypt_.Open();
  accelerators_ = LoadMaskEditAccelerators();
  CreateEdit(false);
  if (!edit_) return;
  if (use_npk_crypt_) {
    if (key_crypt_.IsLoaded() && key_crypt_.Handle() > 0) {
      key_crypt_.RegisterCryptMsg(edit_);
    } else {
      // Without the driver the field stays disabled and says why.
      EnableWindow(edit_, FALSE);
      enable_ = 0;
      ApplyColors();
      EnableWindow(hwnd_, FALSE);
      BSTR why = key_crypt_.GetErrorText();
      std::u16string detail(plat::BstrView(why));
      SysFreeString(why);
      ReportError(kMaskErrorKeyCrypt, detail);
    }
  }
  model_.SetValueIndex(0);
  model_.SetCaret(0);
  ApplyFont();
  ApplyColors();
  ApplyMargins();
  ShowContent();
}

// The content as the window is made: general mode shows the display, numeric mode types the
// value kept so far again (then pads its decimals when asked), mask mode builds the display.
void CLuMaskEditU::ShowContent() {
  model_.window_exists = true;
  switch (ContentMode()) {
    case Mode::kGeneral:
      SetWindowTextToDisplay();
      break;
    case Mode::kNumeric: {
      const std::u16string kept = model_.Value();
      model_.ResetContent(false);
      for (char16_t c : kept) {
        model_.NumInsertChar(c);
        model_.NumBuildDisplay();
      }
      if (model_.max_decimal_place > 0 && model_.visible_max_decimal) {
        model_.SetValueIndex(static_cast<LONG>(model_.Value().size()));
        if (model_.Value().find(model_.dec_sep) == std::u16string::npos)
          model_.NumInsertChar(model_.dec_sep);
        while (model_.DecimalCount() - 1 < model_.max_decimal_place &&
               model_.Value().size() < kMaskTextLimit) {
          const LONG before = model_.DecimalCount();
          model_.NumInsertChar(u'0');
          if (model_.DecimalCount() == before) break;
        }
      }
      model_.NumBuildDisplay();
      SetWindowTextToDisplay();
      model_.sel_start = model_.sel_end = model_.Caret();
      SetEditSelection(model_.Caret(), model_.Caret());
      break;
    }
    case Mode::kMask:
      RebuildDisplay();
      break;
  }
}

void CLuMaskEditU::CreateEdit(bool recreate) {
  RECT client;
  GetClientRect(hwnd_, &client);
  DWORD style = WS_CHILD | ES_AUTOHSCROLL | static_cast<DWORD>(alignment_ & 3);
  if (!border_) style |= WS_VISIBLE | WS_TABSTOP;
  if (border_ && !recreate) style |= ES_NOHIDESEL;
  if (ContentMode() == Mode::kGeneral && model_.upper_flag == 1) style |= ES_UPPERCASE;
  if (ContentMode() == Mode::kGeneral && model_.upper_flag == 2) style |= ES_LOWERCASE;
  edit_ = CreateWindowExW(0, WC_EDITW, u"", style, 0, 0, client.right, client.bottom, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(kMaskEditId)), nullptr,
                          nullptr);
  if (!edit_) return;
  SetPropW(edit_, kMaskEditOwnerProp, this);
  edit_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kEditProc)));
  // The frame again, now that the control answers the vertical alignment.
  SetWindowPos(edit_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  EnableWindow(edit_, enable_ ? TRUE : FALSE);
  SendMessageW(edit_, EM_SETREADONLY, read_only_ ? TRUE : FALSE, 0);
  ShowWindow(edit_, visible_ ? SW_SHOW : SW_HIDE);
}

void CLuMaskEditU::RecreateEdit() {
  if (!hwnd_ || !edit_) return;
  const bool general = ContentMode() == Mode::kGeneral;
  const std::u16string kept = general ? WindowText() : std::u16string();
  HWND old = edit_;
  const bool had_focus = GetFocus() == old;
  DestroyWindow(old);
  edit_ = nullptr;
  // The border follows Border on the control window's frame.
  LONG ex = GetWindowLongW(hwnd_, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_CLIENTEDGE);
  SetWindowLongW(hwnd_, GWL_EXSTYLE, border_ ? ex | static_cast<LONG>(WS_EX_CLIENTEDGE) : ex);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CreateEdit(true);
  if (!edit_) return;
  ApplyColors();
  ApplyFont();
  model_.SetValueIndex(0);
  model_.SetCaret(0);
  ApplyMargins();
  if (general) {
    SetWindowTextW(edit_, kept.c_str());
    if (max_length_put_) SendMessageW(edit_, EM_LIMITTEXT, max_length_, 0);
  } else {
    SetWindowTextToDisplay();
  }
  if (had_focus) SetFocus(edit_);
}

void CLuMaskEditU::ApplyMargins() {
  if (!edit_) return;
  SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
               MAKELONG(static_cast<WORD>(left_margin_), static_cast<WORD>(right_margin_)));
}

// ---- Colours ----------------------------------------------------------------------------

void CLuMaskEditU::ReadAmbientColours(COLORREF* fore, COLORREF* back, bool* has_fore,
                                      bool* has_back) const {
  *has_fore = *has_back = false;
  auto read = [this](DISPID id, COLORREF* out) {
    plat::CComVariant value;
    if (!site_ || FAILED(site_->GetAmbientProperty(id, &value))) return false;
    if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return false;
    return SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(value.lVal), nullptr, out));
  };
  *has_fore = read(DISPID_AMBIENT_FORECOLOR, fore);
  *has_back = read(DISPID_AMBIENT_BACKCOLOR, back);
}

void CLuMaskEditU::ApplyColors() {
  if (brush_) DeleteObject(brush_);
  COLORREF fore = kBlack, back = kWhite;
  bool has_fore = false, has_back = false;
  ReadAmbientColours(&fore, &back, &has_fore, &has_back);
  COLORREF colour = kWhite;
  if (edit_ && !IsWindowEnabled(edit_)) {
    colour = ColourOf(disabled_back_color_, kSilver);
  } else if (read_only_ && !read_only_back_color_.empty()) {
    colour = ColourOf(read_only_back_color_, kWhite);
  } else if (!inherit_color_) {
    colour = kWhite;
  } else {
    colour = has_back ? back : kWhite;
  }
  brush_ = CreateSolidBrush(colour);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  if (edit_) InvalidateRect(edit_, nullptr, TRUE);
}

LRESULT CLuMaskEditU::OnCtlColor(HDC dc, bool editable) {
  COLORREF fore = kBlack, back = kWhite;
  bool has_fore = false, has_back = false;
  ReadAmbientColours(&fore, &back, &has_fore, &has_back);
  if (editable) {
    if (inherit_color_) {
      SetTextColor(dc, has_fore ? fore : kBlack);
      SetBkColor(dc, has_back ? back : kWhite);
    } else {
      SetBkColor(dc, kWhite);
    }
  } else if (edit_ && IsWindowEnabled(edit_)) {  // read-only
    SetTextColor(dc, !read_only_fore_color_.empty() ? ColourOf(read_only_fore_color_, kBlack)
                     : has_fore                     ? fore
                                                    : kBlack);
    SetBkColor(dc, !read_only_back_color_.empty() ? ColourOf(read_only_back_color_, kWhite)
                   : has_back                     ? back
                                                  : kWhite);
  } else {  // disabled
    SetBkColor(dc, ColourOf(disabled_back_color_, kSilver));
    SetTextColor(dc, has_fore ? fore : kBlack);
  }
  if (!brush_) ApplyColors();
  return reinterpret_cast<LRESULT>(brush_);
}

// ---- Font -------------------------------------------------------------------------------

void CLuMaskEditU::ApplyFont() {
  HFONT made = nullptr;
  LOGFONTW lf;
  lf.lfWeight = 400;
  lf.lfCharSet = CodePageToCharset(code_page_);
  // FontSize is taken in logical units, fraction dropped.
  lf.lfHeight = static_cast<LONG>(font_size_);
  auto face = [&lf](std::u16string_view name) {
    name = name.substr(0, LF_FACESIZE - 1);
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    std::copy(name.begin(), name.end(), lf.lfFaceName);
  };
  font_from_name_ = !font_name_.empty();
  if (font_from_name_) {
    face(font_name_);
    made = CreateFontIndirectW(&lf);
  } else {
    plat::CComVariant ambient;
    plat::CComPtr<IFont> font;
    if (site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_FONT, &ambient)) &&
        (ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN) && ambient.punkVal) {
      font = plat::ComQuery<IFont>(ambient.punkVal);
    }
    HFONT handle = nullptr;
    LOGFONTW copy;
    if (font && SUCCEEDED(font->get_hFont(&handle)) && handle &&
        GetObjectW(handle, sizeof copy, &copy) == static_cast<int>(sizeof copy)) {
      made = CreateFontIndirectW(&copy);
    } else {
      face(u"Arial");
      made = CreateFontIndirectW(&lf);
    }
  }
  if (!made) {
    FireEvent(DISPID_MASKEVT_OnError);
    return;
  }
  if (!edit_) {
    DeleteObject(made);
    return;
  }
  FixFontForUnicodeCodePage(code_page_, &made);
  HFONT old = font_;
  font_ = made;
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  if (old) DeleteObject(old);
  // The line height follows the font.
  SetWindowPos(edit_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- Vertical alignment -----------------------------------------------------------------

// The height of the line: the displayed character at the caret (or "A") in the control font.
LONG CLuMaskEditU::LineHeight() const {
  const std::u16string& shown = model_.Display();
  const LONG caret = model_.Caret();
  const char16_t ch =
      caret >= 0 && static_cast<size_t>(caret) < shown.size() && shown[static_cast<size_t>(caret)]
          ? shown[static_cast<size_t>(caret)]
          : u'A';
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, &ch, 1, &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return std::max<LONG>(size.cy, 1);
}

// The EDIT window's text rectangle within its window (VAlign 0 top, 1 middle, 2 bottom); the
// field centres its one line in what is left.
void CLuMaskEditU::AlignTextLine(RECT* r) const {
  const LONG line = LineHeight();
  const LONG height = r->bottom - r->top;
  if (height <= line) return;
  switch (valign_) {
    case 1:
      r->top += (height - line) / 2;
      r->bottom = r->top + line;
      break;
    case 2:
      r->top = r->bottom - line;
      break;
    default:
      r->bottom = r->top + line;
      break;
  }
}

// The strips of the EDIT window above and below its text line, in the background brush.
void CLuMaskEditU::PaintStrips() {
  if (!edit_) return;
  RECT window, client;
  GetWindowRect(edit_, &window);
  GetClientRect(edit_, &client);
  POINT origin{0, 0};
  ClientToScreen(edit_, &origin);
  const LONG width = window.right - window.left, height = window.bottom - window.top;
  const LONG top = origin.y - window.top, bottom = top + client.bottom;
  HDC dc = GetWindowDC(edit_);
  HBRUSH brush = brush_ ? brush_ : GetSysColorBrush(COLOR_WINDOW);
  RECT above{0, 0, width, top}, below{0, bottom, width, height};
  if (top > 0) FillRect(dc, &above, brush);
  if (bottom < height) FillRect(dc, &below, brush);
  ReleaseDC(edit_, dc);
}

// ---- Cursor -----------------------------------------------------------------------------

LRESULT CLuMaskEditU::OnSetCursor() {
  static constexpr int kShapes[] = {IDC_ARROW, IDC_HAND, IDC_IBEAM, IDC_CROSS,
                                    IDC_NO,    IDC_HELP, IDC_WAIT,  IDC_APPSTARTING};
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kShapes[std::clamp<LONG>(cursor_, 0, 7)])));
  return TRUE;
}

// ---- Drawing without a window -----------------------------------------------------------

HRESULT CLuMaskEditU::OnDraw(HDC dc, const RECTL& bounds) {
  if (!visible_) return S_OK;
  COLORREF fore = kBlack, back = kWhite;
  bool has_fore = false, has_back = false;
  ReadAmbientColours(&fore, &back, &has_fore, &has_back);
  COLORREF text = kBlack, fill = kWhite;
  if (!enable_) {
    fill = ColourOf(disabled_back_color_, kSilver);
  } else if (read_only_) {
    fill = !read_only_back_color_.empty() ? ColourOf(read_only_back_color_, kWhite)
           : inherit_color_ && has_back   ? back
                                          : kWhite;
    text = !read_only_fore_color_.empty() ? ColourOf(read_only_fore_color_, kBlack)
           : inherit_color_ && has_fore   ? fore
                                          : kBlack;
  } else if (inherit_color_) {
    fill = has_back ? back : kWhite;
    text = has_fore ? fore : kBlack;
  }
  RECT r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  if (border_) {
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    r.left += 3;
    r.top += 3;
  }
  std::u16string shown;
  switch (ContentMode()) {
    case Mode::kGeneral:
      shown = model_.Display();
      break;
    case Mode::kNumeric: {
      CMaskEditModel copy = model_;
      copy.NumBuildDisplay();
      shown = copy.Display();
      break;
    }
    case Mode::kMask: {
      CMaskEditModel copy = model_;
      copy.BuildDisplay();
      shown = copy.Display();
      break;
    }
  }
  SetTextColor(dc, text);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r,
            static_cast<UINT>(alignment_ & 3) | DT_NOPREFIX);
  return S_OK;
}
