// The file input control ("FileControl.LuFileControlU.1"): a push button filling the control
// that opens the file-open dialog, keeps the chosen path (or the list of a multiple choice) in
// Value, and answers the size, attributes and times of a file the user chose (FileInfo).
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/web/page.h"
#include "platform/win/defs.h"

struct IFileControlU : IDispatch {
  virtual HRESULT get_Text(BSTR* value) = 0;
  virtual HRESULT put_Text(BSTR value) = 0;
  virtual HRESULT get_Value(BSTR* value) = 0;
  virtual HRESULT put_Value(BSTR value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT Open() = 0;
  virtual HRESULT Focus() = 0;
  virtual HRESULT get_FileInfo(BSTR type, VARIANT* value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_OpenFileName(BSTR* value) = 0;
  virtual HRESULT put_OpenFileName(BSTR value) = 0;
  virtual HRESULT get_SelectState(LONG* value) = 0;
  virtual HRESULT put_SelectState(LONG value) = 0;
  virtual HRESULT get_FileFilterString(LONG* value) = 0;
  virtual HRESULT put_FileFilterString(LONG value) = 0;
  virtual HRESULT SetFileFilterString(BSTR value) = 0;
  virtual HRESULT get_MultiSelect(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_MultiSelect(VARIANT_BOOL value) = 0;
  virtual HRESULT FileInfo2(BSTR path, BSTR type, VARIANT* value) = 0;
};
PLAT_INTERFACE_IID(IFileControlU, IDispatch, "8F0A410C-1E7F-4C37-B450-B477BDEA397E");

constexpr CLSID CLSID_LuFileControlU =
    plat::GuidFromLiteral("5C32688E-CEBE-419D-9C63-0704A2331EEC");
constexpr CLSID CLSID_LuFileControlUProp =
    plat::GuidFromLiteral("170F56A7-58C0-45A9-A547-25670B72A93F");
constexpr IID DIID__IFileControlUEvents =
    plat::GuidFromLiteral("3516E4A8-88D9-448A-BF0F-6DBA91716F30");
constexpr IID LIBID_LUFILECONTROLULib =
    plat::GuidFromLiteral("551A91E0-0B76-4886-B108-2C9586D65334");
constexpr std::u16string_view kLuFileControlUProgID = u"FileControl.LuFileControlU.1";
constexpr std::u16string_view kLuFileControlUModule = u"LuFileControlU.dll";

enum : DISPID {
  DISPID_FILE_Text = 0x1,
  DISPID_FILE_Value = 0x2,
  DISPID_FILE_FontSize = 0x3,
  DISPID_FILE_FontName = 0x4,
  DISPID_FILE_Open = 0x5,
  DISPID_FILE_Focus = 0x6,
  DISPID_FILE_FileInfo = 0x7,
  DISPID_FILE_Version = 0x8,
  DISPID_FILE_Enable = -514,
  DISPID_FILE_OpenFileName = 0x9,
  DISPID_FILE_SelectState = 0xa,
  DISPID_FILE_FileFilterString = 0xb,
  DISPID_FILE_SetFileFilterString = 0xc,
  DISPID_FILE_MultiSelect = 0xd,
  DISPID_FILE_FileInfo2 = 0xe,
};
constexpr DISPID DISPID_FILEEVT_OnClick = 0x1;

// The dialog's filter list for a FileFilterString mask: (description, patterns) pairs in bit
// order; 0 offers every kind.
std::vector<std::pair<std::u16string, std::u16string>> FileFilterList(LONG mask);
// The multiple-selection list of a dialog's answer "dir\0a\0b\0\0": "dir\a|dir\b".
std::u16string MultiSelectionList(std::u16string_view answer);

HRESULT RegisterLuFileControlU();

class CLuFileControlU : public plat::ComObject<plat::DispatchImpl<CLuFileControlU, IFileControlU>,
                                               IConnectionPointContainer, plat::ControlBase> {
 public:
  CLuFileControlU();
  ~CLuFileControlU() override;
  static std::span<const plat::DispMember<CLuFileControlU>> DispMembers();

  HRESULT get_Text(BSTR* value) override;
  HRESULT put_Text(BSTR value) override;
  HRESULT get_Value(BSTR* value) override;
  HRESULT put_Value(BSTR value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT Open() override;
  HRESULT Focus() override;
  HRESULT get_FileInfo(BSTR type, VARIANT* value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT get_OpenFileName(BSTR* value) override;
  HRESULT put_OpenFileName(BSTR value) override;
  HRESULT get_SelectState(LONG* value) override;
  HRESULT put_SelectState(LONG value) override;
  HRESULT get_FileFilterString(LONG* value) override;
  HRESULT put_FileFilterString(LONG value) override;
  HRESULT SetFileFilterString(BSTR value) override;
  HRESULT get_MultiSelect(VARIANT_BOOL* value) override;
  HRESULT put_MultiSelect(VARIANT_BOOL value) override;
  HRESULT FileInfo2(BSTR path, BSTR type, VARIANT* value) override;

  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IFileControlU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuFileControlU; }
  IID DefaultEventsIid() override { return DIID__IFileControlUEvents; }
  // The page class is registered but named by no property-map entry: no page is offered.
  std::vector<CLSID> PropertyPageClsids() override { return {}; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;

  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnButtonMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  WNDPROC ButtonDefaultProc() const { return button_proc_; }
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }
  HWND ControlWindow() const { return hwnd_; }
  HWND ButtonWindow() const { return button_; }
  HFONT ButtonFont() const { return font_; }
  bool Changed(DISPID id) const { return changed_.count(id) != 0; }
  // The paths the user chose in this control's dialogs (FileInfo answers only for these).
  const std::set<std::u16string>& ChosenPaths() const { return chosen_; }

 private:
  HRESULT PutNotified(DISPID id, BSTR value, std::u16string* field);
  void RunDialog();
  void MakeOwnFont();
  void MakeAmbientFont();
  void SetButtonFont(HFONT font);
  HRESULT Info(std::u16string_view path, BSTR type, VARIANT* value);

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::set<DISPID> changed_;

  std::u16string text_{u"inputfile"};
  std::u16string value_;
  FLOAT font_size_ = 0;
  std::u16string font_name_{u"Arial"};
  VARIANT_BOOL enable_ = VARIANT_TRUE;
  std::u16string open_file_name_;
  LONG select_state_ = 1;
  LONG filter_mask_ = 0;
  std::u16string custom_filter_;
  LONG multi_select_ = 0;
  std::u16string multi_list_;
  bool single_selection_ = true;
  std::set<std::u16string> chosen_;
  UINT code_page_ = 0;
  HFONT font_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND button_ = nullptr;
  WNDPROC button_proc_ = nullptr;
};
