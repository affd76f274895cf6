// The object protocol of a control that needs nothing from its container but the page's
// site: it keeps the page's client site (as a plain pointer: the page keeps it) and answers
// the rest of IOleObject as a control without a view does. A control lists it in place of
// IOleObject in its ComObject list and hears the site through OnPageSite.
#pragma once

#include "platform/com/ole_control.h"
#include "platform/web/page.h"

namespace plat::web {

class PageSiteObject : public IOleObject {
 public:
  using ComInterface = IOleObject;

  HRESULT SetClientSite(IOleClientSite* site) override {
    page_site_ = ClientSite::FromSite(site);
    OnPageSite(page_site_);
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = page_site_;
    return S_OK;
  }
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(DWORD) override { return S_OK; }
  HRESULT SetMoniker(DWORD, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT DoVerb(LONG, MSG*, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
  HRESULT EnumVerbs(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* clsid) override = 0;
  HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumAdvise(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    if (status) *status = 0;
    return S_OK;
  }
  HRESULT SetColorScheme(void*) override { return E_NOTIMPL; }

 protected:
  // The page's site, or null when the container gave another site or none.
  ClientSite* PageSite() const { return page_site_; }
  virtual void OnPageSite(ClientSite* site) = 0;

 private:
  ClientSite* page_site_ = nullptr;
};

}  // namespace plat::web
