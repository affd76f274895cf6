// The combo's surface: registration, construction and teardown, the properties that only
// store (or store and apply at once), the keyword tables of Edit and Cursor, the BOOL
// storage rules, errors and events, and the page's site with its code pages.
#include "listctl/combo/combo_control.h"

#include <array>

#include "common/control_error.h"
#include "common/control_version.h"
#include "common/max_length.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/gdi/shared_font.h"
#include "platform/sys/module_version.h"
#include "platform/text/code_page.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// Text limits of the properties (characters).
constexpr int kBindColumnLimit = 40;
constexpr int kFaceLimit = 32;
constexpr int kExprFormatLimit = 256;
constexpr int kDefaultStringLimit = 128;
constexpr int kEditLimit = 8;
// ErrorMsg holds at most this many characters.
constexpr size_t kErrorMsgLimit = 2047;

// Edit modes.
constexpr LONG kEditNormal = 1;
constexpr LONG kEditNumeric = 2;
constexpr LONG kEditAlpha = 3;
constexpr LONG kEditNative = 4;

struct Keyword {
  std::u16string_view text;
  LONG code;
};
// Cursor keywords as written (compared A-Z folded) and as read back for codes 0 to 7.
constexpr Keyword kCursorWrite[] = {{u"hand", 1}, {u"cross", 3},    {u"no", 4},    {u"help", 5},
                                    {u"wait", 6}, {u"starting", 7}, {u"ibeam", 2}, {u"arrow", 0}};
constexpr std::u16string_view kCursorRead[] = {u"Arrow", u"Hand", u"IBeam", u"Cross",
                                               u"No",    u"Help", u"Wait",  u"Starting"};

// The three BOOL storage rules.
SHORT StoreOneForTrue(VARIANT_BOOL v) { return v == VARIANT_TRUE ? 1 : 0; }
VARIANT_BOOL ReadOneForTrue(SHORT stored) { return stored ? VARIANT_TRUE : VARIANT_FALSE; }
SHORT StoreLowBits(VARIANT_BOOL v) {
  return (static_cast<USHORT>(v) & 0xFFFF) ? VARIANT_TRUE : VARIANT_FALSE;
}

HRESULT Out(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}
template <class T>
HRESULT Out(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

HRESULT RegisterLuComboU() {
  plat::RegisterModule(kLuComboUModule);
  return plat::RegisterComClassOf<CLuComboU>(CLSID_LuComboU, kLuComboUProgID, u"Combo.LuComboU",
                                             u"LuComboU Class");
}

CLuComboU::CLuComboU() {
  events_ = points_.Add<IDispatch>(DIID__IComboUEvents, this);
  SetExtentPixels(control_width_, 22);
}

const std::u16string& CLuComboU::FaceName() {
  if (!face_known_) {
    // The default face is message 903 of the default catalogue: read when first needed, as
    // most combos of a page take the container's font and never ask.
    CMsgResource messages;
    WCHAR face[64] = {};
    messages.LoadMessage(0, kComboFaceMessage, face, 64);
    font_name_ = face;
    face_known_ = true;
  }
  return font_name_;
}

CLuComboU::~CLuComboU() {
  ReleasePeers();
  if (field_font_) plat::gdi::ReleaseSharedFont(field_font_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(header_font_), static_cast<HGDIOBJ>(back_brush_),
                         static_cast<HGDIOBJ>(disable_brush_), static_cast<HGDIOBJ>(grid_pen_)}) {
    if (object) DeleteObject(object);
  }
}

ComboItemSettings CLuComboU::Settings() const {
  ComboItemSettings s;
  s.style = combo_style_;
  s.cb_data_columns = cb_data_columns_;
  s.list_expr_format = Texts().list_expr_format;
  s.edit_expr_format = Texts().edit_expr_format;
  s.search_column = Texts().search_column;
  s.sort_column = Texts().sort_column;
  s.header_column_name = Texts().header_column_name;
  s.sort = sort_ != 0;
  s.control_width = control_width_;
  return s;
}

// ---- Errors and events ------------------------------------------------------------------

void CLuComboU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  MutableTexts().error_msg =
      ControlErrorMessage("COMB", id, message_code_page_, detail, kErrorMsgLimit);
  FireEvent(DISPID_COMBOEVT_OnError);
}

void CLuComboU::FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args) {
  plat::FireControlEvent(static_cast<IComboU*>(this), events_, id, args);
}

HRESULT CLuComboU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

// ---- Site and code pages ----------------------------------------------------------------

HRESULT CLuComboU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  ReadCodePages();
  return S_OK;
}

void CLuComboU::ReadCodePages() {
  const SiteCodePages pages = ReadSiteCodePages(site_, true);
  code_page_ = pages.ambient ? pages.ambient : GetACP();
  message_code_page_ = pages.message;
}

HRESULT CLuComboU::Close(DWORD save_option) {
  HRESULT hr = plat::ControlBase::Close(save_option);
  ReleasePeers();
  return hr;
}

void CLuComboU::ReleasePeers() {
  items_.ClearItems();
  dataset_.Release();
  binding_.Unbind();
}

// ---- Text properties --------------------------------------------------------------------

HRESULT CLuComboU::PutText(DISPID id, BSTR value, std::u16string* field, int limit,
                           const char16_t* limit_name) {
  if (limit > 0 && CheckMaxLength(value, limit, limit_name)) return S_OK;
  MarkSet(id);
  *field = plat::BstrView(value);
  return S_OK;
}

HRESULT CLuComboU::get_BindColumn(BSTR* value) { return Out(value, bind_column_); }
HRESULT CLuComboU::put_BindColumn(BSTR value) {
  return PutText(DISPID_COMBO_BindColumn, value, &bind_column_, kBindColumnLimit, u"BindColumn");
}
HRESULT CLuComboU::get_ComboDataID(BSTR* value) { return Out(value, combo_data_id_); }
HRESULT CLuComboU::get_CBData(BSTR* value) { return Out(value, cb_data_); }
HRESULT CLuComboU::get_DisableBackColor(BSTR* value) {
  return Out(value, Texts().disable_back_color);
}
HRESULT CLuComboU::put_DisableBackColor(BSTR value) {
  PutText(DISPID_COMBO_DisableBackColor, value, &MutableTexts().disable_back_color, 0, nullptr);
  // An unreadable text keeps the parse failure value, as the lists and the field use it.
  disable_colour_ = static_cast<COLORREF>(ParseColor(value, TRUE));
  if (field_) InvalidateRect(field_, nullptr, TRUE);
  return S_OK;
}
HRESULT CLuComboU::get_FontName(BSTR* value) { return Out(value, FaceName()); }
HRESULT CLuComboU::put_FontName(BSTR value) {
  if (CheckMaxLength(value, kFaceLimit, u"FontName")) return S_OK;
  MarkSet(DISPID_COMBO_FontName);
  font_name_ = plat::BstrView(value);
  face_known_ = true;
  font_chosen_ = true;
  if (field_) BuildFont();
  return S_OK;
}
HRESULT CLuComboU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuComboU::put_FontSize(FLOAT value) {
  MarkSet(DISPID_COMBO_FontSize);
  font_size_ = value;
  font_chosen_ = true;
  if (field_) BuildFont();
  return S_OK;
}
HRESULT CLuComboU::SetFont(BSTR name, FLOAT size) {
  if (CheckMaxLength(name, kFaceLimit, u"SetFont")) return S_OK;
  font_name_ = plat::BstrView(name);
  face_known_ = true;
  font_size_ = size;
  font_chosen_ = true;
  if (field_) BuildFont();
  return S_OK;
}
HRESULT CLuComboU::get_SearchColumn(BSTR* value) { return Out(value, Texts().search_column); }
HRESULT CLuComboU::put_SearchColumn(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text == Texts().search_column) return S_OK;
  MarkSet(DISPID_COMBO_SearchColumn);
  MutableTexts().search_column = text;
  items_.SetSearchColumn(text);
  return S_OK;
}
HRESULT CLuComboU::get_SortColumn(BSTR* value) { return Out(value, Texts().sort_column); }
HRESULT CLuComboU::put_SortColumn(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text == Texts().sort_column) return S_OK;
  MarkSet(DISPID_COMBO_SortColumn);
  MutableTexts().sort_column = text;
  return S_OK;
}
HRESULT CLuComboU::get_CBDataColumns(BSTR* value) { return Out(value, cb_data_columns_); }
HRESULT CLuComboU::put_CBDataColumns(BSTR value) {
  return PutText(DISPID_COMBO_CBDataColumns, value, &cb_data_columns_, 0, nullptr);
}
HRESULT CLuComboU::get_EditExprFormat(BSTR* value) { return Out(value, Texts().edit_expr_format); }
HRESULT CLuComboU::put_EditExprFormat(BSTR value) {
  return PutText(DISPID_COMBO_EditExprFormat, value, &MutableTexts().edit_expr_format,
                 kExprFormatLimit, u"EditExprFormat");
}
HRESULT CLuComboU::get_ListExprFormat(BSTR* value) { return Out(value, Texts().list_expr_format); }
HRESULT CLuComboU::put_ListExprFormat(BSTR value) {
  return PutText(DISPID_COMBO_ListExprFormat, value, &MutableTexts().list_expr_format,
                 kExprFormatLimit, u"ListExprFormat");
}
HRESULT CLuComboU::get_DefaultString(BSTR* value) { return Out(value, Texts().default_string); }
HRESULT CLuComboU::put_DefaultString(BSTR value) {
  return PutText(DISPID_COMBO_DefaultString, value, &MutableTexts().default_string,
                 kDefaultStringLimit, u"DefaultString");
}
HRESULT CLuComboU::get_HeaderBackColor(BSTR* value) {
  return Out(value, Texts().header_back_color);
}
HRESULT CLuComboU::put_HeaderBackColor(BSTR value) {
  PutText(DISPID_COMBO_HeaderBackColor, value, &MutableTexts().header_back_color, 0, nullptr);
  LONG colour = ParseColor(value, TRUE);
  header_back_colour_ = colour == -1 ? 0xFFFFFF : static_cast<COLORREF>(colour);
  if (field_) InvalidateRect(field_, nullptr, TRUE);
  return S_OK;
}
HRESULT CLuComboU::get_HeaderTextColor(BSTR* value) {
  return Out(value, Texts().header_text_color);
}
HRESULT CLuComboU::put_HeaderTextColor(BSTR value) {
  PutText(DISPID_COMBO_HeaderTextColor, value, &MutableTexts().header_text_color, 0, nullptr);
  LONG colour = ParseColor(value, TRUE);
  header_text_colour_ = colour == -1 ? 0 : static_cast<COLORREF>(colour);
  if (field_) InvalidateRect(field_, nullptr, TRUE);
  return S_OK;
}
HRESULT CLuComboU::get_HeaderFontName(BSTR* value) { return Out(value, Texts().header_font_name); }
HRESULT CLuComboU::put_HeaderFontName(BSTR value) {
  if (CheckMaxLength(value, kFaceLimit, u"HeaderFontName")) return S_OK;
  MarkSet(DISPID_COMBO_HeaderFontName);
  MutableTexts().header_font_name = plat::BstrView(value);
  if (Drops().header.hwnd || lists_due_) BuildHeaderFont();
  return S_OK;
}
HRESULT CLuComboU::get_HeaderColumnName(BSTR* value) {
  return Out(value, Texts().header_column_name);
}
HRESULT CLuComboU::put_HeaderColumnName(BSTR value) {
  PutText(DISPID_COMBO_HeaderColumnName, value, &MutableTexts().header_column_name, 0, nullptr);
  items_.SetHeaderCaptions(Texts().header_column_name);
  return S_OK;
}

// ---- Keyword properties -----------------------------------------------------------------

HRESULT CLuComboU::get_Edit(BSTR* value) {
  switch (edit_mode_) {
    case kEditNumeric:
      return Out(value, u"numeric");
    case kEditAlpha:
      return Out(value, u"alpha");
    case kEditNative:
      return Out(value, u"native");
    default:
      return Out(value, u"normal");
  }
}
HRESULT CLuComboU::put_Edit(BSTR value) {
  if (CheckMaxLength(value, kEditLimit, u"Edit")) return S_OK;
  MarkSet(DISPID_COMBO_Edit);
  std::u16string_view text = plat::BstrView(value);
  edit_mode_ = SameComboName(text, u"alpha")     ? kEditAlpha
               : SameComboName(text, u"numeric") ? kEditNumeric
               : SameComboName(text, u"native")  ? kEditNative
                                                 : kEditNormal;
  return S_OK;
}

HRESULT CLuComboU::get_Cursor(BSTR* value) {
  if (cursor_ >= 0 && cursor_ < static_cast<LONG>(std::size(kCursorRead)))
    return Out(value, kCursorRead[cursor_]);
  return Out(value, u"Default");
}
HRESULT CLuComboU::put_Cursor(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  cursor_ = -1;
  for (const Keyword& k : kCursorWrite) {
    if (SameComboName(text, k.text)) {
      cursor_ = k.code;
      break;
    }
  }
  return S_OK;
}

LRESULT CLuComboU::OnSetCursor() {
  static constexpr int kShapes[] = {IDC_ARROW, IDC_HAND, IDC_IBEAM, IDC_CROSS,
                                    IDC_NO,    IDC_HELP, IDC_WAIT,  IDC_APPSTARTING};
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kShapes[cursor_])));
  return TRUE;
}

// ---- BOOL properties --------------------------------------------------------------------

HRESULT CLuComboU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuComboU::put_Enable(VARIANT_BOOL value) {
  if (enable2_lock_) return S_OK;
  MarkSet(DISPID_COMBO_Enable);
  enable_ = value;
  ApplyEnable(false);
  return S_OK;
}
HRESULT CLuComboU::get_Enable2(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuComboU::put_Enable2(VARIANT_BOOL value) {
  MarkSet(DISPID_COMBO_Enable);
  enable_ = value;
  enable2_lock_ = true;
  ApplyEnable(true);
  return S_OK;
}

void CLuComboU::ApplyEnable(bool from_enable2) {
  if (field_) {
    const bool on = enable_ == VARIANT_TRUE;
    EnableWindow(hwnd_, from_enable2 || on ? TRUE : FALSE);
    EnableWindow(field_, on ? TRUE : FALSE);
    if (!on) InvalidateRect(field_, nullptr, TRUE);
  }
  FireOnChanged(DISPID_COMBO_Enable);
}

HRESULT CLuComboU::get_InheritColor(VARIANT_BOOL* value) { return Out(value, inherit_color_); }
HRESULT CLuComboU::put_InheritColor(VARIANT_BOOL value) {
  MarkSet(DISPID_COMBO_InheritColor);
  inherit_color_ = value;
  if (field_) InvalidateRect(field_, nullptr, TRUE);
  return S_OK;
}
HRESULT CLuComboU::get_SyncComboData(VARIANT_BOOL* value) { return Out(value, sync_combo_data_); }
HRESULT CLuComboU::put_SyncComboData(VARIANT_BOOL value) {
  MarkSet(DISPID_COMBO_SyncComboData);
  sync_combo_data_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_Sort(VARIANT_BOOL* value) { return Out(value, sort_); }
HRESULT CLuComboU::put_Sort(VARIANT_BOOL value) {
  MarkSet(DISPID_COMBO_Sort);
  sort_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_UseNPKCrypt(VARIANT_BOOL* value) { return Out(value, use_npk_crypt_); }
HRESULT CLuComboU::put_UseNPKCrypt(VARIANT_BOOL value) {
  use_npk_crypt_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_WantSelChgEvent(VARIANT_BOOL* value) {
  return Out(value, ReadOneForTrue(want_sel_chg_));
}
HRESULT CLuComboU::put_WantSelChgEvent(VARIANT_BOOL value) {
  want_sel_chg_ = StoreOneForTrue(value);
  return S_OK;
}
HRESULT CLuComboU::get_HasListGridVertLine(VARIANT_BOOL* value) {
  return Out(value, ReadOneForTrue(vert_line_));
}
HRESULT CLuComboU::put_HasListGridVertLine(VARIANT_BOOL value) {
  vert_line_ = StoreOneForTrue(value);
  return S_OK;
}
HRESULT CLuComboU::get_HasListGridHorizLine(VARIANT_BOOL* value) {
  return Out(value, ReadOneForTrue(horiz_line_));
}
HRESULT CLuComboU::put_HasListGridHorizLine(VARIANT_BOOL value) {
  horiz_line_ = StoreOneForTrue(value);
  return S_OK;
}
HRESULT CLuComboU::get_ShowHeader(VARIANT_BOOL* value) {
  return Out(value, ReadOneForTrue(show_header_));
}
HRESULT CLuComboU::put_ShowHeader(VARIANT_BOOL value) {
  MarkSet(DISPID_COMBO_ShowHeader);
  show_header_ = StoreOneForTrue(value);
  return S_OK;
}
HRESULT CLuComboU::get_HasHeaderHLine(VARIANT_BOOL* value) {
  return Out(value, ReadOneForTrue(header_hline_));
}
HRESULT CLuComboU::put_HasHeaderHLine(VARIANT_BOOL value) {
  MarkSet(DISPID_COMBO_HasHeaderHLine);
  header_hline_ = StoreOneForTrue(value);
  return S_OK;
}
HRESULT CLuComboU::get_SearchSelection(VARIANT_BOOL* value) {
  return Out(value, search_selection_);
}
HRESULT CLuComboU::put_SearchSelection(VARIANT_BOOL value) {
  search_selection_ = StoreLowBits(value);
  return S_OK;
}
HRESULT CLuComboU::get_XPStyle(VARIANT_BOOL* value) { return Out(value, xp_style_); }

// ---- Number properties ------------------------------------------------------------------

HRESULT CLuComboU::get_UpperCase(LONG* value) { return Out(value, upper_case_); }
HRESULT CLuComboU::put_UpperCase(LONG value) {
  MarkSet(DISPID_COMBO_UpperCase);
  upper_case_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_ComboStyle(LONG* value) { return Out(value, combo_style_); }
HRESULT CLuComboU::put_ComboStyle(LONG value) {
  MarkSet(DISPID_COMBO_ComboStyle);
  combo_style_ = value;  // takes effect when the window is next created
  return S_OK;
}
HRESULT CLuComboU::get_MaxLength(LONG* value) { return Out(value, max_length_); }
HRESULT CLuComboU::put_MaxLength(LONG value) {
  if (value < 0) value = 0;
  if (value == max_length_) return S_OK;
  MarkSet(DISPID_COMBO_MaxLength);
  max_length_ = value;
  if (field_) SendMessageW(field_, CB_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
  return S_OK;
}
HRESULT CLuComboU::get_ListCount(LONG* value) { return Out(value, list_count_); }
HRESULT CLuComboU::put_ListCount(LONG value) {
  list_count_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_Language(LONG* value) { return Out(value, language_); }
HRESULT CLuComboU::put_Language(LONG value) {
  if (value != -1) MarkSet(DISPID_COMBO_Language);
  language_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_HeaderAlign(SHORT* value) { return Out(value, header_align_); }
HRESULT CLuComboU::put_HeaderAlign(SHORT value) {
  MarkSet(DISPID_COMBO_HeaderAlign);
  header_align_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_HeaderFontSize(FLOAT* value) { return Out(value, header_font_size_); }
HRESULT CLuComboU::put_HeaderFontSize(FLOAT value) {
  MarkSet(DISPID_COMBO_HeaderFontSize);
  header_font_size_ = value;
  if (Drops().header.hwnd || lists_due_) BuildHeaderFont();
  return S_OK;
}
HRESULT CLuComboU::get_HeaderHeight(SHORT* value) { return Out(value, header_height_); }
HRESULT CLuComboU::put_HeaderHeight(SHORT value) {
  MarkSet(DISPID_COMBO_HeaderHeight);
  header_height_ = value;
  return S_OK;
}
HRESULT CLuComboU::get_HeaderBorderStyle(SHORT* value) { return Out(value, header_border_style_); }
HRESULT CLuComboU::put_HeaderBorderStyle(SHORT value) {
  MarkSet(DISPID_COMBO_HeaderBorderStyle);
  header_border_style_ = value;
  return S_OK;
}

// ---- Read-only and the members of the lists ---------------------------------------------

HRESULT CLuComboU::get_Version(BSTR* value) { return GetControlVersion(kLuComboUModule, value); }
HRESULT CLuComboU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }
HRESULT CLuComboU::get_ErrorMsg(BSTR* value) { return Out(value, Texts().error_msg); }

HRESULT CLuComboU::Focus() {
  if (hwnd_) SetFocus(hwnd_);
  return S_OK;
}
