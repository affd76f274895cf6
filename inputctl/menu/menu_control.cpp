// The menu's surface: registration, construction and teardown, the properties and their
// bag, the dataset and image-set bindings and their notices, the bar entries read from the
// level-1 rows, Reset and the buttons, the font, code pages and errors.
#include "inputctl/menu/menu_control.h"

#include <algorithm>
#include <cmath>

#include "common/colour.h"
#include "common/control_version.h"
#include "common/font_fix.h"
#include "common/max_length.h"
#include "common/msg_resource.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/ole_font.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// Text limits of the properties (characters).
constexpr int kDataIdLimit = 256;
constexpr int kImgDataIdLimit = 512;
constexpr int kColumnLimit = 40;
// The message buffer: prefix, text, line feed and detail, with its terminator.
constexpr size_t kMessageBuffer = 2048;
// BorderStyle 0, 1 and 2 and any other value as edge codes of the bar's frame.
constexpr UINT kEdgeNone = 0;
constexpr UINT kEdgeEtched = 6;
constexpr UINT kEdgeSunken = 8;
constexpr UINT kEdgeRaised = 4;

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

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

LONG ColumnIndex(IDataSetU* ds, const std::u16string& column) {
  if (column.empty()) return -1;
  plat::CComBSTR id(column);
  LONG index = 0;
  if (FAILED(ds->get_ColumnIndex(id, &index))) return -1;
  return index;
}

std::u16string CellString(IDataSetU* ds, LONG row, LONG col) {
  BSTR value = nullptr;
  std::u16string out;
  if (SUCCEEDED(ds->get_ColumnString(row, col, &value))) out = plat::BstrView(value);
  SysFreeString(value);
  return out;
}

}  // namespace

std::u16string MenuMessageText(UINT code_page, UINT id) {
  const MessageLanguage language = code_page == 949   ? MessageLanguage::kKorean
                                   : code_page == 932 ? MessageLanguage::kJapanese
                                                      : MessageLanguage::kDefault;
  CMsgResource messages;
  const MessageCatalog* catalog = messages.Catalog(language);
  const std::u16string* text = catalog ? catalog->Find(id) : nullptr;
  return text ? *text : std::u16string();
}

HRESULT RegisterLuMenuU() {
  plat::RegisterModule(kLuMenuUModule);
  return plat::RegisterComClassOf<CLuMenuU>(CLSID_LuMenuU, kLuMenuUProgID, u"Menu.LuMenuU",
                                            u"LuMenuU Class");
}

CLuMenuU::CLuMenuU()
    : back_colour_(GetSysColor(COLOR_MENU)),
      text_colour_(GetSysColor(COLOR_MENUTEXT)),
      highlight_text_colour_(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      highlight_back_colour_(GetSysColor(COLOR_HIGHLIGHT)),
      disabled_colour_(GetSysColor(COLOR_GRAYTEXT)) {
  events_ = points_.Add<IDispatch>(DIID__IMenuUEvents, this);
  white_brush_ = CreateSolidBrush(RGB(255, 255, 255));
  SetExtentPixels(plat::HimetricToPixels(6200), plat::HimetricToPixels(800));
}

CLuMenuU::~CLuMenuU() {
  if (white_brush_) DeleteObject(white_brush_);
  bar_.Buttons().clear();
  if (font_) DeleteObject(font_);
  popup_records_.clear();
  ReleasePeers();
}

HRESULT CLuMenuU::Close(DWORD save_option) {
  HRESULT hr = plat::ControlBase::Close(save_option);
  ReleasePeers();
  return hr;
}

void CLuMenuU::ReleasePeers() {
  dataset_.Release();
  image_set_.Release();
  dataset_binding_.Unbind();
  image_binding_.Unbind();
}

// ---- Errors and events ------------------------------------------------------------------

void CLuMenuU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  std::string prefix = "[MENU-" + std::to_string(id) + "] ";
  std::u16string text(prefix.begin(), prefix.end());
  std::u16string message = MenuMessageText(message_code_page_, static_cast<UINT>(id));
  // The looked-up text gets the room that the prefix leaves.
  message.resize(std::min(message.size(), kMessageBuffer - 1 - text.size()));
  text += message;
  if (!detail.empty()) {
    text += u'\n';
    text += detail;
  }
  // A detail that does not fit is cut at the buffer's end.
  if (text.size() > kMessageBuffer - 1) text.resize(kMessageBuffer - 1);
  error_msg_ = std::move(text);
  FireEvent(DISPID_MENUEVT_OnError);
}

void CLuMenuU::FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args) {
  plat::FireControlEvent(static_cast<IMenuU*>(this), events_, id, args);
}

HRESULT CLuMenuU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

// ---- Site and code pages ----------------------------------------------------------------

HRESULT CLuMenuU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  ReadCodePages();
  return S_OK;
}

void CLuMenuU::ReadCodePages() {
  const SiteCodePages pages = ReadSiteCodePages(site_, false);
  code_page_ = pages.ambient;
  message_code_page_ = pages.message;
}

// ---- Properties -------------------------------------------------------------------------

HRESULT CLuMenuU::PutText(DISPID id, BSTR value, std::u16string* field, int limit,
                          const char16_t* limit_name) {
  if (limit > 0 && CheckMaxLength(value, limit, limit_name)) return S_OK;
  *field = plat::BstrView(value);
  MarkSet(id);
  return S_OK;
}

HRESULT CLuMenuU::get_DataID(BSTR* value) { return Out(value, data_id_); }
HRESULT CLuMenuU::put_DataID(BSTR value) {
  MarkSet(DISPID_MENU_DataID);
  if (CheckMaxLength(value, kDataIdLimit, u"DataID")) return S_OK;
  const std::u16string id(plat::BstrView(value));
  if (SameNoCase(id, data_id_)) return S_OK;
  data_id_ = id;
  if (FAILED(dataset_binding_.Bind(this, data_id_.c_str()))) {
    dataset_.Release();
    return S_OK;
  }
  dataset_ = dataset_binding_.Target();
  if (!dataset_) {
    row_count_ = -1;
    ReportError(kMenuErrorNotFound, data_id_);
  }
  return S_OK;
}

HRESULT CLuMenuU::get_ImgDataID(BSTR* value) { return Out(value, img_data_id_); }
HRESULT CLuMenuU::put_ImgDataID(BSTR value) {
  MarkSet(DISPID_MENU_ImgDataID);
  if (CheckMaxLength(value, kImgDataIdLimit, u"ImgDataID")) return S_OK;
  const std::u16string id(plat::BstrView(value));
  if (SameNoCase(id, img_data_id_)) return S_OK;
  img_data_id_ = id;
  image_binding_.Bind(this, img_data_id_.c_str());
  image_set_ = image_binding_.Target();
  if (!image_set_) ReportError(kMenuErrorNotFound, u"ImgDataset=NULL");
  return S_OK;
}

HRESULT CLuMenuU::get_TextColumn(BSTR* value) { return Out(value, text_column_); }
HRESULT CLuMenuU::put_TextColumn(BSTR value) {
  return PutText(DISPID_MENU_TextColumn, value, &text_column_, kColumnLimit, u"TextColumn");
}
HRESULT CLuMenuU::get_LevelColumn(BSTR* value) { return Out(value, level_column_); }
HRESULT CLuMenuU::put_LevelColumn(BSTR value) {
  return PutText(DISPID_MENU_LevelColumn, value, &level_column_, kColumnLimit, u"LevelColumn");
}
HRESULT CLuMenuU::get_ImgIndexColumn(BSTR* value) { return Out(value, img_index_column_); }
HRESULT CLuMenuU::put_ImgIndexColumn(BSTR value) {
  return PutText(DISPID_MENU_ImgIndexColumn, value, &img_index_column_, 0, nullptr);
}
HRESULT CLuMenuU::get_EnableColumn(BSTR* value) { return Out(value, enable_column_); }
HRESULT CLuMenuU::put_EnableColumn(BSTR value) {
  return PutText(DISPID_MENU_EnableColumn, value, &enable_column_, 0, nullptr);
}
HRESULT CLuMenuU::get_FontName(BSTR* value) { return Out(value, font_name_); }
HRESULT CLuMenuU::put_FontName(BSTR value) {
  return PutText(DISPID_MENU_FontName, value, &font_name_, 0, nullptr);
}
HRESULT CLuMenuU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuMenuU::put_FontSize(FLOAT value) {
  font_size_ = value;
  MarkSet(DISPID_MENU_FontSize);
  return S_OK;
}
HRESULT CLuMenuU::get_InheritColor(VARIANT_BOOL* value) { return Out(value, inherit_color_); }
HRESULT CLuMenuU::put_InheritColor(VARIANT_BOOL value) {
  inherit_color_ = value;
  MarkSet(DISPID_MENU_InheritColor);
  return S_OK;
}

HRESULT CLuMenuU::get_HighLightColor(BSTR* value) { return Out(value, highlight_color_); }
HRESULT CLuMenuU::put_HighLightColor(BSTR value) {
  PutText(DISPID_MENU_HighLightColor, value, &highlight_color_, 0, nullptr);
  highlight_text_colour_ = static_cast<COLORREF>(ParseColor(highlight_color_.c_str(), TRUE));
  return S_OK;
}
HRESULT CLuMenuU::get_HighLightBackColor(BSTR* value) { return Out(value, highlight_back_color_); }
HRESULT CLuMenuU::put_HighLightBackColor(BSTR value) {
  PutText(DISPID_MENU_HighLightBackColor, value, &highlight_back_color_, 0, nullptr);
  highlight_back_colour_ = static_cast<COLORREF>(ParseColor(highlight_back_color_.c_str(), TRUE));
  return S_OK;
}
HRESULT CLuMenuU::get_DisableColor(BSTR* value) { return Out(value, disable_color_); }
HRESULT CLuMenuU::put_DisableColor(BSTR value) {
  PutText(DISPID_MENU_DisableColor, value, &disable_color_, 0, nullptr);
  disabled_colour_ = static_cast<COLORREF>(ParseColor(disable_color_.c_str(), TRUE));
  return S_OK;
}

HRESULT CLuMenuU::get_ImgMarginAdjust(LONG* value) { return Out(value, img_margin_adjust_); }
HRESULT CLuMenuU::put_ImgMarginAdjust(LONG value) {
  img_margin_adjust_ = value;
  return S_OK;
}
HRESULT CLuMenuU::get_InternalMargin(VARIANT_BOOL* value) { return Out(value, internal_margin_); }
HRESULT CLuMenuU::put_InternalMargin(VARIANT_BOOL value) {
  internal_margin_ = value;
  return S_OK;
}
HRESULT CLuMenuU::get_PopMenuMarginAdjust(LONG* value) {
  return Out(value, pop_menu_margin_adjust_);
}
HRESULT CLuMenuU::put_PopMenuMarginAdjust(LONG value) {
  pop_menu_margin_adjust_ = value;
  return S_OK;
}
HRESULT CLuMenuU::get_LeftMargin(LONG* value) { return Out(value, left_margin_); }
HRESULT CLuMenuU::put_LeftMargin(LONG value) {
  left_margin_ = value;
  return S_OK;
}
HRESULT CLuMenuU::get_BorderStyle(SHORT* value) {
  return Out(value, static_cast<SHORT>(bar_.edge));
}
HRESULT CLuMenuU::put_BorderStyle(SHORT value) {
  bar_.edge = value == 0   ? kEdgeNone
              : value == 1 ? kEdgeEtched
              : value == 2 ? kEdgeSunken
                           : kEdgeRaised;
  Reset();
  return S_OK;
}

HRESULT CLuMenuU::get_Version(BSTR* value) { return GetControlVersion(kLuMenuUModule, value); }
HRESULT CLuMenuU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }
HRESULT CLuMenuU::get_ErrorMsg(BSTR* value) { return Out(value, error_msg_); }

// ---- Entries ----------------------------------------------------------------------------

LONG CLuMenuU::RowLevel(LONG row) const {
  plat::CComVariant value;
  if (!dataset_ || FAILED(dataset_->get_ColumnValue(row, level_col_, &value))) return 0;
  // A level that is no 16-bit number counts as level 0: never a bar entry.
  if (FAILED(VariantChangeType(&value, &value, 0, VT_I2))) return 0;
  return value.iVal;
}

bool CLuMenuU::Disabled(LONG row) const {
  if (enable_col_ <= 0) return false;
  const std::u16string value = CellString(dataset_, row, enable_col_);
  return !value.empty() && (value[0] == u'F' || value[0] == u'f' || value[0] == u'0');
}

CMenuItem CLuMenuU::RowRecord(LONG row) const {
  CMenuItem item;
  item.text = CellString(dataset_, row, text_col_);
  if (image_col_ > 0) item.image_name = CellString(dataset_, row, image_col_);
  item.row = row;
  item.enabled = Disabled(row) ? 0 : 1;
  item.disabled_colour = disabled_colour_;
  return item;
}

bool CLuMenuU::LoadMenuData() {
  text_col_ = level_col_ = image_col_ = enable_col_ = -1;
  if (!dataset_) return false;
  LONG rows = 0;
  dataset_->get_CountRow(&rows);
  row_count_ = rows;
  if (rows < 1) {
    bar_.Items().clear();
    return false;
  }
  if (text_column_.empty() || level_column_.empty()) return false;
  text_col_ = ColumnIndex(dataset_, text_column_);
  if (text_col_ <= 0) {
    ReportError(kMenuErrorNoColumn, text_column_);
    return false;
  }
  level_col_ = ColumnIndex(dataset_, level_column_);
  if (level_col_ <= 0) {
    ReportError(kMenuErrorNoColumn, level_column_);
    return false;
  }
  image_col_ = ColumnIndex(dataset_, img_index_column_);
  enable_col_ = ColumnIndex(dataset_, enable_column_);
  bar_.Items().clear();
  for (LONG r = 1; r <= rows; ++r) {
    if (RowLevel(r) != 1) continue;
    CMenuItem item = RowRecord(r);
    item.leaf = r == rows || RowLevel(r + 1) == 1 ? 1 : 0;
    bar_.Items().push_back(std::move(item));
  }
  return true;
}

bool CLuMenuU::MakeButton() {
  if (!dataset_ || bar_.Items().empty()) return false;
  bar_.MakeButtons();
  RECT client{};
  if (hwnd_) GetClientRect(hwnd_, &client);
  bar_.LoadPictures(image_set_, client.bottom - client.top);
  return true;
}

RECT CLuMenuU::LayoutRect(LONG width, LONG height) const {
  return RECT{1, internal_margin_ ? 1 : 0, width, height};
}

void CLuMenuU::LayoutInWindow() {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const RECT layout = LayoutRect(window.right - window.left, window.bottom - window.top);
  ApplyFont();
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  bar_.Layout(hwnd_, dc, layout, 1, img_margin_adjust_);
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

HRESULT CLuMenuU::Reset() {
  bar_.Buttons().clear();
  LoadMenuData();
  if (!MakeButton() || !hwnd_) return S_OK;
  LayoutInWindow();
  InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

void CLuMenuU::ResetAndRepaint() {
  Reset();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

HRESULT CLuMenuU::OnPropertiesLoaded() {
  LoadMenuData();
  return S_OK;
}

// ---- Font -------------------------------------------------------------------------------

void CLuMenuU::ApplyFont() {
  // The charset of the control code page (936 has its own, as everywhere in the family).
  const BYTE charset = CMsgResource::CodePageToCharset(code_page_);
  HFONT made = nullptr;
  if (!font_name_.empty() && font_size_ > 0) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf;
    lf.lfHeight = -static_cast<LONG>(dpi * static_cast<double>(font_size_) / 72.0 + 0.5);
    lf.lfWeight = 400;
    const std::u16string_view face = std::u16string_view(font_name_).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfCharSet = plat::gdi::FaceExistsInCharset(face, charset) ? charset : DEFAULT_CHARSET;
    made = CreateFontIndirectW(&lf);
    font_from_properties_ = true;
  } else {
    font_from_properties_ = false;
    MakeAmbientFont();
    return;
  }
  if (!made) return;
  FixFontForUnicodeCodePage(code_page_, &made);
  if (font_) DeleteObject(font_);
  font_ = made;
}

void CLuMenuU::MakeAmbientFont() {
  plat::CComVariant ambient;
  if (!site_ || FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_FONT, &ambient))) return;
  plat::CComPtr<IFont> font;
  if ((ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN) && ambient.punkVal)
    font = plat::ComQuery<IFont>(ambient.punkVal);
  HFONT handle = nullptr;
  LOGFONTW lf;
  if (!font || FAILED(font->get_hFont(&handle)) || !handle ||
      GetObjectW(handle, sizeof lf, &lf) != static_cast<int>(sizeof lf))
    return;
  const BYTE charset = CMsgResource::CodePageToCharset(code_page_);
  if (plat::gdi::FaceExistsInCharset(lf.lfFaceName, charset)) lf.lfCharSet = charset;
  HFONT made = CreateFontIndirectW(&lf);
  if (!made) return;
  FixFontForUnicodeCodePage(code_page_, &made);
  if (font_) DeleteObject(font_);
  font_ = made;
}

HRESULT CLuMenuU::OnAmbientPropertyChange(DISPID) {
  if (!font_from_properties_) MakeAmbientFont();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

// ---- Notices ----------------------------------------------------------------------------

HRESULT CLuMenuU::OnLayoutChanged(LONG, LONG) {
  ResetAndRepaint();
  return S_OK;
}

HRESULT CLuMenuU::OnLoadCompleted(LONG cookie, LONG) {
  if (cookie == kMenuEntryBinding.cookie) {
    ResetAndRepaint();
  } else if (cookie == kMenuPictureCookie) {
    if (!MakeButton()) ReportError(kMenuErrorNoButtons, u"MakeButton1");
    if (hwnd_) LayoutInWindow();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  } else if (hwnd_) {
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  return S_OK;
}

HRESULT CLuMenuU::CanRowPosChange(LONG, LONG, BOOL* change) {
  if (change) *change = TRUE;
  return S_OK;
}

HRESULT CLuMenuU::OnRowsetChanged(LONG) {
  ResetAndRepaint();
  return S_OK;
}
HRESULT CLuMenuU::OnRowInserted(LONG, LONG) {
  ResetAndRepaint();
  return S_OK;
}
HRESULT CLuMenuU::OnRowDeleted(LONG, LONG) {
  ResetAndRepaint();
  return S_OK;
}
HRESULT CLuMenuU::OnColumnChanged(LONG, LONG, LONG) {
  ResetAndRepaint();
  return S_OK;
}

// ---- Members and the property bag -------------------------------------------------------

namespace {

using Self = CLuMenuU;
using plat::DispArgs;
using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::OptionalArgs;
using plat::disp::Prop;
using plat::disp::R4Prop;
using plat::disp::RawBoolProp;

constexpr bool IsPut(WORD kind) {
  return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

template <auto G, auto S>
HRESULT TextProp(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  return Prop<G, S, false, OptionalArgs>(self, kind, args, result);
}

// A 16-bit property.
template <auto G, auto S>
HRESULT I2Prop(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (IsPut(kind)) {
    plat::CComVariant value;
    HRESULT hr = args.GetPutValue(VT_I2, &value);
    if (FAILED(hr)) return hr;
    return (self.*S)(value.iVal);
  }
  SHORT value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_I2;
    result->iVal = value;
  }
  return hr;
}

const plat::DispMember<Self> kMembers[] = {
    {u"DataID", DISPID_MENU_DataID, kProp, TextProp<&Self::get_DataID, &Self::put_DataID>},
    {u"ImgDataID", DISPID_MENU_ImgDataID, kProp,
     TextProp<&Self::get_ImgDataID, &Self::put_ImgDataID>},
    {u"TextColumn", DISPID_MENU_TextColumn, kProp,
     TextProp<&Self::get_TextColumn, &Self::put_TextColumn>},
    {u"LevelColumn", DISPID_MENU_LevelColumn, kProp,
     TextProp<&Self::get_LevelColumn, &Self::put_LevelColumn>},
    {u"ImgIndexColumn", DISPID_MENU_ImgIndexColumn, kProp,
     TextProp<&Self::get_ImgIndexColumn, &Self::put_ImgIndexColumn>},
    {u"FontName", DISPID_MENU_FontName, kProp, TextProp<&Self::get_FontName, &Self::put_FontName>},
    {u"FontSize", DISPID_MENU_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
    {u"ErrorMsg", DISPID_MENU_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    {u"ErrorCode", DISPID_MENU_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"EnableColumn", DISPID_MENU_EnableColumn, kProp,
     TextProp<&Self::get_EnableColumn, &Self::put_EnableColumn>},
    {u"InheritColor", DISPID_MENU_InheritColor, kProp,
     RawBoolProp<&Self::get_InheritColor, &Self::put_InheritColor>},
    {u"Reset", DISPID_MENU_Reset, kMethod, Method<&Self::Reset>},
    {u"HighLightColor", DISPID_MENU_HighLightColor, kProp,
     TextProp<&Self::get_HighLightColor, &Self::put_HighLightColor>},
    {u"HighLightBackColor", DISPID_MENU_HighLightBackColor, kProp,
     TextProp<&Self::get_HighLightBackColor, &Self::put_HighLightBackColor>},
    {u"DisableColor", DISPID_MENU_DisableColor, kProp,
     TextProp<&Self::get_DisableColor, &Self::put_DisableColor>},
    {u"Version", DISPID_MENU_Version, kGet, Get<&Self::get_Version>},
    {u"ImgMarginAdjust", DISPID_MENU_ImgMarginAdjust, kProp,
     Prop<&Self::get_ImgMarginAdjust, &Self::put_ImgMarginAdjust>},
    {u"InternalMargin", DISPID_MENU_InternalMargin, kProp,
     RawBoolProp<&Self::get_InternalMargin, &Self::put_InternalMargin>},
    {u"PopMenuMarginAdjust", DISPID_MENU_PopMenuMarginAdjust, kProp,
     Prop<&Self::get_PopMenuMarginAdjust, &Self::put_PopMenuMarginAdjust>},
    {u"LeftMargin", DISPID_MENU_LeftMargin, kProp,
     Prop<&Self::get_LeftMargin, &Self::put_LeftMargin>},
    {u"BorderStyle", DISPID_MENU_BorderStyle, kProp,
     I2Prop<&Self::get_BorderStyle, &Self::put_BorderStyle>},
};

struct BagEntry {
  const char16_t* name;
  DISPID dispid;
  VARTYPE vt;
};
// The bag's load order (after _cx and _cy).
constexpr BagEntry kLoadOrder[] = {
    {u"DataID", DISPID_MENU_DataID, VT_BSTR},
    {u"ImgDataID", DISPID_MENU_ImgDataID, VT_BSTR},
    {u"TextColumn", DISPID_MENU_TextColumn, VT_BSTR},
    {u"LevelColumn", DISPID_MENU_LevelColumn, VT_BSTR},
    {u"ImgIndexColumn", DISPID_MENU_ImgIndexColumn, VT_BSTR},
    {u"FontName", DISPID_MENU_FontName, VT_BSTR},
    {u"FontSize", DISPID_MENU_FontSize, VT_R4},
    {u"EnableColumn", DISPID_MENU_EnableColumn, VT_BSTR},
    {u"InheritColor", DISPID_MENU_InheritColor, VT_BOOL},
    {u"HighLightColor", DISPID_MENU_HighLightColor, VT_BSTR},
    {u"HighLightBackColor", DISPID_MENU_HighLightBackColor, VT_BSTR},
    {u"DisableColor", DISPID_MENU_DisableColor, VT_BSTR},
    {u"ImgMarginAdjust", DISPID_MENU_ImgMarginAdjust, VT_I4},
    {u"PopMenuMarginAdjust", DISPID_MENU_PopMenuMarginAdjust, VT_I4},
    {u"InternalMargin", DISPID_MENU_InternalMargin, VT_BOOL},
    {u"LeftMargin", DISPID_MENU_LeftMargin, VT_I4},
    {u"BorderStyle", DISPID_MENU_BorderStyle, VT_I2},
};
// The save order: the first twelve of the load order, only what was set.
constexpr size_t kSaved = 12;

}  // namespace

std::span<const plat::DispMember<CLuMenuU>> CLuMenuU::DispMembers() { return kMembers; }

std::span<const plat::ControlProperty> CLuMenuU::PropertyMap() {
  static const std::vector<plat::ControlProperty> kMap = [] {
    using Kind = plat::ControlProperty::Kind;
    std::vector<plat::ControlProperty> map = {{u"_cx", 0, VT_UI4, Kind::kExtentX},
                                              {u"_cy", 0, VT_UI4, Kind::kExtentY}};
    for (const BagEntry& e : kLoadOrder) map.push_back({e.name, e.dispid, e.vt});
    return map;
  }();
  return kMap;
}

HRESULT CLuMenuU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  for (size_t i = 0; i < kSaved; ++i) {
    const BagEntry& e = kLoadOrder[i];
    if (!WasSet(e.dispid)) continue;
    plat::CComVariant value;
    HRESULT hr =
        plat::DispatchCall(static_cast<IMenuU*>(this), e.dispid, DISPATCH_PROPERTYGET, {}, &value);
    if (FAILED(hr)) return hr;
    if (value.vt != e.vt) {
      hr = VariantChangeType(&value, &value, 0, e.vt);
      if (FAILED(hr)) return hr;
    }
    hr = bag->Write(e.name, &value);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}
