// The tab strip's surface, persistence, errors and events, its window (font, painting, clicks,
// focus) and the DIVs of the page it shows and hides.
#include "inputctl/tab/tab_control.h"

#include <algorithm>
#include <cstdio>

#include "common/colour.h"
#include "common/control_error.h"
#include "common/control_version.h"
#include "common/font_fix.h"
#include "common/msg_resource.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/ole_color.h"
#include "platform/gdi/ole_font.h"
#include "platform/text/code_page.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

using Self = CLuTabU;

constexpr char16_t kWindowClass[] = u"LuTabUWindow";
// ErrorMsg holds at most this many characters.
constexpr size_t kErrorMsgLimit = 2047;
// A tab is its title's extent and these margins wide and tall.
constexpr LONG kTabWidthMargin = 20;
constexpr LONG kTabHeightMargin = 8;
// The selected tab's inner grey edge.
constexpr COLORREF kGreyEdge = 0x808080;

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

// A single-precision property through dispatch.
template <auto G, auto S>
HRESULT R4Prop(Self& self, WORD kind, plat::DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    plat::CComVariant value;
    HRESULT hr = args.GetPutValue(VT_R4, &value);
    if (FAILED(hr)) return hr;
    return (self.*S)(value.fltVal);
  }
  FLOAT value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_R4;
    result->fltVal = value;
  }
  return hr;
}

using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kProp;
using plat::disp::OptionalArgs;
using plat::disp::Prop;

const plat::DispMember<Self> kMembers[] = {
    {u"Format", DISPID_TAB_Format, kProp,
     Prop<&Self::get_Format, &Self::put_Format, false, OptionalArgs>},
    {u"BackColor", DISPID_TAB_BackColor, kProp,
     Prop<&Self::get_BackColor, &Self::put_BackColor, false, OptionalArgs>},
    {u"TextColor", DISPID_TAB_TextColor, kProp,
     Prop<&Self::get_TextColor, &Self::put_TextColor, false, OptionalArgs>},
    {u"FontName", DISPID_TAB_FontName, kProp,
     Prop<&Self::get_FontName, &Self::put_FontName, false, OptionalArgs>},
    {u"ErrorCode", DISPID_TAB_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"ErrorMsg", DISPID_TAB_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    {u"TabItemCount", DISPID_TAB_TabItemCount, kGet, Get<&Self::get_TabItemCount>},
    {u"FontSize", DISPID_TAB_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
    {u"Enable", DISPID_TAB_Enable, kProp, Prop<&Self::get_Enable, &Self::put_Enable, true>},
    {u"DisableBackColor", DISPID_TAB_DisableBackColor, kProp,
     Prop<&Self::get_DisableBackColor, &Self::put_DisableBackColor, false, OptionalArgs>},
    {u"DisableTextColor", DISPID_TAB_DisableTextColor, kProp,
     Prop<&Self::get_DisableTextColor, &Self::put_DisableTextColor, false, OptionalArgs>},
    {u"ActiveIndex", DISPID_TAB_ActiveIndex, kProp,
     Prop<&Self::get_ActiveIndex, &Self::put_ActiveIndex>},
    {u"Version", DISPID_TAB_Version, kGet, Get<&Self::get_Version>},
    {u"DisplayTabBottomLine", DISPID_TAB_DisplayTabBottomLine, kProp,
     Prop<&Self::get_DisplayTabBottomLine, &Self::put_DisplayTabBottomLine, true>},
    {u"ShowFocus", DISPID_TAB_ShowFocus, kProp,
     Prop<&Self::get_ShowFocus, &Self::put_ShowFocus, true>},
    {u"TabTitle", DISPID_TAB_TabTitle, kProp,
     Prop<&Self::get_TabTitle, &Self::put_TabTitle, false, OptionalArgs>},
};

// The bag's load order, after the extent.
const plat::ControlProperty kPropertyMap[] = {
    {u"_cx", 0, VT_UI4, plat::ControlProperty::Kind::kExtentX},
    {u"_cy", 0, VT_UI4, plat::ControlProperty::Kind::kExtentY},
    {u"Format", DISPID_TAB_Format, VT_BSTR},
    {u"BackColor", DISPID_TAB_BackColor, VT_BSTR},
    {u"TextColor", DISPID_TAB_TextColor, VT_BSTR},
    {u"FontName", DISPID_TAB_FontName, VT_BSTR},
    {u"FontSize", DISPID_TAB_FontSize, VT_R4},
    {u"Enable", DISPID_TAB_Enable, VT_BOOL},
    {u"DisableBackColor", DISPID_TAB_DisableBackColor, VT_BSTR},
    {u"DisableTextColor", DISPID_TAB_DisableTextColor, VT_BSTR},
    {u"ActiveIndex", DISPID_TAB_ActiveIndex, VT_I4},
    {u"DisplayTabBottomLine", DISPID_TAB_DisplayTabBottomLine, VT_BOOL},
    {u"ShowFocus", DISPID_TAB_ShowFocus, VT_BOOL},
};

// What the bag's save writes, in order, each only when changed.
struct SaveEntry {
  const char16_t* name;
  DISPID dispid;
  VARTYPE vt;
};
constexpr SaveEntry kSaveOrder[] = {
    {u"Format", DISPID_TAB_Format, VT_BSTR},
    {u"BackColor", DISPID_TAB_BackColor, VT_BSTR},
    {u"TextColor", DISPID_TAB_TextColor, VT_BSTR},
    {u"FontName", DISPID_TAB_FontName, VT_BSTR},
    {u"FontSize", DISPID_TAB_FontSize, VT_R4},
    {u"Enable", DISPID_TAB_Enable, VT_BOOL},
    {u"DisableBackColor", DISPID_TAB_DisableBackColor, VT_BSTR},
    {u"DisableTextColor", DISPID_TAB_DisableTextColor, VT_BSTR},
    {u"ActiveIndex", DISPID_TAB_ActiveIndex, VT_I4},
};

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuTabU::OnControlMessage, ITabU>(kWindowClass, nullptr);
}

void Line(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

COLORREF ColourOr(bool in_use, const std::u16string& text, COLORREF fallback) {
  if (!in_use) return fallback;
  return static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));  // -1 on failure, as kept
}

}  // namespace

HRESULT RegisterLuTabU() {
  plat::RegisterModule(kLuTabUModule);
  return plat::RegisterComClassOf<CLuTabU>(CLSID_LuTabU, kLuTabUProgID, u"Tab.LuTabU",
                                           u"LuTabU Class");
}

std::span<const plat::DispMember<CLuTabU>> CLuTabU::DispMembers() { return kMembers; }
std::span<const plat::ControlProperty> CLuTabU::PropertyMap() { return kPropertyMap; }

CLuTabU::CLuTabU() {
  events_ = points_.Add<IDispatch>(DIID__ITabUEvents, this);
  tabs_ = ParseTabFormat(format_);
  SIZEL extent{4200, 1000};
  plat::ControlBase::SetExtent(DVASPECT_CONTENT, &extent);
}

CLuTabU::~CLuTabU() {
  if (font_) DeleteObject(font_);
}

// ---- Properties -------------------------------------------------------------------------

HRESULT CLuTabU::get_Format(BSTR* value) { return Out(value, format_); }
HRESULT CLuTabU::put_Format(BSTR value) {
  format_ = plat::BstrView(value);
  if (!format_.empty()) tabs_ = ParseTabFormat(format_);  // "" keeps the tabs
  Redraw();
  MarkChanged(DISPID_TAB_Format);
  return S_OK;
}

HRESULT CLuTabU::PutColour(DISPID id, BSTR value, std::u16string* text, bool* in_use) {
  *text = plat::BstrView(value);
  if (!text->empty()) *in_use = true;  // never cleared
  Redraw();
  MarkChanged(id);
  return S_OK;
}
HRESULT CLuTabU::get_BackColor(BSTR* value) { return Out(value, back_color_); }
HRESULT CLuTabU::put_BackColor(BSTR value) {
  return PutColour(DISPID_TAB_BackColor, value, &back_color_, &back_in_use_);
}
HRESULT CLuTabU::get_TextColor(BSTR* value) { return Out(value, text_color_); }
HRESULT CLuTabU::put_TextColor(BSTR value) {
  return PutColour(DISPID_TAB_TextColor, value, &text_color_, &text_in_use_);
}
HRESULT CLuTabU::get_DisableBackColor(BSTR* value) { return Out(value, disable_back_color_); }
HRESULT CLuTabU::put_DisableBackColor(BSTR value) {
  return PutColour(DISPID_TAB_DisableBackColor, value, &disable_back_color_, &disable_back_in_use_);
}
HRESULT CLuTabU::get_DisableTextColor(BSTR* value) { return Out(value, disable_text_color_); }
HRESULT CLuTabU::put_DisableTextColor(BSTR value) {
  return PutColour(DISPID_TAB_DisableTextColor, value, &disable_text_color_, &disable_text_in_use_);
}

HRESULT CLuTabU::get_FontName(BSTR* value) { return Out(value, font_name_); }
HRESULT CLuTabU::put_FontName(BSTR value) {
  font_name_ = plat::BstrView(value);
  Redraw();
  MarkChanged(DISPID_TAB_FontName);
  return S_OK;
}
HRESULT CLuTabU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuTabU::put_FontSize(FLOAT value) {
  font_size_ = value;
  Redraw();
  MarkChanged(DISPID_TAB_FontSize);
  return S_OK;
}

HRESULT CLuTabU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }
HRESULT CLuTabU::get_ErrorMsg(BSTR* value) { return Out(value, error_msg_); }
HRESULT CLuTabU::get_TabItemCount(LONG* value) {
  return Out(value, static_cast<LONG>(tabs_.size()));
}
HRESULT CLuTabU::get_Version(BSTR* value) { return GetControlVersion(kLuTabUModule, value); }

HRESULT CLuTabU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuTabU::put_Enable(VARIANT_BOOL value) {
  if (value == enable_) return S_OK;
  enable_ = value;
  MarkChanged(DISPID_TAB_Enable);
  if (hwnd_) {
    EnableWindow(hwnd_, value ? TRUE : FALSE);
    FireOnChanged(DISPID_TAB_Enable);
  }
  return S_OK;
}

HRESULT CLuTabU::get_ActiveIndex(LONG* value) {
  return Out(value, static_cast<LONG>(selected_ + 1));
}
HRESULT CLuTabU::put_ActiveIndex(LONG value) {
  if (value < 1 || value > static_cast<LONG>(tabs_.size())) {
    ReportError(kTabErrorIndex);
    return S_OK;
  }
  const int previous = selected_ + 1;
  selected_ = static_cast<int>(value - 1);
  Redraw();
  if (value != previous) ShowDivs(selected_, true);
  MarkChanged(DISPID_TAB_ActiveIndex);
  return S_OK;
}

HRESULT CLuTabU::get_DisplayTabBottomLine(VARIANT_BOOL* value) { return Out(value, bottom_line_); }
HRESULT CLuTabU::put_DisplayTabBottomLine(VARIANT_BOOL value) {
  bottom_line_ = value;
  return S_OK;
}
HRESULT CLuTabU::get_ShowFocus(VARIANT_BOOL* value) {
  return Out(value, static_cast<VARIANT_BOOL>(show_focus_));
}
HRESULT CLuTabU::put_ShowFocus(VARIANT_BOOL value) {
  show_focus_ = value;  // sign-extended
  return S_OK;
}

HRESULT CLuTabU::get_TabTitle(LONG index, BSTR* value) {
  if (index < 0 || index >= static_cast<LONG>(tabs_.size())) {
    ReportError(kTabErrorIndex);
    return Out(value, u"");
  }
  return Out(value, tabs_[static_cast<size_t>(index)].m_strTitle);
}
HRESULT CLuTabU::put_TabTitle(LONG index, BSTR value) {
  if (index < 0 || index >= static_cast<LONG>(tabs_.size())) {
    ReportError(kTabErrorIndex);
    return S_OK;
  }
  tabs_[static_cast<size_t>(index)].m_strTitle = plat::BstrView(value);
  Redraw();
  return S_OK;
}

// ---- Errors, events, site, persistence -------------------------------------------------

void CLuTabU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  error_msg_ = ControlErrorMessage("TTAB", id, message_code_page_, detail, kErrorMsgLimit);
  FireEvent(DISPID_TABEVT_OnError);
}

void CLuTabU::FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args) {
  plat::FireControlEvent(static_cast<ITabU*>(this), events_, id, args);
}

bool CLuTabU::Ask(DISPID id, int index) {
  plat::CComPtr<ITabU> keep(static_cast<ITabU*>(this));
  bool answered = false;
  plat::CComVariant last;
  events_->sinks().Fire([&](IDispatch* sink) {
    plat::CComVariant arg(static_cast<LONG>(index));
    DISPPARAMS params{&arg, nullptr, 1, 0};
    plat::CComVariant result;
    sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    if (result.vt != VT_EMPTY) {
      answered = true;
      last = result;
    }
  });
  if (!answered) return true;
  plat::CComVariant number;
  if (FAILED(VariantChangeType(&number, &last, 0, VT_I4))) return true;
  return (static_cast<ULONG>(number.lVal) & 0xFFFF) != 0;
}

HRESULT CLuTabU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

HRESULT CLuTabU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  ReadCodePages();
  return S_OK;
}

void CLuTabU::ReadCodePages() {
  const SiteCodePages pages = ReadSiteCodePages(site_, true);
  code_page_ = pages.ambient ? pages.ambient : GetACP();
  message_code_page_ = pages.message;
}

HRESULT CLuTabU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  for (const SaveEntry& e : kSaveOrder) {
    if (!Changed(e.dispid)) continue;
    plat::CComVariant value;
    switch (e.dispid) {
      case DISPID_TAB_FontSize:
        value.vt = VT_R4;
        value.fltVal = font_size_;
        break;
      case DISPID_TAB_Enable:
        value.vt = VT_BOOL;
        value.boolVal = enable_;
        break;
      case DISPID_TAB_ActiveIndex:
        value = plat::CComVariant(static_cast<LONG>(selected_ + 1));
        break;
      default: {
        HRESULT hr = plat::DispatchCall(static_cast<ITabU*>(this), e.dispid, DISPATCH_PROPERTYGET,
                                        {}, &value);
        if (FAILED(hr)) return hr;
      }
    }
    HRESULT hr = bag->Write(e.name, &value);
    if (FAILED(hr)) return hr;
  }
  if (show_focus_) {
    plat::CComVariant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    HRESULT hr = bag->Write(u"ShowFocus", &on);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}

// ---- Selection and DIVs -----------------------------------------------------------------

void CLuTabU::TrySelect(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  if (!Ask(DISPID_TABEVT_CanSelChange, selected_ + 1)) return;
  if (!Ask(DISPID_TABEVT_PreSelChangeNotify, index + 1)) return;
  selected_ = index;
  Redraw();
  ShowDivs(selected_, true);
}

void CLuTabU::ShowDivs(int selected, bool fire) {
  plat::web::Document* document = site_ ? site_->GetDocument() : nullptr;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    const std::u16string div_id = tabs_[i].m_strDivID;  // a handler may change the tabs
    if (div_id.empty()) continue;
    plat::web::Element* element = document ? document->GetElementById(div_id) : nullptr;
    if (!element || !support::EqualNoCaseAscii(element->TagName(), u"DIV")) {
      ReportError(kTabErrorNoDiv, u"<Div> ID=" + div_id);
      if (i >= tabs_.size()) break;
      continue;
    }
    plat::web::ElementStyle& style = element->Style();
    if (static_cast<int>(i) == selected) {
      style.SetDisplay(u"none");
      style.SetVisibility(u"inherit");
      style.SetDisplay(u"");
    } else {
      style.SetVisibility(u"hidden");
    }
    if (i >= tabs_.size()) break;
  }
  if (fire)
    FireEvent(DISPID_TABEVT_OnSelChanged, {plat::CComVariant(static_cast<LONG>(selected + 1))});
}

// ---- Keys -------------------------------------------------------------------------------

HRESULT CLuTabU::TranslateAccelerator(MSG* msg) {
  // Left and Right honour Enable as a click does.
  if (msg && msg->message == WM_KEYDOWN && enable_) {
    if (msg->wParam == VK_LEFT) TrySelect(selected_ - 1);
    if (msg->wParam == VK_RIGHT) TrySelect(selected_ + 1);
  }
  return S_FALSE;  // the container's accelerator handling sees every key
}

// ---- Window -----------------------------------------------------------------------------

HWND CLuTabU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                       parent, position, 159, 38, this);
}

void CLuTabU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuTabU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

void CLuTabU::Redraw() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  FireViewChange();
}

void CLuTabU::SetFont(HFONT font) {
  if (!font) return;
  if (font_) DeleteObject(font_);
  font_ = font;
}

void CLuTabU::MakeFont() {
  if (font_size_ > 0 && !font_name_.empty()) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(static_cast<int>(font_size_), dpi, 72);
    lf.lfWeight = 400;
    const BYTE charset = CodePageToCharset(code_page_);
    lf.lfCharSet = plat::gdi::FaceExistsInCharset(font_name_, charset) ? charset : DEFAULT_CHARSET;
    std::u16string_view face = std::u16string_view(font_name_).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    SetFont(CreateFontIndirectW(&lf));
    own_font_ = true;
    return;
  }
  MakeAmbientFont(false);
}

void CLuTabU::MakeAmbientFont(bool fix_for_unicode) {
  own_font_ = false;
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
  const BYTE charset = CodePageToCharset(code_page_);
  if (plat::gdi::FaceExistsInCharset(lf.lfFaceName, charset)) lf.lfCharSet = charset;
  HFONT made = CreateFontIndirectW(&lf);
  if (fix_for_unicode && made) FixFontForUnicodeCodePage(code_page_, &made);
  SetFont(made);
}

HRESULT CLuTabU::OnAmbientPropertyChange(DISPID) {
  if (!own_font_ && hwnd_) {
    MakeAmbientFont(true);
    Redraw();
  }
  return S_OK;
}

HRESULT CLuTabU::OnDraw(HDC dc, const RECTL& bounds) {
  RECT r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  DrawTabs(dc, r);
  return S_OK;
}

void CLuTabU::DrawTabs(HDC dc, const RECT& bounds) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);
  HBRUSH selected_brush = CreateSolidBrush(ColourOr(back_in_use_, back_color_, face));
  HBRUSH other_brush = CreateSolidBrush(ColourOr(disable_back_in_use_, disable_back_color_, face));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = font_ ? SelectObject(dc, font_) : nullptr;
  LONG left = bounds.left;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    TabInfo& tab = tabs_[i];
    SIZE extent{};
    GetTextExtentPoint32W(dc, tab.m_strTitle.c_str(), static_cast<int>(tab.m_strTitle.size()),
                          &extent);
    if (i > 0) left = tabs_[i - 1].m_rcTab.right;
    RECT rc{left, bounds.top, std::min<LONG>(left + extent.cx + kTabWidthMargin, bounds.right), 0};
    COLORREF text_colour;
    if (static_cast<int>(i) == selected_) {
      rc.bottom = rc.top + extent.cy + kTabHeightMargin;
      FillRect(dc, &rc, selected_brush);
      const int l = rc.left, t = rc.top, r = rc.right - 1, b = rc.bottom - 1;
      Line(dc, 0, l, b, l, t);
      Line(dc, 0, l, t, r, t);
      Line(dc, 0, r, t, r, b + 1);
      if (show_focus_ && has_focus_) {
        RECT focus{rc.left + 3, rc.top + 2, rc.right - 3, rc.bottom - 3};
        DrawFocusRect(dc, &focus);
      }
      Line(dc, kGreyEdge, l + 1, t + 1, r, t + 1);
      Line(dc, kGreyEdge, l + 1, t + 1, l + 1, b + 1);
      Line(dc, 0, r - 1, t + 1, r - 1, b + 1);
      if (bottom_line_) Line(dc, 0, l + 1, b, r, b);
      text_colour = ColourOr(text_in_use_, text_color_, window_text);
    } else {
      rc.top = bounds.top + 1;
      rc.bottom = rc.top + extent.cy + kTabHeightMargin;
      HGDIOBJ old_brush = SelectObject(dc, other_brush);
      HPEN pen = CreatePen(PS_SOLID, 1, 0);
      HGDIOBJ old_pen = SelectObject(dc, pen);
      Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
      SelectObject(dc, old_pen);
      SelectObject(dc, old_brush);
      DeleteObject(pen);
      text_colour = ColourOr(disable_text_in_use_, disable_text_color_, window_text);
    }
    if (!tab.m_strTitle.empty()) {
      SetTextColor(dc, text_colour);
      RECT text_rc = rc;
      DrawTextW(dc, tab.m_strTitle.c_str(), static_cast<int>(tab.m_strTitle.size()), &text_rc,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    tab.m_rcTab = rc;
  }
  if (old_font) SelectObject(dc, old_font);
  DeleteObject(selected_brush);
  DeleteObject(other_brush);
}

LRESULT CLuTabU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE:
      MakeFont();
      ShowDivs(selected_, false);
      return 0;
    case WM_DESTROY:
      if (font_) DeleteObject(font_);
      font_ = nullptr;
      return 0;
    case WM_ERASEBKGND: {
      plat::CComVariant back;
      if (site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, &back)) &&
          SUCCEEDED(VariantChangeType(&back, &back, 0, VT_I4))) {
        COLORREF colour = 0;
        if (SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(back.lVal), nullptr, &colour))) {
          RECT clip;
          GetClipBox(reinterpret_cast<HDC>(wParam), &clip);
          HBRUSH brush = CreateSolidBrush(colour);
          FillRect(reinterpret_cast<HDC>(wParam), &clip, brush);
          DeleteObject(brush);
        }
      }
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client;
      GetClientRect(hwnd_, &client);
      DrawTabs(dc, client);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!enable_) return 0;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      for (size_t i = 0; i < tabs_.size(); ++i) {
        if (static_cast<int>(i) != selected_ && PtInRect(&tabs_[i].m_rcTab, p)) {
          TrySelect(static_cast<int>(i));
          break;
        }
      }
      return 0;
    }
    case WM_SETFOCUS:
      ControlFocusChanged(true);
      if (InPlaceActive()) put_ActiveIndex(selected_ + 1);
      has_focus_ = true;
      Redraw();
      return 0;
    case WM_KILLFOCUS:
      has_focus_ = false;
      ControlFocusChanged(false);
      if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}
