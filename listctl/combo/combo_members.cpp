// The combo's member table: every IComboU member once, in interface order, with its dispatch
// handler and its property-bag treatment. The dispatch table, the persisted property map
// (load order) and the save (save order) are all read from it.
#include <algorithm>
#include <array>

#include "listctl/combo/combo_control.h"
#include "platform/com/dispatch_adapter.h"

namespace {

using Self = CLuComboU;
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

// SetFont (BSTR Name, R4 Size).
HRESULT SetFontCall(Self& self, WORD, DispArgs& args, VARIANT*) {
  BSTR name = nullptr;
  HRESULT hr = args.GetOptionalText(0, &name);
  if (FAILED(hr)) return hr;
  plat::CComVariant size;
  if (!args.IsMissing(1)) hr = args.Get(1, VT_R4, &size);
  if (SUCCEEDED(hr)) hr = self.SetFont(name, size.vt == VT_R4 ? size.fltVal : 0.0f);
  SysFreeString(name);
  return hr;
}

using M = ComboMember<Self>;
constexpr VARTYPE kNone = VT_EMPTY;

// Load ranks follow the bag's load order (after _cx and _cy); save ranks the save order.
const M kMembers[] = {
    {{u"BindColumn", DISPID_COMBO_BindColumn, kProp,
      Prop<&Self::get_BindColumn, &Self::put_BindColumn, false, OptionalArgs>},
     VT_BSTR,
     1,
     17},
    {{u"BindColVal", DISPID_COMBO_BindColVal, kProp,
      Prop<&Self::get_BindColVal, &Self::put_BindColVal, false, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"ComboDataID", DISPID_COMBO_ComboDataID, kProp,
      Prop<&Self::get_ComboDataID, &Self::put_ComboDataID, false, OptionalArgs>},
     VT_BSTR,
     2,
     11},
    {{u"CBData", DISPID_COMBO_CBData, kProp,
      Prop<&Self::get_CBData, &Self::put_CBData, false, OptionalArgs>},
     VT_BSTR,
     4,
     13},
    {{u"DisableBackColor", DISPID_COMBO_DisableBackColor, kProp,
      Prop<&Self::get_DisableBackColor, &Self::put_DisableBackColor, false, OptionalArgs>},
     VT_BSTR,
     5,
     6},
    {{u"Enable", DISPID_COMBO_Enable, kProp, RawBoolProp<&Self::get_Enable, &Self::put_Enable>},
     VT_BOOL,
     6,
     1},
    {{u"Index", DISPID_COMBO_Index, kProp, Prop<&Self::get_Index, &Self::put_Index>}, VT_I4, 9, 3},
    {{u"InheritColor", DISPID_COMBO_InheritColor, kProp,
      RawBoolProp<&Self::get_InheritColor, &Self::put_InheritColor>},
     VT_BOOL,
     10,
     4},
    {{u"SyncComboData", DISPID_COMBO_SyncComboData, kProp,
      RawBoolProp<&Self::get_SyncComboData, &Self::put_SyncComboData>},
     VT_BOOL,
     11,
     12},
    {{u"FontName", DISPID_COMBO_FontName, kProp,
      Prop<&Self::get_FontName, &Self::put_FontName, false, OptionalArgs>},
     VT_BSTR,
     7,
     18},
    {{u"FontSize", DISPID_COMBO_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
     VT_R4,
     8,
     19},
    {{u"Text", DISPID_COMBO_Text, kProp,
      Prop<&Self::get_Text, &Self::put_Text, false, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"UpperCase", DISPID_COMBO_UpperCase, kProp,
      Prop<&Self::get_UpperCase, &Self::put_UpperCase>},
     VT_I4,
     18,
     7},
    {{u"Version", DISPID_COMBO_Version, kGet, Get<&Self::get_Version>}, kNone, 0, 0},
    {{u"ErrorCode", DISPID_COMBO_ErrorCode, kGet, Get<&Self::get_ErrorCode>}, kNone, 0, 0},
    {{u"ErrorMsg", DISPID_COMBO_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>}, kNone, 0, 0},
    {{u"ComboStyle", DISPID_COMBO_ComboStyle, kProp,
      Prop<&Self::get_ComboStyle, &Self::put_ComboStyle>},
     VT_I4,
     3,
     2},
    {{u"IndexOfColumn", DISPID_COMBO_IndexOfColumn, kGet,
      Get<&Self::get_IndexOfColumn, false, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"ValueOfIndex", DISPID_COMBO_ValueOfIndex, kGet,
      Get<&Self::get_ValueOfIndex, false, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"ValueByColumn", DISPID_COMBO_ValueByColumn, kGet,
      Get<&Self::get_ValueByColumn, false, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"DeleteData", DISPID_COMBO_DeleteData, kMethod, Method<&Self::DeleteData>}, kNone, 0, 0},
    {{u"AddData", DISPID_COMBO_AddData, kMethod, Method<&Self::AddData, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"ClearData", DISPID_COMBO_ClearData, kMethod, Method<&Self::ClearData>}, kNone, 0, 0},
    {{u"ResetData", DISPID_COMBO_ResetData, kMethod, Method<&Self::ResetData>}, kNone, 0, 0},
    {{u"Focus", DISPID_COMBO_Focus, kMethod, Method<&Self::Focus>}, kNone, 0, 0},
    {{u"InsertData", DISPID_COMBO_InsertData, kMethod, Method<&Self::InsertData, OptionalArgs>},
     kNone,
     0,
     0},
    {{u"SetFont", DISPID_COMBO_SetFont, kMethod, SetFontCall}, kNone, 0, 0},
    {{u"ShowList", DISPID_COMBO_ShowList, kMethod, Method<&Self::ShowList>}, kNone, 0, 0},
    {{u"SearchColumn", DISPID_COMBO_SearchColumn, kProp,
      Prop<&Self::get_SearchColumn, &Self::put_SearchColumn, false, OptionalArgs>},
     VT_BSTR,
     12,
     15},
    {{u"SortColumn", DISPID_COMBO_SortColumn, kProp,
      Prop<&Self::get_SortColumn, &Self::put_SortColumn, false, OptionalArgs>},
     VT_BSTR,
     13,
     16},
    {{u"Sort", DISPID_COMBO_Sort, kProp, RawBoolProp<&Self::get_Sort, &Self::put_Sort>},
     VT_BOOL,
     15,
     5},
    {{u"CBDataColumns", DISPID_COMBO_CBDataColumns, kProp,
      Prop<&Self::get_CBDataColumns, &Self::put_CBDataColumns, false, OptionalArgs>},
     VT_BSTR,
     14,
     14},
    {{u"EditExprFormat", DISPID_COMBO_EditExprFormat, kProp,
      Prop<&Self::get_EditExprFormat, &Self::put_EditExprFormat, false, OptionalArgs>},
     VT_BSTR,
     16,
     9},
    {{u"ListExprFormat", DISPID_COMBO_ListExprFormat, kProp,
      Prop<&Self::get_ListExprFormat, &Self::put_ListExprFormat, false, OptionalArgs>},
     VT_BSTR,
     17,
     10},
    {{u"MaxLength", DISPID_COMBO_MaxLength, kProp,
      Prop<&Self::get_MaxLength, &Self::put_MaxLength>},
     VT_I4,
     19,
     8},
    {{u"WantSelChgEvent", DISPID_COMBO_WantSelChgEvent, kProp,
      Prop<&Self::get_WantSelChgEvent, &Self::put_WantSelChgEvent, true>},
     VT_BOOL,
     20,
     0},
    {{u"HasListGridVertLine", DISPID_COMBO_HasListGridVertLine, kProp,
      Prop<&Self::get_HasListGridVertLine, &Self::put_HasListGridVertLine, true>},
     VT_BOOL,
     22,
     0},
    {{u"HasListGridHorizLine", DISPID_COMBO_HasListGridHorizLine, kProp,
      Prop<&Self::get_HasListGridHorizLine, &Self::put_HasListGridHorizLine, true>},
     VT_BOOL,
     23,
     0},
    {{u"ListCount", DISPID_COMBO_ListCount, kProp,
      Prop<&Self::get_ListCount, &Self::put_ListCount>},
     VT_I4,
     21,
     0},
    {{u"ShowSearchCol", DISPID_COMBO_ShowSearchCol, kMethod, Get<&Self::ShowSearchCol>},
     kNone,
     0,
     0},
    {{u"DefaultString", DISPID_COMBO_DefaultString, kProp,
      Prop<&Self::get_DefaultString, &Self::put_DefaultString, false, OptionalArgs>},
     VT_BSTR,
     24,
     0},
    {{u"Cursor", DISPID_COMBO_Cursor, kProp,
      Prop<&Self::get_Cursor, &Self::put_Cursor, false, OptionalArgs>},
     VT_BSTR,
     25,
     0},
    {{u"Enable2", DISPID_COMBO_Enable2, kProp, RawBoolProp<&Self::get_Enable2, &Self::put_Enable2>},
     VT_BOOL,
     26,
     0},
    {{u"XPStyle", DISPID_COMBO_XPStyle, kProp, Prop<&Self::get_XPStyle, &Self::put_XPStyle, true>},
     VT_BOOL,
     27,
     0},
    {{u"GetItemCount", DISPID_COMBO_GetItemCount, kMethod, Get<&Self::GetItemCount>}, kNone, 0, 0},
    {{u"Language", DISPID_COMBO_Language, kProp, Prop<&Self::get_Language, &Self::put_Language>},
     VT_I4,
     28,
     20},
    {{u"SearchSelection", DISPID_COMBO_SearchSelection, kProp,
      Prop<&Self::get_SearchSelection, &Self::put_SearchSelection, true>},
     VT_BOOL,
     29,
     0},
    {{u"ShowHeader", DISPID_COMBO_ShowHeader, kProp,
      Prop<&Self::get_ShowHeader, &Self::put_ShowHeader, true>},
     VT_BOOL,
     30,
     21},
    {{u"HeaderBackColor", DISPID_COMBO_HeaderBackColor, kProp,
      Prop<&Self::get_HeaderBackColor, &Self::put_HeaderBackColor, false, OptionalArgs>},
     VT_BSTR,
     31,
     22},
    {{u"HeaderTextColor", DISPID_COMBO_HeaderTextColor, kProp,
      Prop<&Self::get_HeaderTextColor, &Self::put_HeaderTextColor, false, OptionalArgs>},
     VT_BSTR,
     32,
     23},
    {{u"HeaderAlign", DISPID_COMBO_HeaderAlign, kProp,
      Prop<&Self::get_HeaderAlign, &Self::put_HeaderAlign>},
     VT_I2,
     33,
     24},
    {{u"HeaderFontName", DISPID_COMBO_HeaderFontName, kProp,
      Prop<&Self::get_HeaderFontName, &Self::put_HeaderFontName, false, OptionalArgs>},
     VT_BSTR,
     34,
     25},
    {{u"HeaderFontSize", DISPID_COMBO_HeaderFontSize, kProp,
      R4Prop<&Self::get_HeaderFontSize, &Self::put_HeaderFontSize>},
     VT_R4,
     35,
     26},
    {{u"HeaderHeight", DISPID_COMBO_HeaderHeight, kProp,
      Prop<&Self::get_HeaderHeight, &Self::put_HeaderHeight>},
     VT_I2,
     36,
     27},
    {{u"HasHeaderHLine", DISPID_COMBO_HasHeaderHLine, kProp,
      Prop<&Self::get_HasHeaderHLine, &Self::put_HasHeaderHLine, true>},
     VT_BOOL,
     37,
     28},
    {{u"HeaderBorderStyle", DISPID_COMBO_HeaderBorderStyle, kProp,
      Prop<&Self::get_HeaderBorderStyle, &Self::put_HeaderBorderStyle>},
     VT_I2,
     38,
     29},
    {{u"HeaderColumnName", DISPID_COMBO_HeaderColumnName, kProp,
      Prop<&Self::get_HeaderColumnName, &Self::put_HeaderColumnName, false, OptionalArgs>},
     VT_BSTR,
     39,
     30},
    {{u"Edit", DISPID_COMBO_Edit, kProp,
      Prop<&Self::get_Edit, &Self::put_Edit, false, OptionalArgs>},
     VT_BSTR,
     40,
     31},
    {{u"UseNPKCrypt", DISPID_COMBO_UseNPKCrypt, kProp,
      RawBoolProp<&Self::get_UseNPKCrypt, &Self::put_UseNPKCrypt>},
     VT_BOOL,
     41,
     0},
};

std::vector<const M*> Ordered(int M::*rank) {
  std::vector<const M*> out;
  for (const M& m : kMembers)
    if (m.*rank > 0) out.push_back(&m);
  std::sort(out.begin(), out.end(), [rank](const M* a, const M* b) { return a->*rank < b->*rank; });
  return out;
}

}  // namespace

std::span<const ComboMember<CLuComboU>> CLuComboU::Members() { return kMembers; }

std::span<const plat::DispMember<CLuComboU>> CLuComboU::DispMembers() {
  static const std::vector<plat::DispMember<CLuComboU>> kTable = [] {
    std::vector<plat::DispMember<CLuComboU>> table;
    for (const M& m : kMembers) table.push_back(m.member);
    return table;
  }();
  return kTable;
}

std::span<const plat::ControlProperty> CLuComboU::PropertyMap() {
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

HRESULT CLuComboU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  static const std::vector<const M*> kSaveOrder = Ordered(&M::save_rank);
  for (const M* m : kSaveOrder) {
    if (!WasSet(m->member.dispid)) continue;
    plat::CComVariant value;
    HRESULT hr;
    if (m->member.dispid == DISPID_COMBO_Index) {
      value = plat::CComVariant(index_);  // the stored value, not the list's selection
      hr = S_OK;
    } else {
      hr = plat::DispatchCall(static_cast<IComboU*>(this), m->member.dispid, DISPATCH_PROPERTYGET,
                              {}, &value);
    }
    if (FAILED(hr)) return hr;
    if (value.vt != m->bag_vt && m->bag_vt != VT_BOOL) {
      hr = VariantChangeType(&value, &value, 0, m->bag_vt);
      if (FAILED(hr)) return hr;
    }
    std::u16string name(m->member.name);
    hr = bag->Write(name.c_str(), &value);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}
