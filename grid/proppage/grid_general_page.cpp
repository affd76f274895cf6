// The grid's general page: its dialog, the colour swatches and Apply.
#include "grid/proppage/grid_general_page.h"

#include <array>

#include "common/colour.h"
#include "grid/core/lugrid_control.h"
#include "grid/proppage/grid_props.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using namespace grid_general_page;
using plat::CComPtr;
using plat::CComVariant;
using plat::ComQuery;
using plat::win::DialogItem;
using plat::win::DialogTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kDropDown = kVisible | CBS_DROPDOWN | WS_VSCROLL;

// The switches in the order Apply writes them.
struct Switch {
  int id;
  std::u16string_view property;
};
constexpr Switch kSwitches[] = {
    {kAllShowEdit, u"AllShowEdit"},
    {kColSelect, u"ColSelect"},
    {kColSizing, u"ColSizing"},
    {kFillArea, u"FillArea"},
    {kViewHeader, u"ViewHeader"},
    {kMultiSelect, u"MultiRowSelect"},
    {kViewUnbind, u"ViewUnbind"},
    {kOpenSaveAs, u"OpenSaveAsDlg"},
    {kEnable, u"Enable"},
    {kRedraw, u"Redraw"},
    {kHideHScroll, u"HiddenHScroll"},
    {kHideVScroll, u"HiddenVScroll"},
    {kAutoInsert, u"AutoInsert"},
    {kFixSizing, u"FixSizing"},
};

constexpr std::u16string_view kBorderStyles[] = {u"None", u"Line", u"Sunken", u"Raised", u"Frame"};
constexpr std::u16string_view kHeadBorders[] = {u"Single Raise", u"Single Sunken", u"Raised",
                                                u"Sunken",       u"Line",          u"None"};
constexpr std::u16string_view kLanguages[] = {u"Undefined", u"Alphabet", u"Native"};

// The custom colours of the colour dialog, shared by every general page while the library
// is loaded.
std::array<COLORREF, 16>& CustomColours() {
  static std::array<COLORREF, 16> colours{};
  return colours;
}

// "#rrggbb", two lower-case hexadecimal digits each.
std::u16string ColourText(COLORREF colour) {
  char16_t text[7];
  ColorToHtmlChars(colour, text);
  return std::u16string(text, 7);
}

// A signed decimal number; text that is no number gives 0.
LONG ReadNumber(const std::u16string& text) {
  size_t i = 0;
  bool negative = !text.empty() && text[0] == u'-';
  if (negative || (!text.empty() && text[0] == u'+')) i = 1;
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<LONG>(negative ? -value : value);
}

}  // namespace

HRESULT RegisterLuGridUPropertyPg() {
  return plat::RegisterComClassOf<LuGridUPropertyPg>(
      CLSID_LuGridUPropertyPg, u"Grid.LuGridUPropertyPg.1", u"Grid.LuGridUPropertyPg",
      u"LuGridUPropertyPg Class");
}

const DialogTemplate& LuGridUPropertyPg::Template() const {
  static const DialogTemplate page = [] {
    DialogTemplate t;
    t.cx = 307;
    t.cy = 263;
    t.font_face = u"GulimChe";
    auto check = [](int id, std::u16string_view text, short x, short y, short cx) {
      return DialogItem{u"Button", std::u16string(text), id, kCheck, 0, x, y, cx, 10, {}};
    };
    auto label = [](std::u16string_view text, short x, short y) {
      return DialogItem{u"Static", std::u16string(text),
                        -1,        WS_VISIBLE | SS_RIGHT,
                        0,         static_cast<short>(x - 62),
                        y,         60,
                        10,        {}};
    };
    constexpr DWORD kSwatch = WS_VISIBLE | SS_NOTIFY | WS_BORDER;
    t.items = {
        {u"Button", u"Layout( Outer )", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 3, 292, 75, {}},
        {u"Button", u"Attributes", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 84, 292, 170, {}},
        check(kEnable, u"Enable", 20, 14, 38),
        check(kOpenSaveAs, u"Open SaveAsDialog", 20, 29, 84),
        check(kHideHScroll, u"Hide Horizontal Scroll", 20, 45, 99),
        check(kHideVScroll, u"Hide Vertical Scroll", 20, 61, 95),
        label(u"Border Style:", 209, 13),
        {u"ComboBox", u"", kBorderStyle, kDropDown, 0, 209, 13, 75, 69, {}},
        label(u"indicator width:", 226, 47),
        {u"Edit", u"", kIndWidth, kVisible | WS_BORDER | ES_AUTOHSCROLL, 0, 226, 47, 58, 14, {}},
        check(kViewHeader, u"ViewHeader", 19, 97, 55),
        label(u"title height:", 81, 113),
        {u"Edit", u"", kTitleHeight, kVisible | WS_BORDER | ES_NUMBER, 0, 81, 113, 40, 14, {}},
        label(u"row height:", 81, 131),
        {u"Edit", u"", kRowHeight, kVisible | WS_BORDER | ES_NUMBER, 0, 81, 131, 40, 14, {}},
        label(u"header border:", 197, 94),
        {u"ComboBox", u"", kHeadBorder, kDropDown, 0, 197, 94, 79, 67, {}},
        label(u"HeadLine Color:", 207, 113),
        {u"Edit",
         u"",
         kHeadLineColor,
         WS_VISIBLE | WS_BORDER | ES_READONLY,
         0,
         207,
         113,
         35,
         15,
         {}},
        {u"Button", u"", -1, WS_VISIBLE | BS_GROUPBOX, 0, 248, 111, 15, 17, {}},
        {u"Static", u"", kHeadLineSwatch, kSwatch, 0, 250, 115, 11, 12, {}},
        label(u"Line Color:", 208, 131),
        {u"Edit", u"", kLineColor, WS_VISIBLE | WS_BORDER | ES_READONLY, 0, 208, 131, 35, 15, {}},
        {u"Button", u"", -1, WS_VISIBLE | BS_GROUPBOX, 0, 248, 129, 15, 17, {}},
        {u"Static", u"", kLineSwatch, kSwatch, 0, 250, 131, 11, 12, {}},
        check(kColSizing, u"column sizing", 19, 158, 66),
        check(kAllShowEdit, u"AllShowEdit", 19, 175, 54),
        check(kColSelect, u"column select", 19, 192, 70),
        check(kFixSizing, u"Fix Sizing", 115, 158, 56),
        check(kAutoInsert, u"Auto Insert", 115, 175, 60),
        check(kMultiSelect, u"multiselect", 115, 192, 56),
        check(kFillArea, u"fill Area", 201, 158, 49),
        check(kRedraw, u"ReDraw", 201, 175, 41),
        check(kViewUnbind, u"ViewUnbind", 201, 192, 58),
        label(u"Language:", 61, 212),
        {u"ComboBox",
         u"",
         kLanguage,
         kVisible | CBS_DROPDOWNLIST | WS_VSCROLL,
         0,
         61,
         212,
         59,
         67,
         {}},
    };
    return t;
  }();
  return page;
}

void LuGridUPropertyPg::OnInitDialog() {
  CComPtr<IDispatch> grid = Objects().empty() ? nullptr : ComQuery<IGridU>(Objects()[0]);
  if (!grid) return;
  for (const Switch& s : kSwitches) SetChecked(s.id, grid_props::GetBool(grid, s.property));
  FillCombo(kHeadBorder, kHeadBorders);
  SelectCombo(kHeadBorder, grid_props::GetLong(grid, u"HeadBorder"));
  for (auto [id, property] :
       {std::pair{kTitleHeight, u"TitleHeight"}, std::pair{kRowHeight, u"RowHeight"},
        std::pair{kIndWidth, u"IndWidth"}}) {
    SetDlgItemInt(Dialog(), id, static_cast<UINT>(grid_props::GetLong(grid, property)), TRUE);
  }
  FillCombo(kBorderStyle, kBorderStyles);
  SelectCombo(kBorderStyle, grid_props::GetLong(grid, u"BorderStyle"));
  FillCombo(kLanguage, kLanguages);
  SelectCombo(kLanguage, grid_props::GetLong(grid, u"Language") + 1);
  const std::u16string head_line = grid_props::GetText(grid, u"HeadLineColor");
  const std::u16string line = grid_props::GetText(grid, u"LineColor");
  SetText(kHeadLineColor, head_line);
  head_line_colour_ = static_cast<COLORREF>(ParseColor(head_line.c_str(), TRUE));
  SetText(kLineColor, line);
  line_colour_ = static_cast<COLORREF>(ParseColor(line.c_str(), TRUE));
  InvalidateRect(Item(kHeadLineSwatch), nullptr, TRUE);
  InvalidateRect(Item(kLineSwatch), nullptr, TRUE);
}

void LuGridUPropertyPg::OnCommand(int id, WORD code) {
  switch (id) {
    case kTitleHeight:
    case kIndWidth:
    case kRowHeight:
    case kHeadLineColor:
    case kLineColor:
      if (code == EN_CHANGE) SetDirty(true);
      return;
    case kBorderStyle:
    case kHeadBorder:
    case kLanguage:
      if (code == CBN_SELCHANGE) SetDirty(true);
      return;
    case kHeadLineSwatch:
    case kLineSwatch:
      if (code == STN_CLICKED) ChooseColour(id);
      return;
    default:
      break;
  }
  for (const Switch& s : kSwitches) {
    if (s.id == id && code == BN_CLICKED) SetDirty(true);
  }
}

HBRUSH LuGridUPropertyPg::OnCtlColorStatic(HDC, HWND control) {
  const int id = GetDlgCtrlID(control);
  if (id != kHeadLineSwatch && id != kLineSwatch) return nullptr;
  const COLORREF colour = id == kHeadLineSwatch ? head_line_colour_ : line_colour_;
  // A colour text that names no colour leaves the swatch to default painting.
  if (colour == static_cast<COLORREF>(-1)) return nullptr;
  return SwatchBrush(colour);
}

void LuGridUPropertyPg::ChooseColour(int swatch) {
  CHOOSECOLORW choose;
  choose.hwndOwner = Dialog();
  choose.rgbResult = 0;
  choose.lpCustColors = CustomColours().data();
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorW(&choose)) return;
  (swatch == kHeadLineSwatch ? head_line_colour_ : line_colour_) = choose.rgbResult;
  // The edit's change marks the page changed.
  SetText(swatch == kHeadLineSwatch ? kHeadLineColor : kLineColor, ColourText(choose.rgbResult));
  InvalidateRect(Item(swatch), nullptr, TRUE);
}

HRESULT LuGridUPropertyPg::ApplyToObjects() {
  const int head_border = ComboSelection(kHeadBorder);
  const int border_style = ComboSelection(kBorderStyle);
  const int language = ComboSelection(kLanguage);
  for (auto& object : Objects()) {
    CComPtr<IDispatch> grid = ComQuery<IGridU>(object);
    if (!grid) return ReportPutFailure(E_NOINTERFACE);
    HRESULT hr = S_OK;
    for (const Switch& s : kSwitches) {
      if (SUCCEEDED(hr)) hr = grid_props::Put(grid, s.property, CComVariant(Checked(s.id)));
    }
    if (SUCCEEDED(hr))
      hr = grid_props::Put(grid, u"TitleHeight", CComVariant(ReadNumber(Text(kTitleHeight))));
    // A list without a selection leaves its property as it is.
    if (SUCCEEDED(hr) && head_border >= 0)
      hr = grid_props::Put(grid, u"HeadBorder", CComVariant(LONG{head_border}));
    if (SUCCEEDED(hr))
      hr = grid_props::Put(grid, u"IndWidth", CComVariant(ReadNumber(Text(kIndWidth))));
    if (SUCCEEDED(hr))
      hr = grid_props::Put(grid, u"RowHeight", CComVariant(ReadNumber(Text(kRowHeight))));
    if (SUCCEEDED(hr) && border_style >= 0) {
      hr = grid_props::Put(grid, u"BorderStyle", CComVariant(LONG{border_style}));
    }
    if (SUCCEEDED(hr) && language >= 0)
      hr = grid_props::Put(grid, u"Language", CComVariant(LONG{language - 1}));
    if (SUCCEEDED(hr))
      hr = grid_props::Put(grid, u"HeadLineColor",
                           CComVariant(std::u16string_view(Text(kHeadLineColor))));
    if (SUCCEEDED(hr))
      hr = grid_props::Put(grid, u"LineColor", CComVariant(std::u16string_view(Text(kLineColor))));
    if (FAILED(hr)) return ReportPutFailure(hr);
  }
  return S_OK;
}
