// The dataset's security connector: binds the security control of a page element id, holds
// its ILuSecurityU, and listens to its OnSecurityError events (the control's
// _ILuWSecurityUEvents connection point), which it hands to its owner.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "interfaces/security.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/web/page.h"

class CSecurityConnector
    : public plat::ComObject<plat::DispatchImpl<CSecurityConnector, IDispatch>> {
 public:
  // on_error runs for every OnSecurityError of the bound control; its result is the event's.
  explicit CSecurityConnector(std::function<HRESULT()> on_error)
      : on_error_(std::move(on_error)) {}
  ~CSecurityConnector() override { Unbind(); }

  // Drops the control bound before, then binds the first element of that id on the site's
  // page whose object answers ILuSecurityU, and listens to its events when it has them.
  // False when no such control was found.
  bool Bind(const plat::web::ClientSite* site, std::u16string_view id);
  // Stops listening and releases the control. The owner calls it before it goes away: the
  // control's connection point holds the connector while it listens.
  void Unbind();

  ILuSecurityU* security() const { return security_.get(); }

  // The one member of _ILuWSecurityUEvents.
  HRESULT OnSecurityError() { return on_error_ ? on_error_() : S_OK; }
  static std::span<const plat::DispMember<CSecurityConnector>> DispMembers();

 protected:
  HRESULT QueryOtherInterface(REFIID riid, void** object) override;

 private:
  std::function<HRESULT()> on_error_;
  plat::CComPtr<ILuSecurityU> security_;
  plat::CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};
