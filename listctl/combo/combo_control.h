// The combo box control ("Combo.LuComboU.1"): a combo field over its own lists, with items
// from its list text (CBData) or from a dataset on the page (ComboDataID), a selection kept
// in step with the dataset's current row, and a value (BindColVal) read from the column
// BindColumn of the selected item. Its members, persistence and events follow one member
// table (combo_members.cpp); the item model is combo_items.h.
#pragma once

#include <bitset>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/colour.h"
#include "common/drop_target.h"
#include "common/key_crypt_driver.h"
#include "common/msg_resource.h"
#include "common/peer_binding.h"
#include "interfaces/dataset.h"
#include "listctl/combo/combo_items.h"
#include "listctl/combo/combo_theme.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/web/page.h"
#include "platform/win/defs.h"
#include "support/rare_block.h"

struct DRAWITEMSTRUCT;

struct IComboU : IDispatch {
  virtual HRESULT get_BindColumn(BSTR* value) = 0;
  virtual HRESULT put_BindColumn(BSTR value) = 0;
  virtual HRESULT get_BindColVal(BSTR* value) = 0;
  virtual HRESULT put_BindColVal(BSTR value) = 0;
  virtual HRESULT get_ComboDataID(BSTR* value) = 0;
  virtual HRESULT put_ComboDataID(BSTR value) = 0;
  virtual HRESULT get_CBData(BSTR* value) = 0;
  virtual HRESULT put_CBData(BSTR value) = 0;
  virtual HRESULT get_DisableBackColor(BSTR* value) = 0;
  virtual HRESULT put_DisableBackColor(BSTR value) = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Index(LONG* value) = 0;
  virtual HRESULT put_Index(LONG value) = 0;
  virtual HRESULT get_InheritColor(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_InheritColor(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SyncComboData(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SyncComboData(VARIANT_BOOL value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_Text(BSTR* value) = 0;
  virtual HRESULT put_Text(BSTR value) = 0;
  virtual HRESULT get_UpperCase(LONG* value) = 0;
  virtual HRESULT put_UpperCase(LONG value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_ComboStyle(LONG* value) = 0;
  virtual HRESULT put_ComboStyle(LONG value) = 0;
  virtual HRESULT get_IndexOfColumn(BSTR col_name, BSTR col_value, LONG* value) = 0;
  virtual HRESULT get_ValueOfIndex(BSTR col_name, LONG index, BSTR* value) = 0;
  virtual HRESULT get_ValueByColumn(BSTR src_col_name, BSTR src_col_val, BSTR tar_col_name,
                                    BSTR* value) = 0;
  virtual HRESULT DeleteData(LONG index) = 0;
  virtual HRESULT AddData(BSTR text) = 0;
  virtual HRESULT ClearData() = 0;
  virtual HRESULT ResetData() = 0;
  virtual HRESULT Focus() = 0;
  virtual HRESULT InsertData(LONG index, BSTR text) = 0;
  virtual HRESULT SetFont(BSTR name, FLOAT size) = 0;
  virtual HRESULT ShowList() = 0;
  virtual HRESULT get_SearchColumn(BSTR* value) = 0;
  virtual HRESULT put_SearchColumn(BSTR value) = 0;
  virtual HRESULT get_SortColumn(BSTR* value) = 0;
  virtual HRESULT put_SortColumn(BSTR value) = 0;
  virtual HRESULT get_Sort(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Sort(VARIANT_BOOL value) = 0;
  virtual HRESULT get_CBDataColumns(BSTR* value) = 0;
  virtual HRESULT put_CBDataColumns(BSTR value) = 0;
  virtual HRESULT get_EditExprFormat(BSTR* value) = 0;
  virtual HRESULT put_EditExprFormat(BSTR value) = 0;
  virtual HRESULT get_ListExprFormat(BSTR* value) = 0;
  virtual HRESULT put_ListExprFormat(BSTR value) = 0;
  virtual HRESULT get_MaxLength(LONG* value) = 0;
  virtual HRESULT put_MaxLength(LONG value) = 0;
  virtual HRESULT get_WantSelChgEvent(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_WantSelChgEvent(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HasListGridVertLine(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_HasListGridVertLine(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HasListGridHorizLine(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_HasListGridHorizLine(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ListCount(LONG* value) = 0;
  virtual HRESULT put_ListCount(LONG value) = 0;
  virtual HRESULT ShowSearchCol(LONG* count) = 0;
  virtual HRESULT get_DefaultString(BSTR* value) = 0;
  virtual HRESULT put_DefaultString(BSTR value) = 0;
  virtual HRESULT get_Cursor(BSTR* value) = 0;
  virtual HRESULT put_Cursor(BSTR value) = 0;
  virtual HRESULT get_Enable2(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable2(VARIANT_BOOL value) = 0;
  virtual HRESULT get_XPStyle(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_XPStyle(VARIANT_BOOL value) = 0;
  virtual HRESULT GetItemCount(LONG type, LONG* count) = 0;
  virtual HRESULT get_Language(LONG* value) = 0;
  virtual HRESULT put_Language(LONG value) = 0;
  virtual HRESULT get_SearchSelection(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SearchSelection(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ShowHeader(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ShowHeader(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HeaderBackColor(BSTR* value) = 0;
  virtual HRESULT put_HeaderBackColor(BSTR value) = 0;
  virtual HRESULT get_HeaderTextColor(BSTR* value) = 0;
  virtual HRESULT put_HeaderTextColor(BSTR value) = 0;
  virtual HRESULT get_HeaderAlign(SHORT* value) = 0;
  virtual HRESULT put_HeaderAlign(SHORT value) = 0;
  virtual HRESULT get_HeaderFontName(BSTR* value) = 0;
  virtual HRESULT put_HeaderFontName(BSTR value) = 0;
  virtual HRESULT get_HeaderFontSize(FLOAT* value) = 0;
  virtual HRESULT put_HeaderFontSize(FLOAT value) = 0;
  virtual HRESULT get_HeaderHeight(SHORT* value) = 0;
  virtual HRESULT put_HeaderHeight(SHORT value) = 0;
  virtual HRESULT get_HasHeaderHLine(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_HasHeaderHLine(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HeaderBorderStyle(SHORT* value) = 0;
  virtual HRESULT put_HeaderBorderStyle(SHORT value) = 0;
  virtual HRESULT get_HeaderColumnName(BSTR* value) = 0;
  virtual HRESULT put_HeaderColumnName(BSTR value) = 0;
  virtual HRESULT get_Edit(BSTR* value) = 0;
  virtual HRESULT put_Edit(BSTR value) = 0;
  virtual HRESULT get_UseNPKCrypt(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UseNPKCrypt(VARIANT_BOOL value) = 0;
};
PLAT_INTERFACE_IID(IComboU, IDispatch, "45398355-43EA-4059-8049-2FDED995CED1");

constexpr CLSID CLSID_LuComboU = plat::GuidFromLiteral("BB4533A0-85E0-4657-9BF2-E8E7B100D47E");
constexpr CLSID CLSID_LuComboUPropPage =
    plat::GuidFromLiteral("EF6B2E1D-9417-4D40-860C-60A8438BD62C");
constexpr IID DIID__IComboUEvents = plat::GuidFromLiteral("BA6C103C-3581-450B-9602-7555820076C5");
constexpr IID LIBID_COMBOULib = plat::GuidFromLiteral("0014F3EE-CD40-475B-8B30-050C98019D69");
constexpr std::u16string_view kLuComboUProgID = u"Combo.LuComboU.1";
constexpr std::u16string_view kLuComboUModule = u"LuComboU.dll";

// Dispids of IComboU.
enum : DISPID {
  DISPID_COMBO_BindColumn = 1,
  DISPID_COMBO_BindColVal = 2,
  DISPID_COMBO_CBDataColumns = 3,
  DISPID_COMBO_SearchColumn = 4,
  DISPID_COMBO_SortColumn = 5,
  DISPID_COMBO_ComboDataID = 6,
  DISPID_COMBO_ComboStyle = 7,
  DISPID_COMBO_CBData = 8,
  DISPID_COMBO_DisableBackColor = 9,
  DISPID_COMBO_ErrorCode = 10,
  DISPID_COMBO_ErrorMsg = 11,
  DISPID_COMBO_FontName = 12,
  DISPID_COMBO_FontSize = 13,
  DISPID_COMBO_Index = 14,
  DISPID_COMBO_IndexOfColumn = 15,
  DISPID_COMBO_InheritColor = 16,
  DISPID_COMBO_Sort = 17,
  DISPID_COMBO_SyncComboData = 18,
  DISPID_COMBO_ValueOfIndex = 20,
  DISPID_COMBO_ValueByColumn = 21,
  DISPID_COMBO_EditExprFormat = 22,
  DISPID_COMBO_ListExprFormat = 23,
  DISPID_COMBO_UpperCase = 24,
  DISPID_COMBO_MaxLength = 25,
  DISPID_COMBO_WantSelChgEvent = 26,
  DISPID_COMBO_ListCount = 27,
  DISPID_COMBO_ShowSearchCol = 28,
  DISPID_COMBO_DefaultString = 29,
  DISPID_COMBO_Cursor = 30,
  DISPID_COMBO_Enable2 = 31,
  DISPID_COMBO_XPStyle = 32,
  DISPID_COMBO_Language = 33,
  DISPID_COMBO_UseNPKCrypt = 34,
  DISPID_COMBO_AddData = 50,
  DISPID_COMBO_InsertData = 51,
  DISPID_COMBO_DeleteData = 52,
  DISPID_COMBO_ClearData = 53,
  DISPID_COMBO_ResetData = 54,
  DISPID_COMBO_Focus = 55,
  DISPID_COMBO_SetFont = 56,
  DISPID_COMBO_HasListGridVertLine = 57,
  DISPID_COMBO_HasListGridHorizLine = 58,
  DISPID_COMBO_GetItemCount = 59,
  DISPID_COMBO_SearchSelection = 60,
  DISPID_COMBO_ShowList = 61,
  DISPID_COMBO_ShowHeader = 62,
  DISPID_COMBO_HeaderBackColor = 63,
  DISPID_COMBO_HeaderTextColor = 64,
  DISPID_COMBO_HeaderAlign = 65,
  DISPID_COMBO_HeaderFontName = 66,
  DISPID_COMBO_HeaderFontSize = 67,
  DISPID_COMBO_HeaderHeight = 68,
  DISPID_COMBO_HasHeaderHLine = 69,
  DISPID_COMBO_HeaderBorderStyle = 70,
  DISPID_COMBO_HeaderColumnName = 71,
  DISPID_COMBO_Edit = 72,
  DISPID_COMBO_Version = 700,
  DISPID_COMBO_Enable = -514,
  DISPID_COMBO_Text = -517,
};

// Events of _IComboUEvents.
enum : DISPID {
  DISPID_COMBOEVT_OnError = 1,
  DISPID_COMBOEVT_OnCloseUp = 2,
  DISPID_COMBOEVT_OnDropDown = 3,
  DISPID_COMBOEVT_OnKeyDown = 4,
  DISPID_COMBOEVT_OnKillFocus = 5,
  DISPID_COMBOEVT_OnSelChange = 6,
  DISPID_COMBOEVT_OnEditUpdate = 7,
  DISPID_COMBOEVT_OnKeyUp = 8,
  DISPID_COMBOEVT_OnSetFocus = 9,
  DISPID_COMBOEVT_OnSearchSuccess = 10,
  DISPID_COMBOEVT_OnSearchFail = 11,
  DISPID_COMBOEVT_OnSelChange2 = 12,
  DISPID_COMBOEVT_OnDataDropAfter = 13,
};

// Error ids the combo reports.
constexpr LONG kComboErrorNoDataSet = 50008;
constexpr LONG kComboErrorKeyCrypt = 50083;
// Message id of the default face name.
constexpr UINT kComboFaceMessage = 903;
// Child window ids: the field, and the drop-down windows (main list, search list, header).
constexpr int kComboFieldId = 1;
constexpr int kComboListId = 101;
constexpr int kComboSearchListId = 102;
constexpr int kComboHeaderId = 103;

class CLuComboU;

// One drop-down window of the combo, subclassed after creation: the main list, the search
// list (search flag 1) or the header row.
struct CDropListWindow {
  HWND hwnd = nullptr;
  CLuComboU* owner = nullptr;
  int search = 0;
  // The entry restored when the window is hidden by other means than a pick.
  LONG saved = -1;
  // Set while the control hides the window after a pick, so that the restore does not happen.
  bool hiding = false;
  WNDPROC proc = nullptr;
};

// What the size of an open list depends on.
struct ComboListMetrics {
  LONG item_height = 0;    // the field's list item height
  LONG list_height = 400;  // the list height of the control
  LONG list_width = 0;     // the list width (the display columns', or the widest text)
  LONG control_width = 0;  // the control width (the field's dropped width from 2000 on)
  LONG list_count = -1;    // ListCount
  LONG count = 0;          // entries: the items (main list) or the matches (search list)
  bool search = false;
};
// The width and height of an open list.
SIZE MeasureComboList(const ComboListMetrics& m);

// Where an open list and its header row go, in screen coordinates.
struct ComboListPlace {
  RECT list{};
  RECT header{};  // empty without a header row
  bool above = false;
};
// field: the field's screen rectangle; header_height: HeaderHeight (0: no header row);
// desktop_bottom and virtual_width: the desktop's bottom and the virtual screen's width.
ComboListPlace PlaceComboList(const RECT& field, SIZE list, LONG header_height, LONG desktop_bottom,
                              LONG virtual_width);

// One member of IComboU: its dispatch entry, and how the property bag treats it: VARTYPE of
// the bag value, place in the load order and in the save order (0: not loaded / not saved).
template <class T>
struct ComboMember {
  plat::DispMember<T> member;
  VARTYPE bag_vt;
  int load_rank;
  int save_rank;
};

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuComboU();

class CLuComboU : public plat::ComObject<plat::DispatchImpl<CLuComboU, IComboU>,
                                         IConnectionPointContainer, plat::ControlBase>,
                  public IDataSetLinkHandler {
 public:
  CLuComboU();
  ~CLuComboU() override;
  // The member table in interface order, and its dispatch view.
  static std::span<const ComboMember<CLuComboU>> Members();
  static std::span<const plat::DispMember<CLuComboU>> DispMembers();

  // ---- IComboU ----
  HRESULT get_BindColumn(BSTR* value) override;
  HRESULT put_BindColumn(BSTR value) override;
  HRESULT get_BindColVal(BSTR* value) override;
  HRESULT put_BindColVal(BSTR value) override;
  HRESULT get_ComboDataID(BSTR* value) override;
  HRESULT put_ComboDataID(BSTR value) override;
  HRESULT get_CBData(BSTR* value) override;
  HRESULT put_CBData(BSTR value) override;
  HRESULT get_DisableBackColor(BSTR* value) override;
  HRESULT put_DisableBackColor(BSTR value) override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT get_Index(LONG* value) override;
  HRESULT put_Index(LONG value) override;
  HRESULT get_InheritColor(VARIANT_BOOL* value) override;
  HRESULT put_InheritColor(VARIANT_BOOL value) override;
  HRESULT get_SyncComboData(VARIANT_BOOL* value) override;
  HRESULT put_SyncComboData(VARIANT_BOOL value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_Text(BSTR* value) override;
  HRESULT put_Text(BSTR value) override;
  HRESULT get_UpperCase(LONG* value) override;
  HRESULT put_UpperCase(LONG value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_ComboStyle(LONG* value) override;
  HRESULT put_ComboStyle(LONG value) override;
  HRESULT get_IndexOfColumn(BSTR col_name, BSTR col_value, LONG* value) override;
  HRESULT get_ValueOfIndex(BSTR col_name, LONG index, BSTR* value) override;
  HRESULT get_ValueByColumn(BSTR src_col_name, BSTR src_col_val, BSTR tar_col_name,
                            BSTR* value) override;
  HRESULT DeleteData(LONG index) override;
  HRESULT AddData(BSTR text) override;
  HRESULT ClearData() override;
  HRESULT ResetData() override;
  HRESULT Focus() override;
  HRESULT InsertData(LONG index, BSTR text) override;
  HRESULT SetFont(BSTR name, FLOAT size) override;
  HRESULT ShowList() override;
  HRESULT get_SearchColumn(BSTR* value) override;
  HRESULT put_SearchColumn(BSTR value) override;
  HRESULT get_SortColumn(BSTR* value) override;
  HRESULT put_SortColumn(BSTR value) override;
  HRESULT get_Sort(VARIANT_BOOL* value) override;
  HRESULT put_Sort(VARIANT_BOOL value) override;
  HRESULT get_CBDataColumns(BSTR* value) override;
  HRESULT put_CBDataColumns(BSTR value) override;
  HRESULT get_EditExprFormat(BSTR* value) override;
  HRESULT put_EditExprFormat(BSTR value) override;
  HRESULT get_ListExprFormat(BSTR* value) override;
  HRESULT put_ListExprFormat(BSTR value) override;
  HRESULT get_MaxLength(LONG* value) override;
  HRESULT put_MaxLength(LONG value) override;
  HRESULT get_WantSelChgEvent(VARIANT_BOOL* value) override;
  HRESULT put_WantSelChgEvent(VARIANT_BOOL value) override;
  HRESULT get_HasListGridVertLine(VARIANT_BOOL* value) override;
  HRESULT put_HasListGridVertLine(VARIANT_BOOL value) override;
  HRESULT get_HasListGridHorizLine(VARIANT_BOOL* value) override;
  HRESULT put_HasListGridHorizLine(VARIANT_BOOL value) override;
  HRESULT get_ListCount(LONG* value) override;
  HRESULT put_ListCount(LONG value) override;
  HRESULT ShowSearchCol(LONG* count) override;
  HRESULT get_DefaultString(BSTR* value) override;
  HRESULT put_DefaultString(BSTR value) override;
  HRESULT get_Cursor(BSTR* value) override;
  HRESULT put_Cursor(BSTR value) override;
  HRESULT get_Enable2(VARIANT_BOOL* value) override;
  HRESULT put_Enable2(VARIANT_BOOL value) override;
  HRESULT get_XPStyle(VARIANT_BOOL* value) override;
  HRESULT put_XPStyle(VARIANT_BOOL value) override;
  HRESULT GetItemCount(LONG type, LONG* count) override;
  HRESULT get_Language(LONG* value) override;
  HRESULT put_Language(LONG value) override;
  HRESULT get_SearchSelection(VARIANT_BOOL* value) override;
  HRESULT put_SearchSelection(VARIANT_BOOL value) override;
  HRESULT get_ShowHeader(VARIANT_BOOL* value) override;
  HRESULT put_ShowHeader(VARIANT_BOOL value) override;
  HRESULT get_HeaderBackColor(BSTR* value) override;
  HRESULT put_HeaderBackColor(BSTR value) override;
  HRESULT get_HeaderTextColor(BSTR* value) override;
  HRESULT put_HeaderTextColor(BSTR value) override;
  HRESULT get_HeaderAlign(SHORT* value) override;
  HRESULT put_HeaderAlign(SHORT value) override;
  HRESULT get_HeaderFontName(BSTR* value) override;
  HRESULT put_HeaderFontName(BSTR value) override;
  HRESULT get_HeaderFontSize(FLOAT* value) override;
  HRESULT put_HeaderFontSize(FLOAT value) override;
  HRESULT get_HeaderHeight(SHORT* value) override;
  HRESULT put_HeaderHeight(SHORT value) override;
  HRESULT get_HasHeaderHLine(VARIANT_BOOL* value) override;
  HRESULT put_HasHeaderHLine(VARIANT_BOOL value) override;
  HRESULT get_HeaderBorderStyle(SHORT* value) override;
  HRESULT put_HeaderBorderStyle(SHORT value) override;
  HRESULT get_HeaderColumnName(BSTR* value) override;
  HRESULT put_HeaderColumnName(BSTR value) override;
  HRESULT get_Edit(BSTR* value) override;
  HRESULT put_Edit(BSTR value) override;
  HRESULT get_UseNPKCrypt(VARIANT_BOOL* value) override;
  HRESULT put_UseNPKCrypt(VARIANT_BOOL value) override;

  // ---- IConnectionPointContainer: _IComboUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The page's site, persistence, extent, window ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Close(DWORD save_option) override;
  // Saves the was-set properties, in the save order, each as its read returns it.
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IComboU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuComboU; }
  IID DefaultEventsIid() override { return DIID__IComboUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuComboUPropPage}; }
  // The face, drawn through the view object while the field exists.
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  // The keystroke filter runs before the container sees a key.
  HRESULT TranslateAccelerator(MSG* msg) override;
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;

  // ---- IDataSetLinkHandler (the item dataset, cookie 1) ----
  HRESULT OnLoadStarted(LONG cookie) override;
  HRESULT OnLayoutChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnLoadProcess(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) override;
  HRESULT CanRowPosChange(LONG cookie, LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG cookie, LONG row) override;
  HRESULT OnRowsetChanged(LONG cookie) override;
  HRESULT OnRowStatChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnRowInserted(LONG cookie, LONG row) override;
  HRESULT OnRowDeleted(LONG cookie, LONG row) override;
  HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) override;
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // ---- Selection and lists ----
  // With keep_list the main list keeps its entries (the field is reset all the same).
  void ResetListWindows(bool keep_list = false);
  // Fills the main list with the shown items' texts (remembered when the list was empty
  // before), unless list_filled says it holds them already; then the selection and the
  // list's width.
  void FillList(bool list_filled = false);
  // Brings the main list to the shown items' texts when it holds the remembered texts and
  // they differ by at most one entry added or removed: that entry alone is added or removed.
  // False (the list untouched) otherwise.
  bool UpdateListInPlace();
  void SetFieldText(LONG position, bool from_search_list);
  void SelectItem(LONG position);
  void CommitSelection();
  void SyncDataSetRow(LONG position);
  void SyncFromDataSet();
  LONG PositionOfItem(LONG load_position) const { return items_.PositionOfItem(load_position); }
  void RebuildItems();

  // ---- Drop-down lists, search and keys ----
  SIZE MeasureList(bool search, LONG width);
  // Show mode (search null): opens the main list, answers ListCount. Search mode: the search
  // for the text, answers the number of matches (0 or 1 as the search decides).
  LONG DropDownOrSearch(const std::u16string* search_text);
  void NotifyDropDown();
  void CloseDropDown(bool compare_with_index);
  // S_OK: consumed; S_FALSE: let through to the window; else the container's answer.
  HRESULT PreTranslateKey(MSG* msg);
  LRESULT OnListMessage(CDropListWindow& list, UINT message, WPARAM wParam, LPARAM lParam,
                        bool* handled);

  // ---- Painting ----
  void DrawListItem(const DRAWITEMSTRUCT& item);
  void DrawSearchItem(const DRAWITEMSTRUCT& item);
  void BuildHeaderFont();
  void DrawHeader();
  void DrawFace(HDC dc, const RECT& bounds);

  // ---- Views for tests and the lists ----
  const CComboItems& Items() const { return items_; }
  HWND ControlWindow() const { return hwnd_; }
  HWND FieldWindow() const { return field_; }
  HWND EditWindow() const { return edit_; }
  // The drop-down windows are made when first asked for (see MakeDropWindows).
  HWND MainList() {
    MakeDropWindows();
    return list_;
  }
  HWND SearchList() {
    MakeDropWindows();
    return Drops().search_list.hwnd;
  }
  HWND HeaderWindow() {
    MakeDropWindows();
    return Drops().header.hwnd;
  }
  bool Dropped() const { return dropped_; }
  const std::vector<LONG>& Matches() const { return Drops().matches; }
  HFONT HeaderFont() const { return header_font_; }
  COLORREF DisabledColour() const { return disable_colour_; }
  CDropTarget* FieldDropTarget() const { return drop_target_.get(); }
  IDataSetU* ItemDataSet() const { return dataset_.get(); }
  bool ItemsReady() const { return items_ready_; }
  bool RowMoveEcho() const { return row_move_echo_; }
  LONG StoredIndex() const { return index_; }
  bool WasSet(DISPID id) const {
    const int bit = SetBit(id);
    return bit >= 0 && was_set_.test(static_cast<size_t>(bit));
  }
  UINT ControlCodePage() const { return code_page_; }
  UINT MessageCodePage() const { return message_code_page_; }
  LONG ListHeight() const { return list_height_; }
  LONG ItemHeight() const { return item_height_; }
  LONG ListWidth() const { return list_width_; }
  HFONT FieldFont() const { return field_font_; }
  // The keyboard-protection driver (tests put a double in its place).
  CKeyCryptDriver& KeyCrypt() {
    if (!key_crypt_) key_crypt_ = std::make_unique<CKeyCryptDriver>();
    return *key_crypt_;
  }

  // ErrorCode, ErrorMsg ("[COMB-<id>] " + message + "\n" + detail), OnError.
  void ReportError(LONG id, std::u16string_view detail = {});
  void FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args = {});

  // The control window's and the field's messages (the field's first).
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnFieldMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  WNDPROC FieldDefaultProc() const { return field_proc_; }
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }

 private:
  // Lets go of the items and the dataset (and its binding): at Close, and at the end of a control
  // never closed.
  void ReleasePeers();
  ComboItemSettings Settings() const;
  // The bit of a member in was_set_: Enable, the members 1 to 126, Text; -1 for others.
  static int SetBit(DISPID id) {
    if (id == DISPID_COMBO_Enable) return 0;
    if (id == DISPID_COMBO_Text) return 127;
    return id > 0 && id < 127 ? static_cast<int>(id) : -1;
  }
  void MarkSet(DISPID id) {
    if (const int bit = SetBit(id); bit >= 0) was_set_.set(static_cast<size_t>(bit));
  }
  // FontName: the face set, or the default face (read on first need).
  const std::u16string& FaceName();
  bool FieldExists() const { return field_ != nullptr; }
  // The main list's selection; -1 without a list or a selection.
  LONG ListSelection() const;
  HRESULT PutText(DISPID id, BSTR value, std::u16string* field, int limit,
                  const char16_t* limit_name);
  void OnCreate();
  void FieldSetup();
  void OnFieldDestroy();
  void BuildFont();
  void BuildAmbientFont();
  // Gives the field (and its lists) the shared font of the description, in the Unicode code
  // pages' face.
  void ApplyFieldFont(LOGFONTW description);
  void SetItemHeight();
  LONG FieldTextHeight();
  void ApplyEnable(bool from_enable2);
  // A rebuild of the items from the dataset and of the main list; for a row notice
  // (in_place) the list takes only what changed when it can (see UpdateListInPlace).
  void RebuildFromDataSet(bool in_place = false);
  void ReadCodePages();
  HRESULT PutItem(LONG index, BSTR text, bool insert);
  LRESULT OnSetCursor();
  // Drop-down windows. A field made leaves them due: they are made on first need (a drop, a
  // search, a key or wheel turn that moves the selection, an item entered), and until then
  // the main list is the empty list they would be, answered by SendToMainList.
  void CreateDropWindows();
  void MakeDropWindows();
  void DestroyDropWindows();
  // The field has its drop-down windows, made or due.
  bool HasLists() const { return list_ != nullptr || lists_due_; }
  // A message to the main list; while the lists are due, the empty list's answer to the
  // messages of the field's setup and selection, and the lists are made for any other.
  LRESULT SendToMainList(UINT message, WPARAM wParam, LPARAM lParam);
  bool ListVisible() const;
  void OpenMainList();
  void PlaceList(CDropListWindow& list, SIZE size);
  // Measures and places again the list that is open (after its items were rebuilt).
  void PlaceOpenList();
  void HideList(CDropListWindow& list, bool after_pick);
  LONG ListCountOf(HWND list) const;
  LONG CurrentOf(HWND list) const;
  void CommitEntry(CDropListWindow& list, LONG entry);
  LRESULT OnListButtonDown(CDropListWindow& list, LPARAM lParam);
  LRESULT OnListKeyDown(CDropListWindow& list, WPARAM key);
  HRESULT KeyToContainer(MSG* msg);
  std::u16string EditText() const;
  void ApplyLanguage();
  LRESULT OnFieldDrop(UINT message, const DropInfo* info);
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);
  // Colours.
  void TakeColours(bool make_brush);
  LRESULT OnCtlColor(UINT message, HDC dc, bool* handled);
  void DrawRow(const DRAWITEMSTRUCT& item, const CComboItem* combo_item);

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  // The members a write has set (see SetBit).
  std::bitset<128> was_set_;

  // Property values.
  std::u16string bind_column_, combo_data_id_, cb_data_, font_name_, cb_data_columns_;
  // Texts that few pages set, in a block made on the first write; until then they read
  // empty. A page holds thousands of combos.
  struct RareTexts {
    std::u16string bind_col_val, disable_back_color, search_column, sort_column;
    std::u16string edit_expr_format, list_expr_format, default_string;
    std::u16string header_back_color, header_text_color, header_font_name, header_column_name;
    std::u16string error_msg;
  };
  const RareTexts& Texts() const { return texts_.Read(); }
  RareTexts& MutableTexts() { return texts_.Write(); }
  support::RareBlock<RareTexts> texts_;
  SHORT enable_ = -1, inherit_color_ = 0, sync_combo_data_ = -1, sort_ = 0, use_npk_crypt_ = 0;
  SHORT want_sel_chg_ = 0, vert_line_ = 1, horiz_line_ = 1, show_header_ = 0, header_hline_ = 1;
  SHORT search_selection_ = -1, xp_style_ = 0;
  LONG index_ = -1, upper_case_ = 0, combo_style_ = kComboMultiList, max_length_ = 0;
  LONG list_count_ = -1, language_ = -1, cursor_ = -1, edit_mode_ = 1;
  FLOAT font_size_ = 9.0f, header_font_size_ = 9.0f;
  SHORT header_align_ = 1, header_height_ = 30, header_border_style_ = 1;
  LONG error_code_ = 0;
  bool enable2_lock_ = false;
  bool font_chosen_ = false;
  // FontName: font_name_ holds the default face once face_known_ (see FaceName).
  bool face_known_ = false;
  // The disabled colour keeps the parse failure value (-1) of an unreadable DisableBackColor.
  COLORREF disable_colour_ = 0xFFFFFF, header_back_colour_ = 0xFFFFFF, header_text_colour_ = 0;
  COLORREF text_colour_ = 0, back_colour_ = 0xFFFFFF;
  COLORREF current_text_ = 0, current_back_ = 0xFFFFFF;
  HBRUSH back_brush_ = nullptr;
  HBRUSH disable_brush_ = nullptr;
  HPEN grid_pen_ = nullptr;
  HFONT header_font_ = nullptr;

  UINT code_page_ = 0;
  UINT message_code_page_ = 0;
  LONG control_width_ = 200;
  LONG list_width_ = 200;
  LONG list_height_ = 400;
  LONG item_height_ = 0;
  RECT last_rect_{};

  HWND hwnd_ = nullptr;
  HWND field_ = nullptr;
  HWND edit_ = nullptr;
  HWND list_ = nullptr;
  // The drop-down windows are due (see MakeDropWindows); the item height the control would
  // have answered their measuring at the field's creation; set while they are being made;
  // the list item heights set while they were due, in order (a list keeps only heights
  // it accepts).
  bool lists_due_ = false;
  LONG item_height_at_field_ = 0;
  bool making_lists_ = false;
  std::vector<LONG> due_item_heights_;
  // The drop-down windows and what they show, in a block made with the windows (or by the
  // first fill of the main list): most combos of a page never drop. Until then they read as
  // no windows, no remembered texts and no matches.
  struct DropLists {
    CDropListWindow main_list;
    // The main list's texts as the last fill of an empty list left them (one block, and the
    // end of each text in it); known until anything else changes the list.
    std::u16string list_chars;
    std::vector<uint32_t> list_ends;
    bool list_known = false;
    CDropListWindow search_list;
    CDropListWindow header;
    // The matches of the last search (display positions, in order).
    std::vector<LONG> matches;
  };
  const DropLists& Drops() const { return drops_.Read(); }
  DropLists& MutableDrops() { return drops_.Write(); }
  // The remembered texts of the main list no longer tell what it holds.
  void ForgetListTexts() {
    if (drops_.Made()) drops_.Write().list_known = false;
  }
  support::RareBlock<DropLists> drops_;
  std::unique_ptr<CDropTarget> drop_target_;
  std::unique_ptr<CThemeHandle> theme_;
  bool hot_ = false;
  // Set while the control writes the field's text itself, so that the edit's update notice
  // is not taken for typing.
  bool setting_field_text_ = false;
  WNDPROC field_proc_ = nullptr;
  HFONT field_font_ = nullptr;

  CComboItems items_;
  CDataSetBinding binding_{kComboItemBinding};
  plat::CComPtr<IDataSetU> dataset_;
  bool items_ready_ = false;
  bool row_move_echo_ = false;
  bool pick_ = true;
  // The drop-down state: dropped, the main list's selection when it opened.
  bool dropped_ = false;
  LONG selection_at_open_ = -1;
  // The keyboard-protection driver, made when first needed (few pages ask for it).
  std::unique_ptr<CKeyCryptDriver> key_crypt_;
};
