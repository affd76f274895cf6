// Binding the page's security control and hearing its error events.
#include "dataset/control/security_connector.h"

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

HRESULT CSecurityConnector::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CSecurityConnector::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT CSecurityConnector::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT CSecurityConnector::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) {
  if (id != DISPID__ILuWSecurityUEvents_OnSecurityError) return DISP_E_MEMBERNOTFOUND;
  return on_error_ ? on_error_() : S_OK;
}
