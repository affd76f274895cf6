// The combo's windows: the control window (focus, the field's notices, colour and owner-draw
// asks), the combo field (the platform's "ComboBox", subclassed so that its clicks, wheel and
// drop messages reach the control first), the field setup at creation with the drop-down
// windows and the drop target, the field font and item height, the extent and the keyboard
// protection.
#include <algorithm>
#include <cmath>

#include "common/font_fix.h"
#include "listctl/combo/combo_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/ole_font.h"
#include "platform/gdi/shared_font.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kWindowClass[] = u"LuComboUWindow";
constexpr char16_t kOwnerProp[] = u"LuComboUOwner";
// A requested extent taller than this many pixels gives the list its height.
constexpr LONG kListHeightThreshold = 30;
// The control's height is the field font's text height and this margin.
constexpr LONG kFieldMargin = 8;
// Ambient font of the container.
constexpr DISPID kAmbientFont = -703;
constexpr DISPID kAmbientBackColor = -701;
constexpr DISPID kAmbientForeColor = -704;

constexpr WNDPROC kFieldProc =
    plat::win::SubclassedChildProc<&CLuComboU::OnFieldMessage, &CLuComboU::FieldDefaultProc,
                                   kOwnerProp, IComboU>;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuComboU::OnControlMessage, IComboU>(
      kWindowClass, GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace

// ---- The control window -----------------------------------------------------------------

HWND CLuComboU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       parent, position, control_width_, 22, this);
}

void CLuComboU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuComboU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

LRESULT CLuComboU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  switch (message) {
    case WM_CREATE:
      OnCreate();
      *handled = true;
      return 0;
    case WM_SETFOCUS: {
      // The control becomes UI-active; the focus goes on into the field unless one of the
      // control's windows has it already.
      ControlFocusChanged(true);
      HWND focus = GetFocus();
      if (InPlaceActive() && field_ && !(focus && IsChild(hwnd_, focus))) SetFocus(field_);
      ApplyLanguage();
      FireEvent(DISPID_COMBOEVT_OnSetFocus);
      *handled = true;
      return 0;
    }
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) != field_ || !field_) return 0;
      *handled = true;
      switch (HIWORD(wParam)) {
        case CBN_KILLFOCUS:
          if (drops_.Made()) {
            for (CDropListWindow* list : {&MutableDrops().main_list, &MutableDrops().search_list}) {
              if (list->hwnd && IsWindowVisible(list->hwnd)) {
                HideList(*list, false);
                CloseDropDown(false);
              }
            }
          }
          // Due lists have never had the mouse.
          if ((!lists_due_ && GetCapture() == Drops().main_list.hwnd) ||
              (Drops().search_list.hwnd && GetCapture() == Drops().search_list.hwnd)) {
            ReleaseCapture();
          }
          FireEvent(DISPID_COMBOEVT_OnKillFocus);
          break;
        case CBN_EDITUPDATE:
          if (setting_field_text_) break;
          if (HasLists()) SendToMainList(LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
          index_ = -1;
          FireEvent(DISPID_COMBOEVT_OnEditUpdate);
          break;
        case CBN_SETFOCUS:
          // Focus inside the field (a click on it) makes the control UI-active too.
          if (InPlaceActive() && !UIActive()) ControlFocusChanged(true);
          break;
        default:
          break;
      }
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(message, reinterpret_cast<HDC>(wParam), handled);
    case WM_MEASUREITEM: {
      // Lists made late measure as they would have when the field was made.
      const LONG height = making_lists_ ? item_height_at_field_ : item_height_;
      if (height > 0 && lParam) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(height);
        *handled = true;
        return TRUE;
      }
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      *handled = true;
      if (list_ && IsWindowVisible(list_)) {
        DrawListItem(*item);
      } else if (Drops().search_list.hwnd && IsWindowVisible(Drops().search_list.hwnd)) {
        DrawSearchItem(*item);
      }
      if (show_header_ && Drops().header.hwnd && IsWindowVisible(Drops().header.hwnd) &&
          !Texts().header_column_name.empty()) {
        DrawHeader();
      }
      return TRUE;
    }
    case WM_SETCURSOR:
      if (cursor_ >= 0 && cursor_ <= 7) {
        *handled = true;
        return OnSetCursor();
      }
      return 0;
    case WM_DESTROY:
      DestroyDropWindows();
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

LRESULT CLuComboU::OnFieldMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The field's own drop-down never opens: the control's main list does.
      *handled = true;
      if (HasLists()) OpenMainList();
      return 0;
    case WM_MOUSEWHEEL:
      *handled = true;
      if (HasLists()) OnMouseWheel(wParam, lParam);
      return 0;
    case kDropMessage:
    case kDragOverMessage:
    case kDragEnterMessage:
    case kDragLeaveMessage:
      *handled = true;
      return OnFieldDrop(message, reinterpret_cast<const DropInfo*>(wParam));
    case WM_DESTROY:
      OnFieldDestroy();
      return 0;
    default:
      return 0;
  }
}

void CLuComboU::OnCreate() {
  if (use_npk_crypt_ == VARIANT_TRUE && enable_ == VARIANT_TRUE) KeyCrypt().Open();
  RECT client;
  GetClientRect(hwnd_, &client);
  control_width_ = client.right - client.left;
  list_width_ = control_width_;
  // The field model takes its window's height as the field's, so the field is made as tall
  // as the control; the lists open at their own height.
  const DWORD kind = IsEditableStyle(combo_style_) ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
  field_ = CreateWindowExW(
      0, WC_COMBOBOXW, u"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_AUTOHSCROLL | CBS_HASSTRINGS | kind, 0, 0,
      control_width_, std::max<LONG>(client.bottom, 1), hwnd_,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboFieldId)), nullptr, nullptr);
  if (!field_) return;
  SetPropW(field_, kOwnerProp, this);
  field_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(field_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kFieldProc)));
  COMBOBOXINFO info;
  if (IsEditableStyle(combo_style_) && GetComboBoxInfo(field_, &info)) edit_ = info.hwndItem;
  // The drop-down windows (the main list of the items, the search list, the header row) are
  // made when first needed: most fields of a page never drop.
  lists_due_ = true;
  item_height_at_field_ = item_height_;
  due_item_heights_.clear();
  FieldSetup();
  // Text dragged onto the field (the platform's drop target sends the field its messages).
  drop_target_ = std::make_unique<CDropTarget>(field_);
  if (max_length_ > 0) SendMessageW(field_, CB_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
  // Keyboard protection.
  if (use_npk_crypt_ == VARIANT_TRUE) {
    if (KeyCrypt().IsLoaded() && KeyCrypt().Handle() > 0) {
      KeyCrypt().RegisterCryptMsg(edit_ ? edit_ : field_);
    } else {
      EnableWindow(hwnd_, FALSE);
      EnableWindow(field_, FALSE);
      InvalidateRect(field_, nullptr, TRUE);
      enable_ = VARIANT_FALSE;
      BSTR why = KeyCrypt().GetErrorText();
      std::u16string detail(plat::BstrView(why));
      SysFreeString(why);
      ReportError(kComboErrorKeyCrypt, detail);
    }
  }
}

void CLuComboU::FieldSetup() {
  const HFONT font_before = field_font_;
  if (font_chosen_) {
    BuildFont();
  } else {
    BuildAmbientFont();
  }
  const bool on = enable_ == VARIANT_TRUE;
  EnableWindow(field_, on ? TRUE : FALSE);
  if (!enable2_lock_) EnableWindow(hwnd_, on ? TRUE : FALSE);
  FireOnChanged(DISPID_COMBO_Enable);
  // A font just applied has set the item height from its measure already.
  if (field_font_ == font_before) SetItemHeight();
  // The items and the first selection; no selection events.
  items_.ClearItems();
  RebuildItems();
  FillList();
  if (!Texts().bind_col_val.empty() && !bind_column_.empty()) {
    LONG position = -1;
    get_IndexOfColumn(plat::CComBSTR(bind_column_), plat::CComBSTR(Texts().bind_col_val),
                      &position);
    index_ = position;
  } else if (index_ == -1) {
    LONG row = 0;
    if (sync_combo_data_ == VARIANT_TRUE && dataset_ &&
        SUCCEEDED(dataset_->get_RowPosition(&row)) && row > 0) {
      index_ = PositionOfItem(row - 1);
    }
  } else {
    LONG rows = 0, row = 0;
    if (sync_combo_data_ == VARIANT_TRUE && dataset_ && SUCCEEDED(dataset_->get_CountRow(&rows)) &&
        index_ < rows && !items_.DisplayList().empty() &&
        SUCCEEDED(dataset_->get_RowPosition(&row)) && PositionOfItem(row - 1) != index_) {
      CComboItem* item = items_.DisplayItem(index_);
      LONG load = items_.LoadPosition(item);
      if (load >= 0) {
        row_move_echo_ = true;
        dataset_->put_RowPosition(load + 1);
      }
    }
  }
  if (HasLists()) {
    SendToMainList(LB_SETCURSEL, static_cast<WPARAM>(index_), 0);
    SendToMainList(LB_SETTOPINDEX, static_cast<WPARAM>(std::max<LONG>(index_, 0)), 0);
  }
  SetFieldText(index_, false);
}

void CLuComboU::OnFieldDestroy() {
  items_.ClearItems();
  // The main list empties; the field going away keeps its text (resetting it would make the
  // field's own list only to fill it).
  if (list_) {
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    ForgetListTexts();
  }
  dropped_ = false;
  if (drops_.Made()) MutableDrops().matches.clear();
  DestroyDropWindows();
  auto drop = [](auto& object) {
    if (object) DeleteObject(object);
    object = nullptr;
  };
  if (field_font_) plat::gdi::ReleaseSharedFont(field_font_);
  field_font_ = nullptr;
  drop(header_font_);
  drop(back_brush_);
  drop(disable_brush_);
  drop(grid_pen_);
  if (theme_) {
    theme_->Close();
    UxThemeLibrary::Unload();
    theme_.reset();
  }
  drop_target_.reset();
  if (use_npk_crypt_ == VARIANT_TRUE) KeyCrypt().Close();
  RemovePropW(field_, kOwnerProp);
  SetWindowLongPtrW(field_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(field_proc_));
  field_ = nullptr;
  edit_ = nullptr;
}

// ---- Fonts and sizes --------------------------------------------------------------------

void CLuComboU::BuildFont() {
  if (!field_) return;
  LOGFONTW lf;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  lf.lfHeight = -static_cast<LONG>(dpi * static_cast<double>(font_size_) / 72.0 + 0.5);
  lf.lfWeight = 400;
  lf.lfCharSet = CodePageToCharset(code_page_);
  std::u16string_view face(FaceName());
  face = face.substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  ApplyFieldFont(lf);
}

void CLuComboU::BuildAmbientFont() {
  plat::CComVariant ambient;
  if (!site_ || FAILED(site_->GetAmbientProperty(kAmbientFont, &ambient))) return;
  plat::CComPtr<IFont> font;
  if ((ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN) && ambient.punkVal)
    font = plat::ComQuery<IFont>(ambient.punkVal);
  if (!font) return;  // an ambient that is no font changes nothing
  LOGFONTW lf;
  HFONT handle = nullptr;
  if (SUCCEEDED(font->get_hFont(&handle)) && handle &&
      GetObjectW(handle, sizeof lf, &lf) == static_cast<int>(sizeof lf)) {
    // The container's font in the control code page's charset.
    lf.lfCharSet = CodePageToCharset(code_page_);
  } else {
    // No font handle: the face of message 903 in the control code page's charset.
    lf = LOGFONTW{};
    lf.lfWeight = 400;
    lf.lfCharSet = CodePageToCharset(code_page_);
    CMsgResource messages;
    WCHAR face[LF_FACESIZE] = {};
    if (!messages.LoadMessage(message_code_page_, kComboFaceMessage, face, LF_FACESIZE))
      std::copy_n(u"Arial", 6, face);
    std::copy_n(face, LF_FACESIZE, lf.lfFaceName);
  }
  ApplyFieldFont(lf);
}

void CLuComboU::ApplyFieldFont(LOGFONTW description) {
  // The fields of a page mostly share one description (the container's font): they share its
  // font object and the item height measured in it.
  FixFontDescriptionForUnicodeCodePage(code_page_, &description);
  HFONT font = plat::gdi::AcquireSharedFont(&description);
  if (!font) return;
  HFONT old = field_font_;
  field_font_ = font;
  SendMessageW(field_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (list_) SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (Drops().search_list.hwnd)
    SendMessageW(Drops().search_list.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (old) plat::gdi::ReleaseSharedFont(old);
  SetItemHeight();
}

void CLuComboU::SetItemHeight() {
  if (!field_) return;
  // The extent of a letter in the field's font on the field's device context.
  auto measure = [this](SIZE* size) {
    HDC dc = GetDC(field_);
    HGDIOBJ old = field_font_ ? SelectObject(dc, field_font_) : nullptr;
    const BOOL measured = GetTextExtentPoint32W(dc, u"A", 1, size);
    if (old) SelectObject(dc, old);
    ReleaseDC(field_, dc);
    return measured != FALSE;
  };
  SIZE size{};
  plat::gdi::Surface* surface = field_font_ ? plat::win::WindowSurface(field_) : nullptr;
  if (surface) {
    plat::gdi::SharedFontExtent(field_font_, surface->GetBackend(), u"A", measure, &size);
  } else {
    measure(&size);
  }
  item_height_ = size.cy + 3;
  SendMessageW(field_, CB_SETITEMHEIGHT, 0, item_height_);
  if (list_) SendMessageW(list_, LB_SETITEMHEIGHT, 0, item_height_);
  if (Drops().search_list.hwnd)
    SendMessageW(Drops().search_list.hwnd, LB_SETITEMHEIGHT, 0, item_height_);
  if (lists_due_) due_item_heights_.push_back(item_height_);
}

LONG CLuComboU::FieldTextHeight() {
  HFONT font = field_font_;
  HFONT made = nullptr;
  if (!font) {
    LOGFONTW lf;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const double points = font_chosen_ ? font_size_ : 9.0;
    lf.lfHeight = -static_cast<LONG>(dpi * points / 72.0 + 0.5);
    lf.lfWeight = 400;
    std::u16string_view face(FaceName());
    face = face.substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font = made = CreateFontIndirectW(&lf);
  }
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (made) DeleteObject(made);
  return metrics.tmHeight;
}

HRESULT CLuComboU::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  const LONG width = plat::HimetricToPixels(size->cx);
  const LONG height = plat::HimetricToPixels(size->cy);
  if (height > kListHeightThreshold) list_height_ = height;
  SIZEL pixels{plat::PixelsToHimetric(width),
               plat::PixelsToHimetric(FieldTextHeight() + kFieldMargin)};
  return plat::ControlBase::SetExtent(aspect, &pixels);
}

HRESULT CLuComboU::SetObjectRects(LPCRECT position, LPCRECT clip) {
  HRESULT hr = plat::ControlBase::SetObjectRects(position, clip);
  if (FAILED(hr)) return hr;
  last_rect_ = *position;
  if (field_) {
    MoveWindow(field_, 0, 0, position->right - position->left, position->bottom - position->top,
               TRUE);
  }
  return S_OK;
}

HRESULT CLuComboU::OnAmbientPropertyChange(DISPID id) {
  if (id == kAmbientFont && !font_chosen_) {
    BuildAmbientFont();
  } else if ((id == kAmbientBackColor || id == kAmbientForeColor) &&
             inherit_color_ == VARIANT_TRUE && field_) {
    InvalidateRect(field_, nullptr, TRUE);
  }
  return S_OK;
}
