// The radio group control ("Radio.LuRadioU.1"): radio items from its Format text or from an
// item dataset on the page (RadioDataID), one owner-drawn child button per item on a grid of
// Cols columns, and the chosen item followed in and written back to the current row of a
// value dataset (DataID: DataColumn takes the text, CodeColumn the code). Script reads the
// choice through DataValue and CodeValue and hears of it through OnSelChange and OnClick,
// which are posted and so arrive after the write-back.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/peer_binding.h"
#include "inputctl/radio/radio_items.h"
#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/web/page.h"
#include "platform/win/defs.h"
#include "platform/win/messages.h"

struct IRadioU : IDispatch {
  virtual HRESULT get_Format(BSTR* value) = 0;
  virtual HRESULT put_Format(BSTR value) = 0;
  virtual HRESULT get_Cols(LONG* value) = 0;
  virtual HRESULT put_Cols(LONG value) = 0;
  virtual HRESULT get_DataID(BSTR* value) = 0;
  virtual HRESULT put_DataID(BSTR value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_CodeColumn(BSTR* value) = 0;
  virtual HRESULT put_CodeColumn(BSTR value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_TextColor(BSTR* value) = 0;
  virtual HRESULT put_TextColor(BSTR value) = 0;
  virtual HRESULT get_BackColor(BSTR* value) = 0;
  virtual HRESULT put_BackColor(BSTR value) = 0;
  virtual HRESULT Focus() = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT get_RadioDataID(BSTR* value) = 0;
  virtual HRESULT put_RadioDataID(BSTR value) = 0;
  virtual HRESULT get_CodeRColumn(BSTR* value) = 0;
  virtual HRESULT put_CodeRColumn(BSTR value) = 0;
  virtual HRESULT get_DataValue(BSTR* value) = 0;
  virtual HRESULT put_DataValue(BSTR value) = 0;
  virtual HRESULT get_CodeValue(BSTR* value) = 0;
  virtual HRESULT put_CodeValue(BSTR value) = 0;
  virtual HRESULT get_DataColumn(BSTR* value) = 0;
  virtual HRESULT put_DataColumn(BSTR value) = 0;
  virtual HRESULT get_DataRColumn(BSTR* value) = 0;
  virtual HRESULT put_DataRColumn(BSTR value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_AutoMargin(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_AutoMargin(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisabledColumn(BSTR* value) = 0;
  virtual HRESULT put_DisabledColumn(BSTR value) = 0;
  virtual HRESULT DisableRadioItem(BSTR item) = 0;
};
PLAT_INTERFACE_IID(IRadioU, IDispatch, "6C81A7D3-3BC0-4EF0-815D-FE58F59DCC39");

constexpr CLSID CLSID_LuRadioU = plat::GuidFromLiteral("F73C0958-D8FE-43A5-9BB0-0F651C5A2BCC");
constexpr CLSID CLSID_LuRadioUPropPage =
    plat::GuidFromLiteral("9BDDAD16-293E-4EE7-A9AF-B4D61C41F85B");
constexpr IID DIID__IRadioUEvents = plat::GuidFromLiteral("1E1FB086-EB61-4A6D-89BD-AC479E000499");
constexpr IID LIBID_LURADIOULib = plat::GuidFromLiteral("F67648CE-41B3-4277-A4BD-C6CFCBD929A0");
constexpr std::u16string_view kLuRadioUProgID = u"Radio.LuRadioU.1";
constexpr std::u16string_view kLuRadioUModule = u"LuRadioU.dll";

// Dispids of IRadioU.
enum : DISPID {
  DISPID_RADIO_Format = 1,
  DISPID_RADIO_Cols = 2,
  DISPID_RADIO_DataID = 3,
  DISPID_RADIO_FontName = 4,
  DISPID_RADIO_FontSize = 5,
  DISPID_RADIO_CodeColumn = 6,
  DISPID_RADIO_ErrorMsg = 7,
  DISPID_RADIO_ErrorCode = 8,
  DISPID_RADIO_Focus = 9,
  DISPID_RADIO_Reset = 10,
  DISPID_RADIO_RadioDataID = 11,
  DISPID_RADIO_CodeRColumn = 12,
  DISPID_RADIO_DataValue = 13,
  DISPID_RADIO_CodeValue = 14,
  DISPID_RADIO_DataColumn = 15,
  DISPID_RADIO_DataRColumn = 16,
  DISPID_RADIO_TextColor = 17,
  DISPID_RADIO_BackColor = 18,
  DISPID_RADIO_AutoMargin = 21,
  DISPID_RADIO_DisabledColumn = 22,
  DISPID_RADIO_DisableRadioItem = 23,
  DISPID_RADIO_Version = 700,
  DISPID_RADIO_Enable = -514,
};

// Events of _IRadioUEvents.
enum : DISPID {
  DISPID_RADIOEVT_OnError = 2,
  DISPID_RADIOEVT_OnSelChange = 3,
  DISPID_RADIOEVT_OnClick = 4,
};

// Error ids the radio group reports.
constexpr LONG kRadioErrorCodeColumn = 50002;
constexpr LONG kRadioErrorDataColumn = 50003;
constexpr LONG kRadioErrorNoDataSet = 50007;
constexpr LONG kRadioErrorNoTextColumn = 50059;
constexpr LONG kRadioErrorNoItemDataSet = 50062;

// Messages of the control window: an item is selected or clicked (wParam: the item's index
// from 1), and the posted events.
constexpr UINT kRadioItemSelect = WM_USER + 1;
constexpr UINT kRadioItemClick = WM_USER + 2;
constexpr UINT kRadioFireSelChange = WM_USER + 100;
constexpr UINT kRadioFireClick = WM_USER + 101;

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuRadioU();

class CLuRadioU;

// One item window: an owner-drawn "button" child whose clicks reach the group first.
class CRadioButton {
 public:
  CRadioButton(CLuRadioU* owner, const CRadioItem& item, int id, const RECT& cell, HWND parent);
  ~CRadioButton();
  CRadioButton(const CRadioButton&) = delete;
  CRadioButton& operator=(const CRadioButton&) = delete;

  // Redraws the radio mark (and the text when asked) on the window's own device context.
  void DrawCheck(bool checked, bool with_text);
  HWND Window() const { return hwnd_; }
  int Id() const { return id_; }

  std::u16string text, code;
  RECT radio_rect{}, text_rect{}, item_rect{};
  bool pending_select = true;  // a click on the focused button counts as a new selection
  bool disabled = false;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam);

  CLuRadioU* owner_;
  int id_;
  HWND hwnd_ = nullptr;
  WNDPROC previous_ = nullptr;
};

class CLuRadioU : public plat::ComObject<plat::DispatchImpl<CLuRadioU, IRadioU>,
                                         IConnectionPointContainer, plat::ControlBase>,
                  public IDataSetLinkHandler {
 public:
  CLuRadioU();
  ~CLuRadioU() override;
  static std::span<const plat::DispMember<CLuRadioU>> DispMembers();

  // ---- IRadioU ----
  HRESULT get_Format(BSTR* value) override;
  HRESULT put_Format(BSTR value) override;
  HRESULT get_Cols(LONG* value) override;
  HRESULT put_Cols(LONG value) override;
  HRESULT get_DataID(BSTR* value) override;
  HRESULT put_DataID(BSTR value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_CodeColumn(BSTR* value) override;
  HRESULT put_CodeColumn(BSTR value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_TextColor(BSTR* value) override;
  HRESULT put_TextColor(BSTR value) override;
  HRESULT get_BackColor(BSTR* value) override;
  HRESULT put_BackColor(BSTR value) override;
  HRESULT Focus() override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT Reset() override;
  HRESULT get_RadioDataID(BSTR* value) override;
  HRESULT put_RadioDataID(BSTR value) override;
  HRESULT get_CodeRColumn(BSTR* value) override;
  HRESULT put_CodeRColumn(BSTR value) override;
  HRESULT get_DataValue(BSTR* value) override;
  HRESULT put_DataValue(BSTR value) override;
  HRESULT get_CodeValue(BSTR* value) override;
  HRESULT put_CodeValue(BSTR value) override;
  HRESULT get_DataColumn(BSTR* value) override;
  HRESULT put_DataColumn(BSTR value) override;
  HRESULT get_DataRColumn(BSTR* value) override;
  HRESULT put_DataRColumn(BSTR value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_AutoMargin(VARIANT_BOOL* value) override;
  HRESULT put_AutoMargin(VARIANT_BOOL value) override;
  HRESULT get_DisabledColumn(BSTR* value) override;
  HRESULT put_DisabledColumn(BSTR value) override;
  HRESULT DisableRadioItem(BSTR item) override;

  // ---- IConnectionPointContainer: _IRadioUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The page's site, persistence, window, drawing, keys ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Close(DWORD save_option) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IRadioU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuRadioU; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuRadioUPropPage}; }
  IID DefaultEventsIid() override { return DIID__IRadioUEvents; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;

  // ---- IDataSetLinkHandler: the item dataset (cookie 1) and the value dataset (cookie 2) ----
  HRESULT OnLoadStarted(LONG) override { return E_NOTIMPL; }
  HRESULT OnLayoutChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnLoadProcess(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) override;
  HRESULT CanRowPosChange(LONG, LONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT OnRowPosChanged(LONG cookie, LONG row) override;
  HRESULT OnRowsetChanged(LONG cookie) override;
  HRESULT OnRowStatChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnRowInserted(LONG cookie, LONG row) override;
  HRESULT OnRowDeleted(LONG cookie, LONG row) override;
  HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) override;
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // ---- Items, selection and the value dataset ----
  void LoadRadioData();
  void ParseFormat(std::u16string_view format) { items_ = ParseRadioFormat(format); }
  void SelectByData(std::u16string_view value);
  void SelectByCode(std::u16string_view value);
  void SyncFromDataSet();
  void WriteBack();

  // ---- Windows ----
  void CreateButtons();
  void DestroyButtons();
  void MoveButtons();
  void DrawItem(HDC dc, const RECT& rect, int n, UINT state, bool from_window);
  void OnItemSelect(int k);
  void OnItemClick(int k);
  // True when the key was handled (swallowed or acted on).
  bool OnKeyDown(const MSG& msg);
  void FocusButtons();
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }
  // A button window took the focus: the container hears of it as of the control's own.
  void ButtonFocused() { ControlFocusChanged(true); }

  // ---- Views for tests ----
  const std::vector<CRadioItem>& Items() const { return items_; }
  const std::vector<std::unique_ptr<CRadioButton>>& Buttons() const { return buttons_; }
  int Selected() const { return selected_; }
  HWND ControlWindow() const { return hwnd_; }
  bool WasSet(DISPID id) const { return was_set_.count(id) != 0; }
  HFONT ControlFont() const { return font_; }
  UINT ControlCodePage() const { return code_page_; }
  UINT MessageCodePage() const { return message_code_page_; }

  // ErrorCode, ErrorMsg ("[RDIO-<id>] " + message + "\n" + detail), OnError.
  void ReportError(LONG id, std::u16string_view detail = {});
  void FireEvent(DISPID id);

 private:
  // Lets go of the value and item datasets (and their bindings): at Close, and at the end of a
  // control never closed.
  void ReleasePeers();
  void MarkSet(DISPID id) { was_set_.insert(id); }
  bool ValidIndex(int k) const { return k >= 1 && k <= static_cast<int>(buttons_.size()); }
  CRadioButton* Button(int k) const {
    return ValidIndex(k) ? buttons_[static_cast<size_t>(k - 1)].get() : nullptr;
  }
  LONG ItemWidth(HDC dc, const std::u16string& text) const;
  void RemoveAll();
  void MakeLayout();
  void ReadCodePages();
  void MakeFont();
  // The window follows the read-write status of the value cell (Enable as the last word).
  void ApplyCellStatus(LONG status);
  COLORREF AmbientColour(DISPID id, bool* found) const;
  // The item selected through the user's choice: written back, or announced.
  void ChoiceMade();
  void MoveSelection(int to);
  // The first item from index from on (step 1 or -1) that can be chosen; -1 for none.
  int NextChoice(int from, int step) const;

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::set<DISPID> was_set_;

  // Property values; a null text (nullopt) is distinct from an empty one where it counts.
  std::optional<std::u16string> format_, data_value_, code_value_;
  std::u16string data_id_, data_column_, code_column_, radio_data_id_, data_r_column_;
  std::u16string code_r_column_, font_name_, text_color_, back_color_, disabled_column_;
  LONG cols_ = 1;
  FLOAT font_size_ = 9.0f;
  VARIANT_BOOL enable_ = VARIANT_TRUE;
  VARIANT_BOOL auto_margin_ = VARIANT_FALSE;
  // Script (or the page) set Enable to FALSE: the cell status no longer turns the group on.
  bool script_disabled_ = false;
  COLORREF text_colour_ = kColourNotSet;
  COLORREF back_colour_ = kColourNotSet;
  static constexpr COLORREF kColourNotSet = 0x1000000;
  LONG error_code_ = 0;
  std::u16string error_msg_;

  // The value dataset (DataID) and the item dataset (RadioDataID).
  CDataSetBinding value_binding_{kRadioValueBinding};
  CDataSetBinding item_binding_{kRadioItemBinding};
  plat::CComPtr<IDataSetU> value_ds_;
  plat::CComPtr<IDataSetU> item_ds_;
  bool value_bound_ = false;
  bool use_data_column_ = false;
  bool use_code_column_ = false;

  std::vector<CRadioItem> items_;
  std::vector<std::unique_ptr<CRadioButton>> buttons_;
  std::optional<CRadioLayout> layout_;
  int selected_ = -1;
  int last_select_ = -1;

  UINT code_page_ = 0;
  UINT message_code_page_ = 0;
  HFONT font_ = nullptr;
  bool font_from_properties_ = false;
  HWND hwnd_ = nullptr;
};
