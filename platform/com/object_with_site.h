// IObjectWithSite: how a container hands an object its site. Objects that only keep the
// site and give it back derive from plat::ObjectWithSiteImpl.
#pragma once

#include "platform/com/unknown.h"

struct IObjectWithSite : IUnknown {
  virtual HRESULT SetSite(IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID iid, void** site) = 0;
};
PLAT_INTERFACE_IID(IObjectWithSite, IUnknown, "FC4801A3-2BA9-11CF-A229-00AA003D7352");
constexpr IID IID_IObjectWithSite = plat::iid_of<IObjectWithSite>();

namespace plat {

// Stores the site (a reference) and answers it; E_FAIL from GetSite when none is set.
class ObjectWithSiteImpl : public IObjectWithSite {
 public:
  using ComInterface = IObjectWithSite;

  HRESULT SetSite(IUnknown* site) override {
    site_ = site;
    return S_OK;
  }
  HRESULT GetSite(REFIID iid, void** site) override {
    if (!site) return E_POINTER;
    *site = nullptr;
    if (!site_) return E_FAIL;
    return site_->QueryInterface(iid, site);
  }

 protected:
  IUnknown* Site() const { return site_.get(); }
  void ReleaseSite() { site_.Release(); }

 private:
  CComPtr<IUnknown> site_;
};

}  // namespace plat
