// The grid's display and behaviour properties that own no mechanism of their own (the
// indicator, empty-area, edge and border colours, the focus rectangle, the header's top
// line, the second summary row and small flags), the Version text, DoMethod's command
// words, the property-bag save list, and the grid font.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/colour.h"
#include "common/control_version.h"
#include "common/font_fix.h"
#include "common/msg_resource.h"
#include "common/wide_string.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/sys/prompt.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispEdgeLLineColor = 9;
constexpr DISPID kDispSortView = 114;
constexpr DISPID kDispUsingOneClick = 157;
constexpr DISPID kDispIndicatorBkColor = 320;
constexpr DISPID kDispIndicatorColBkColor = 321;
constexpr DISPID kDispEmptyAreaColor = 322;
constexpr DISPID kDispCargo = 371;
constexpr DISPID kDispFocusRect = 462;
constexpr DISPID kDispInvalidateCell = 465;
constexpr DISPID kDispHeadLeftTopLine = 475;
constexpr DISPID kDispViewMultiSummary = 497;
constexpr DISPID kDispUseNPKCrypt = 503;
constexpr DISPID kDispScrollMoveType = 909;
constexpr DISPID kDispOpenSaveAsDlg = 40;
// The font face of the control code page when the container gives none.
constexpr UINT kDefaultFaceMessage = 903;

bool NoCase(std::u16string_view a, std::u16string_view b) {
  return support::EqualNoCaseAscii(a, b);
}

// The side index of an OutLineColor option, -1 for any other text.
int OutLineSide(std::u16string_view option) {
  constexpr std::u16string_view kSides[] = {u"left", u"right", u"top", u"bottom"};
  for (int i = 0; i < 4; ++i) {
    if (NoCase(option, kSides[i])) return i;
  }
  return -1;
}

HRESULT CopyText(const std::u16string& text, BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(text);
  return S_OK;
}

}  // namespace

// ---- Version ----

HRESULT CLuGridU::get_Version(BSTR* value) {
  if (!value) return E_POINTER;
  HRESULT hr = GetControlVersion(kLuGridUModule, value);
  // Every failure on the way reads as the empty text.
  if (SUCCEEDED(hr) && !*value) *value = plat::AllocBstr(u"");
  return SUCCEEDED(hr) ? S_OK : hr;
}

// ---- Colour properties ----

COLORREF CLuGridU::PropertyColor(DISPID id, COLORREF fallback) const {
  auto it = m_propColors.find(id);
  if (it != m_propColors.end()) return it->second;
  // A colour property of another part of the grid: its text as stored.
  const std::u16string text = StoredText(id);
  if (text.empty()) return fallback;
  const LONG colour = ParseColor(text.c_str(), TRUE);
  return colour == -1 ? fallback : static_cast<COLORREF>(colour);
}

namespace {

// The indicator and empty-area colours: the text is kept; a text that is no colour leaves
// the colour shown as it was.
HRESULT PutKeptColour(CLuGridU& grid, DISPID id, BSTR value, std::map<DISPID, COLORREF>& colours) {
  const std::u16string text(plat::BstrView(value));
  grid.PutStoredProperty(id, CComVariant(std::u16string_view(text)));
  const LONG colour = ParseColor(text.c_str(), FALSE);
  if (colour != kNoColor) colours[id] = static_cast<COLORREF>(colour);
  return S_OK;
}

}  // namespace

HRESULT CLuGridU::get_IndicatorBkColor(BSTR* value) {
  return CopyText(StoredText(kDispIndicatorBkColor), value);
}
HRESULT CLuGridU::put_IndicatorBkColor(BSTR value) {
  PutKeptColour(*this, kDispIndicatorBkColor, value, m_propColors);
  if (UserMode()) RepaintAll();
  return S_OK;
}
HRESULT CLuGridU::get_IndicatorColBkColor(BSTR* value) {
  return CopyText(StoredText(kDispIndicatorColBkColor), value);
}
HRESULT CLuGridU::put_IndicatorColBkColor(BSTR value) {
  PutKeptColour(*this, kDispIndicatorColBkColor, value, m_propColors);
  if (UserMode()) RepaintAll();
  return S_OK;
}
HRESULT CLuGridU::get_EmptyAreaColor(BSTR* value) {
  return CopyText(StoredText(kDispEmptyAreaColor), value);
}
HRESULT CLuGridU::put_EmptyAreaColor(BSTR value) {
  PutKeptColour(*this, kDispEmptyAreaColor, value, m_propColors);
  if (UserMode()) RepaintAll();
  return S_OK;
}

HRESULT CLuGridU::get_EdgeLLineColor(BSTR* value) {
  return CopyText(StoredText(kDispEdgeLLineColor), value);
}

// The painter tests the text for "none"; the colour of any other text is -1 when it is no
// colour.
HRESULT CLuGridU::put_EdgeLLineColor(BSTR value) {
  const std::u16string text = value ? std::u16string(plat::BstrView(value)) : u"none";
  if (NoCase(text, StoredText(kDispEdgeLLineColor))) return S_OK;
  PutStoredProperty(kDispEdgeLLineColor, CComVariant(std::u16string_view(text)));
  m_propColors[kDispEdgeLLineColor] = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
  if (m_redraw && HasWindow()) {
    m_redraw = VARIANT_FALSE;
    RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
    m_redraw = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CLuGridU::get_OutLineColor(BSTR option, BSTR* value) {
  if (!value) return E_POINTER;
  const int side = OutLineSide(plat::BstrView(option));
  *value = side < 0 ? plat::AllocBstr(u"") : ColorToHtml(m_outLineColors[side]);
  return S_OK;
}

// Only the colour is kept: a text that is no colour reads back as #ffffff (-1).
HRESULT CLuGridU::put_OutLineColor(BSTR option, BSTR value) {
  const std::u16string text(plat::BstrView(value));
  const COLORREF colour = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
  const std::u16string_view name = plat::BstrView(option);
  if (NoCase(name, u"all")) {
    m_outLineColors.fill(colour);
  } else if (const int side = OutLineSide(name); side >= 0) {
    m_outLineColors[side] = colour;
  }
  RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
  return S_OK;
}

// ---- Flags ----

HRESULT CLuGridU::get_FocusRect(SHORT* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispFocusRect, true) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuGridU::put_FocusRect(SHORT value) {
  SHORT stored = 0;
  get_FocusRect(&stored);
  if (value == stored) return S_OK;
  PutStoredProperty(kDispFocusRect, CComVariant(value != 0));
  RepaintAll();
  return S_OK;
}

HRESULT CLuGridU::get_HeadLeftTopLine(SHORT* value) {
  if (!value) return E_POINTER;
  *value = static_cast<SHORT>(StoredLong(kDispHeadLeftTopLine, VARIANT_TRUE));
  return S_OK;
}

HRESULT CLuGridU::put_HeadLeftTopLine(SHORT value) {
  SHORT stored = 0;
  get_HeadLeftTopLine(&stored);
  if (value == stored) return S_OK;
  PutStoredProperty(kDispHeadLeftTopLine, CComVariant(LONG{value}));
  if (HasWindow()) RepaintAll();
  return S_OK;
}

HRESULT CLuGridU::get_ViewMultiSummary(SHORT* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispViewMultiSummary, false) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// On only with one summary row below the body; the layout and the window follow whatever
// Redraw is.
HRESULT CLuGridU::put_ViewMultiSummary(SHORT value) {
  const SHORT stored = StoredBool(kDispViewMultiSummary, false) ? VARIANT_TRUE : VARIANT_FALSE;
  if (value == stored) return S_OK;
  const bool on = value == VARIANT_TRUE && m_viewSummary == 1;
  PutStoredProperty(kDispViewMultiSummary, CComVariant(on));
  RecalcLayout();
  if (HasWindow()) RedrawNow(TRUE, FALSE, 0, m_rowsOnScreen);
  return S_OK;
}

HRESULT CLuGridU::get_UsingOneClick(LONG* value) {
  if (!value) return E_POINTER;
  *value = StoredLong(kDispUsingOneClick, 0);
  return S_OK;
}
HRESULT CLuGridU::put_UsingOneClick(LONG value) {
  return PutStoredProperty(kDispUsingOneClick, CComVariant(value));
}

HRESULT CLuGridU::get_InvalidateCell(SHORT* value) {
  if (!value) return E_POINTER;
  *value = static_cast<SHORT>(StoredLong(kDispInvalidateCell, 0));
  return S_OK;
}
HRESULT CLuGridU::put_InvalidateCell(SHORT value) {
  return PutStoredProperty(kDispInvalidateCell, CComVariant(value != 0));
}
HRESULT CLuGridU::SetInvalidateCell(SHORT value) { return put_InvalidateCell(value); }

HRESULT CLuGridU::get_UseNPKCrypt(SHORT* value) {
  if (!value) return E_POINTER;
  *value = static_cast<SHORT>(StoredLong(kDispUseNPKCrypt, 0));
  return S_OK;
}
// Only -1 switches the driver on; any other value is stored as given and counts as off.
HRESULT CLuGridU::put_UseNPKCrypt(SHORT value) {
  CComVariant v;
  v.vt = VT_I2;
  v.iVal = value;
  return PutStoredProperty(kDispUseNPKCrypt, v);
}

HRESULT CLuGridU::get_Cargo(BSTR* value) { return CopyText(StoredText(kDispCargo), value); }
HRESULT CLuGridU::put_Cargo(BSTR value) {
  return PutStoredProperty(kDispCargo, CComVariant(plat::BstrView(value)));
}

// ---- DoMethod ----

HRESULT CLuGridU::DoMethod(BSTR val, BSTR params, BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  const std::u16string_view word = plat::BstrView(val);
  const std::u16string_view arg = plat::BstrView(params);
  const int flag = NoCase(arg, u"true") ? 1 : 0;
  std::u16string answer;
  // The first four words are read with A-Z folded, the others exactly.
  if (NoCase(word, u"HideEditor")) {
    CommitEditor(EditorVisible() ? TRUE : FALSE, FALSE, TRUE);
  } else if (NoCase(word, u"ShowColOneSelect")) {
    m_showColOneSelect = flag;
  } else if (NoCase(word, u"GetSearchRowCount")) {
    for (char c : std::to_string(m_searchRowCount)) answer += static_cast<char16_t>(c);
  } else if (NoCase(word, u"ResetGrid")) {
    RefreshLayout(TRUE);
  } else if (word == u"DEBUG_PRINT") {
    MessageBoxW(nullptr, u"Debug모드 설정되었음", u"DEBUG", MB_OK);
  } else if (word == u"EDIT_LIMIT_DEC") {
    m_editDecFromDisplay = flag;
  } else if (word == u"REJECT_HOMEKEY_ENDKEY") {
    m_rejectHomeEnd = flag;
  } else if (word == u"CELLMOVE_LEFTKEY_RIGHTKEY") {
    m_cellMoveLeftRight = flag;
  } else if (word == u"GetClickGridArea") {
    m_clickGridArea = flag;
  } else if (word == u"ExcelPassword") {
    m_excelPassword = arg;
  } else if (word == u"ExcelPassword2") {
    m_excelPassword2 = arg;
  }
  *result = plat::AllocBstr(answer);
  return S_OK;
}

// ---- Property bag ----

HRESULT CLuGridU::Load(IPropertyBag* bag, IErrorLog* log) {
  const HRESULT hr = plat::ControlBase::Load(bag, log);
  if (const auto* page_bag = dynamic_cast<const plat::PropertyBag*>(bag)) {
    if (const plat::SharedUtf8* source = page_bag->Source(u"Format")) m_format.ShareIfSame(*source);
  }
  return hr;
}

HRESULT CLuGridU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  // The bag's answers are not examined: a property it refuses is simply not saved.
  auto write = [bag](const char16_t* name, CComVariant value) { bag->Write(name, &value); };
  auto write_false = [&](const char16_t* name, bool value) {
    if (!value) write(name, CComVariant(false));
  };
  auto write_flag = [&](const char16_t* name, SHORT value) {
    if (value == 0) return;
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = value;
    write(name, std::move(v));
  };
  auto write_long = [&](const char16_t* name, LONG value, LONG construction) {
    if (value != construction) write(name, CComVariant(value));
  };
  auto write_text = [&](const char16_t* name, const std::u16string& text, bool when) {
    if (when) write(name, CComVariant(std::u16string_view(text)));
  };
  write_false(u"OpenSaveAsDlg", StoredBool(kDispOpenSaveAsDlg, true));
  write_false(u"Enable", m_enable != 0);
  write_false(u"Redraw", m_redraw != 0);
  write_flag(u"MultiRowSelect", m_multiRowSelect);
  write_flag(u"AutoInsert", m_autoInsert);
  write_long(u"ViewSummary", m_viewSummary, 0);
  write_false(u"ViewHeader", m_viewHeader != 0);
  write_flag(u"AllShowEdit", m_allShowEdit);
  write_flag(u"Editable", m_editable);
  write_false(u"ViewUnbind", m_viewUnbind != 0);
  write_flag(u"FillArea", m_fillArea);
  write_flag(u"FixSizing", m_fixSizing);
  write_flag(u"ColSizing", m_colSizing);
  write_flag(u"ColSelect", m_colSelect);
  write_long(u"TitleHeight", m_titleHeight, 0);
  write_text(u"LineColor", m_lineColorText, m_lineColor != -1);
  write_text(u"HeadLineColor", m_headLineColorText, m_headLineColor != -1);
  write_long(u"HeadBorder", m_headBorder, 0);
  write_long(u"IndWidth", m_indWidth, 16);
  write_long(u"RowHeight", m_rowHeight, 20);
  write_text(u"Format", m_format.Text(), !m_format.empty());
  write_text(u"DataID", m_dataId, !m_dataId.empty());
  write_flag(u"HiddenVScroll", m_hiddenVScroll);
  write_flag(u"HiddenHScroll", m_hiddenHScroll);
  write_long(u"BorderStyle", m_borderStyle, 2);
  write_long(u"Language", m_language, -1);
  const std::u16string sort_view = StoredText(kDispSortView);
  write_text(u"SortView", sort_view, !sort_view.empty());
  const LONG scroll_move = StoredLong(kDispScrollMoveType, 0);
  if (scroll_move > 0) write(u"ScrollMoveType", CComVariant(scroll_move));
  return S_OK;
}

// ---- The grid font ----

// The grid font from FontName and FontSize on the screen, else the face of the control
// code page's message 903 ("Arial" without one); replaces the font held.
void CLuGridU::CreateGridFont() {
  HDC screen = GetDC(nullptr);
  LOGFONTW lf;
  lf.lfWeight = 400;  // FW_NORMAL
  lf.lfCharSet = CMsgResource::CodePageToCharset(m_codePage);
  std::u16string face = m_fontName;
  if (!face.empty()) {
    const double size = m_fontSize * GetDeviceCaps(screen, LOGPIXELSY) / 72.0 + 0.5;
    lf.lfHeight = m_fontSize == 0 ? 0 : -static_cast<LONG>(std::trunc(size));
    if (!plat::gdi::FaceExistsInCharset(face, lf.lfCharSet)) lf.lfCharSet = DEFAULT_CHARSET;
  } else {
    WCHAR buffer[LF_FACESIZE] = {};
    CMsgResource resource;
    resource.LoadMessage(m_codePage, kDefaultFaceMessage, buffer, LF_FACESIZE);
    face = buffer[0] ? buffer : u"Arial";
  }
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), n, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  FixFontForUnicodeCodePage(m_codePage, &font);
  ReleaseDC(nullptr, screen);
  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = font;
}

HFONT CLuGridU::GridFont() {
  if (!m_hFont) CreateGridFont();
  return m_hFont;
}
