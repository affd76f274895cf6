// The resource manager: created by ProgID, its one property is the module's version.
#include "datactl/resourcemng/resource_mng_control.h"

#include <gtest/gtest.h>

#include "common/control_version.h"
#include "platform/com/class_registry.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

TEST(ResourceManager, VersionIsTheModulesFileVersionWithoutBlanks) {
  ASSERT_EQ(RegisterLuResourceMngU(), S_OK);
  CComPtr<IDispatch> control;
  ASSERT_EQ(plat::CreateInstanceByProgID(u"LuResourceMngU.LuResourceMngU", IID_IDispatch,
                                         reinterpret_cast<void**>(&control)),
            S_OK);
  CComVariant version;
  ASSERT_EQ(plat::DispatchCallByName(control.get(), u"Version", DISPATCH_PROPERTYGET, {}, &version),
            S_OK);
  ASSERT_EQ(version.vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(version.bstrVal), PLEXO_MODULE_VERSION);
  // The property is read only.
  EXPECT_TRUE(FAILED(plat::DispatchCall(control.get(), DISPID_IResourceMng_Version,
                                        DISPATCH_PROPERTYPUT, {CComVariant(u"1,2,3,4")}, nullptr)));
}

TEST(ControlVersion, FileVersionWordsAndAModuleWithoutVersion) {
  VS_FIXEDFILEINFO info;
  info.dwFileVersionMS = 0x00020000;
  info.dwFileVersionLS = 0x0001000A;
  EXPECT_EQ(FormatFileVersion(info), u"2,0,1,10");
  info.dwFileVersionMS = 0xFFFF0001;
  info.dwFileVersionLS = 0x8000FFFF;
  EXPECT_EQ(FormatFileVersion(info), u"65535,1,32768,65535");
  // No version resource: S_OK without a text.
  BSTR text = plat::AllocBstr(u"stale");
  BSTR keep = text;
  EXPECT_EQ(GetControlVersion(u"NoSuchModule.dll", &text), S_OK);
  EXPECT_EQ(text, nullptr);
  SysFreeString(keep);
  EXPECT_EQ(GetControlVersion(u"x", nullptr), E_POINTER);
}

}  // namespace
