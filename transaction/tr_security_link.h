// The transaction control's link to the page's security control: found by the element id that
// SecurityID names, held through its two interfaces (ILuWSecurityU for the sink registration,
// ILuSecurityU for the provider calls) and registered with it as an ILuSecurityUNotify sink.
// The control creates one link and keeps it for its lifetime; setting SecurityID re-binds it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "interfaces/security.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/web/page.h"

class CTrSecurityLink
    : public plat::ComObject<plat::DispatchImpl<CTrSecurityLink, ILuSecurityUNotify>> {
 public:
  static std::span<const plat::DispMember<CTrSecurityLink>> DispMembers();

  // Unbinds (unregistering from the security control held), stores the owner's site and the
  // id, and with both finds the security control and registers with it. The code of a failed
  // registration, else S_OK.
  HRESULT Init(plat::web::ClientSite* owner_site, std::u16string_view element_id, int spare = 0);
  // Unbinds and forgets the owner.
  void Detach();

  // The control has no handler for the security control's errors.
  HRESULT OnSecurityError() override { return E_NOTIMPL; }

  ILuSecurityU* Security() const { return security_.get(); }
  ILuWSecurityU* WSecurity() const { return wsecurity_.get(); }
  bool Bound() const { return wsecurity_ != nullptr; }

 private:
  void Unbind();
  // The element of that id in the page (any case), else the item of that name of the
  // container, else the first listed object whose Name is the id.
  void FindElement(plat::web::ClientSite* site);
  void Hold(IUnknown* object);

  plat::web::ClientSite* owner_site_ = nullptr;
  std::u16string element_id_;
  int spare_ = 0;
  plat::CComPtr<ILuWSecurityU> wsecurity_;
  plat::CComPtr<ILuSecurityU> security_;
};
