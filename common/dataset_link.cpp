// The dataset and image-set links: peer lookup by element id, sink registration and the
// forwarding of notifications to the owning control.
#include "common/dataset_link.h"

#include "common/wide_string.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/web/container.h"
#include "platform/web/page.h"

using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::DispArgs;
using plat::DispMember;
using plat::disp::Method;

namespace {

// Three routes, by what the owner's container is: an HTML document is searched in the
// order of its "all" collection, and the first element whose id matches decides even when
// it is not the peer; an item container is asked for the object by name; any other
// container lists its objects, and the first embedded peer whose Name matches is taken.
template <class Peer>
CComPtr<Peer> FindPeer(plat::web::ClientSite* site, LPCWSTR id) {
  if (!id || !*id || !site) return {};
  if (plat::web::Document* document = site->GetDocument()) {
    // An element's id is read as a C string (up to a NUL in it) and compared as StrICmpW
    // compares, A to Z folded.
    plat::web::Element* element = document->FirstElementWithId(id);
    if (!element) return {};
    return ComQuery<Peer>(element->Object());
  }
  plat::web::ObjectContainer* container = site->GetObjectContainer();
  if (!container) return {};
  if (container->IsItemContainer()) {
    CComPtr<IUnknown> object;
    if (FAILED(container->GetObject(id, &object))) return {};
    return ComQuery<Peer>(object);
  }
  for (auto& object : container->EnumObjects()) {
    if (!ComQuery<IOleObject>(object)) continue;
    CComPtr<Peer> peer = ComQuery<Peer>(object);
    if (!peer) continue;
    CComBSTR name;
    if (FAILED(peer->get_Name(&name))) continue;
    if (StrICmpW(name, id) == 0) return peer;
  }
  return {};
}

// The BOOL out-parameter arrives by reference (VT_BYREF | VT_BOOL or VT_I4).
HRESULT InvokeCanRowPosChange(CDataSetLink& self, WORD, DispArgs& args, VARIANT*) {
  LONG row = 0;
  if (HRESULT hr = args.GetI4(0, &row); FAILED(hr)) return hr;
  BOOL change = TRUE;
  HRESULT hr = self.CanRowPosChange(row, &change);
  const VARIANT* out = args.at(1);
  if (out && (out->vt & VT_BYREF)) {
    if (out->vt == (VT_BYREF | VT_BOOL) && out->pboolVal) {
      *out->pboolVal = change ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (out->vt == (VT_BYREF | VT_I4) && out->plVal) {
      *out->plVal = change;
    }
  }
  return hr;
}

constexpr DispMember<CDataSetLink> kDataSetLinkMembers[] = {
    {u"OnLoadStarted", DISPID_IDataSetUNotify_OnLoadStarted, DISPATCH_METHOD,
     Method<&CDataSetLink::OnLoadStarted>},
    {u"OnLayoutChanged", DISPID_IDataSetUNotify_OnLayoutChanged, DISPATCH_METHOD,
     Method<&CDataSetLink::OnLayoutChanged>},
    {u"OnLoadProcess", DISPID_IDataSetUNotify_OnLoadProcess, DISPATCH_METHOD,
     Method<&CDataSetLink::OnLoadProcess>},
    {u"OnLoadCompleted", DISPID_IDataSetUNotify_OnLoadCompleted, DISPATCH_METHOD,
     Method<&CDataSetLink::OnLoadCompleted>},
    {u"CanRowPosChange", DISPID_IDataSetUNotify_CanRowPosChange, DISPATCH_METHOD,
     InvokeCanRowPosChange},
    {u"OnRowPosChanged", DISPID_IDataSetUNotify_OnRowPosChanged, DISPATCH_METHOD,
     Method<&CDataSetLink::OnRowPosChanged>},
    {u"OnRowsetChanged", DISPID_IDataSetUNotify_OnRowsetChanged, DISPATCH_METHOD,
     Method<&CDataSetLink::OnRowsetChanged>},
    {u"OnRowStatChanged", DISPID_IDataSetUNotify_OnRowStatChanged, DISPATCH_METHOD,
     Method<&CDataSetLink::OnRowStatChanged>},
    {u"OnRowInserted", DISPID_IDataSetUNotify_OnRowInserted, DISPATCH_METHOD,
     Method<&CDataSetLink::OnRowInserted>},
    {u"OnRowDeleted", DISPID_IDataSetUNotify_OnRowDeleted, DISPATCH_METHOD,
     Method<&CDataSetLink::OnRowDeleted>},
    {u"OnColumnChanged", DISPID_IDataSetUNotify_OnColumnChanged, DISPATCH_METHOD,
     Method<&CDataSetLink::OnColumnChanged>},
};

constexpr DispMember<CImageSetLink> kImageSetLinkMembers[] = {
    {u"OnLoadStarted", DISPID_IImageSetUNotify_OnLoadStarted, DISPATCH_METHOD,
     Method<&CImageSetLink::OnLoadStarted>},
    {u"OnLoadCompleted", DISPID_IImageSetUNotify_OnLoadCompleted, DISPATCH_METHOD,
     Method<&CImageSetLink::OnLoadCompleted>},
    {u"OnLoadError", DISPID_IImageSetUNotify_OnLoadError, DISPATCH_METHOD,
     Method<&CImageSetLink::OnLoadError>},
};

}  // namespace

CComPtr<IDataSetU> FindDataSet(plat::web::ClientSite* site, LPCWSTR id) {
  return FindPeer<IDataSetU>(site, id);
}

CComPtr<IImageSetU> FindImageSet(plat::web::ClientSite* site, LPCWSTR id) {
  return FindPeer<IImageSetU>(site, id);
}

// ---- CDataSetLink ----

std::span<const DispMember<CDataSetLink>> CDataSetLink::DispMembers() {
  return kDataSetLinkMembers;
}

// Both notify interfaces are dual, yet a link is reached only through them.
HRESULT CDataSetLink::QueryInterface(REFIID riid, void** object) {
  if (riid == IID_IDispatch) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::QueryInterface(riid, object);
}

CDataSetLink::~CDataSetLink() {
  DropTarget();
  owner_ = nullptr;
}

void CDataSetLink::DropTarget() {
  if (!target_) return;
  CComPtr<IDataSetU> old = std::move(target_);
  old->RemoveDataSink(static_cast<IDataSetUNotify*>(this));
}

HRESULT CDataSetLink::BindByID(IDataSetLinkHandler* owner, LPCWSTR id, ULONG com_id, LONG cookie) {
  owner_ = owner;
  id_ = id ? CComBSTR(id) : CComBSTR();
  cookie_ = cookie;
  DropTarget();
  if (!owner || !id) return S_OK;
  target_ = FindDataSet(owner->LinkClientSite(), id_);
  if (!target_) return S_OK;
  // A refused registration keeps the target; the owner decides what to do.
  return target_->AddDataSink(static_cast<IDataSetUNotify*>(this), com_id);
}

HRESULT CDataSetLink::BindToObject(IDataSetLinkHandler* owner, IUnknown* object, ULONG com_id,
                                   LONG cookie) {
  owner_ = owner;
  id_ = CComBSTR(u"");
  cookie_ = cookie;
  DropTarget();
  if (!owner || !object) return S_OK;
  CComPtr<IDataSetU> found;
  HRESULT hr = object->QueryInterface(IID_IDataSetU, reinterpret_cast<void**>(&found));
  if (FAILED(hr) || !found) return FAILED(hr) ? hr : E_NOINTERFACE;
  target_ = found;
  return target_->AddDataSink(static_cast<IDataSetUNotify*>(this), com_id);
}

HRESULT CDataSetLink::Unbind() {
  DropTarget();
  owner_ = nullptr;
  Release();  // the owner's reference
  return S_OK;
}

HRESULT CDataSetLink::OnLoadStarted() {
  return owner_ ? owner_->OnLoadStarted(cookie_) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnLayoutChanged(LONG columncount) {
  return owner_ ? owner_->OnLayoutChanged(cookie_, columncount) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnLoadProcess(LONG rowcount) {
  return owner_ ? owner_->OnLoadProcess(cookie_, rowcount) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnLoadCompleted(LONG rowcount) {
  return owner_ ? owner_->OnLoadCompleted(cookie_, rowcount) : E_NOTIMPL;
}
// Without an owner the move is allowed, so a dataset never waits on a lost control.
HRESULT CDataSetLink::CanRowPosChange(LONG row, BOOL* change) {
  if (!owner_) {
    if (change) *change = -1;
    return E_NOTIMPL;
  }
  return owner_->CanRowPosChange(cookie_, row, change);
}
HRESULT CDataSetLink::OnRowPosChanged(LONG row) {
  return owner_ ? owner_->OnRowPosChanged(cookie_, row) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnRowsetChanged() {
  return owner_ ? owner_->OnRowsetChanged(cookie_) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnRowStatChanged(LONG row) {
  return owner_ ? owner_->OnRowStatChanged(cookie_, row) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnRowInserted(LONG row) {
  return owner_ ? owner_->OnRowInserted(cookie_, row) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnRowDeleted(LONG row) {
  return owner_ ? owner_->OnRowDeleted(cookie_, row) : E_NOTIMPL;
}
HRESULT CDataSetLink::OnColumnChanged(LONG row, LONG col) {
  return owner_ ? owner_->OnColumnChanged(cookie_, row, col) : E_NOTIMPL;
}

// ---- CImageSetLink ----

std::span<const DispMember<CImageSetLink>> CImageSetLink::DispMembers() {
  return kImageSetLinkMembers;
}

HRESULT CImageSetLink::QueryInterface(REFIID riid, void** object) {
  if (riid == IID_IDispatch) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::QueryInterface(riid, object);
}

CImageSetLink::~CImageSetLink() {
  DropTarget();
  owner_ = nullptr;
}

void CImageSetLink::DropTarget() {
  if (!target_) return;
  CComPtr<IImageSetU> old = std::move(target_);
  old->RemoveSink(static_cast<IImageSetUNotify*>(this));
}

HRESULT CImageSetLink::BindByID(IImageSetLinkHandler* owner, LPCWSTR id, LONG cookie) {
  owner_ = owner;
  id_ = id ? CComBSTR(id) : CComBSTR();
  cookie_ = cookie;
  DropTarget();
  if (!owner || !id) return S_OK;
  target_ = FindImageSet(owner->LinkClientSite(), id_);
  if (!target_) return S_OK;
  return target_->AddSink(static_cast<IImageSetUNotify*>(this));
}

HRESULT CImageSetLink::Unbind() {
  DropTarget();
  owner_ = nullptr;
  Release();
  return S_OK;
}

HRESULT CImageSetLink::OnLoadStarted() { return owner_ ? owner_->OnLoadStarted(cookie_) : S_OK; }
HRESULT CImageSetLink::OnLoadCompleted(LONG rowcount) {
  return owner_ ? owner_->OnLoadCompleted(cookie_, rowcount) : S_OK;
}
HRESULT CImageSetLink::OnLoadError() {
  return owner_ ? owner_->OnImageSetLoadError(cookie_) : S_OK;
}
