// The tab strip control ("Tab.LuTabU.1"): a row of tabs read from its Format text, painted by
// the control itself, selected by a click or the Left and Right keys after script agreed
// (CanSelChange, PreSelChangeNotify), and the page DIV of the selected tab shown while the
// DIVs of the other tabs are hidden.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "inputctl/tab/tab_format.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/web/page.h"
#include "platform/win/defs.h"

struct ITabU : IDispatch {
  virtual HRESULT get_Format(BSTR* value) = 0;
  virtual HRESULT put_Format(BSTR value) = 0;
  virtual HRESULT get_BackColor(BSTR* value) = 0;
  virtual HRESULT put_BackColor(BSTR value) = 0;
  virtual HRESULT get_TextColor(BSTR* value) = 0;
  virtual HRESULT put_TextColor(BSTR value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_TabItemCount(LONG* value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisableBackColor(BSTR* value) = 0;
  virtual HRESULT put_DisableBackColor(BSTR value) = 0;
  virtual HRESULT get_DisableTextColor(BSTR* value) = 0;
  virtual HRESULT put_DisableTextColor(BSTR value) = 0;
  virtual HRESULT get_ActiveIndex(LONG* value) = 0;
  virtual HRESULT put_ActiveIndex(LONG value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_DisplayTabBottomLine(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_DisplayTabBottomLine(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ShowFocus(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ShowFocus(VARIANT_BOOL value) = 0;
  virtual HRESULT get_TabTitle(LONG index, BSTR* value) = 0;
  virtual HRESULT put_TabTitle(LONG index, BSTR value) = 0;
};
PLAT_INTERFACE_IID(ITabU, IDispatch, "D1676B20-44E5-4B36-88B0-C5CEEAC1ABDA");

constexpr CLSID CLSID_LuTabU = plat::GuidFromLiteral("90CAA259-71ED-42CB-BEB8-95281CCF9E58");
constexpr CLSID CLSID_LuTabUPropPage =
    plat::GuidFromLiteral("E7F1BD0F-EA29-4F80-9C18-072F23727119");
constexpr IID DIID__ITabUEvents = plat::GuidFromLiteral("CBA4D238-7858-459C-BA25-A1200DB45C56");
constexpr IID LIBID_LUTABULib = plat::GuidFromLiteral("5600AF5B-A18D-490D-A8EB-7905A7DF0D32");
constexpr std::u16string_view kLuTabUProgID = u"Tab.LuTabU.1";
constexpr std::u16string_view kLuTabUModule = u"LuTabU.dll";
// The Format a new control starts with.
constexpr std::u16string_view kTabDefaultFormat =
    u"<T>title=Tab1</T><T>title=Tab2</T><T>title=Tab3</T>";

// Dispids of ITabU.
enum : DISPID {
  DISPID_TAB_Format = 0x1,
  DISPID_TAB_BackColor = -501,
  DISPID_TAB_TextColor = -513,
  DISPID_TAB_FontName = 0x4,
  DISPID_TAB_ErrorCode = 0x6,
  DISPID_TAB_ErrorMsg = 0x7,
  DISPID_TAB_TabItemCount = 0x9,
  DISPID_TAB_FontSize = 0xa,
  DISPID_TAB_Enable = -514,
  DISPID_TAB_DisableBackColor = 0xc,
  DISPID_TAB_DisableTextColor = 0xd,
  DISPID_TAB_ActiveIndex = 0xe,
  DISPID_TAB_Version = 0xf,
  DISPID_TAB_DisplayTabBottomLine = 0x10,
  DISPID_TAB_ShowFocus = 0x11,
  DISPID_TAB_TabTitle = 0x12,
};

// Events of _ITabUEvents.
enum : DISPID {
  DISPID_TABEVT_OnSelChanged = 0x1,
  DISPID_TABEVT_OnError = 0x2,
  DISPID_TABEVT_CanSelChange = 0x4,
  DISPID_TABEVT_PreSelChangeNotify = 0x5,
};

// Error ids the tab strip reports.
constexpr LONG kTabErrorNoDiv = 50037;
constexpr LONG kTabErrorIndex = 50058;

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuTabU();

class CLuTabU : public plat::ComObject<plat::DispatchImpl<CLuTabU, ITabU>,
                                       IConnectionPointContainer, plat::ControlBase> {
 public:
  CLuTabU();
  ~CLuTabU() override;
  static std::span<const plat::DispMember<CLuTabU>> DispMembers();

  // ---- ITabU ----
  HRESULT get_Format(BSTR* value) override;
  HRESULT put_Format(BSTR value) override;
  HRESULT get_BackColor(BSTR* value) override;
  HRESULT put_BackColor(BSTR value) override;
  HRESULT get_TextColor(BSTR* value) override;
  HRESULT put_TextColor(BSTR value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_TabItemCount(LONG* value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT get_DisableBackColor(BSTR* value) override;
  HRESULT put_DisableBackColor(BSTR value) override;
  HRESULT get_DisableTextColor(BSTR* value) override;
  HRESULT put_DisableTextColor(BSTR value) override;
  HRESULT get_ActiveIndex(LONG* value) override;
  HRESULT put_ActiveIndex(LONG value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_DisplayTabBottomLine(VARIANT_BOOL* value) override;
  HRESULT put_DisplayTabBottomLine(VARIANT_BOOL value) override;
  HRESULT get_ShowFocus(VARIANT_BOOL* value) override;
  HRESULT put_ShowFocus(VARIANT_BOOL value) override;
  HRESULT get_TabTitle(LONG index, BSTR* value) override;
  HRESULT put_TabTitle(LONG index, BSTR value) override;

  // ---- IConnectionPointContainer: _ITabUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- Site, persistence, keys, window ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  // Saves the changed properties in the save order; then ShowFocus when it is on.
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  // Left and Right move the selection; the key goes on to the container in any case.
  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<ITabU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuTabU; }
  IID DefaultEventsIid() override { return DIID__ITabUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuTabUPropPage}; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;

  // ---- For the window procedure and tests ----
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }
  HWND ControlWindow() const { return hwnd_; }
  const std::vector<TabInfo>& Tabs() const { return tabs_; }
  bool Changed(DISPID id) const { return changed_.count(id) != 0; }
  HFONT TabFont() const { return font_; }
  bool OwnFont() const { return own_font_; }

  // Draws the tabs into dc over bounds and keeps each tab's rectangle.
  void DrawTabs(HDC dc, const RECT& bounds);
  // Shows the selected tab's DIV and hides the others'; OnSelChanged after unless quiet.
  void ShowDivs(int selected, bool fire);
  // Asks CanSelChange and PreSelChangeNotify; when both allow, selects index (0-based).
  void TrySelect(int index);
  // ErrorCode, ErrorMsg ("[TTAB-<id>] " + message + "\n" + detail), OnError.
  void ReportError(LONG id, std::u16string_view detail = {});

 private:
  void MarkChanged(DISPID id) { changed_.insert(id); }
  HRESULT PutColour(DISPID id, BSTR value, std::u16string* text, bool* in_use);
  void Redraw();
  void ReadCodePages();
  void MakeFont();
  void MakeAmbientFont(bool fix_for_unicode);
  void SetFont(HFONT font);
  // Fires a question event; true when the last sink's answer allows (its low 16 bits).
  bool Ask(DISPID id, int index);
  void FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args = {});

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::set<DISPID> changed_;

  std::u16string format_{kTabDefaultFormat};
  std::vector<TabInfo> tabs_;
  int selected_ = 0;
  std::u16string back_color_, text_color_, disable_back_color_, disable_text_color_;
  bool back_in_use_ = false, text_in_use_ = false;
  bool disable_back_in_use_ = false, disable_text_in_use_ = false;
  std::u16string font_name_;
  FLOAT font_size_ = 0;
  HFONT font_ = nullptr;
  bool own_font_ = false;
  VARIANT_BOOL enable_ = VARIANT_TRUE;
  VARIANT_BOOL bottom_line_ = VARIANT_TRUE;
  LONG show_focus_ = 0;
  bool has_focus_ = false;
  LONG error_code_ = 0;
  std::u16string error_msg_;
  UINT code_page_ = 0;
  UINT message_code_page_ = 0;
  HWND hwnd_ = nullptr;
};
