// The "control" part's bytes: the mapping, the parameters by transfer code page and
// ParamEncode, and the security segment of the built-in cipher and of a provider.
#include <gtest/gtest.h>

#include <string>

#include "testing/test_security_control.h"
#include "transaction/tests/fake_dataset.h"
#include "transaction/tests/tr_test_support.h"
#include "transaction/tr_control.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using testkit::TestSecurityControl;
using namespace std::string_literals;

struct Request {
  plat::web::Document page;
  plat::web::ClientSite site{&page};
  CComPtr<CTrControl> tr = plat::MakeComObject<CTrControl>();
  CComPtr<trtest::FakeDataSet> ds = plat::MakeComObject<trtest::FakeDataSet>();
  CComPtr<TestSecurityControl> security;

  explicit Request(UINT code_page, bool provider = false) {
    page.SetUrl(u"http://app.example/p.html");
    ds->image = trtest::MakeImage("dsA", "r");
    page.AddElement(u"object", {{u"id", u"dsA"}}).SetObject(static_cast<IDataSetUBuf*>(ds.get()));
    site.SetAmbientCodePage(code_page);
    tr->SetClientSite(&site);
    if (provider) {
      security = plat::MakeComObject<TestSecurityControl>();
      page.AddElement(u"object", {{u"id", u"sec"}})
          .SetObject(static_cast<ILuSecurityU*>(security.get()));
      tr->put_SecurityID(CComBSTR(u"sec"));
    }
    tr->SetTransfer([](std::u16string_view, std::span<const uint8_t>, bool* accepted) {
      *accepted = false;
      return S_OK;
    });
    tr->put_Action(CComBSTR(u"svc"));
    tr->put_KeyName(CComBSTR(u"k"));
    tr->put_KeyValue(CComBSTR(u"SVC(I:in1=dsA)"));
  }
  // The control text of one Post with these Parameters.
  std::string Text(std::u16string_view parameters) {
    tr->put_Parameters(CComBSTR(parameters));
    tr->Post();
    if (tr->RequestParts().empty()) return "<no request>";
    const auto& v = tr->RequestParts()[0].value;
    return std::string(v.begin(), v.end());
  }
  LONG Code() { return trtest::ErrorCodeOf(tr.get()); }
};

std::string Utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

const std::string kMap = "SVC(I:in1=dsA)";

TEST(TrControlText, BuiltInModeAt949) {
  Request plain(949);
  EXPECT_EQ(plain.Text(u"id=7"), kMap + "\r\nid=7");
  EXPECT_EQ(plain.Text(u"v=\uAC12"), kMap + "\r\nv=\xB0\xAA");  // the control code page
  EXPECT_EQ(plain.Text(u""), kMap);

  const std::u16string pem = trtest::NewRsaPublicKeyPem();
  ASSERT_FALSE(pem.empty());
  Request sealed(949);
  sealed.tr->put_UseEncrypt(VARIANT_TRUE);
  sealed.tr->put_EncryptMethod(CComBSTR(u"SEED"));
  sealed.tr->put_RSAPK(CComBSTR(pem));
  sealed.tr->put_ParamEncode(VARIANT_TRUE);
  // (Each text is taken before the key of its own Post is read.)
  std::string text = sealed.Text(u"id=7");
  EXPECT_EQ(text,
            kMap + "\r\nid = 7, Algorithm = SEED, SessionKey = " + sealed.tr->WrappedSessionKey());
  VARIANT_BOOL encode = -1;
  sealed.tr->get_ParamEncode(&encode);
  EXPECT_EQ(encode, 0);
  // Quotes come off, escaped separators stay, items are trimmed.
  text = sealed.Text(u" a = \"x y\" ,b=c\\,d");
  EXPECT_EQ(text, kMap + "\r\na = x y, b = c,d, Algorithm = SEED, SessionKey = " +
                      sealed.tr->WrappedSessionKey());
  text = sealed.Text(u"");
  EXPECT_EQ(text, kMap + "\r\nAlgorithm = SEED, SessionKey = " + sealed.tr->WrappedSessionKey());
  // An item with two "=" cannot be normalised: 51010 and no request.
  EXPECT_EQ(sealed.Text(u"a=1=2"), "<no request>");
  EXPECT_EQ(sealed.Code(), kTrParametersFailed);
}

TEST(TrControlText, BuiltInModeByTransferCodePage) {
  struct Case {
    UINT page;
    std::string params;
  };
  const Case cases[] = {{65001, "\r\nv=\xEA\xB0\x92"},
                        {1200, "\r\n\xFF\xFE" + Utf16("v=") + "\x12\xAC"},
                        {1201, "\r\n\xFE\xFF" + Utf16("v=") + "\x12\xAC"},  // little-endian
                        {65000, "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Request r(c.page);
    EXPECT_EQ(r.Text(u"v=\uAC12"), kMap + c.params);
  }
}

TEST(TrControlText, ProviderMode) {
  Request utf8(65001, true);
  EXPECT_EQ(utf8.Text(u"a=1"), kMap + "\r\na=1, Algorithm=XOR, SessionKey=TESTSESSIONKEY");

  Request utf16(1200, true);
  EXPECT_EQ(utf16.Text(u""),
            kMap + "\r\n\xFF\xFE" + Utf16("Algorithm=XOR, SessionKey=TESTSESSIONKEY"));
  EXPECT_EQ(utf16.Text(u"a=1"), kMap + "\r\n\xFF\xFE" + Utf16("a=1") +
                                    Utf16(", Algorithm=XOR, SessionKey=TESTSESSIONKEY"));

  Request ansi(949, true);
  ansi.tr->put_MakeSessionKey(0);
  ansi.security->session_key_not_implemented = true;
  EXPECT_EQ(ansi.Text(u"a=1"), kMap + "\r\na=1");  // no security segment
  ansi.security->session_key_not_implemented = false;
  ansi.security->session_key = u"CURRENT";
  EXPECT_EQ(ansi.Text(u""), kMap + "\r\nAlgorithm=XOR, SessionKey=CURRENT");

  Request failing(949, true);
  failing.security->generate_fails = true;
  EXPECT_EQ(failing.Text(u"a=1"), "<no request>");
  EXPECT_EQ(failing.Code(), kTrSessionKeyFailed);
}

TEST(TrControlText, ProviderEncodesParameterValues) {
  auto sealed = [](std::string value) {
    std::vector<BYTE> bytes(value.begin(), value.end());
    bytes.push_back(0);  // the provider is given the value with its NUL
    return testkit::TestSecurityProvider::EncryptBytes(bytes);
  };
  Request ansi(949, true);
  ansi.tr->put_ParamEncode(VARIANT_TRUE);
  EXPECT_EQ(ansi.Text(u"a=1,b='x,y',c="), kMap + "\r\na=" + sealed("1") + ", b=" + sealed("x,y") +
                                              ", c=, Algorithm=XOR, SessionKey=TESTSESSIONKEY");
  CComBSTR rewritten;
  ansi.tr->get_Parameters(&rewritten);
  EXPECT_EQ(std::u16string(rewritten.view()).substr(0, 2), u"a=");

  // Unicode transfer: the W form, written as UTF-16 after FF FE.
  Request wide(65001, true);
  wide.tr->put_ParamEncode(VARIANT_TRUE);
  const std::string text = wide.Text(u"a=1");
  EXPECT_EQ(text.substr(0, kMap.size() + 8), kMap + "\r\n\xFF\xFE" + Utf16("a="));
  EXPECT_NE(text.find(Utf16(", Algorithm=XOR")), std::string::npos);

  ansi.security->provider->SetFailing(true);
  EXPECT_EQ(ansi.Text(u"a=1"), "<no request>");
  EXPECT_EQ(ansi.Code(), kTrParametersFailed);
  ansi.security->provider->SetFailing(false);
  EXPECT_EQ(ansi.Text(u"a=1=2"), "<no request>");
  EXPECT_EQ(ansi.Code(), kTrParametersFailed);
}

}  // namespace
