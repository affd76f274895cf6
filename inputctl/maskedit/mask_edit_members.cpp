// The masked edit's member table: every IMaskEditU member once, in interface order, with its
// dispatch handler, its bag type, its place in the load order and in the save order and its
// saved type. The dispatch table, the persisted property map (load order) and the
// property-bag save are all read from it.
#include <algorithm>
#include <vector>

#include "inputctl/maskedit/mask_edit_control.h"
#include "platform/com/dispatch_adapter.h"

namespace {

using Self = CLuMaskEditU;
using plat::DispArgs;
using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::OptionalArgs;
using plat::disp::Prop;

constexpr bool IsPut(WORD kind) {
  return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

// A BOOL property whose stored 16-bit value is read back as it is (in a VT_BOOL).
template <auto G, auto S>
HRESULT RawBool(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (IsPut(kind)) {
    plat::CComVariant value;
    HRESULT hr = args.GetPutValue(VT_I2, &value);
    if (FAILED(hr)) return hr;
    return (self.*S)(value.iVal);
  }
  VARIANT_BOOL value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_BOOL;
    result->boolVal = value;
  }
  return hr;
}

// A single-precision property.
template <auto G, auto S>
HRESULT R4Prop(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (IsPut(kind)) {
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

// An unsigned property.
template <auto G, auto S>
HRESULT U4Prop(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (IsPut(kind)) {
    plat::CComVariant value;
    HRESULT hr = args.GetPutValue(VT_UI4, &value);
    if (FAILED(hr)) return hr;
    return (self.*S)(value.ulVal);
  }
  ULONG value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_UI4;
    result->ulVal = value;
  }
  return hr;
}

using M = MaskEditMember<Self>;
constexpr VARTYPE kNone = VT_EMPTY;

// {member}, bag type, load rank, save rank, saved type.
const M kMembers[] = {
    {{u"Enabled", DISPID_MASK_Enabled, kProp, RawBool<&Self::get_Enabled, &Self::put_Enabled>},
     VT_BOOL,
     1,
     0,
     kNone},
    {{u"Visible", DISPID_MASK_Visible, kProp, RawBool<&Self::get_Visible, &Self::put_Visible>},
     VT_BOOL,
     2,
     2,
     VT_BOOL},
    {{u"Text", DISPID_MASK_Text, kProp,
      Prop<&Self::get_Text, &Self::put_Text, false, OptionalArgs>},
     VT_BSTR,
     26,
     3,
     VT_BSTR},
    {{u"IsComma", DISPID_MASK_IsComma, kProp, RawBool<&Self::get_IsComma, &Self::put_IsComma>},
     VT_BOOL,
     3,
     4,
     VT_BOOL},
    {{u"Alignment", DISPID_MASK_Alignment, kProp, Prop<&Self::get_Alignment, &Self::put_Alignment>},
     VT_I4,
     4,
     5,
     VT_INT},
    {{u"MaxLength", DISPID_MASK_MaxLength, kProp,
      U4Prop<&Self::get_MaxLength, &Self::put_MaxLength>},
     VT_UI4,
     6,
     6,
     VT_UINT},
    {{u"Format", DISPID_MASK_Format, kProp,
      Prop<&Self::get_Format, &Self::put_Format, false, OptionalArgs>},
     VT_BSTR,
     8,
     7,
     VT_BSTR},
    {{u"Enable", DISPID_MASK_Enable, kProp, RawBool<&Self::get_Enable, &Self::put_Enable>},
     VT_BOOL,
     9,
     1,
     VT_BOOL},
    {{u"Numeric", DISPID_MASK_Numeric, kProp, RawBool<&Self::get_Numeric, &Self::put_Numeric>},
     VT_BOOL,
     10,
     8,
     VT_BOOL},
    {{u"Modified", DISPID_MASK_Modified, kGet, Get<&Self::get_Modified, true>}, kNone, 0, 0, kNone},
    {{u"InheritColor", DISPID_MASK_InheritColor, kProp,
      RawBool<&Self::get_InheritColor, &Self::put_InheritColor>},
     VT_BOOL,
     12,
     9,
     VT_BOOL},
    {{u"SelStart", DISPID_MASK_SelStart, kProp, Prop<&Self::get_SelStart, &Self::put_SelStart>},
     VT_I4,
     13,
     23,
     VT_INT},
    {{u"SelLength", DISPID_MASK_SelLength, kProp, Prop<&Self::get_SelLength, &Self::put_SelLength>},
     VT_I4,
     14,
     24,
     VT_INT},
    {{u"Border", DISPID_MASK_Border, kProp, RawBool<&Self::get_Border, &Self::put_Border>},
     VT_BOOL,
     15,
     10,
     VT_BOOL},
    {{u"MoveCaret", DISPID_MASK_MoveCaret, kProp,
      RawBool<&Self::get_MoveCaret, &Self::put_MoveCaret>},
     VT_BOOL,
     16,
     11,
     VT_BOOL},
    {{u"SelectAll", DISPID_MASK_SelectAll, kProp,
      RawBool<&Self::get_SelectAll, &Self::put_SelectAll>},
     VT_BOOL,
     17,
     12,
     VT_BOOL},
    {{u"MaxDecimalPlace", DISPID_MASK_MaxDecimalPlace, kProp,
      Prop<&Self::get_MaxDecimalPlace, &Self::put_MaxDecimalPlace>},
     VT_I4,
     18,
     13,
     VT_INT},
    {{u"DisabledBackColor", DISPID_MASK_DisabledBackColor, kProp,
      Prop<&Self::get_DisabledBackColor, &Self::put_DisabledBackColor, false, OptionalArgs>},
     VT_BSTR,
     19,
     14,
     VT_BSTR},
    {{u"FontName", DISPID_MASK_FontName, kProp,
      Prop<&Self::get_FontName, &Self::put_FontName, false, OptionalArgs>},
     VT_BSTR,
     20,
     25,
     VT_BSTR},
    {{u"FontSize", DISPID_MASK_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
     VT_R4,
     21,
     26,
     VT_R4},
    {{u"OverWrite", DISPID_MASK_OverWrite, kProp,
      RawBool<&Self::get_OverWrite, &Self::put_OverWrite>},
     VT_BOOL,
     22,
     15,
     VT_BOOL},
    {{u"ClipMode", DISPID_MASK_ClipMode, kProp, RawBool<&Self::get_ClipMode, &Self::put_ClipMode>},
     VT_BOOL,
     23,
     16,
     VT_BOOL},
    {{u"UpperFlag", DISPID_MASK_UpperFlag, kProp, Prop<&Self::get_UpperFlag, &Self::put_UpperFlag>},
     VT_I4,
     24,
     17,
     VT_INT},
    {{u"SelectedYear", DISPID_MASK_SelectedYear, kProp,
      Prop<&Self::get_SelectedYear, &Self::put_SelectedYear, false, OptionalArgs>},
     VT_BSTR,
     25,
     27,
     VT_BSTR},
    {{u"PromptChar", DISPID_MASK_PromptChar, kProp,
      Prop<&Self::get_PromptChar, &Self::put_PromptChar, false, OptionalArgs>},
     VT_BSTR,
     27,
     18,
     VT_BSTR},
    {{u"ReadOnly", DISPID_MASK_ReadOnly, kProp, RawBool<&Self::get_ReadOnly, &Self::put_ReadOnly>},
     VT_BOOL,
     28,
     19,
     VT_BOOL},
    {{u"ReadOnlyForeColor", DISPID_MASK_ReadOnlyForeColor, kProp,
      Prop<&Self::get_ReadOnlyForeColor, &Self::put_ReadOnlyForeColor, false, OptionalArgs>},
     VT_BSTR,
     29,
     20,
     VT_BSTR},
    {{u"ReadOnlyBackColor", DISPID_MASK_ReadOnlyBackColor, kProp,
      Prop<&Self::get_ReadOnlyBackColor, &Self::put_ReadOnlyBackColor, false, OptionalArgs>},
     VT_BSTR,
     30,
     21,
     VT_BSTR},
    {{u"GeneralEdit", DISPID_MASK_GeneralEdit, kProp,
      RawBool<&Self::get_GeneralEdit, &Self::put_GeneralEdit>},
     VT_BOOL,
     31,
     22,
     VT_BOOL},
    {{u"Cursor", DISPID_MASK_Cursor, kProp,
      Prop<&Self::get_Cursor, &Self::put_Cursor, false, OptionalArgs>},
     VT_BSTR,
     33,
     29,
     VT_BSTR},
    {{u"Version", DISPID_MASK_Version, kGet, Get<&Self::get_Version>}, kNone, 0, 0, kNone},
    {{u"Language", DISPID_MASK_Language, kProp, Prop<&Self::get_Language, &Self::put_Language>},
     VT_I4,
     32,
     28,
     VT_I4},
    {{u"ShowLiteral", DISPID_MASK_ShowLiteral, kProp,
      Prop<&Self::get_ShowLiteral, &Self::put_ShowLiteral, false, OptionalArgs>},
     VT_BSTR,
     34,
     30,
     VT_BSTR},
    {{u"Focus", DISPID_MASK_Focus, kMethod, Method<&Self::Focus>}, kNone, 0, 0, kNone},
    {{u"GetSelText", DISPID_MASK_GetSelText, kMethod, Get<&Self::GetSelText, false, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"PutSelText", DISPID_MASK_PutSelText, kMethod, Method<&Self::PutSelText, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"GetSelClipText", DISPID_MASK_GetSelClipText, kMethod,
      Get<&Self::GetSelClipText, false, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"PutSelClipText", DISPID_MASK_PutSelClipText, kMethod,
      Method<&Self::PutSelClipText, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"GetSelectAllOnClick", DISPID_MASK_GetSelectAllOnClick, kMethod,
      Get<&Self::GetSelectAllOnClick, true, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"PutSelectAllOnClick", DISPID_MASK_PutSelectAllOnClick, kMethod,
      Method<&Self::PutSelectAllOnClick, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"SelectAllOnClick", DISPID_MASK_SelectAllOnClick, kProp,
      RawBool<&Self::get_SelectAllOnClick, &Self::put_SelectAllOnClick>},
     VT_BOOL,
     35,
     0,
     kNone},
    {{u"SelectAllOnClickAny", DISPID_MASK_SelectAllOnClickAny, kProp,
      RawBool<&Self::get_SelectAllOnClickAny, &Self::put_SelectAllOnClickAny>},
     VT_BOOL,
     36,
     0,
     kNone},
    {{u"InputFormat", DISPID_MASK_InputFormat, kProp,
      Prop<&Self::get_InputFormat, &Self::put_InputFormat, false, OptionalArgs>},
     VT_BSTR,
     7,
     0,
     kNone},
    {{u"VisibleMaxDecimal", DISPID_MASK_VisibleMaxDecimal, kProp,
      RawBool<&Self::get_VisibleMaxDecimal, &Self::put_VisibleMaxDecimal>},
     VT_BOOL,
     5,
     0,
     kNone},
    {{u"NumericRange", DISPID_MASK_NumericRange, kProp,
      Prop<&Self::get_NumericRange, &Self::put_NumericRange, false, OptionalArgs>},
     VT_BSTR,
     11,
     0,
     kNone},
    {{u"DateModify", DISPID_MASK_DateModify, kProp,
      RawBool<&Self::get_DateModify, &Self::put_DateModify>},
     VT_BOOL,
     37,
     0,
     kNone},
    {{u"DecimalSeparator", DISPID_MASK_DecimalSeparator, kProp,
      Prop<&Self::get_DecimalSeparator, &Self::put_DecimalSeparator, false, OptionalArgs>},
     VT_BSTR,
     38,
     0,
     kNone},
    {{u"ThousandSeparator", DISPID_MASK_ThousandSeparator, kProp,
      Prop<&Self::get_ThousandSeparator, &Self::put_ThousandSeparator, false, OptionalArgs>},
     VT_BSTR,
     39,
     0,
     kNone},
    {{u"InputFormatText", DISPID_MASK_InputFormatText, kProp,
      RawBool<&Self::get_InputFormatText, &Self::put_InputFormatText>},
     VT_BOOL,
     40,
     0,
     kNone},
    {{u"LastCharEventByScript", DISPID_MASK_LastCharEventByScript, kProp,
      RawBool<&Self::get_LastCharEventByScript, &Self::put_LastCharEventByScript>},
     VT_BOOL,
     41,
     0,
     kNone},
    {{u"AllowNumberFormatForUnActiveEditor", DISPID_MASK_AllowNumberFormatForUnActiveEditor, kProp,
      RawBool<&Self::get_AllowNumberFormatForUnActiveEditor,
              &Self::put_AllowNumberFormatForUnActiveEditor>},
     VT_BOOL,
     42,
     0,
     kNone},
    {{u"VAlign", DISPID_MASK_VAlign, kProp, U4Prop<&Self::get_VAlign, &Self::put_VAlign>},
     VT_UI4,
     43,
     31,
     VT_INT},
    {{u"LeftMargin", DISPID_MASK_LeftMargin, kProp,
      Prop<&Self::get_LeftMargin, &Self::put_LeftMargin>},
     VT_I2,
     44,
     32,
     VT_I2},
    {{u"RightMargin", DISPID_MASK_RightMargin, kProp,
      Prop<&Self::get_RightMargin, &Self::put_RightMargin>},
     VT_I2,
     45,
     33,
     VT_I2},
    {{u"DoMethod", DISPID_MASK_DoMethod, kMethod, Get<&Self::DoMethod, false, OptionalArgs>},
     kNone,
     0,
     0,
     kNone},
    {{u"UsePartMask", DISPID_MASK_UsePartMask, kProp,
      RawBool<&Self::get_UsePartMask, &Self::put_UsePartMask>},
     VT_BOOL,
     46,
     0,
     kNone},
    {{u"UseNPKCrypt", DISPID_MASK_UseNPKCrypt, kProp,
      RawBool<&Self::get_UseNPKCrypt, &Self::put_UseNPKCrypt>},
     VT_BOOL,
     47,
     0,
     kNone},
    {{u"ErrorCode", DISPID_MASK_ErrorCode, kGet, Get<&Self::get_ErrorCode>}, kNone, 0, 0, kNone},
    {{u"ErrorMsg", DISPID_MASK_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>}, kNone, 0, 0, kNone},
};

std::vector<const M*> Ordered(int M::*rank) {
  std::vector<const M*> out;
  for (const M& m : kMembers)
    if (m.*rank > 0) out.push_back(&m);
  std::sort(out.begin(), out.end(), [rank](const M* a, const M* b) { return a->*rank < b->*rank; });
  return out;
}

}  // namespace

std::span<const MaskEditMember<CLuMaskEditU>> CLuMaskEditU::Members() { return kMembers; }

std::span<const plat::DispMember<CLuMaskEditU>> CLuMaskEditU::DispMembers() {
  static const std::vector<plat::DispMember<CLuMaskEditU>> kTable = [] {
    std::vector<plat::DispMember<CLuMaskEditU>> table;
    for (const M& m : kMembers) table.push_back(m.member);
    return table;
  }();
  return kTable;
}

std::span<const plat::ControlProperty> CLuMaskEditU::PropertyMap() {
  static const std::vector<plat::ControlProperty> kMap = [] {
    using Kind = plat::ControlProperty::Kind;
    std::vector<plat::ControlProperty> map = {{u"_cx", 0, VT_UI4, Kind::kExtentX},
                                              {u"_cy", 0, VT_UI4, Kind::kExtentY}};
    for (const M* m : Ordered(&M::load_rank))
      map.push_back({m->member.name.data(), m->member.dispid, m->bag_vt});
    return map;
  }();
  return kMap;
}

// Writes the marked properties in the save order, each in its saved type. Text is saved in
// the form a later load types in again (the value, not the display with its literals).
HRESULT CLuMaskEditU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  static const std::vector<const M*> kSaveOrder = Ordered(&M::save_rank);
  for (const M* m : kSaveOrder) {
    if (!WasSet(m->member.dispid)) continue;
    plat::CComVariant value;
    HRESULT hr = S_OK;
    if (m->member.dispid == DISPID_MASK_Text) {
      value = plat::CComVariant(std::u16string_view(SavedText()));
    } else if (m->member.dispid == DISPID_MASK_SelStart ||
               m->member.dispid == DISPID_MASK_SelLength) {
      value = plat::CComVariant(SavedSelection(m->member.dispid));  // the values put last
    } else {
      hr = plat::DispatchCall(static_cast<IMaskEditU*>(this), m->member.dispid,
                              DISPATCH_PROPERTYGET, {}, &value);
    }
    if (FAILED(hr)) return hr;
    if (value.vt != m->save_vt && m->save_vt != VT_BOOL) {
      hr = VariantChangeType(&value, &value, 0, m->save_vt);
      if (FAILED(hr)) return hr;
    }
    std::u16string name(m->member.name);
    hr = bag->Write(name.c_str(), &value);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}
