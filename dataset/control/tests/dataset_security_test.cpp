// The dataset with the page's security control: SecurityID binds the control by element id
// and starts it, encoded columns travel encrypted through it and load back decrypted, and the
// control's error events reach the dataset through its security connector.
#include <gtest/gtest.h>

#include "datactl/security/security_control.h"
#include "dataset/control/security_connector.h"
#include "dataset/control/tests/dataset_fixture.h"
#include "platform/com/class_registry.h"
#include "platform/sys/settings.h"
#include "testing/prompt_capture.h"
#include "testing/test_security_provider.h"

using namespace dstest;

namespace {

// A page with a security control (element "sec1") created by ProgID and loaded from its
// PARAMs, with the test provider as a row of the provider table.
struct SecurePage {
  plat::settings::ScopedSetting rows{"security_providers", testkit::kTestSecurityProviderRow};
  testkit::PromptCapture prompts;
  plat::web::Document page;
  plat::web::ClientSite site{&page};
  CComPtr<ILuSecurityU> security;

  explicit SecurePage(std::u16string_view key_id = u"TEST") {
    EXPECT_EQ(testkit::RegisterTestSecurityProvider(), S_OK);
    EXPECT_EQ(RegisterLuWSecurityU(), S_OK);
    EXPECT_EQ(plat::CreateInstanceByProgID(kLuWSecurityUProgID, IID_ILuSecurityU,
                                           reinterpret_cast<void**>(&security)),
              S_OK);
    auto params = plat::MakeComObject<plat::PropertyBag>();
    params->Set(u"KeyID", CComVariant(key_id));
    plat::ComQuery<IPersistPropertyBag>(security.get())->Load(params.get(), nullptr);
    site.SetAmbientCodePage(949);
    static_cast<CLuWSecurityU*>(security.get())->SetClientSite(&site);
    page.AddElement(u"OBJECT", {{u"id", u"sec1"}}).SetObject(security.get());
  }
  ~SecurePage() { static_cast<CLuWSecurityU*>(security.get())->SetClientSite(nullptr); }

  // A dataset on the page whose NAME column is encoded, bound to the security control.
  CComPtr<CLuDataSetU> Dataset() {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->SetClientSite(&site);
    ds->put_EncodeColumns(CComBSTR(u"NAME"));
    ds->put_SecurityID(CComBSTR(u"sec1"));
    return ds;
  }
  LONG SecurityErrorCode() {
    LONG code = -1;
    plat::ComQuery<ILuWSecurityU>(security.get())->get_ErrorCode(&code);
    return code;
  }
};

std::string Image(CLuDataSetU* ds) {
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  HRESULT hr = ds->GetBuffer2(&size, &data, &rows);
  std::string image = SUCCEEDED(hr) && data ? std::string(data, size) : std::string();
  CoTaskMemFree(data);
  return image;
}

TEST(DataSetSecurity, EncodedColumnsTravelEncryptedAndLoadBackThroughTheSecurityControl) {
  SecurePage page;
  CComPtr<CLuDataSetU> writer = page.Dataset();
  EXPECT_EQ(page.prompts.Count(), 0u);  // the control started: no "Failed to init" box
  AddColumns(writer.get());
  AddRows(writer.get(), {u"a,alice,1", u"b,bob,2"});
  writer->put_UseChangeInfo(FALSE);
  const std::string image = Image(writer.get());
  ASSERT_FALSE(image.empty());
  const std::vector<BYTE> alice = {'a', 'l', 'i', 'c', 'e', 0};
  EXPECT_NE(image.find(testkit::TestSecurityProvider::EncryptBytes(alice)), std::string::npos);
  EXPECT_EQ(image.find("alice"), std::string::npos);

  CComPtr<CLuDataSetU> reader = page.Dataset();
  ASSERT_EQ(Load(reader.get(), image), S_OK);
  EXPECT_EQ(Cell(reader.get(), 1, 2), u"alice");
  EXPECT_EQ(Cell(reader.get(), 2, 2), u"bob");
  EXPECT_EQ(Cell(reader.get(), 2, 3), u"2");
  EXPECT_EQ(page.SecurityErrorCode(), 0);
}

TEST(DataSetSecurity, AProviderFailureIsReportedByBothControls) {
  SecurePage page;
  CComPtr<CLuDataSetU> ds = page.Dataset();
  AddColumns(ds.get());
  AddRows(ds.get(), {u"a,alice,1"});
  ds->put_UseChangeInfo(FALSE);
  ASSERT_EQ(page.security->RunCommand2(CComBSTR(u"SetFailing"), CComBSTR(u"1")), S_OK);
  EXPECT_EQ(Image(ds.get()), "");
  LONG code = 0;
  ds->get_ErrorCode(&code);
  EXPECT_EQ(code, kErrEncryptFailed);
  EXPECT_EQ(page.SecurityErrorCode(), testkit::TestSecurityProvider::kErrorRefused);
}

TEST(DataSetSecurity, ASecurityControlThatFindsNoProviderLeavesTheDatasetUnready) {
  SecurePage page(u"nosuchkey");
  CComPtr<CLuDataSetU> ds = page.Dataset();
  ASSERT_EQ(page.prompts.Count(), 1u);
  EXPECT_EQ(page.prompts.Records()[0].text, u"Failed to init QuarnSecurity !");
  EXPECT_EQ(ds->DataSettings()->security_ready, VARIANT_FALSE);
}

TEST(SecurityConnector, HearsTheControlsErrorsWhileBound) {
  SecurePage page;
  int heard = 0;
  auto connector = plat::MakeComObject<CSecurityConnector>([&] {
    ++heard;
    return S_OK;
  });
  EXPECT_FALSE(connector->Bind(&page.site, u"nosuch"));
  EXPECT_EQ(connector->security(), nullptr);
  ASSERT_TRUE(connector->Bind(&page.site, u"SEC1"));  // ids compare A to Z folded
  EXPECT_EQ(connector->security(), page.security.get());
  CComBSTR key;
  EXPECT_EQ(page.security->GetSessionKey(&key), E_FAIL);  // no provider yet: 59002
  EXPECT_EQ(heard, 1);
  // Binding again replaces the first binding: still one connection.
  ASSERT_TRUE(connector->Bind(&page.site, u"sec1"));
  page.security->GetSessionKey(&key);
  EXPECT_EQ(heard, 2);
  connector->Unbind();
  page.security->GetSessionKey(&key);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(connector->security(), nullptr);
}

}  // namespace
