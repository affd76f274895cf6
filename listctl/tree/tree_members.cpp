// The tree's member table: every ITreeU member once, in interface order, with its dispatch
// handler and its property-bag treatment. The dispatch table, the persisted property map
// (load order) and the save (save order) are all read from it.
#include <algorithm>
#include <vector>

#include "listctl/tree/tree_control.h"
#include "platform/com/dispatch_adapter.h"

namespace {

using Self = CLuTreeU;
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

using M = TreeMember<Self>;
constexpr VARTYPE kNone = VT_EMPTY;

#define TREE_TEXT(name, load, save)                                    \
  {                                                                    \
    {u## #name, DISPID_TREE_##name, kProp,                             \
     Prop<&Self::get_##name, &Self::put_##name, false, OptionalArgs>}, \
        VT_BSTR, load, save                                            \
  }
#define TREE_BOOL(name, load, save)                                                            \
  {                                                                                            \
    {u## #name, DISPID_TREE_##name, kProp, RawBoolProp<&Self::get_##name, &Self::put_##name>}, \
        VT_BOOL, load, save                                                                    \
  }
#define TREE_NUMBER(name, vt, load, save)                                                         \
  {                                                                                               \
    {u## #name, DISPID_TREE_##name, kProp, Prop<&Self::get_##name, &Self::put_##name>}, vt, load, \
        save                                                                                      \
  }
#define TREE_METHOD(name) \
  { {u## #name, DISPID_TREE_##name, kMethod, Method<&Self::name, OptionalArgs>}, kNone, 0, 0 }

// Load ranks follow the bag's load order (after _cx and _cy); save ranks the save order.
const M kMembers[] = {
    TREE_METHOD(AddItem),
    TREE_METHOD(DeleteItem),
    TREE_BOOL(HasButtons, 2, 2),
    TREE_BOOL(HasLines, 3, 3),
    TREE_BOOL(LinesAtRoot, 4, 4),
    TREE_BOOL(SingleExpand, 5, 5),
    TREE_BOOL(FullRowSelect, 20, 18),
    TREE_NUMBER(IndentSize, VT_I4, 6, 6),
    TREE_TEXT(ItemText, 21, 0),
    TREE_NUMBER(ItemType, VT_I2, 22, 0),
    TREE_TEXT(DataID, 1, 1),
    {{u"ErrorCode", DISPID_TREE_ErrorCode, kGet, Get<&Self::get_ErrorCode>}, kNone, 0, 0},
    {{u"ErrorMsg", DISPID_TREE_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>}, kNone, 0, 0},
    TREE_TEXT(BackColor, 0, 0),
    TREE_TEXT(ForeColor, 0, 0),
    TREE_TEXT(TextColumn, 7, 7),
    TREE_TEXT(TypeColumn, 8, 8),
    TREE_TEXT(LevelColumn, 9, 9),
    {{u"index", DISPID_TREE_index, kProp, Prop<&Self::get_index, &Self::put_index>},
     VT_I4,
     23,
     19,
     u"Index"},
    TREE_TEXT(FontName, 10, 0),
    {{u"FontSize", DISPID_TREE_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
     VT_R4,
     11,
     0},
    {{u"ItemLevel", DISPID_TREE_ItemLevel, kGet, Get<&Self::get_ItemLevel>}, kNone, 0, 0},
    TREE_BOOL(UseImage, 12, 10),
    TREE_METHOD(ClearAll),
    TREE_METHOD(Focus),
    TREE_TEXT(ImgDataID, 14, 12),
    TREE_TEXT(ImgDColumn, 15, 13),
    TREE_TEXT(ImgOColumn, 16, 14),
    TREE_TEXT(ImgCColumn, 17, 15),
    TREE_NUMBER(BorderStyle, VT_I4, 18, 16),
    TREE_TEXT(MenuData, 19, 17),
    TREE_METHOD(TrackPopupMenu),
    {{u"Version", DISPID_TREE_Version, kGet, Get<&Self::get_Version>}, kNone, 0, 0},
    TREE_BOOL(Enable, 13, 11),
    TREE_TEXT(ItemToolTip, 24, 26),
    TREE_TEXT(ItemEnable, 25, 27),
    TREE_TEXT(ItemForeColor, 26, 20),
    TREE_TEXT(ItemBackColor, 27, 21),
    TREE_TEXT(ItemFontBold, 28, 23),
    TREE_TEXT(ItemFontItalic, 29, 24),
    TREE_TEXT(ItemCursor, 30, 25),
    TREE_TEXT(ItemFontFace, 31, 22),
    TREE_NUMBER(ExpandLevel, VT_I2, 32, 28),
    TREE_METHOD(Expand),
    TREE_TEXT(BackImage, 33, 29),
    TREE_BOOL(ExpandOneClick, 34, 0),
    TREE_NUMBER(ItemHeight, VT_I4, 35, 0),
    TREE_BOOL(EnsureVisible, 36, 0),
    TREE_METHOD(Reset),
    TREE_NUMBER(EnableCheckBoxes, VT_I2, 37, 0),
    {{u"GetCheckedBox", DISPID_TREE_GetCheckedBox, kMethod,
      Get<&Self::GetCheckedBox, true, OptionalArgs>},
     kNone,
     0,
     0},
    TREE_METHOD(SetCheckedBox),
    TREE_METHOD(SetEnableCheckBox),
    TREE_TEXT(EnableCheckBoxRef, 38, 30),
    TREE_BOOL(ReDraw, 39, 0),
    TREE_TEXT(SelectBackColor, 40, 31),
    TREE_TEXT(SelectForeColor, 41, 32),
    TREE_BOOL(SelectColorMode, 42, 35),
    TREE_TEXT(NFSelectBackColor, 43, 34),
    TREE_TEXT(NFSelectForeColor, 44, 33),
    {{u"GetEnableCheckBox", DISPID_TREE_GetEnableCheckBox, kMethod,
      Get<&Self::GetEnableCheckBox, true, OptionalArgs>},
     kNone,
     0,
     0},
};

#undef TREE_TEXT
#undef TREE_BOOL
#undef TREE_NUMBER
#undef TREE_METHOD

std::vector<const M*> Ordered(int M::*rank) {
  std::vector<const M*> out;
  for (const M& m : kMembers)
    if (m.*rank > 0) out.push_back(&m);
  std::sort(out.begin(), out.end(), [rank](const M* a, const M* b) { return a->*rank < b->*rank; });
  return out;
}

const char16_t* BagName(const M& m) { return m.bag_name ? m.bag_name : m.member.name.data(); }

}  // namespace

std::span<const TreeMember<CLuTreeU>> CLuTreeU::Members() { return kMembers; }

std::span<const plat::DispMember<CLuTreeU>> CLuTreeU::DispMembers() {
  static const std::vector<plat::DispMember<CLuTreeU>> kTable = [] {
    std::vector<plat::DispMember<CLuTreeU>> table;
    for (const M& m : kMembers) table.push_back(m.member);
    return table;
  }();
  return kTable;
}

std::span<const plat::ControlProperty> CLuTreeU::PropertyMap() {
  static const std::vector<plat::ControlProperty> kMap = [] {
    using Kind = plat::ControlProperty::Kind;
    std::vector<plat::ControlProperty> map = {{u"_cx", 0, VT_UI4, Kind::kExtentX},
                                              {u"_cy", 0, VT_UI4, Kind::kExtentY}};
    for (const M* m : Ordered(&M::load_rank))
      map.push_back({BagName(*m), m->member.dispid, m->bag_vt});
    return map;
  }();
  return kMap;
}

HRESULT CLuTreeU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  static const std::vector<const M*> kSaveOrder = Ordered(&M::save_rank);
  for (const M* m : kSaveOrder) {
    if (!WasSet(m->member.dispid)) continue;
    plat::CComVariant value;
    HRESULT hr = plat::DispatchCall(static_cast<ITreeU*>(this), m->member.dispid,
                                    DISPATCH_PROPERTYGET, {}, &value);
    if (FAILED(hr)) return hr;
    if (value.vt != m->bag_vt) {
      hr = VariantChangeType(&value, &value, 0, m->bag_vt);
      if (FAILED(hr)) return hr;
    }
    hr = bag->Write(BagName(*m), &value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
