// The masked edit page: dialog 107, the refresh by dispid, change flags per field, the
// spinners within the control's ranges, the swatches with their lower-case colour text and
// Apply in its fixed order.
#include "inputctl/proppage/mask_edit_prop_page.h"

#include "common/colour.h"
#include "common/design_page.h"
#include "inputctl/maskedit/mask_edit_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using namespace mask_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

using BoolGet = HRESULT (IMaskEditU::*)(VARIANT_BOOL*);
using BoolPut = HRESULT (IMaskEditU::*)(VARIANT_BOOL);
using TextGet = HRESULT (IMaskEditU::*)(BSTR*);
using TextPut = HRESULT (IMaskEditU::*)(BSTR);

struct CheckField {
  int id;
  DISPID dispid;
  BoolGet get;
  BoolPut put;
};
constexpr CheckField kChecks[] = {
    {kEnable, DISPID_MASK_Enable, &IMaskEditU::get_Enable, &IMaskEditU::put_Enable},
    {kVisible, DISPID_MASK_Visible, &IMaskEditU::get_Visible, &IMaskEditU::put_Visible},
    {kBorder, DISPID_MASK_Border, &IMaskEditU::get_Border, &IMaskEditU::put_Border},
    {kInheritColor, DISPID_MASK_InheritColor, &IMaskEditU::get_InheritColor,
     &IMaskEditU::put_InheritColor},
    {kReadOnly, DISPID_MASK_ReadOnly, &IMaskEditU::get_ReadOnly, &IMaskEditU::put_ReadOnly},
    {kClipMode, DISPID_MASK_ClipMode, &IMaskEditU::get_ClipMode, &IMaskEditU::put_ClipMode},
    {kSelectAll, DISPID_MASK_SelectAll, &IMaskEditU::get_SelectAll, &IMaskEditU::put_SelectAll},
    {kMoveCaret, DISPID_MASK_MoveCaret, &IMaskEditU::get_MoveCaret, &IMaskEditU::put_MoveCaret},
    {kNumeric, DISPID_MASK_Numeric, &IMaskEditU::get_Numeric, &IMaskEditU::put_Numeric},
    {kIsComma, DISPID_MASK_IsComma, &IMaskEditU::get_IsComma, &IMaskEditU::put_IsComma},
    {kGeneralEdit, DISPID_MASK_GeneralEdit, &IMaskEditU::get_GeneralEdit,
     &IMaskEditU::put_GeneralEdit}};

struct TextField {
  int id;
  DISPID dispid;
  TextGet get;
  TextPut put;
};
// Shown only when not empty.
constexpr TextField kTexts[] = {
    {kText, DISPID_MASK_Text, &IMaskEditU::get_Text, &IMaskEditU::put_Text},
    {kFormat, DISPID_MASK_Format, &IMaskEditU::get_Format, &IMaskEditU::put_Format},
    {kPromptChar, DISPID_MASK_PromptChar, &IMaskEditU::get_PromptChar,
     &IMaskEditU::put_PromptChar}};

struct ColourField {
  int id, swatch;
  DISPID dispid;
  TextGet get;
  TextPut put;
};
// In Apply's order.
constexpr ColourField kColours[] = {
    {kReadOnlyBackColor, kReadOnlyBackSwatch, DISPID_MASK_ReadOnlyBackColor,
     &IMaskEditU::get_ReadOnlyBackColor, &IMaskEditU::put_ReadOnlyBackColor},
    {kReadOnlyForeColor, kReadOnlyForeSwatch, DISPID_MASK_ReadOnlyForeColor,
     &IMaskEditU::get_ReadOnlyForeColor, &IMaskEditU::put_ReadOnlyForeColor},
    {kDisabledBackColor, kDisabledSwatch, DISPID_MASK_DisabledBackColor,
     &IMaskEditU::get_DisabledBackColor, &IMaskEditU::put_DisabledBackColor}};

const CheckField* FindCheck(int id) {
  for (const CheckField& f : kChecks)
    if (f.id == id) return &f;
  return nullptr;
}

std::u16string Read(IMaskEditU* edit, TextGet get) {
  CComBSTR value;
  (edit->*get)(&value);
  return std::u16string(value.view());
}

}  // namespace

HRESULT RegisterLuMaskEditUPropPage() {
  return plat::RegisterComClassOf<CLuMaskEditUPropPage>(
      CLSID_LuMaskEditUPropPage, u"MaskEdit.LuMaskEditUPropPage.1", u"MaskEdit.LuMaskEditUPropPage",
      u"LuMaskEditUPropPage Class");
}

COLORREF CLuMaskEditUPropPage::SwatchColour(int swatch) const {
  auto it = swatches_.find(swatch);
  return it == swatches_.end() ? static_cast<COLORREF>(-1) : it->second;
}

const DialogTemplate& CLuMaskEditUPropPage::Template() const {
  static const DialogTemplate page =
      PageTemplate(300, 230, u"굴림",
                   {
                       Group(u"General", 4, 4, 292, 46),
                       Check(u"Enable", kEnable, 10, 16),
                       Check(u"Visible", kVisible, 80, 16),
                       Check(u"Border", kBorder, 150, 16),
                       Check(u"Inherit Color Use", kInheritColor, 220, 16, 72),
                       Check(u"Read Only", kReadOnly, 10, 32),
                       Label(u"Language", 150, 33, 34),
                       Box(kLanguage, 190, 31, 70, true),
                       Group(u"Control", 4, 52, 292, 46),
                       Check(u"Clip Mode", kClipMode, 10, 64),
                       Check(u"Select All", kSelectAll, 80, 64),
                       Check(u"Move Caret", kMoveCaret, 150, 64),
                       Check(u"General Edit", kGeneralEdit, 220, 64),
                       Label(u"Alignment", 10, 82, 36),
                       Box(kAlignment, 48, 80, 60, true),
                       Label(u"Upper Flag", 150, 82, 36),
                       Box(kUpperFlag, 190, 80, 70, true),
                       Group(u"Numeric Edit Mode", 4, 100, 144, 46),
                       Check(u"Numeric", kNumeric, 10, 112),
                       Check(u"ComMa", kIsComma, 80, 112),
                       Label(u"Max Decimal Place", 10, 130, 62),
                       Edit(kMaxDecimalPlace, 74, 128, 30),
                       Spin(kMaxDecimalPlaceSpin, 104, 128),
                       Group(u"Mask/Date Edit Mode", 152, 100, 144, 46),
                       Label(u"Format", 158, 114, 30),
                       Edit(kFormat, 190, 112, 100),
                       Check(u"Show Literal", kShowLiteral, 158, 130),
                       Group(u"Text", 4, 148, 292, 30),
                       Label(u"Text", 10, 162, 20),
                       Edit(kText, 32, 160, 80),
                       Label(u"Max Length", 118, 162, 40),
                       Edit(kMaxLength, 160, 160, 30),
                       Spin(kMaxLengthSpin, 190, 160),
                       Label(u"Prompt Char", 206, 162, 44),
                       Edit(kPromptChar, 252, 160, 20),
                       Group(u"Color", 4, 180, 292, 46),
                       Label(u"ReadOnly ForeColor", 10, 194, 70),
                       Edit(kReadOnlyForeColor, 80, 192, 44),
                       Swatch(kReadOnlyForeSwatch, 126, 192),
                       Label(u"ReadOnly BackColor", 150, 194, 70),
                       Edit(kReadOnlyBackColor, 220, 192, 44),
                       Swatch(kReadOnlyBackSwatch, 266, 192),
                       Label(u"Disabled BackColor", 10, 210, 70),
                       Edit(kDisabledBackColor, 80, 208, 44),
                       Swatch(kDisabledSwatch, 126, 208),
                   });
  return page;
}

void CLuMaskEditUPropPage::OnInitDialog() {
  ++filling_;
  static constexpr std::u16string_view kAlignments[] = {u"Left", u"Center", u"Right"};
  static constexpr std::u16string_view kUpperFlags[] = {u"General", u"Upper", u"Lower"};
  static constexpr std::u16string_view kLanguages[] = {u"Undefined", u"Alphabet", u"Native"};
  FillCombo(kAlignment, kAlignments);
  FillCombo(kUpperFlag, kUpperFlags);
  FillCombo(kLanguage, kLanguages);
  SendMessageW(Item(kPromptChar), EM_LIMITTEXT, 1, 0);
  SendMessageW(Item(kMaxLengthSpin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kMaxLength)), 0);
  SendMessageW(Item(kMaxDecimalPlaceSpin), UDM_SETBUDDY,
               reinterpret_cast<WPARAM>(Item(kMaxDecimalPlace)), 0);
  changed_.clear();
  --filling_;
  Refresh(-1);
}

void CLuMaskEditUPropPage::Refresh(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IMaskEditU> edit = ComQuery<IMaskEditU>(Objects()[0]);
  if (!edit) return;
  ++filling_;
  auto wants = [&](DISPID one) { return id == -1 || id == one; };
  for (const CheckField& f : kChecks) {
    if (!wants(f.dispid)) continue;
    VARIANT_BOOL value = VARIANT_FALSE;
    (edit.p->*f.get)(&value);
    // A refresh only ever ticks the Numeric box.
    if (f.id != kNumeric || value) SetChecked(f.id, value != 0);
    changed_.erase(f.id);
  }
  if (wants(DISPID_MASK_ShowLiteral)) {
    SetChecked(kShowLiteral, Read(edit, &IMaskEditU::get_ShowLiteral) != u"false");
    changed_.erase(kShowLiteral);
  }
  auto select = [&](DISPID dispid, int box, HRESULT (IMaskEditU::*get)(LONG*), int offset) {
    if (!wants(dispid)) return;
    LONG value = 0;
    (edit.p->*get)(&value);
    SelectCombo(box, value + offset);
    changed_.erase(box);
  };
  select(DISPID_MASK_Alignment, kAlignment, &IMaskEditU::get_Alignment, 0);
  select(DISPID_MASK_UpperFlag, kUpperFlag, &IMaskEditU::get_UpperFlag, 0);
  select(DISPID_MASK_Language, kLanguage, &IMaskEditU::get_Language, 1);
  if (wants(DISPID_MASK_MaxLength)) {
    ULONG value = 0;
    edit->get_MaxLength(&value);
    SendMessageW(Item(kMaxLengthSpin), UDM_SETRANGE32, 0, kMaxLengthHigh);
    SendMessageW(Item(kMaxLengthSpin), UDM_SETPOS32, 0, static_cast<LPARAM>(value));
    changed_.erase(kMaxLength);
  }
  if (wants(DISPID_MASK_MaxDecimalPlace)) {
    LONG value = 0;
    edit->get_MaxDecimalPlace(&value);
    SendMessageW(Item(kMaxDecimalPlaceSpin), UDM_SETRANGE32,
                 static_cast<WPARAM>(kMaxDecimalPlaceLow), kMaxDecimalPlaceHigh);
    SendMessageW(Item(kMaxDecimalPlaceSpin), UDM_SETPOS32, 0, value);
    changed_.erase(kMaxDecimalPlace);
  }
  for (const TextField& f : kTexts) {
    if (!wants(f.dispid)) continue;
    const std::u16string value = Read(edit, f.get);
    if (!value.empty()) SetText(f.id, value);
    changed_.erase(f.id);
  }
  for (const ColourField& f : kColours) {
    if (!wants(f.dispid)) continue;
    const std::u16string value = Read(edit, f.get);
    SetText(f.id, value);
    swatches_[f.swatch] = static_cast<COLORREF>(ParseColor(value.c_str(), TRUE));
    InvalidateRect(Item(f.swatch), nullptr, TRUE);
    changed_.erase(f.id);
  }
  --filling_;
}

void CLuMaskEditUPropPage::OnObjectChanged(DISPID id) {
  Refresh(id);
  SetDirty(false);
}

void CLuMaskEditUPropPage::OnNumberEdited(int id) {
  const bool length = id == kMaxLength;
  const int low = length ? 0 : kMaxDecimalPlaceLow;
  const int high = length ? kMaxLengthHigh : kMaxDecimalPlaceHigh;
  BOOL ok = FALSE;
  const int value = static_cast<int>(GetDlgItemInt(Dialog(), id, &ok, TRUE));
  if (ok && value >= low && value <= high) {
    changed_[id] = true;
    SetDirty(true);
    return;
  }
  // Any other entry goes to the spinner, which writes back the nearest allowed value.
  ++filling_;
  SendMessageW(Item(length ? kMaxLengthSpin : kMaxDecimalPlaceSpin), UDM_SETPOS32, 0, value);
  --filling_;
}

void CLuMaskEditUPropPage::OnCommand(int id, WORD code) {
  if (filling_) return;
  if ((FindCheck(id) || id == kShowLiteral) && code == BN_CLICKED) {
    changed_[id] = true;
    SetDirty(true);
  } else if ((id == kAlignment || id == kUpperFlag || id == kLanguage) && code == CBN_SELCHANGE) {
    changed_[id] = true;
    SetDirty(true);
  } else if ((id == kMaxLength || id == kMaxDecimalPlace) && code == EN_CHANGE) {
    OnNumberEdited(id);
  } else if ((id == kText || id == kFormat || id == kPromptChar || id == kReadOnlyForeColor ||
              id == kReadOnlyBackColor || id == kDisabledBackColor) &&
             code == EN_CHANGE) {
    changed_[id] = true;
    SetDirty(true);
  } else if ((id == kDisabledSwatch || id == kReadOnlyForeSwatch || id == kReadOnlyBackSwatch) &&
             code == STN_CLICKED) {
    ChooseColour(id);
  }
}

void CLuMaskEditUPropPage::ChooseColour(int swatch) {
  const COLORREF start = SwatchColour(swatch) > 0xFFFFFF ? 0 : SwatchColour(swatch);
  COLORREF chosen = 0;
  if (!ChooseDesignColor(Dialog(), start, &chosen)) return;
  swatches_[swatch] = chosen;
  for (const ColourField& f : kColours) {
    if (f.swatch != swatch) continue;
    // This page writes the colour in lower-case letters; its edit's change marks the field.
    BSTR text = ColorToHtml(chosen);
    SetText(f.id, plat::BstrView(text));
    SysFreeString(text);
  }
  InvalidateRect(Item(swatch), nullptr, TRUE);
}

HBRUSH CLuMaskEditUPropPage::OnCtlColorStatic(HDC, HWND control) {
  const COLORREF colour = SwatchColour(GetDlgCtrlID(control));
  if (colour > 0xFFFFFF) return nullptr;
  return SwatchBrush(colour);
}

HRESULT CLuMaskEditUPropPage::ApplyToObjects() {
  auto changed = [&](int id) {
    auto it = changed_.find(id);
    return it != changed_.end() && it->second;
  };
  BOOL ok = FALSE;
  for (auto& object : Objects()) {
    CComPtr<IMaskEditU> edit = ComQuery<IMaskEditU>(object);
    if (!edit) continue;
    HRESULT hr = S_OK;
    auto check = [&](int id) {
      const CheckField* f = FindCheck(id);
      if (SUCCEEDED(hr) && changed(id))
        hr = (edit.p->*f->put)(Checked(id) ? VARIANT_TRUE : VARIANT_FALSE);
    };
    auto text = [&](int id, TextPut put) {
      if (FAILED(hr) || !changed(id)) return;
      CComBSTR value(Text(id).c_str());
      hr = (edit.p->*put)(value);
    };
    for (int id :
         {kEnable, kVisible, kBorder, kInheritColor, kReadOnly, kClipMode, kSelectAll, kMoveCaret})
      check(id);
    if (SUCCEEDED(hr) && changed(kAlignment)) hr = edit->put_Alignment(ComboSelection(kAlignment));
    if (SUCCEEDED(hr) && changed(kUpperFlag)) hr = edit->put_UpperFlag(ComboSelection(kUpperFlag));
    check(kNumeric);
    check(kIsComma);
    if (SUCCEEDED(hr) && changed(kMaxLength))
      hr = edit->put_MaxLength(GetDlgItemInt(Dialog(), kMaxLength, &ok, TRUE));
    if (SUCCEEDED(hr) && changed(kMaxDecimalPlace))
      hr = edit->put_MaxDecimalPlace(
          static_cast<LONG>(GetDlgItemInt(Dialog(), kMaxDecimalPlace, &ok, TRUE)));
    for (const TextField& f : kTexts) text(f.id, f.put);
    for (const ColourField& f : kColours) text(f.id, f.put);
    check(kGeneralEdit);
    if (SUCCEEDED(hr) && changed(kLanguage)) hr = edit->put_Language(ComboSelection(kLanguage) - 1);
    if (SUCCEEDED(hr) && changed(kShowLiteral)) {
      CComBSTR value(Checked(kShowLiteral) ? u"true" : u"false");
      hr = edit->put_ShowLiteral(value);
    }
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  changed_.clear();  // written: the next Apply writes only what changes after this one
  return S_OK;
}
