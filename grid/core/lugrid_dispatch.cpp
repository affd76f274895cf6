// The grid's script surface: the IGridU member table (the one list of its members, in
// interface order, with their dispatch ids), the handlers of members whose behaviour comes
// with later parts of the grid, and the persisted property map in load order.
#include <array>
#include <map>

#include "grid/core/lugrid_control.h"
#include "platform/com/dispatch_adapter.h"

namespace {

using Self = CLuGridU;
using plat::CComVariant;
using plat::DispArgs;

// A property of a later part of the grid: a put without index arguments keeps the value
// as given, a get answers it (VT_EMPTY when never set). Indexed forms answer nothing yet.
template <DISPID kId>
HRESULT StoredProp(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (args.count() > 0 || !args.PutValue()) return S_OK;
    CComVariant value;
    HRESULT hr = VariantCopyInd(&value, args.PutValue());
    if (FAILED(hr)) return hr;
    return self.PutStoredProperty(kId, value);
  }
  if (args.count() > 0) return S_OK;
  return self.StoredProperty(kId).Detach(result);
}

// A member the view answers (keyboard, editor and list members); without a view it
// succeeds with no value.
template <DISPID kId>
HRESULT ViewMember(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  HRESULT hr = S_OK;
  if (self.View() && self.View()->InvokeViewMember(kId, kind, args, result, &hr)) return hr;
  return S_OK;
}

// A property of sizing, moving or the fixed line: stored as given, and the grid repaints.
template <DISPID kId>
HRESULT LayoutProp(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (args.count() > 0 || !args.PutValue()) return S_OK;
    CComVariant value;
    HRESULT hr = VariantCopyInd(&value, args.PutValue());
    if (FAILED(hr)) return hr;
    return self.PutLayoutProperty(kId, value);
  }
  return StoredProp<kId>(self, kind, args, result);
}

// A read-only property or a method of a later part of the grid: succeeds with no value.
[[maybe_unused]] HRESULT LaterGet(Self&, WORD, DispArgs&, VARIANT*) { return S_OK; }
[[maybe_unused]] HRESULT LaterMethod(Self&, WORD, DispArgs&, VARIANT*) { return S_OK; }

// An export member: the export library's handler when it installed one.
template <DISPID kId>
HRESULT ExportMethod(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  GridExportMethod method = FindGridExportMethod(kId);
  return method ? method(self, kind, args, result) : S_OK;
}

std::map<DISPID, GridExportMethod>& ExportMethods() {
  static std::map<DISPID, GridExportMethod> methods;
  return methods;
}

}  // namespace

void SetGridExportMethod(DISPID id, GridExportMethod method) {
  if (method) {
    ExportMethods()[id] = method;
  } else {
    ExportMethods().erase(id);
  }
}

GridExportMethod FindGridExportMethod(DISPID id) {
  auto it = ExportMethods().find(id);
  return it == ExportMethods().end() ? nullptr : it->second;
}

std::span<const plat::DispMember<CLuGridU>> CLuGridU::DispMembers() {
  using namespace plat::disp;
  static const std::array<plat::DispMember<Self>, 171> kMembers = {{
      {u"BorderStyle", -504, kProp, Prop<&Self::get_BorderStyle, &Self::put_BorderStyle>},
      {u"Enable", -514, kProp, Prop<&Self::get_Enable, &Self::put_Enable, true>},
      {u"DataID", 1, kProp, Prop<&Self::get_DataID, &Self::put_DataID, false, OptionalArgs>},
      {u"Format", 2, kProp, Prop<&Self::get_Format, &Self::put_Format, false, OptionalArgs>},
      {u"RowHeight", 3, kProp, Prop<&Self::get_RowHeight, &Self::put_RowHeight>},
      {u"IndWidth", 4, kProp, Prop<&Self::get_IndWidth, &Self::put_IndWidth>},
      {u"HeadBorder", 5, kProp, Prop<&Self::get_HeadBorder, &Self::put_HeadBorder>},
      {u"HeadLineColor", 6, kProp,
       Prop<&Self::get_HeadLineColor, &Self::put_HeadLineColor, false, OptionalArgs>},
      {u"LineColor", 7, kProp,
       Prop<&Self::get_LineColor, &Self::put_LineColor, false, OptionalArgs>},
      {u"TitleHeight", 8, kProp, Prop<&Self::get_TitleHeight, &Self::put_TitleHeight>},
      {u"ColSelect", 11, kProp, Prop<&Self::get_ColSelect, &Self::put_ColSelect, true>},
      {u"ColSizing", 12, kProp, Prop<&Self::get_ColSizing, &Self::put_ColSizing, true>},
      {u"FixSizing", 15, kProp, Prop<&Self::get_FixSizing, &Self::put_FixSizing, true>},
      {u"FillArea", 13, kProp, Prop<&Self::get_FillArea, &Self::put_FillArea, true>},
      {u"ViewUnbind", 14, kProp, Prop<&Self::get_ViewUnbind, &Self::put_ViewUnbind, true>},
      {u"Editable", 21, kProp, Prop<&Self::get_Editable, &Self::put_Editable, true>},
      {u"AllShowEdit", 22, kProp, Prop<&Self::get_AllShowEdit, &Self::put_AllShowEdit, true>},
      {u"ViewHeader", 23, kProp, Prop<&Self::get_ViewHeader, &Self::put_ViewHeader, true>},
      {u"ViewSummary", 24, kProp, Prop<&Self::get_ViewSummary, &Self::put_ViewSummary>},
      {u"AutoInsert", 25, kProp, Prop<&Self::get_AutoInsert, &Self::put_AutoInsert, true>},
      {u"MultiRowSelect", 26, kProp,
       Prop<&Self::get_MultiRowSelect, &Self::put_MultiRowSelect, true>},
      {u"Redraw", 27, kProp, Prop<&Self::get_Redraw, &Self::put_Redraw, true>},
      {u"HiddenHScroll", 36, kProp, Prop<&Self::get_HiddenHScroll, &Self::put_HiddenHScroll, true>},
      {u"HiddenVScroll", 35, kProp, Prop<&Self::get_HiddenVScroll, &Self::put_HiddenVScroll, true>},
      {u"FontName", 31, kProp, Prop<&Self::get_FontName, &Self::put_FontName, false, OptionalArgs>},
      {u"FontSize", 32, kProp, Prop<&Self::get_FontSize, &Self::put_FontSize>},
      {u"UrlImages", 323, kProp,
       Prop<&Self::get_UrlImages, &Self::put_UrlImages, false, OptionalArgs>},
      {u"SingleUrlImage", 324, kProp,
       Prop<&Self::get_SingleUrlImage, &Self::put_SingleUrlImage, false, OptionalArgs>},
      {u"UrlImageProp", 325, kProp,
       Prop<&Self::get_UrlImageProp, &Self::put_UrlImageProp, false, OptionalArgs>},
      {u"SelectionColor", 326, kProp,
       Prop<&Self::get_SelectionColor, &Self::put_SelectionColor, false, OptionalArgs>},
      {u"SingleSelectionColor", 327, kProp,
       Prop<&Self::get_SingleSelectionColor, &Self::put_SingleSelectionColor, false, OptionalArgs>},
      {u"SelectionColorProp", 328, kProp,
       Prop<&Self::get_SelectionColorProp, &Self::put_SelectionColorProp, false, OptionalArgs>},
      {u"EmptyAreaColor", 322, kProp,
       Prop<&Self::get_EmptyAreaColor, &Self::put_EmptyAreaColor, false, OptionalArgs>},
      {u"IndicatorBkColor", 320, kProp,
       Prop<&Self::get_IndicatorBkColor, &Self::put_IndicatorBkColor, false, OptionalArgs>},
      {u"IndicatorColBkColor", 321, kProp,
       Prop<&Self::get_IndicatorColBkColor, &Self::put_IndicatorColBkColor, false, OptionalArgs>},
      {u"ErrorCode", 90, kGet, Get<&Self::get_ErrorCode>},
      {u"ErrorMsg", 91, kGet, Get<&Self::get_ErrorMsg>},
      {u"ColumnProp", 300, kProp,
       Prop<&Self::get_ColumnProp, &Self::put_ColumnProp, false, OptionalArgs>},
      {u"Version", 700, kGet, Get<&Self::get_Version>},
      {u"MenuData", 38, kProp,
       Prop<&Self::get_MenuData, &Self::put_MenuData, false, OptionalArgs>},
      {u"OpenSaveAsDlg", 40, kProp, StoredProp<40>},
      {u"Language", 113, kProp, Prop<&Self::get_Language, &Self::put_Language>},
      {u"SortView", 114, kProp,
       Prop<&Self::get_SortView, &Self::put_SortView, false, OptionalArgs>},
      {u"FocusState", 115, kProp, Prop<&Self::get_FocusState, &Self::put_FocusState>},
      {u"Focus", 110, kMethod, Method<&Self::Focus, OptionalArgs>},
      {u"SetColumn", 111, kMethod, Method<&Self::SetColumn, OptionalArgs>},
      {u"GetColumn", 112, kMethod, Get<&Self::GetColumn>},
      {u"RunExcel", 150, kMethod, ExportMethod<150>},
      {u"ExportFile", 151, kMethod, ExportMethod<151>},
      {u"RunExcelSheet", 152, kMethod, ExportMethod<152>},
      {u"ExportFileEx", 153, kMethod, ExportMethod<153>},
      {u"TrackPopupMenu", 39, kMethod, Method<&Self::TrackPopupMenu, OptionalArgs>},
      {u"RunExcelEx", 155, kMethod, ExportMethod<155>},
      {u"RunExcelSheetEx", 156, kMethod, ExportMethod<156>},
      {u"RejectEnterKeyOnPopupStyle", 360, kProp, StoredProp<360>},
      {u"RunExcelOption", 41, kProp, StoredProp<41>},
      {u"SaveExcel", 330, kMethod, ExportMethod<330>},
      {u"GridToExcel", 331, kMethod, ExportMethod<331>},
      {u"SetExcelTitle", 332, kMethod, ExportMethod<332>},
      {u"ExportFile2", 154, kMethod, ExportMethod<154>},
      {u"ExportDBF", 800, kMethod, ExportMethod<800>},
      {u"UsingOneClick", 157, kProp, Prop<&Self::get_UsingOneClick, &Self::put_UsingOneClick>},
      {u"VirtualString", 158, kGet, Get<&Self::get_VirtualString, false, OptionalArgs>},
      {u"VirtualString2", 159, kGet, Get<&Self::get_VirtualString2, false, OptionalArgs>},
      {u"SetScrolling", 250, kMethod, Method<&Self::SetScrolling, OptionalArgs>},
      {u"EnableTabKey", 251, kMethod, ViewMember<251>},
      {u"SuppressOption", 400, kProp, Prop<&Self::get_SuppressOption, &Self::put_SuppressOption>},
      {u"DragDropEnable", 410, kProp, StoredProp<410>},
      {u"SetColSizing", 252, kMethod, Method<&Self::SetColSizing, OptionalArgs>},
      {u"SetVScrolling", 253, kMethod, Method<&Self::SetVScrolling, OptionalArgs>},
      {u"SetHScrolling", 254, kMethod, Method<&Self::SetHScrolling, OptionalArgs>},
      {u"DragDropImg", 255, kProp, StoredProp<255>},
      {u"ScrollBarStyle", 256, kProp,
       Prop<&Self::get_ScrollBarStyle, &Self::put_ScrollBarStyle>},
      {u"EdgeLLineColor", 9, kProp,
       Prop<&Self::get_EdgeLLineColor, &Self::put_EdgeLLineColor, false, OptionalArgs>},
      {u"DisableNoVScroll", 257, kProp,
       Prop<&Self::get_DisableNoVScroll, &Self::put_DisableNoVScroll, true>},
      {u"DisableNoHScroll", 258, kProp,
       Prop<&Self::get_DisableNoHScroll, &Self::put_DisableNoHScroll, true>},
      {u"AddSelectRows", 28, kProp, StoredProp<28>},
      {u"AutoResizing", 37, kProp, StoredProp<37>},
      {u"ImgDataID", 50, kProp,
       Prop<&Self::get_ImgDataID, &Self::put_ImgDataID, false, OptionalArgs>},
      {u"Rearrange", 361, kMethod, Get<&Self::Rearrange, true, OptionalArgs>},
      {u"ToolTip", 370, kProp, Prop<&Self::get_ToolTip, &Self::put_ToolTip, false, OptionalArgs>},
      {u"Cargo", 371, kProp, Prop<&Self::get_Cargo, &Self::put_Cargo, false, OptionalArgs>},
      {u"GetHdrDispName", 420, kMethod, Get<&Self::GetHdrDispName, false, OptionalArgs>},
      {u"GetHdrDispNameByPos", 421, kMethod, Get<&Self::GetHdrDispNameByPos>},
      {u"TargetEnterkey", 430, kProp, StoredProp<430>},
      {u"TranslateKeyDown", 431, kProp, StoredProp<431>},
      {u"TabToss", 432, kProp, StoredProp<432>},
      {u"TranslatedKeyDown", 433, kProp, ViewMember<433>},
      {u"GridToNexcel", 333, kMethod, ExportMethod<333>},
      {u"SetNexcelTitle", 334, kMethod, ExportMethod<334>},
      {u"UseOneColumnScroll", 434, kProp,
       Prop<&Self::get_UseOneColumnScroll, &Self::put_UseOneColumnScroll, true>},
      {u"SetHScrolling2", 435, kMethod, Method<&Self::SetHScrolling2, OptionalArgs>},
      {u"SetScrolling2", 436, kMethod, Method<&Self::SetScrolling2, OptionalArgs>},
      {u"GetColumnID", 437, kMethod, Get<&Self::GetColumnID>},
      {u"DragMode", 440, kProp, StoredProp<440>},
      {u"DropMode", 441, kProp, StoredProp<441>},
      {u"DropEffectMove", 442, kProp, StoredProp<442>},
      {u"DropCharFilter", 443, kProp, StoredProp<443>},
      {u"DescendSortView", 444, kProp,
       Prop<&Self::get_DescendSortView, &Self::put_DescendSortView, true>},
      {u"DecimalSeparator", 445, kProp,
       Prop<&Self::get_DecimalSeparator, &Self::put_DecimalSeparator, false, OptionalArgs>},
      {u"ThousandSeparator", 446, kProp,
       Prop<&Self::get_ThousandSeparator, &Self::put_ThousandSeparator, false, OptionalArgs>},
      {u"GetColumnIndex", 447, kMethod, Get<&Self::GetColumnIndex, false, OptionalArgs>},
      {u"XTitleHeight", 448, kProp, LayoutProp<448>},
      {u"GTitleHeight", 449, kProp, LayoutProp<449>},
      {u"ResetSortView", 450, kMethod, Method<&Self::ResetSortView>},
      {u"ViewCRLF", 451, kProp, Prop<&Self::get_ViewCRLF, &Self::put_ViewCRLF>},
      {u"CountColumn", 452, kGet, Get<&Self::get_CountColumn>},
      {u"AutoResizingAllCol", 453, kProp, StoredProp<453>},
      {u"AutoResizeAllCol", 454, kMethod, Method<&Self::AutoResizeAllCol, OptionalArgs>},
      {u"BlockPasteMode", 455, kProp, StoredProp<455>},
      {u"ClipData", 456, kProp,
       Prop<&Self::get_ClipData, &Self::put_ClipData, false, OptionalArgs>},
      {u"IgnoreSelectionColor", 457, kProp,
       Prop<&Self::get_IgnoreSelectionColor, &Self::put_IgnoreSelectionColor, true>},
      {u"DefaultColor", 458, kProp,
       Prop<&Self::get_DefaultColor, &Self::put_DefaultColor, false, OptionalArgs>},
      {u"BlockSelectMode", 459, kProp, LayoutProp<459>},
      {u"SelEndCol", 460, kProp,
       Prop<&Self::get_SelEndCol, &Self::put_SelEndCol, false, OptionalArgs>},
      {u"SelEndRow", 461, kProp, Prop<&Self::get_SelEndRow, &Self::put_SelEndRow>},
      {u"FocusRect", 462, kProp, Prop<&Self::get_FocusRect, &Self::put_FocusRect, true>},
      {u"OutLineColor", 463, kProp,
       Prop<&Self::get_OutLineColor, &Self::put_OutLineColor, false, OptionalArgs>},
      {u"SetDragData", 464, kMethod, Method<&Self::SetDragData, OptionalArgs>},
      {u"SetInvalidateCell", 466, kMethod, Method<&Self::SetInvalidateCell, OptionalArgs>},
      {u"InvalidateCell", 465, kProp,
       Prop<&Self::get_InvalidateCell, &Self::put_InvalidateCell, true>},
      {u"SetAutoResizing", 467, kMethod, Method<&Self::SetAutoResizing, OptionalArgs>},
      {u"AutoResizingWithHeader", 468, kProp, StoredProp<468>},
      {u"ToolTipMarkShow", 469, kProp, StoredProp<469>},
      {u"SummaryString", 900, kGet, ExportMethod<900>},
      {u"GridToExcel97", 470, kMethod, ExportMethod<470>},
      {u"SuppressLineExpr", 471, kProp,
       Prop<&Self::get_SuppressLineExpr, &Self::put_SuppressLineExpr, false, OptionalArgs>},
      {u"MultiSort", 472, kProp, Prop<&Self::get_MultiSort, &Self::put_MultiSort, true>},
      {u"HeadMoveMode", 473, kProp, LayoutProp<473>},
      {u"ExcelToPrintTopMargin", 901, kProp, StoredProp<901>},
      {u"ExcelToPrintRightMargin", 903, kProp, StoredProp<903>},
      {u"ExcelToPrintBottomMargin", 904, kProp, StoredProp<904>},
      {u"ExcelToPrintLeftMargin", 902, kProp, StoredProp<902>},
      {u"ExcelToAutoPrint", 905, kProp, ExportMethod<905>},
      {u"ExcelToPrintLandScape", 906, kProp, StoredProp<906>},
      {u"IsChangeTabKeyIndex", 474, kMethod, ViewMember<474>},
      {u"HeadLeftTopLine", 475, kProp,
       RawBoolProp<&Self::get_HeadLeftTopLine, &Self::put_HeadLeftTopLine>},
      {u"UpdateImageSet", 907, kMethod, Method<&Self::UpdateImageSet>},
      {u"EnableFixedColumn", 476, kProp, LayoutProp<476>},
      {u"FixedHeadBgColor", 477, kProp, LayoutProp<477>},
      {u"SyncHiddenScroll", 478, kProp,
       Prop<&Self::get_SyncHiddenScroll, &Self::put_SyncHiddenScroll, true>},
      {u"SelStartRow", 479, kProp, Prop<&Self::get_SelStartRow, &Self::put_SelStartRow>},
      {u"SelStartCol", 480, kProp,
       Prop<&Self::get_SelStartCol, &Self::put_SelStartCol, false, OptionalArgs>},
      {u"ShowSearchCol", 481, kMethod, ViewMember<481>},
      {u"GridToExcelExtProp", 482, kProp, ExportMethod<482>},
      {u"FixLineColor", 483, kProp, LayoutProp<483>},
      {u"FixLineMode", 484, kProp, LayoutProp<484>},
      {u"MoveFixLineColor", 485, kProp, LayoutProp<485>},
      {u"GetEditText", 486, kMethod, ViewMember<486>},
      {u"ScrollMoveType", 909, kProp, StoredProp<909>},
      {u"ClearBlockSelect", 487, kMethod, Method<&Self::ClearBlockSelect>},
      {u"ShowDropDownList", 488, kMethod, ViewMember<488>},
      {u"GetGTESaveFileName", 489, kMethod, ExportMethod<489>},
      {u"HeaderLineSpace", 490, kProp, LayoutProp<490>},
      {u"IndicatorBlockSelectMode", 491, kProp,
       Prop<&Self::get_IndicatorBlockSelectMode, &Self::put_IndicatorBlockSelectMode, true>},
      {u"BlockSelectRowUnitMode", 492, kProp,
       Prop<&Self::get_BlockSelectRowUnitMode, &Self::put_BlockSelectRowUnitMode, true>},
      {u"PercentWidthMode", 493, kProp, LayoutProp<493>},
      {u"IsEditableCell", 494, kMethod, ViewMember<494>},
      {u"BlockInvalidateGridForEdit", 495, kProp, StoredProp<495>},
      {u"ColIDAdjustMode", 496, kProp,
       Prop<&Self::get_ColIDAdjustMode, &Self::put_ColIDAdjustMode, true>},
      {u"ViewMultiSummary", 497, kProp,
       Prop<&Self::get_ViewMultiSummary, &Self::put_ViewMultiSummary, true>},
      {u"MultiRowSelectMDragMode", 498, kProp,
       Prop<&Self::get_MultiRowSelectMDragMode, &Self::put_MultiRowSelectMDragMode, true>},
      {u"MouseWheelCountAtScroll", 500, kProp, StoredProp<500>},
      {u"DoMethod", 501, kMethod, Get<&Self::DoMethod, false, OptionalArgs>},
      {u"DecRealData", 502, kProp, Prop<&Self::get_DecRealData, &Self::put_DecRealData, true>},
      {u"UsePartMask", 504, kProp, Prop<&Self::get_UsePartMask, &Self::put_UsePartMask, true>},
      {u"UseNPKCrypt", 503, kProp, RawBoolProp<&Self::get_UseNPKCrypt, &Self::put_UseNPKCrypt>},
      {u"GridToOffice", 505, kMethod, ExportMethod<505>},
      {u"GetCtrlKeyPress", 910, kMethod, ViewMember<910>},
      {u"GetShiftKeyPress", 911, kMethod, ViewMember<911>},
      {u"SummaryHeight", 912, kProp, StoredProp<912>},
  }};
  return kMembers;
}

std::span<const plat::ControlProperty> CLuGridU::PropertyMap() {
  using Kind = plat::ControlProperty::Kind;
  // Loading puts them in this order: Format is parsed before DataID binds the columns.
  static const plat::ControlProperty kMap[] = {
      {u"_cx", 0, VT_UI4, Kind::kExtentX},
      {u"_cy", 0, VT_UI4, Kind::kExtentY},
      {u"ScrollMoveType", 909, VT_I2},
      {u"BorderStyle", -504, VT_I4},
      {u"HiddenHScroll", 36, VT_BOOL},
      {u"HiddenVScroll", 35, VT_BOOL},
      {u"Format", 2, VT_BSTR},
      {u"DataID", 1, VT_BSTR},
      {u"RowHeight", 3, VT_I4},
      {u"IndWidth", 4, VT_I4},
      {u"HeadBorder", 5, VT_I4},
      {u"HeadLineColor", 6, VT_BSTR},
      {u"LineColor", 7, VT_BSTR},
      {u"TitleHeight", 8, VT_I4},
      {u"ColSelect", 11, VT_BOOL},
      {u"ColSizing", 12, VT_BOOL},
      {u"FixSizing", 15, VT_BOOL},
      {u"FillArea", 13, VT_BOOL},
      {u"ViewUnbind", 14, VT_BOOL},
      {u"Editable", 21, VT_BOOL},
      {u"AllShowEdit", 22, VT_BOOL},
      {u"ViewHeader", 23, VT_BOOL},
      {u"ViewSummary", 24, VT_I4},
      {u"AutoInsert", 25, VT_BOOL},
      {u"MultiRowSelect", 26, VT_BOOL},
      {u"Redraw", 27, VT_BOOL},
      {u"FontName", 31, VT_BSTR},
      {u"FontSize", 32, VT_R4},
      {u"Enable", -514, VT_BOOL},
      {u"OpenSaveAsDlg", 40, VT_BOOL},
      {u"Language", 113, VT_I4},
      {u"SortView", 114, VT_BSTR},
      {u"FocusState", 115, VT_I4},
      {u"IndicatorBkColor", 320, VT_BSTR},
      {u"IndicatorColBkColor", 321, VT_BSTR},
      {u"UrlImages", 323, VT_BSTR},
      {u"EmptyAreaColor", 322, VT_BSTR},
      {u"SelectionColor", 326, VT_BSTR},
      {u"RejectEnterKeyOnPopupStyle", 360, VT_BOOL},
      {u"RunExcelOption", 41, VT_I4},
      {u"UsingOneClick", 157, VT_I4},
      {u"DragDropEnable", 410, VT_BOOL},
      {u"DragDropImg", 255, VT_I2},
      {u"ScrollBarStyle", 256, VT_I2},
      {u"SuppressOption", 400, VT_I4},
      {u"EdgeLLineColor", 9, VT_BSTR},
      {u"DisableNoVScroll", 257, VT_BOOL},
      {u"DisableNoHScroll", 258, VT_BOOL},
      {u"AddSelectRows", 28, VT_BOOL},
      {u"ImgDataID", 50, VT_BSTR},
      {u"AutoResizing", 37, VT_BOOL},
      {u"ToolTip", 370, VT_BSTR},
      {u"Cargo", 371, VT_BSTR},
      {u"TargetEnterkey", 430, VT_I2},
      {u"TranslateKeyDown", 431, VT_I4},
      {u"TabToss", 432, VT_BOOL},
      {u"UseOneColumnScroll", 434, VT_BOOL},
      {u"DragMode", 440, VT_BOOL},
      {u"DropMode", 441, VT_BOOL},
      {u"DropEffectMove", 442, VT_BOOL},
      {u"DropCharFilter", 443, VT_BSTR},
      {u"DescendSortView", 444, VT_BOOL},
      {u"DecimalSeparator", 445, VT_BSTR},
      {u"ThousandSeparator", 446, VT_BSTR},
      {u"GTitleHeight", 449, VT_I4},
      {u"XTitleHeight", 448, VT_I4},
      {u"ViewCRLF", 451, VT_BOOL},
      {u"AutoResizingAllCol", 453, VT_BOOL},
      {u"BlockPasteMode", 455, VT_BOOL},
      {u"IgnoreSelectionColor", 457, VT_BOOL},
      {u"BlockSelectMode", 459, VT_BOOL},
      {u"FocusRect", 462, VT_BOOL},
      {u"InvalidateCell", 465, VT_BOOL},
      {u"AutoResizingWithHeader", 468, VT_BOOL},
      {u"MenuData", 38, VT_BSTR},
      {u"ToolTipMarkShow", 469, VT_BOOL},
      {u"SuppressLineExpr", 471, VT_BSTR},
      {u"MultiSort", 472, VT_BOOL},
      {u"HeadMoveMode", 473, VT_I4},
      {u"ExcelToPrintTopMargin", 901, VT_INT},
      {u"ExcelToPrintRightMargin", 903, VT_INT},
      {u"ExcelToPrintBottomMargin", 904, VT_INT},
      {u"ExcelToPrintLeftMargin", 902, VT_INT},
      {u"ExcelToAutoPrint", 905, VT_BOOL},
      {u"ExcelToPrintLandScape", 906, VT_INT},
      {u"HeadLeftTopLine", 475, VT_BOOL},
      {u"EnableFixedColumn", 476, VT_BOOL},
      {u"FixedHeadBgColor", 477, VT_BSTR},
      {u"SyncHiddenScroll", 478, VT_BOOL},
      {u"SelStartRow", 479, VT_I4},
      {u"SelStartCol", 480, VT_BSTR},
      {u"FixLineColor", 483, VT_BSTR},
      {u"FixLineMode", 484, VT_I4},
      {u"MoveFixLineColor", 485, VT_BSTR},
      {u"HeaderLineSpace", 490, VT_I4},
      {u"IndicatorBlockSelectMode", 491, VT_BOOL},
      {u"BlockSelectRowUnitMode", 492, VT_BOOL},
      {u"PercentWidthMode", 493, VT_BOOL},
      {u"BlockInvalidateGridForEdit", 495, VT_BOOL},
      {u"ColIDAdjustMode", 496, VT_BOOL},
      {u"ViewMultiSummary", 497, VT_BOOL},
      {u"MouseWheelCountAtScroll", 500, VT_I4},
      {u"MultiRowSelectMDragMode", 498, VT_BOOL},
      {u"DecRealData", 502, VT_BOOL},
      {u"UsePartMask", 504, VT_BOOL},
      {u"UseNPKCrypt", 503, VT_BOOL},
      {u"SummaryHeight", 912, VT_I4},
      {u"GridToExcelExtProp", 482, VT_BSTR},
  };
  return kMap;
}
