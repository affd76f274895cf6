// The security control link: binding by SecurityID in the three kinds of container, the sink
// registration, the provider's readiness, and the packet security of the dataset part.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "formats/base64.h"
#include "platform/web/container.h"
#include "testing/prompt_capture.h"
#include "testing/test_security_control.h"
#include "transaction/tests/fake_dataset.h"
#include "transaction/tr_control.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using testkit::TestSecurityControl;
using Calls = std::vector<std::string>;

CComPtr<TestSecurityControl> NewSecurity(std::u16string_view name = u"") {
  CComPtr<TestSecurityControl> s = plat::MakeComObject<TestSecurityControl>();
  s->name = name;
  return s;
}

IUnknown* Unknown(TestSecurityControl* s) { return static_cast<ILuSecurityU*>(s); }

struct Host {
  plat::web::Document page;
  plat::web::ClientSite site{&page};
  CComPtr<CTrControl> tr = plat::MakeComObject<CTrControl>();
  Host() {
    site.SetAmbientCodePage(949);
    tr->SetClientSite(&site);
  }
  void Add(std::u16string_view id, TestSecurityControl* s) {
    page.AddElement(u"object", {{u"id", id}}).SetObject(Unknown(s));
  }
};

TEST(TrSecurityLink, BindsOnceAndRebindsToANewId) {
  testkit::PromptCapture prompts;
  Host h;
  auto first = NewSecurity(), second = NewSecurity(), twin = NewSecurity();
  h.Add(u"sec1", first.get());
  h.Add(u"SEC1", twin.get());  // a second element of the same id: the first one binds
  h.Add(u"sec2", second.get());
  h.tr->put_SecurityID(CComBSTR(u"sec1"));
  h.tr->put_SecurityID(CComBSTR(u"SEC1"));
  EXPECT_EQ(first->sink_calls, (Calls{"add"}));
  EXPECT_TRUE(twin->sink_calls.empty());
  EXPECT_EQ(h.tr->SecurityLink()->Security(), static_cast<ILuSecurityU*>(first.get()));

  h.tr->put_SecurityID(CComBSTR(u"sec2"));
  EXPECT_EQ(first->sink_calls, (Calls{"add", "remove"}));
  EXPECT_TRUE(first->sinks.empty());
  EXPECT_EQ(second->sink_calls, (Calls{"add"}));
  EXPECT_TRUE(prompts.Records().empty());

  // The control's end unregisters it.
  h.tr.Release();
  EXPECT_EQ(second->sink_calls, (Calls{"add", "remove"}));
}

TEST(TrSecurityLink, ContainersWithoutADocument) {
  auto named = NewSecurity(u"Guard");
  plat::web::ClientSite site;
  CComPtr<CTrSecurityLink> link = plat::MakeComObject<CTrSecurityLink>();

  plat::web::SimpleObjectContainer items(true);
  items.Add(u"guard", Unknown(named.get()));
  site.SetObjectContainer(&items);
  EXPECT_EQ(link->Init(&site, u"guard"), S_OK);
  EXPECT_TRUE(link->Bound());
  EXPECT_EQ(link->Security(), static_cast<ILuSecurityU*>(named.get()));

  plat::web::SimpleObjectContainer listed(false);
  auto other = NewSecurity(u"other");
  listed.Add(u"", Unknown(other.get()));
  listed.Add(u"", Unknown(named.get()));
  site.SetObjectContainer(&listed);
  EXPECT_EQ(link->Init(&site, u"GUARD"), S_OK);  // by its Name, any case
  EXPECT_EQ(link->WSecurity(), static_cast<ILuWSecurityU*>(named.get()));
  EXPECT_EQ(named->sink_calls, (Calls{"add", "remove", "add"}));

  // A failed registration is answered; the interfaces stay held.
  named->add_sink_result = E_ACCESSDENIED;
  EXPECT_EQ(link->Init(&site, u"guard"), E_ACCESSDENIED);
  EXPECT_TRUE(link->Bound());
  EXPECT_EQ(link->OnSecurityError(), E_NOTIMPL);
  link->Detach();
  EXPECT_FALSE(link->Bound());
}

TEST(TrSecurityLink, MissingOrUnreadyProviderShowsTheBox) {
  testkit::PromptCapture prompts;
  Host h;
  auto lazy = NewSecurity();
  lazy->ready = false;
  h.Add(u"lazy", lazy.get());
  h.page.AddElement(u"div", {{u"id", u"plain"}});
  for (std::u16string_view id : {u"lazy", u"plain", u"absent"}) {
    h.tr->put_SecurityID(CComBSTR(id));
  }
  ASSERT_EQ(prompts.Records().size(), 3u);
  for (const auto& r : prompts.Records()) {
    EXPECT_EQ(r.text, u"Failed to init QuarnSecurity!");
    EXPECT_EQ(r.caption, u"QuarnTR");
  }
}

TEST(TrSecurityLink, PacketSecurityEncryptsTheBlocksBase64ThenDeflates) {
  Host h;
  auto sec = NewSecurity();
  h.Add(u"sec", sec.get());
  CComPtr<trtest::FakeDataSet> ds = plat::MakeComObject<trtest::FakeDataSet>();
  ds->image = trtest::MakeImage("ds", "secret rows");
  h.page.AddElement(u"object", {{u"id", u"ds"}}).SetObject(static_cast<IDataSetUBuf*>(ds.get()));
  h.page.SetUrl(u"http://app.example/p.html");
  h.tr->put_SecurityID(CComBSTR(u"sec"));
  h.tr->put_PacketSecurity(VARIANT_TRUE);
  h.tr->put_Action(CComBSTR(u"svc"));
  h.tr->put_KeyName(CComBSTR(u"k"));
  h.tr->put_KeyValue(CComBSTR(u"S(I:a=ds)"));
  h.tr->SetTransfer([](std::u16string_view, std::span<const uint8_t>, bool* accepted) {
    *accepted = false;
    return S_OK;
  });
  h.tr->Post();
  ASSERT_EQ(h.tr->RequestParts().size(), 2u);
  const TrRequestPart& part = h.tr->RequestParts()[1];
  EXPECT_EQ(part.name, "encryptdataset");
  // Inflate, decrypt with the test cipher, decode Base64: the dataset block comes back.
  std::vector<uint8_t> sealed(1 << 16);
  uLongf size = sealed.size();
  ASSERT_EQ(uncompress(sealed.data(), &size, part.value.data(), part.value.size()), Z_OK);
  std::vector<BYTE> text;
  ASSERT_TRUE(testkit::TestSecurityProvider::DecryptText(
      std::string_view(reinterpret_cast<const char*>(sealed.data()), size), &text));
  int length = static_cast<int>(text.size());
  CBase64 base64;
  auto block = base64.Decode(reinterpret_cast<const char*>(text.data()), &length);
  std::string expected =
      "E0000000010\xFF"
      "0000000000\xFF"
      "0000000001";
  expected.append(ds->image.begin(), ds->image.end());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), length), expected);

  // A provider that fails: error 51020 and nothing sent.
  sec->provider->SetFailing(true);
  h.tr->Post();
  LONG code = 0;
  h.tr->get_ErrorCode(&code);
  EXPECT_EQ(code, kTrEncryptFailed);
}

}  // namespace
