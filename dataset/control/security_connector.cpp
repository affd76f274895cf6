// Binding the page's security control and hearing its error events.
#include "dataset/control/security_connector.h"

#include "platform/com/dispatch_adapter.h"

bool CSecurityConnector::Bind(const plat::web::ClientSite* site, std::u16string_view id) {
  Unbind();
  plat::web::Document* page = site ? site->GetDocument() : nullptr;
  plat::web::Element* element = page ? page->GetElementById(id) : nullptr;
  if (!element) return false;
  security_ = plat::ComQuery<ILuSecurityU>(element->Object());
  if (!security_) return false;
  if (auto container = plat::ComQuery<IConnectionPointContainer>(security_.get())) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID__ILuWSecurityUEvents, &point_)) &&
        FAILED(point_->Advise(static_cast<IDispatch*>(this), &cookie_))) {
      point_.Release();
    }
  }
  return true;
}

void CSecurityConnector::Unbind() {
  if (point_) {
    plat::CComPtr<IConnectionPoint> point = std::move(point_);
    point->Unadvise(cookie_);
  }
  cookie_ = 0;
  security_.Release();
}

HRESULT CSecurityConnector::QueryOtherInterface(REFIID riid, void** object) {
  if (riid != DIID__ILuWSecurityUEvents) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(this);
  return S_OK;
}

std::span<const plat::DispMember<CSecurityConnector>> CSecurityConnector::DispMembers() {
  static const plat::DispMember<CSecurityConnector> kMembers[] = {
      {u"OnSecurityError", DISPID__ILuWSecurityUEvents_OnSecurityError, plat::disp::kMethod,
       plat::disp::Method<&CSecurityConnector::OnSecurityError>},
  };
  return kMembers;
}
