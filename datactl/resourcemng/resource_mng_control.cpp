// The resource manager control: registration, its version property and its dispatch.
#include "datactl/resourcemng/resource_mng_control.h"

#include "common/control_version.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/sys/module_version.h"

namespace {

using Self = CLuResourceMngU;

const plat::DispMember<Self> kMembers[] = {
    {u"Version", DISPID_IResourceMng_Version, plat::disp::kGet,
     plat::disp::Get<&Self::get_Version>},
};

}  // namespace

HRESULT RegisterLuResourceMngU() {
  plat::RegisterModule(kLuResourceMngModule);
  return plat::RegisterComClassOf<CLuResourceMngU>(CLSID_LuResourceMngU, kLuResourceMngUProgID,
                                                   u"LuResourceMngU.LuResourceMngU",
                                                   u"LuResourceMngU Class");
}

std::span<const plat::DispMember<CLuResourceMngU>> CLuResourceMngU::DispMembers() {
  return kMembers;
}

HRESULT CLuResourceMngU::get_Version(BSTR* value) {
  return GetControlVersion(kLuResourceMngModule, value);
}

HRESULT CLuResourceMngU::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_LuResourceMngU;
  return S_OK;
}
