// Finding, holding and releasing the security control of the page.
#include "transaction/tr_security_link.h"

#include "platform/com/dispatch_adapter.h"
#include "platform/web/container.h"
#include "support/ascii.h"

using plat::CComPtr;

std::span<const plat::DispMember<CTrSecurityLink>> CTrSecurityLink::DispMembers() {
  static const plat::DispMember<CTrSecurityLink> kMembers[] = {
      {u"OnSecurityError", DISPID_ILuSecurityUNotify_OnSecurityError, plat::disp::kMethod,
       plat::disp::Method<&CTrSecurityLink::OnSecurityError>},
  };
  return kMembers;
}

void CTrSecurityLink::Unbind() {
  if (wsecurity_) wsecurity_->RemoveSecuritySink(static_cast<ILuSecurityUNotify*>(this));
  wsecurity_.Release();
  security_.Release();
}

void CTrSecurityLink::Hold(IUnknown* object) {
  if (!object) return;
  object->QueryInterface(IID_ILuWSecurityU, reinterpret_cast<void**>(&wsecurity_));
  if (wsecurity_) {
    wsecurity_->QueryInterface(IID_ILuSecurityU, reinterpret_cast<void**>(&security_));
  }
}

void CTrSecurityLink::FindElement(plat::web::ClientSite* site) {
  if (element_id_.empty() || !site) return;
  if (plat::web::Document* document = site->GetDocument()) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (element && support::EqualNoCaseAscii(element->Id(), element_id_)) {
        Hold(element->Object());
        return;
      }
    }
    return;
  }
  plat::web::ObjectContainer* objects = site->GetObjectContainer();
  if (!objects) return;
  if (objects->IsItemContainer()) {
    CComPtr<IUnknown> object;
    if (SUCCEEDED(objects->GetObject(element_id_, &object))) Hold(object.get());
    return;
  }
  for (const CComPtr<IUnknown>& object : objects->EnumObjects()) {
    CComPtr<ILuWSecurityU> candidate;
    if (!object ||
        FAILED(object->QueryInterface(IID_ILuWSecurityU, reinterpret_cast<void**>(&candidate))) ||
        !candidate) {
      continue;
    }
    plat::CComBSTR name;
    if (SUCCEEDED(candidate->get_Name(&name)) &&
        support::EqualNoCaseAscii(name.view(), element_id_)) {
      Hold(object.get());
      return;
    }
  }
}

HRESULT CTrSecurityLink::Init(plat::web::ClientSite* owner_site, std::u16string_view element_id,
                              int spare) {
  owner_site_ = owner_site;
  element_id_ = std::u16string(element_id);
  spare_ = spare;
  Unbind();
  if (!owner_site_ || element_id_.empty()) return S_OK;
  FindElement(owner_site_);
  if (!wsecurity_) return S_OK;
  const HRESULT hr = wsecurity_->AddSecuritySink(static_cast<ILuSecurityUNotify*>(this));
  return FAILED(hr) ? hr : S_OK;
}

void CTrSecurityLink::Detach() {
  Unbind();
  owner_site_ = nullptr;
}
