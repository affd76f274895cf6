// The binder's surface: registration, its properties and their persistence, its site and
// teardown, and the dataset notices that drive the binding runtime.
#include "datactl/binder/binder_control.h"

#include <array>

#include "common/control_version.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/sys/module_version.h"
#include "support/ascii.h"

namespace {

using Self = CLuBinderU;

// The binder's size on a page at design time, in pixels.
constexpr LONG kDesignSizePixels = 28;
// The link's cookie and the dataset's registration id of the binder's one link.
constexpr LONG kLinkCookie = 1;
constexpr ULONG kLinkComId = 0;

}  // namespace

HRESULT RegisterLuBinderU() {
  plat::RegisterModule(kLuBinderUModule);
  return plat::RegisterComClassOf<CLuBinderU>(CLSID_LuBinderU, kLuBinderUProgID,
                                              u"Binder.LuBinderU", u"LuBinderU Class");
}

std::span<const plat::DispMember<CLuBinderU>> CLuBinderU::DispMembers() {
  using plat::disp::Get;
  using plat::disp::Prop;
  static const std::array<plat::DispMember<Self>, 5> kMembers = {{
      {u"DataID", DISPID_IBinderU_DataID, plat::disp::kProp,
       Prop<&Self::get_DataID, &Self::put_DataID, false, plat::disp::OptionalArgs>},
      {u"BindInfo", DISPID_IBinderU_BindInfo, plat::disp::kProp,
       Prop<&Self::get_BindInfo, &Self::put_BindInfo, false, plat::disp::OptionalArgs>},
      {u"ActiveBind", DISPID_IBinderU_ActiveBind, plat::disp::kProp,
       Prop<&Self::get_ActiveBind, &Self::put_ActiveBind, true>},
      {u"Version", DISPID_IBinderU_Version, plat::disp::kGet, Get<&Self::get_Version>},
      {u"ViewNumFormat", DISPID_IBinderU_ViewNumFormat, plat::disp::kProp,
       Prop<&Self::get_ViewNumFormat, &Self::put_ViewNumFormat, true>},
  }};
  return kMembers;
}

std::span<const plat::ControlProperty> CLuBinderU::PropertyMap() {
  using Kind = plat::ControlProperty::Kind;
  // Loading puts them in this order, so the dataset is bound before BindInfo is read.
  static const plat::ControlProperty kMap[] = {
      {u"_cx", 0, VT_UI4, Kind::kExtentX},
      {u"_cy", 0, VT_UI4, Kind::kExtentY},
      {u"ActiveBind", DISPID_IBinderU_ActiveBind, VT_BOOL},
      {u"DataID", DISPID_IBinderU_DataID, VT_BSTR},
      {u"BindInfo", DISPID_IBinderU_BindInfo, VT_BSTR},
      {u"ViewNumFormat", DISPID_IBinderU_ViewNumFormat, VT_BOOL},
  };
  return kMap;
}

CLuBinderU::CLuBinderU() {
  points_.Add<IDispatch>(DIID__IBinderUEvents, this);
  SetExtentPixels(kDesignSizePixels, kDesignSizePixels);
  link_ = plat::MakeComObject<CDataSetLink>().Detach();
}

CLuBinderU::~CLuBinderU() {
  // A binder that was never closed still ends its bindings, so that neither the dataset
  // nor a bound object keeps calling into it.
  OnDestroy();
}

HRESULT CLuBinderU::get_DataID(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(data_id_);
  return S_OK;
}

HRESULT CLuBinderU::put_DataID(BSTR value) {
  const std::u16string_view id = plat::BstrView(value);
  if (!id.empty()) data_id_set_ = true;
  if (support::EqualNoCaseAscii(id, data_id_)) return S_OK;
  data_id_ = id;
  if (link_) {
    link_->BindByID(this, std::u16string(data_id_).c_str(), kLinkComId, kLinkCookie);
    dataset_ = link_->Target();
  }
  ResolveColumns();
  ShowRow(0);
  return S_OK;
}

HRESULT CLuBinderU::get_BindInfo(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(bind_info_);
  return S_OK;
}

HRESULT CLuBinderU::put_BindInfo(BSTR value) {
  const std::u16string_view text = plat::BstrView(value);
  if (!text.empty()) bind_info_set_ = true;
  if (text == bind_info_) return S_OK;
  bind_info_ = text;
  ReleaseEntries();
  ParseBindInfo(bind_info_, &entries_);
  ResolveColumns();
  BindElements();
  if (active_bind_) ShowRow(0);
  return S_OK;
}

HRESULT CLuBinderU::get_ActiveBind(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = active_bind_;
  return S_OK;
}

HRESULT CLuBinderU::put_ActiveBind(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) active_bind_set_ = true;
  if (value == active_bind_) return S_OK;
  active_bind_ = value;
  if (active_bind_) ShowRow(0);
  return S_OK;
}

HRESULT CLuBinderU::get_Version(BSTR* value) { return GetControlVersion(kLuBinderUModule, value); }

HRESULT CLuBinderU::get_ViewNumFormat(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = view_num_format_;
  return S_OK;
}

HRESULT CLuBinderU::put_ViewNumFormat(VARIANT_BOOL value) {
  view_num_format_ = value;
  ShowRow(0);
  return S_OK;
}

HRESULT CLuBinderU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
  return points_.Find(iid, point);
}

HRESULT CLuBinderU::SetClientSite(IOleClientSite* client_site) {
  // The page's site is kept as a plain pointer (its page keeps it); another site goes to the
  // base, and gives the binder no page to walk.
  plat::web::ClientSite* site = plat::web::ClientSite::FromSite(client_site);
  plat::ControlBase::SetClientSite(site ? nullptr : client_site);
  site_ = site;
  return S_OK;
}

HRESULT CLuBinderU::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  if (!site_) return plat::ControlBase::GetClientSite(site);
  *site = site_;
  return S_OK;
}

HRESULT CLuBinderU::Close(DWORD save_option) {
  HRESULT hr = plat::ControlBase::Close(save_option);
  OnDestroy();
  return hr;
}

HRESULT CLuBinderU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  if (active_bind_set_) {
    plat::CComVariant v(active_bind_ != VARIANT_FALSE);
    HRESULT hr = bag->Write(u"ActiveBind", &v);
    if (FAILED(hr)) return hr;
  }
  if (data_id_set_) {
    plat::CComVariant v(std::u16string_view{data_id_});
    HRESULT hr = bag->Write(u"DataID", &v);
    if (FAILED(hr)) return hr;
  }
  if (bind_info_set_) {
    plat::CComVariant v(std::u16string_view{bind_info_});
    HRESULT hr = bag->Write(u"BindInfo", &v);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}

HRESULT CLuBinderU::OnLayoutChanged(LONG, LONG) {
  ResolveColumns();
  return S_OK;
}

HRESULT CLuBinderU::OnLoadCompleted(LONG, LONG) {
  ShowRow(0);
  return S_OK;
}

HRESULT CLuBinderU::CanRowPosChange(LONG, LONG, BOOL* change) {
  CommitElements(DISPID_UNKNOWN);
  if (change) *change = -1;  // always allowed
  return S_OK;
}

HRESULT CLuBinderU::OnRowPosChanged(LONG, LONG) {
  ShowRow(0);
  return S_OK;
}

HRESULT CLuBinderU::OnColumnChanged(LONG, LONG, LONG col) {
  // The row shown is always the current row; the notice's row is not looked at.
  ShowRow(col);
  return S_OK;
}
