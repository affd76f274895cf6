// The resource manager control ("LuResourceMngU.LuResourceMngU.1"): a control of the family
// that offers no service of its own; its scripting interface IResourceMng has one read-only
// property, the version of its module.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"

struct IResourceMng : IDispatch {
  virtual HRESULT get_Version(BSTR* value) = 0;
};
PLAT_INTERFACE_IID(IResourceMng, IDispatch, "88CEF951-579A-4406-A9E9-FC84A95CB249");
constexpr IID IID_IResourceMng = plat::iid_of<IResourceMng>();
constexpr DISPID DISPID_IResourceMng_Version = 1;

constexpr CLSID CLSID_LuResourceMngU =
    plat::GuidFromLiteral("84168FE7-B960-402B-BC0E-E7214D2CFC10");
constexpr std::u16string_view kLuResourceMngUProgID = u"LuResourceMngU.LuResourceMngU.1";
constexpr std::u16string_view kLuResourceMngModule = u"LuResourceMngU.dll";

// Registers the class under its CLSID and ProgIDs, and its module.
HRESULT RegisterLuResourceMngU();

class CLuResourceMngU
    : public plat::ComObject<plat::DispatchImpl<CLuResourceMngU, IResourceMng>,
                             IPersistPropertyBag> {
 public:
  static std::span<const plat::DispMember<CLuResourceMngU>> DispMembers();

  // The module's file version as "%d,%d,%d,%d"; S_OK without a text when it cannot be read.
  HRESULT get_Version(BSTR* value) override;

  // The control has no properties of its own: loading and saving keep nothing.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override { return bag ? S_OK : E_POINTER; }
  HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override { return bag ? S_OK : E_POINTER; }
};
