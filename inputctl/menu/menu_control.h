// The menu control ("Menu.LuMenuU.1"): a one-line menu bar whose entries are the level-1
// rows of a dataset on the page (DataID); the rows after such a row, up to the next level-1
// row, make its popup menu, nested by their levels and drawn by the control. Pictures come
// from an image set (ImgDataID). A click on an entry without child rows, or a pick in a
// popup, fires OnClick with the entry's dataset row.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/peer_binding.h"
#include "inputctl/menu/menu_bar.h"
#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/web/page.h"
#include "platform/win/controls.h"
#include "platform/win/defs.h"
#include "platform/win/menu.h"

struct IMenuU : IDispatch {
  virtual HRESULT get_DataID(BSTR* value) = 0;
  virtual HRESULT put_DataID(BSTR value) = 0;
  virtual HRESULT get_ImgDataID(BSTR* value) = 0;
  virtual HRESULT put_ImgDataID(BSTR value) = 0;
  virtual HRESULT get_TextColumn(BSTR* value) = 0;
  virtual HRESULT put_TextColumn(BSTR value) = 0;
  virtual HRESULT get_LevelColumn(BSTR* value) = 0;
  virtual HRESULT put_LevelColumn(BSTR value) = 0;
  virtual HRESULT get_ImgIndexColumn(BSTR* value) = 0;
  virtual HRESULT put_ImgIndexColumn(BSTR value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_EnableColumn(BSTR* value) = 0;
  virtual HRESULT put_EnableColumn(BSTR value) = 0;
  virtual HRESULT get_InheritColor(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_InheritColor(VARIANT_BOOL value) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT get_HighLightColor(BSTR* value) = 0;
  virtual HRESULT put_HighLightColor(BSTR value) = 0;
  virtual HRESULT get_HighLightBackColor(BSTR* value) = 0;
  virtual HRESULT put_HighLightBackColor(BSTR value) = 0;
  virtual HRESULT get_DisableColor(BSTR* value) = 0;
  virtual HRESULT put_DisableColor(BSTR value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_ImgMarginAdjust(LONG* value) = 0;
  virtual HRESULT put_ImgMarginAdjust(LONG value) = 0;
  virtual HRESULT get_InternalMargin(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_InternalMargin(VARIANT_BOOL value) = 0;
  virtual HRESULT get_PopMenuMarginAdjust(LONG* value) = 0;
  virtual HRESULT put_PopMenuMarginAdjust(LONG value) = 0;
  virtual HRESULT get_LeftMargin(LONG* value) = 0;
  virtual HRESULT put_LeftMargin(LONG value) = 0;
  virtual HRESULT get_BorderStyle(SHORT* value) = 0;
  virtual HRESULT put_BorderStyle(SHORT value) = 0;
};
PLAT_INTERFACE_IID(IMenuU, IDispatch, "75D97BA9-F2DA-4172-8BE8-3218ECA56C46");

constexpr CLSID CLSID_LuMenuU = plat::GuidFromLiteral("31538FAB-8051-4CFA-ACA4-B2668718B6F8");
constexpr CLSID CLSID_LuMenuUPropPage =
    plat::GuidFromLiteral("CA1E0FDF-9E12-42DC-9EBE-1C3D6FC88C26");
constexpr IID DIID__IMenuUEvents = plat::GuidFromLiteral("42F958E6-1CD4-4A1D-BEF2-CF02A2D1EC13");
constexpr IID LIBID_LUMENUULib = plat::GuidFromLiteral("E9D851A8-C861-490D-8C9D-5A6F94106CDA");
constexpr std::u16string_view kLuMenuUProgID = u"Menu.LuMenuU.1";
constexpr std::u16string_view kLuMenuUModule = u"LuMenuU.dll";

// Dispids of IMenuU.
enum : DISPID {
  DISPID_MENU_DataID = 1,
  DISPID_MENU_ImgDataID = 2,
  DISPID_MENU_TextColumn = 3,
  DISPID_MENU_LevelColumn = 4,
  DISPID_MENU_ImgIndexColumn = 5,
  DISPID_MENU_FontName = 6,
  DISPID_MENU_FontSize = 7,
  DISPID_MENU_ErrorMsg = 8,
  DISPID_MENU_ErrorCode = 9,
  DISPID_MENU_EnableColumn = 10,
  DISPID_MENU_InheritColor = 11,
  DISPID_MENU_Reset = 12,
  DISPID_MENU_HighLightColor = 13,
  DISPID_MENU_HighLightBackColor = 14,
  DISPID_MENU_DisableColor = 15,
  DISPID_MENU_Version = 16,
  DISPID_MENU_ImgMarginAdjust = 17,
  DISPID_MENU_InternalMargin = 18,
  DISPID_MENU_PopMenuMarginAdjust = 19,
  DISPID_MENU_LeftMargin = 20,
  DISPID_MENU_BorderStyle = 21,
};

// Events of _IMenuUEvents.
enum : DISPID {
  DISPID_MENUEVT_OnError = 1,
  DISPID_MENUEVT_OnClick = 2,
};

// Error ids the menu reports.
constexpr LONG kMenuErrorNotFound = 50007;
constexpr LONG kMenuErrorNoButtons = 50013;
constexpr LONG kMenuErrorNoColumn = 50030;

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuMenuU();

// The menu's own message lookup: the Korean catalogue for 949, the Japanese one for 932 and
// the default one for any other code page, with no Chinese catalogue and no fallback; an
// empty text when the chosen catalogue is missing or has no text for the id.
std::u16string MenuMessageText(UINT code_page, UINT id);

class CLuMenuU : public plat::ComObject<plat::DispatchImpl<CLuMenuU, IMenuU>,
                                        IConnectionPointContainer, plat::ControlBase>,
                 public IImageSetLinkHandler {
 public:
  CLuMenuU();
  ~CLuMenuU() override;
  static std::span<const plat::DispMember<CLuMenuU>> DispMembers();

  // ---- IMenuU ----
  HRESULT get_DataID(BSTR* value) override;
  HRESULT put_DataID(BSTR value) override;
  HRESULT get_ImgDataID(BSTR* value) override;
  HRESULT put_ImgDataID(BSTR value) override;
  HRESULT get_TextColumn(BSTR* value) override;
  HRESULT put_TextColumn(BSTR value) override;
  HRESULT get_LevelColumn(BSTR* value) override;
  HRESULT put_LevelColumn(BSTR value) override;
  HRESULT get_ImgIndexColumn(BSTR* value) override;
  HRESULT put_ImgIndexColumn(BSTR value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_EnableColumn(BSTR* value) override;
  HRESULT put_EnableColumn(BSTR value) override;
  HRESULT get_InheritColor(VARIANT_BOOL* value) override;
  HRESULT put_InheritColor(VARIANT_BOOL value) override;
  HRESULT Reset() override;
  HRESULT get_HighLightColor(BSTR* value) override;
  HRESULT put_HighLightColor(BSTR value) override;
  HRESULT get_HighLightBackColor(BSTR* value) override;
  HRESULT put_HighLightBackColor(BSTR value) override;
  HRESULT get_DisableColor(BSTR* value) override;
  HRESULT put_DisableColor(BSTR value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_ImgMarginAdjust(LONG* value) override;
  HRESULT put_ImgMarginAdjust(LONG value) override;
  HRESULT get_InternalMargin(VARIANT_BOOL* value) override;
  HRESULT put_InternalMargin(VARIANT_BOOL value) override;
  HRESULT get_PopMenuMarginAdjust(LONG* value) override;
  HRESULT put_PopMenuMarginAdjust(LONG value) override;
  HRESULT get_LeftMargin(LONG* value) override;
  HRESULT put_LeftMargin(LONG value) override;
  HRESULT get_BorderStyle(SHORT* value) override;
  HRESULT put_BorderStyle(SHORT value) override;

  // ---- IConnectionPointContainer: _IMenuUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The page's site, persistence, window, drawing, keys ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Close(DWORD save_option) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT OnPropertiesLoaded() override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IMenuU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuMenuU; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuMenuUPropPage}; }
  IID DefaultEventsIid() override { return DIID__IMenuUEvents; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;

  // ---- IDataSetLinkHandler and IImageSetLinkHandler (dataset cookie 1, image set 2) ----
  HRESULT OnLoadStarted(LONG) override { return S_OK; }
  HRESULT OnLayoutChanged(LONG cookie, LONG columncount) override;
  HRESULT OnLoadProcess(LONG, LONG) override { return S_OK; }
  HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) override;
  HRESULT CanRowPosChange(LONG cookie, LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG, LONG) override { return S_OK; }
  HRESULT OnRowsetChanged(LONG cookie) override;
  HRESULT OnRowStatChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnRowInserted(LONG cookie, LONG row) override;
  HRESULT OnRowDeleted(LONG cookie, LONG row) override;
  HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) override;
  HRESULT OnImageSetLoadError(LONG) override { return E_NOTIMPL; }
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // ---- Entries, buttons and popups ----
  bool LoadMenuData();
  bool MakeButton();
  void ApplyFont();
  void ShowPopup(int index);
  // Fills menu from the rows from *cursor up to end (not included) at level; answers the
  // level of the row that ended it (below level), else level. *cursor ends on the last row
  // used.
  LONG BuildPopup(LONG* cursor, LONG end, LONG level, HMENU menu, int depth = 0);
  void OnMeasureItem(MEASUREITEMSTRUCT* item);
  void OnDrawItem(const DRAWITEMSTRUCT* item);
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }

  // ---- Views for tests ----
  const CMenuBar& Bar() const { return bar_; }
  CMenuBar& Bar() { return bar_; }
  const std::vector<CMenuItem>& PopupRecords() const { return popup_records_; }
  HWND ControlWindow() const { return hwnd_; }
  bool WasSet(DISPID id) const { return was_set_.count(id) != 0; }
  HFONT ControlFont() const { return font_; }
  UINT ControlCodePage() const { return code_page_; }
  UINT MessageCodePage() const { return message_code_page_; }
  LONG RowCount() const { return row_count_; }

  // ErrorCode, ErrorMsg ("[MENU-<id>] " + message + "\n" + detail), OnError.
  void ReportError(LONG id, std::u16string_view detail = {});
  void FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args = {});

 private:
  // Lets go of the page's dataset and image set (and their bindings): at Close, and at the end of a
  // control never closed.
  void ReleasePeers();
  void MarkSet(DISPID id) { was_set_.insert(id); }
  HRESULT PutText(DISPID id, BSTR value, std::u16string* field, int limit,
                  const char16_t* limit_name);
  void ReadCodePages();
  void ResetAndRepaint();
  // The bar laid out in the window's rectangle with the control font on a screen DC.
  void LayoutInWindow();
  RECT LayoutRect(LONG width, LONG height) const;
  LONG RowLevel(LONG row) const;
  CMenuItem RowRecord(LONG row) const;
  bool Disabled(LONG row) const;
  void MakeAmbientFont();
  COLORREF AmbientColour(DISPID id, COLORREF fallback) const;
  void OnMouseMove(POINT point);
  void OnLButtonDown(WPARAM keys, POINT point);

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::set<DISPID> was_set_;

  std::u16string data_id_, img_data_id_, text_column_, level_column_, img_index_column_;
  std::u16string enable_column_, font_name_, highlight_color_, highlight_back_color_;
  std::u16string disable_color_;
  FLOAT font_size_ = 0;
  VARIANT_BOOL inherit_color_ = VARIANT_FALSE;
  VARIANT_BOOL internal_margin_ = VARIANT_TRUE;
  LONG img_margin_adjust_ = 0, pop_menu_margin_adjust_ = 0, left_margin_ = 0;

  COLORREF back_colour_, text_colour_;  // recomputed at every paint
  COLORREF highlight_text_colour_, highlight_back_colour_, disabled_colour_;

  CDataSetBinding dataset_binding_{kMenuEntryBinding};
  CImageSetBinding image_binding_{kMenuPictureCookie};
  plat::CComPtr<IDataSetU> dataset_;
  plat::CComPtr<IImageSetU> image_set_;
  LONG row_count_ = -1;
  LONG text_col_ = -1, level_col_ = -1, image_col_ = -1, enable_col_ = -1;

  CMenuBar bar_;
  std::vector<CMenuItem> popup_records_;
  HMENU popup_ = nullptr;

  LONG error_code_ = 0;
  std::u16string error_msg_;
  UINT code_page_ = 0;
  UINT message_code_page_ = 0;
  HFONT font_ = nullptr;
  bool font_from_properties_ = false;
  bool focused_ = false;
  bool leave_requested_ = false;
  HBRUSH white_brush_ = nullptr;
  HWND hwnd_ = nullptr;
};
