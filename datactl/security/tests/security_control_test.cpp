// The security control: provider selection by KeyID, the forwarders and setters, error
// reports with OnSecurityError, quick activation, persistence and script access.
#include "datactl/security/security_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "datactl/security/security_provider_table.h"
#include "datactl/security/tests/scripted_provider.h"
#include "platform/com/class_registry.h"
#include "platform/sys/settings.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"
#include "testing/test_security_provider.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using sectest::TheScript;

// The project's version, the file version of each of its modules.
constexpr std::u16string_view kProjectVersion = PLEXO_MODULE_VERSION;

class SecurityControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuWSecurityU(), S_OK);
    ASSERT_EQ(sectest::RegisterScriptedProvider(), S_OK);
    ASSERT_EQ(testkit::RegisterTestSecurityProvider(), S_OK);
    TheScript() = {};
  }

  // A new control with the given KeyID, seen through both interfaces.
  struct Control {
    CComPtr<ILuSecurityU> sec;
    CComPtr<ILuWSecurityU> dual;
    LONG Code() const {
      LONG code = -1;
      dual->get_ErrorCode(&code);
      return code;
    }
    std::u16string Msg() const {
      CComBSTR msg;
      dual->get_ErrorMsg(&msg);
      return std::u16string(msg.view());
    }
  };
  Control NewControl(std::u16string_view key_id = u"") {
    Control c;
    EXPECT_EQ(plat::CreateInstanceByProgID(kLuWSecurityUProgID, IID_ILuSecurityU,
                                           reinterpret_cast<void**>(&c.sec)),
              S_OK);
    c.dual = plat::ComQuery<ILuWSecurityU>(c.sec.get());
    c.dual->put_KeyID(CComBSTR(key_id));
    return c;
  }

  plat::settings::ScopedSetting rows_{"security_providers",
                                      " Scripted = LuUni.LuScriptedU.1 ; test=LuUni.LuTestU.1"};
  testkit::PromptCapture prompts_;
};

TEST_F(SecurityControlTest, InitChoosesTheRowByKeyAndRunsItsFailureAction) {
  struct Case {
    std::u16string_view key_id;
    HRESULT hr;
    VARIANT_BOOL flag;
    LONG code;              // -2: unchanged (stays at the 59002 set before)
    std::u16string_view box;  // the message box text, empty for none
  };
  const Case kCases[] = {
      {u"", S_OK, VARIANT_FALSE, -2, u""},
      {u"nosuchkey", S_OK, VARIANT_FALSE, -2, u""},
      {u"seedsoft", E_FAIL, VARIANT_FALSE, 59100, u""},
      {u"SeedSoft", E_FAIL, VARIANT_FALSE, 59100, u""},
      {u"ariasoft", E_FAIL, VARIANT_FALSE, 59130, u""},
      {u"pkicert", E_FAIL, VARIANT_FALSE, 59160, u""},
      {u"pkitoken", E_FAIL, VARIANT_FALSE, 59190, u""},
      {u"hsmcard", E_FAIL, VARIANT_FALSE, 59220, u""},
      {u"smartcard", E_FAIL, VARIANT_FALSE, 59250, u""},
      {u"mobilepki", E_FAIL, VARIANT_FALSE, 59280, u""},
      {u"cloudkey", E_FAIL, VARIANT_FALSE, 59310, u""},
      {u"bankpki", E_FAIL, VARIANT_FALSE, 59340, u""},
      {u"GOVPKI", E_FAIL, VARIANT_FALSE, 59370, u""},
      {u"sitepki1", E_FAIL, VARIANT_FALSE, 59400, u""},
      {u"sitepki2", E_FAIL, VARIANT_FALSE, 59400, u""},
      {u"legacyseed", S_OK, VARIANT_FALSE, -2, u"LuUni.LuLegacySeedU.1을 로드할 수 없습니다!"},
      {u"legacyaria", E_FAIL, VARIANT_FALSE, -2, u"LuUni.LuLegacyAriaU.1을 로드할 수 없습니다!"},
      {u"SCRIPTED", S_OK, VARIANT_TRUE, -2, u""},
      {u"test", S_OK, VARIANT_TRUE, -2, u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.key_id.begin(), c.key_id.end()));
    Control control = NewControl(c.key_id);
    BSTR none = nullptr;
    ASSERT_EQ(control.sec->GenerateEncSessionKey(&none), E_FAIL);  // ErrorCode := 59002
    const size_t boxes = prompts_.Count();
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(control.sec->Init(&flag), c.hr);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(control.Code(), c.code == -2 ? 59002 : c.code);
    if (c.box.empty()) {
      EXPECT_EQ(prompts_.Count(), boxes);
    } else {
      ASSERT_EQ(prompts_.Count(), boxes + 1);
      const plat::PromptRecord box = prompts_.Records().back();
      EXPECT_EQ(box.text, c.box);
      EXPECT_EQ(box.caption, u"LuSecurity");
      EXPECT_EQ(box.type, MB_OK);
      EXPECT_EQ(box.owner, nullptr);
    }
  }
}

TEST_F(SecurityControlTest, ReportedErrorsFireOnSecurityErrorWithTheCatalogueText) {
  Control control = NewControl(u"cloudkey");
  auto sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ILuWSecurityUEvents);
  auto container = plat::ComQuery<IConnectionPointContainer>(control.sec.get());
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__ILuWSecurityUEvents, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);

  VARIANT_BOOL flag;
  EXPECT_EQ(control.sec->Init(&flag), E_FAIL);
  EXPECT_EQ(control.Msg(), u"[SECU-59310] The security provider could not be started.");
  ASSERT_EQ(sink->ids(), std::vector<DISPID>{1});
  EXPECT_TRUE(sink->calls()[0].args.empty());
  // An Init that finds no row records nothing and fires nothing.
  control.dual->put_KeyID(CComBSTR(u"other"));
  EXPECT_EQ(control.sec->Init(&flag), S_OK);
  EXPECT_EQ(sink->calls().size(), 1u);
  // Sink registration keeps nothing.
  EXPECT_EQ(control.dual->AddSecuritySink(static_cast<IDispatch*>(sink.get())), S_OK);
  EXPECT_EQ(control.dual->RemoveSecuritySink(nullptr), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(SecurityControlTest, AHeldProviderAnswersEveryLaterInitWithoutBeingAsked) {
  TheScript().init_ok = false;
  Control control = NewControl(u"scripted");
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(control.sec->Init(&flag), E_FAIL);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(control.Code(), kErrProviderDeployment);
  // The provider stays held: the second Init succeeds without calling it, and a new KeyID
  // changes nothing.
  control.dual->put_KeyID(CComBSTR(u"seedsoft"));
  EXPECT_EQ(control.sec->Init(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(TheScript().log, std::vector<std::string>{"Init"});
}

TEST_F(SecurityControlTest, EveryForwarderWithoutProviderReports59002) {
  using Call = std::function<HRESULT(ILuSecurityU*, ILuWSecurityU*)>;
  CHAR data[] = "abc";
  LPSTR out = nullptr;
  BSTR bout = nullptr;
  LONG size = 0;
  CComBSTR text(u"abc"), cmd(u"cmd");
  const std::pair<const char*, Call> kCalls[] = {
      {"Encrypt", [&](auto* s, auto*) { return s->Encrypt(data, 3, &out, &size, 2); }},
      {"Decrypt", [&](auto* s, auto*) { return s->Decrypt(data, 3, &out, &size, 2); }},
      {"EncryptW", [&](auto* s, auto*) { return s->EncryptW(text, 3, &bout, &size, 2); }},
      {"DecryptW", [&](auto* s, auto*) { return s->DecryptW(text, 3, &bout, &size, 2); }},
      {"GenerateEncSessionKey", [&](auto* s, auto*) { return s->GenerateEncSessionKey(&bout); }},
      {"GetSessionKey", [&](auto* s, auto*) { return s->GetSessionKey(&bout); }},
      {"RunCommand2", [&](auto* s, auto*) { return s->RunCommand2(cmd, text); }},
      {"GetCommand2", [&](auto* s, auto*) { return s->GetCommand2(cmd, text, &bout); }},
      {"EncodedSessionKey", [&](auto*, auto* w) { return w->get_EncodedSessionKey(&bout); }},
      {"RunCommand", [&](auto*, auto* w) { return w->RunCommand(cmd, text); }},
      {"GetCommand", [&](auto*, auto* w) { return w->GetCommand(cmd, text, &bout); }},
  };
  for (const auto& [name, call] : kCalls) {
    SCOPED_TRACE(name);
    Control control = NewControl(u"scripted");  // a key that would work, but no Init yet
    EXPECT_EQ(call(control.sec.get(), control.dual.get()), E_FAIL);
    EXPECT_EQ(control.Code(), kErrSecuNoProvider);
    EXPECT_EQ(control.Msg(), u"[SECU-59002] No security provider is available.");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(bout, nullptr);
  }
  EXPECT_TRUE(TheScript().log.empty());
}

TEST_F(SecurityControlTest, ForwardersPassThroughAndReportTheProvidersCode) {
  Control control = NewControl(u"scripted");
  VARIANT_BOOL flag;
  ASSERT_EQ(control.sec->Init(&flag), S_OK);
  CComBSTR key, result, encoded;
  EXPECT_EQ(control.sec->GenerateEncSessionKey(&key), S_OK);
  EXPECT_EQ(key.view(), u"KEY1");
  EXPECT_EQ(control.sec->GetCommand2(CComBSTR(u"status"), CComBSTR(u"p"), &result), S_OK);
  EXPECT_EQ(result.view(), u"R");
  EXPECT_EQ(control.dual->get_EncodedSessionKey(&encoded), S_OK);
  EXPECT_EQ(encoded.view(), u"ENCODED");
  EXPECT_EQ(control.Code(), 0);

  TheScript().calls_fail = true;
  TheScript().error_code = 90017;
  EXPECT_EQ(control.dual->RunCommand(CComBSTR(u"go"), CComBSTR(u"")), E_FAIL);
  EXPECT_EQ(control.Code(), 90017);
  EXPECT_EQ(control.Msg(), u"[SECU-90017] ");
  // A provider that writes no code: error 0, the prefix alone.
  TheScript().error_code = 0;
  LPSTR out = nullptr;
  LONG size = 0;
  CHAR data[] = "x";
  EXPECT_EQ(control.sec->Encrypt(data, 1, &out, &size, 2), E_FAIL);
  EXPECT_EQ(control.Code(), 0);
  EXPECT_EQ(control.Msg(), u"[SECU-0] ");
}

TEST_F(SecurityControlTest, SettersKeepValuesForInitAndForwardOnceAProviderIsHeld) {
  Control control = NewControl(u"scripted");
  EXPECT_EQ(control.dual->put_OptionString(CComBSTR(u"opt=1")), E_FAIL);
  EXPECT_EQ(control.Code(), kErrSecuSetter);
  EXPECT_EQ(control.dual->put_EncSymmAlgo(CComBSTR(u"SEED")), E_FAIL);
  EXPECT_EQ(control.dual->SetServerCert(CComBSTR(u"CERT")), E_FAIL);
  // A null value: 50079 as well, and the stored value stays.
  EXPECT_EQ(control.dual->put_OptionString(nullptr), E_FAIL);
  CComBSTR value;
  control.dual->get_OptionString(&value);
  EXPECT_EQ(value.view(), u"opt=1");
  // The algorithm is the control's own, provider or not.
  CComBSTR algo;
  EXPECT_EQ(control.sec->GetEncSymmAlgo(&algo), S_OK);
  EXPECT_EQ(algo.view(), u"SEED");

  VARIANT_BOOL flag;
  ASSERT_EQ(control.sec->Init(&flag), S_OK);
  const std::vector<std::string> at_init = {"put_EncSymmAlgo(SEED)", "SetServerCert(CERT)",
                                            "put_OptionString(opt=1)", "Init"};
  EXPECT_EQ(TheScript().log, at_init);

  TheScript().log.clear();
  EXPECT_EQ(control.dual->put_OptionString(CComBSTR(u"opt=2")), S_OK);
  EXPECT_EQ(TheScript().log, std::vector<std::string>{"put_OptionString(opt=2)"});
  TheScript().calls_fail = true;
  TheScript().error_code = 90003;
  EXPECT_EQ(control.dual->put_EncSymmAlgo(CComBSTR(u"ARIA")), E_FAIL);
  EXPECT_EQ(control.Code(), 90003);
  EXPECT_EQ(control.dual->put_EncSymmAlgo(nullptr), E_FAIL);
  EXPECT_EQ(control.Code(), kErrSecuSetter);
}

TEST_F(SecurityControlTest, EmptySettingsAreNotHandedToTheProvider) {
  Control control = NewControl(u"scripted");
  VARIANT_BOOL flag;
  ASSERT_EQ(control.sec->Init(&flag), S_OK);
  EXPECT_EQ(TheScript().log, std::vector<std::string>{"Init"});
}

TEST_F(SecurityControlTest, QuickActivationSetsTheCodePages) {
  struct Case {
    CComVariant ambient;  // VT_EMPTY: the container gives none
    bool err_lang_932;
    UINT ambient_cp, message_cp;
    LONG code;  // 0: nothing reported
  };
  const Case kCases[] = {
      {CComVariant(ULONG{949}), false, 949, 949, 0},
      {CComVariant(ULONG{50949}), false, 949, 949, 0},
      {CComVariant(ULONG{51949}), false, 949, 949, 0},
      {CComVariant(LONG{1252}), false, 1252, 1252, 0},
      {CComVariant(u"949"), false, 0, 0, 0},
      {CComVariant(), false, 0, 0, 0},
      {CComVariant(ULONG{65001}), true, 65001, 932, 0},
      {CComVariant(ULONG{1200}), false, 1200, 949, 0},  // system locale 1042
      {CComVariant(ULONG{50001}), false, 0, 0, kErrSecuCodePage},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ambient_cp);
    plat::web::Document page;
    if (c.err_lang_932) page.AddMeta(u"err_lang", u"932");
    plat::web::ClientSite site(&page);
    if (c.ambient.vt != VT_EMPTY) site.SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, c.ambient);
    Control control = NewControl();
    auto* object = static_cast<CLuWSecurityU*>(control.sec.get());
    EXPECT_EQ(object->SetClientSite(&site), S_OK);
    EXPECT_EQ(object->ambient_code_page(), c.ambient_cp);
    EXPECT_EQ(object->message_code_page(), c.message_cp);
    EXPECT_EQ(control.Code(), c.code);
    object->SetClientSite(nullptr);
  }
}

TEST_F(SecurityControlTest, ErrorTextsFollowTheMessageCodePage) {
  plat::web::Document page;
  plat::web::ClientSite site(&page);
  site.SetAmbientCodePage(949);
  Control control = NewControl();
  static_cast<CLuWSecurityU*>(control.sec.get())->SetClientSite(&site);
  CComBSTR key;
  EXPECT_EQ(control.sec->GetSessionKey(&key), E_FAIL);
  EXPECT_EQ(control.Msg(), u"[SECU-59002] 보안 모듈이 없습니다.");
  static_cast<CLuWSecurityU*>(control.sec.get())->SetClientSite(nullptr);
}

TEST_F(SecurityControlTest, PropertyBagLoadsThroughThePropertiesAndSavesInOrder) {
  Control control = NewControl();
  auto persist = plat::ComQuery<IPersistPropertyBag>(control.sec.get());
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"optionstring", CComVariant(u"mode=1"));
  bag->Set(u"KEYID", CComVariant(u"Scripted"));
  bag->Set(u"Name", CComVariant(u"sec1"));
  ASSERT_EQ(persist->Load(bag.get(), nullptr), S_OK);
  // The option text is kept for Init, with the error of a setter without provider.
  EXPECT_EQ(control.Code(), kErrSecuSetter);
  VARIANT_BOOL flag;
  ASSERT_EQ(control.sec->Init(&flag), S_OK);
  EXPECT_EQ(TheScript().log, (std::vector<std::string>{"put_OptionString(mode=1)", "Init"}));

  auto out = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(persist->Save(out.get(), TRUE, TRUE), S_OK);
  ASSERT_EQ(out->items().size(), 3u);
  const char16_t* kNames[] = {u"Name", u"KeyID", u"OptionString"};
  const char16_t* kValues[] = {u"sec1", u"Scripted", u"mode=1"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out->items()[i].first, kNames[i]);
    EXPECT_EQ(plat::BstrView(out->items()[i].second.bstrVal), kValues[i]);
  }
}

TEST_F(SecurityControlTest, ScriptReachesThePropertiesByNameAndDispid) {
  Control control = NewControl();
  IDispatch* script = control.dual.get();
  CComVariant name;
  ASSERT_EQ(plat::DispatchCallByName(script, u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  EXPECT_EQ(plat::BstrView(name.bstrVal), u"LuSec1");
  // Null puts of KeyID and Name are ignored.
  EXPECT_EQ(control.dual->put_Name(nullptr), S_OK);
  EXPECT_EQ(plat::DispatchCall(script, DISPID_ILuWSecurityU_KeyID, DISPATCH_PROPERTYPUT,
                               {CComVariant(u"seedsoft")}, nullptr),
            S_OK);
  CComBSTR key;
  EXPECT_EQ(control.sec->GetKeyID(&key), S_OK);
  EXPECT_EQ(key.view(), u"seedsoft");
  CComVariant code, version;
  EXPECT_EQ(plat::DispatchCallByName(script, u"GetCommand", DISPATCH_METHOD,
                                     {CComVariant(u"a"), CComVariant(u"b")}, nullptr),
            E_FAIL);
  ASSERT_EQ(plat::DispatchCallByName(script, u"ErrorCode", DISPATCH_PROPERTYGET, {}, &code), S_OK);
  EXPECT_EQ(code.lVal, kErrSecuNoProvider);
  ASSERT_EQ(plat::DispatchCall(script, DISPID_ILuWSecurityU_Version, DISPATCH_PROPERTYGET, {},
                               &version),
            S_OK);
  EXPECT_EQ(plat::BstrView(version.bstrVal), kProjectVersion);
  // Null out-pointers of ErrorMsg and ErrorCode give S_OK without output.
  EXPECT_EQ(control.dual->get_ErrorMsg(nullptr), S_OK);
  EXPECT_EQ(control.dual->get_ErrorCode(nullptr), S_OK);
}

TEST(SecurityProviderTable, SettingRowsFollowTheFixedRows) {
  plat::settings::ScopedSetting rows(
      "security_providers", " Mine = LuUni.LuMineU.1 ;bad; =LuUni.X.1;empty= ;seedsoft=LuUni.Y.1");
  const auto table = SecurityProviderTable();
  ASSERT_EQ(table.size(), kFixedProviderRows + 2);
  EXPECT_EQ(table[kFixedProviderRows].key, u"mine");
  EXPECT_EQ(table[kFixedProviderRows].progid, u"LuUni.LuMineU.1");
  EXPECT_EQ(table[kFixedProviderRows].iid, IID_ILuSubSecurityU);
  // A key of a fixed row is found there first.
  EXPECT_EQ(FindSecurityProvider(table, u"seedsoft"), &table[0]);
  EXPECT_EQ(FindSecurityProvider(table, u"Mine"), nullptr);
}

}  // namespace
