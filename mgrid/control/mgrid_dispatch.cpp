// The grid's script surface: the IMGridU member table (the one list of its members with
// their dispatch ids and kinds) and the persisted property map in load order, which puts
// DataID before ColumnInfo so that the layout applies over the bound dataset.
#include <array>

#include "mgrid/control/mgrid_control.h"
#include "platform/com/dispatch_adapter.h"

std::span<const plat::DispMember<CLuMGridU>> CLuMGridU::DispMembers() {
  using Self = CLuMGridU;
  using namespace plat::disp;
  constexpr WORD kQuery = kGet | kMethod;
  using Opt = OptionalArgs;
  static const std::array<plat::DispMember<Self>, 54> kMembers = {{
      {u"DataID", 1, kProp, Prop<&Self::get_DataID, &Self::put_DataID, false, Opt>},
      {u"Draw", 2, kProp, Prop<&Self::get_Draw, &Self::put_Draw>},
      {u"ColumnInfo", 3, kProp, Prop<&Self::get_ColumnInfo, &Self::put_ColumnInfo, false, Opt>},
      {u"IndicatorInfo", 4, kProp,
       Prop<&Self::get_IndicatorInfo, &Self::put_IndicatorInfo, false, Opt>},
      {u"BackgroundInfo", 5, kProp,
       Prop<&Self::get_BackgroundInfo, &Self::put_BackgroundInfo, false, Opt>},
      {u"ViewSummary", 6, kProp, Prop<&Self::get_ViewSummary, &Self::put_ViewSummary>},
      {u"SelectedColor", 7, kProp,
       Prop<&Self::get_SelectedColor, &Self::put_SelectedColor, false, Opt>},
      {u"SelectedColorRate", 8, kProp,
       Prop<&Self::get_SelectedColorRate, &Self::put_SelectedColorRate>},
      {u"ExtProp", 9, kProp, Prop<&Self::get_ExtProp, &Self::put_ExtProp, false, Opt>},
      {u"Do", 10, kMethod, Method<&Self::Do, Opt>},
      {u"IME", 11, kProp, Prop<&Self::get_IME, &Self::put_IME>},
      {u"ImageDataID", 12, kProp, Prop<&Self::get_ImageDataID, &Self::put_ImageDataID, false, Opt>},
      {u"MenuInfo", 13, kProp, Prop<&Self::get_MenuInfo, &Self::put_MenuInfo, false, Opt>},
      {u"LayoutInfo", 14, kProp, Prop<&Self::get_LayoutInfo, &Self::put_LayoutInfo, false, Opt>},
      {u"Version", 15, kGet, Get<&Self::get_Version>},
      {u"Enable", 16, kProp, Prop<&Self::get_Enable, &Self::put_Enable>},
      {u"GetText", 17, kQuery, Get<&Self::GetText, false, Opt>},
      {u"Focus", 18, kMethod, Method<&Self::Focus>},
      {u"TrackPopupMenu", 19, kMethod, Method<&Self::TrackPopupMenu>},
      {u"GetEditText", 20, kQuery, Get<&Self::GetEditText>},
      {u"RowPosition", 21, kProp, Prop<&Self::get_RowPosition, &Self::put_RowPosition>},
      {u"ColumnPosition", 22, kProp,
       Prop<&Self::get_ColumnPosition, &Self::put_ColumnPosition, false, Opt>},
      {u"Temp", 23, kProp, Prop<&Self::get_Temp, &Self::put_Temp, false, Opt>},
      {u"ActivateEdit", 24, kMethod, Method<&Self::ActivateEdit>},
      {u"FitArrange", 25, kMethod, Method<&Self::FitArrange>},
      {u"Expand", 26, kMethod, Method<&Self::Expand>},
      {u"ExpandAll", 27, kMethod, Method<&Self::ExpandAll>},
      {u"Collapse", 28, kMethod, Method<&Self::Collapse>},
      {u"CollapseAll", 29, kMethod, Method<&Self::CollapseAll>},
      {u"Insert", 30, kMethod, Method<&Self::Insert, Opt>},
      {u"Delete", 31, kMethod, Method<&Self::Delete>},
      {u"Sort", 32, kProp, Prop<&Self::get_Sort, &Self::put_Sort>},
      {u"Move", 33, kMethod, Method<&Self::Move>},
      {u"DragDrop", 34, kProp, Prop<&Self::get_DragDrop, &Self::put_DragDrop>},
      {u"GetRefColumnID", 35, kQuery, Get<&Self::GetRefColumnID, false, Opt>},
      {u"Resize", 36, kProp, Prop<&Self::get_Resize, &Self::put_Resize>},
      {u"ExportTitle", 37, kMethod, Method<&Self::ExportTitle, Opt>},
      {u"GridToExcel", 38, kMethod, Method<&Self::GridToExcel, Opt>},
      {u"ExportFooter", 39, kMethod, Method<&Self::ExportFooter, Opt>},
      {u"GridToHtml", 40, kMethod, Method<&Self::GridToHtml, Opt>},
      {u"GetColumnID", 41, kQuery, Get<&Self::GetColumnID>},
      {u"CountColumn", 42, kQuery, Get<&Self::get_CountColumn>},
      {u"BlockSelect", 43, kProp, Prop<&Self::get_BlockSelect, &Self::put_BlockSelect, false, Opt>},
      {u"SelectedRows", 44, kGet, Get<&Self::get_SelectedRows>},
      {u"FixVScroll", 45, kProp, Prop<&Self::get_FixVScroll, &Self::put_FixVScroll>},
      {u"FixHScroll", 46, kProp, Prop<&Self::get_FixHScroll, &Self::put_FixHScroll>},
      {u"FocusRect", 47, kProp, Prop<&Self::get_FocusRect, &Self::put_FocusRect>},
      {u"UpdateImageSet", 48, kMethod, Method<&Self::UpdateImageSet, Opt>},
      {u"ViewHeader", 49, kProp, Prop<&Self::get_ViewHeader, &Self::put_ViewHeader>},
      {u"GetGTESaveFileName", 50, kQuery, Get<&Self::GetGTESaveFileName>},
      {u"EnableDblClkAtNotEditable", 51, kProp,
       Prop<&Self::get_EnableDblClkAtNotEditable, &Self::put_EnableDblClkAtNotEditable>},
      {u"UseNPKCrypt", 52, kProp, Prop<&Self::get_UseNPKCrypt, &Self::put_UseNPKCrypt>},
      {u"SetScrolling", 53, kMethod, Method<&Self::SetScrolling>},
      {u"GetColumnID2", 54, kQuery, Get<&Self::GetColumnID2>},
  }};
  return kMembers;
}

std::span<const plat::ControlProperty> CLuMGridU::PropertyMap() {
  using Kind = plat::ControlProperty::Kind;
  static const plat::ControlProperty kMap[] = {
      {u"_cx", 0, VT_UI4, Kind::kExtentX},
      {u"_cy", 0, VT_UI4, Kind::kExtentY},
      {u"DataID", 1, VT_BSTR},
      {u"Draw", 2, VT_BOOL},
      {u"ColumnInfo", 3, VT_BSTR},
      {u"IndicatorInfo", 4, VT_BSTR},
      {u"BackgroundInfo", 5, VT_BSTR},
      {u"ViewSummary", 6, VT_I4},
      {u"SelectedColor", 7, VT_BSTR},
      {u"SelectedColorRate", 8, VT_I4},
      {u"IME", 11, VT_I4},
      {u"ImageDataID", 12, VT_BSTR},
      {u"MenuInfo", 13, VT_BSTR},
      {u"Enable", 16, VT_BOOL},
      {u"Sort", 32, VT_BOOL},
      {u"DragDrop", 34, VT_I4},
      {u"Resize", 36, VT_I4},
      {u"FixVScroll", 45, VT_BOOL},
      {u"FixHScroll", 46, VT_BOOL},
      {u"FocusRect", 47, VT_BOOL},
      {u"ViewHeader", 49, VT_BOOL},
      {u"EnableDblClkAtNotEditable", 51, VT_BOOL},
      {u"UseNPKCrypt", 52, VT_BOOL},
  };
  return kMap;
}
