// The binder control ("Binder.LuBinderU.1"): ties page elements (INPUT, SELECT, TEXTAREA)
// and properties of other controls to the columns of one dataset of the page, as its
// BindInfo list says. It shows the dataset's current row in the bound objects and writes
// what the user changes back into that row, meeting the dataset only through IDataSetU and
// its notify interface (through the family's dataset link) and the objects only through
// IDispatch and IPropertyNotifySink. It has no user interface at run time and fires no
// events.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/dataset_link.h"
#include "datactl/binder/bind_info.h"
#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/web/page.h"

struct IBinderU : IDispatch {
  virtual HRESULT get_DataID(BSTR* value) = 0;
  virtual HRESULT put_DataID(BSTR value) = 0;
  virtual HRESULT get_BindInfo(BSTR* value) = 0;
  virtual HRESULT put_BindInfo(BSTR value) = 0;
  virtual HRESULT get_ActiveBind(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ActiveBind(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_ViewNumFormat(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ViewNumFormat(VARIANT_BOOL value) = 0;
};
PLAT_INTERFACE_IID(IBinderU, IDispatch, "746D0249-B5E1-496E-AD0A-A8EB3F9DAD45");

constexpr DISPID DISPID_IBinderU_DataID = 1;
constexpr DISPID DISPID_IBinderU_BindInfo = 2;
constexpr DISPID DISPID_IBinderU_ActiveBind = 100;
constexpr DISPID DISPID_IBinderU_ViewNumFormat = 101;
constexpr DISPID DISPID_IBinderU_Version = 700;

constexpr CLSID CLSID_LuBinderU = plat::GuidFromLiteral("2F98EA90-EAE1-4AB5-AE89-DA073D824589");
constexpr CLSID CLSID_LuBinderUProp = plat::GuidFromLiteral("46A1E449-414F-4902-A959-AF2E3B4B0524");
constexpr IID DIID__IBinderUEvents = plat::GuidFromLiteral("A04ED0A8-758F-4025-ACF7-EDCD0EC5C3E7");
constexpr std::u16string_view kLuBinderUProgID = u"Binder.LuBinderU.1";
constexpr std::u16string_view kLuBinderUModule = u"LuBinderU.dll";

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuBinderU();

class CLuBinderU
    : public plat::ComObject<plat::DispatchImpl<CLuBinderU, IBinderU>, IConnectionPointContainer,
                             IPropertyNotifySink, plat::ControlBase>,
      public IDataSetLinkHandler {
 public:
  CLuBinderU();
  ~CLuBinderU() override;
  static std::span<const plat::DispMember<CLuBinderU>> DispMembers();

  // ---- IBinderU ----
  HRESULT get_DataID(BSTR* value) override;
  HRESULT put_DataID(BSTR value) override;
  HRESULT get_BindInfo(BSTR* value) override;
  HRESULT put_BindInfo(BSTR value) override;
  HRESULT get_ActiveBind(VARIANT_BOOL* value) override;
  HRESULT put_ActiveBind(VARIANT_BOOL value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_ViewNumFormat(VARIANT_BOOL* value) override;
  HRESULT put_ViewNumFormat(VARIANT_BOOL value) override;

  // ---- IConnectionPointContainer: _IBinderUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- IPropertyNotifySink: the bound objects' change notices ----
  HRESULT OnChanged(DISPID id) override { return OnPropertyChanged(id); }
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }

  // ---- The page's site and teardown ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  // Closing the control (the page going away) ends every binding, as its window's
  // destruction does.
  HRESULT Close(DWORD save_option) override;
  // Saves only the properties the page or script set: ActiveBind, DataID, BindInfo.
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // ---- ControlBase configuration ----
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IBinderU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuBinderU; }
  IID DefaultEventsIid() override { return DIID__IBinderUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuBinderUProp}; }

  // ---- IDataSetLinkHandler ----
  HRESULT OnLoadStarted(LONG) override { return E_NOTIMPL; }
  HRESULT OnLayoutChanged(LONG, LONG) override;
  HRESULT OnLoadProcess(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnLoadCompleted(LONG, LONG) override;
  HRESULT CanRowPosChange(LONG, LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG, LONG row) override;
  HRESULT OnRowsetChanged(LONG) override { return E_NOTIMPL; }
  HRESULT OnRowStatChanged(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnRowInserted(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnRowDeleted(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT OnColumnChanged(LONG, LONG row, LONG col) override;
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // ---- The binding runtime ----
  // Column index, type, size and decimals of every entry; 1 without a dataset.
  int ResolveColumns();
  // Binds every entry to the object of its element id; answers how many were advised.
  int BindElements();
  // Shows the current row in the entries of a 1-based column (any other value: all).
  int ShowRow(LONG column);
  // Writes changed values of "C" entries into the current row; a dispid of 0 or more limits
  // it to the entries bound to that property.
  int CommitElements(DISPID id);
  HRESULT OnPropertyChanged(DISPID id);
  VARIANT_BOOL GetElementDisabled(size_t index);
  // Ends every binding: the dataset link and every object's notice connection.
  void OnDestroy();

  const BindEntries& Entries() const { return entries_; }

 private:
  void ReleaseEntries();
  void BindEntry(CBindInfoEntry& entry, IDispatch* object, int* advised);
  void ShowEntry(size_t index, LONG row, LONG previous);
  void ShowEmpty(size_t index);
  // Invoke on the entry's object with the pushing guard set to the entry.
  HRESULT Push(size_t index, DISPID id, WORD kind, std::initializer_list<plat::CComVariant> args);
  // The comparison rule: true when the value read differs from the entry's last text, which
  // then becomes the value's text.
  bool TakeIfChanged(CBindInfoEntry& entry, const VARIANT& value);
  std::u16string BoolText(const CBindInfoEntry& entry, bool value) const;

  plat::ConnectionPointList points_;
  plat::web::ClientSite* site_ = nullptr;
  std::u16string data_id_;
  std::u16string bind_info_;
  VARIANT_BOOL active_bind_ = VARIANT_TRUE;
  VARIANT_BOOL view_num_format_ = VARIANT_FALSE;
  CDataSetLink* link_ = nullptr;  // one reference held from construction until OnDestroy
  plat::CComPtr<IDataSetU> dataset_;
  BindEntries entries_;
  LONG current_row_ = 0;
  int pushing_ = -1;
  int committing_ = -1;
  bool data_id_set_ = false;
  bool bind_info_set_ = false;
  bool active_bind_set_ = false;
};
