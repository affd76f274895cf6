// The transaction control: property defaults and read-backs, the ServerIP rules, persistence,
// the URL resolution against the page, the reporters and the Post road's outcomes up to the
// hand-off of the request (to a recording transfer or a local database double).
#include "transaction/tr_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "formats/packet_cipher.h"
#include "platform/sys/message_loop.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"
#include "testing/app_server_double.h"
#include "testing/command.h"
#include "testing/fake_local_db.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"
#include "transaction/tests/tr_test_support.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;

struct Fixture {
  CComPtr<CTrControl> tr = plat::MakeComObject<CTrControl>();
  plat::web::Document page;
  plat::web::ClientSite site{&page};
  CComPtr<testkit::RecordingScriptSink> script =
      plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ILogicalTrUEvents);
  std::vector<std::u16string> urls;
  bool accept = true;
  TrMapping mapping;

  explicit Fixture(std::u16string_view page_url = u"http://app.example:8080/app/p.html") {
    page.SetUrl(page_url);
    site.SetAmbientCodePage(1252);
    tr->SetClientSite(&site);
    CComPtr<IConnectionPoint> point;
    tr->FindConnectionPoint(DIID__ILogicalTrUEvents, &point);
    DWORD cookie = 0;
    point->Advise(script.get(), &cookie);
    mapping.entries = 1;
    mapping.has_input = true;
    mapping.changed = true;
    mapping.dataset_block = {'i', 'm', 'g'};
    tr->SetMappingStage([this](CTrControl&) { return mapping; });
    tr->SetBodyWriter([](const std::vector<TrRequestPart>& parts) {
      std::vector<uint8_t> body;
      for (const auto& p : parts) {
        body.insert(body.end(), p.name.begin(), p.name.end());
        body.push_back('=');
        body.insert(body.end(), p.value.begin(), p.value.end());
        body.push_back(';');
      }
      return body;
    });
    tr->SetTransfer([this](std::u16string_view url, std::span<const uint8_t>, bool* accepted) {
      urls.emplace_back(url);
      *accepted = accept;
      return S_OK;
    });
    tr->put_KeyName(CComBSTR(u"quarn_dataid4"));
  }
  LONG Code() { return trtest::ErrorCodeOf(tr.get()); }
  LONG Status() { return trtest::StatusOf(tr.get()); }
  std::u16string Text(HRESULT (CTrControl::*get)(BSTR*)) {
    CComBSTR v;
    (tr.get()->*get)(&v);
    return std::u16string(v.view());
  }
  std::vector<DISPID> Events() { return script->ids(); }
};

TEST(TrControl, DefaultsAndReadBacks) {
  Fixture f;
  struct Case {
    const char* name;
    HRESULT (CTrControl::*get)(VARIANT_BOOL*);
    HRESULT (CTrControl::*put)(VARIANT_BOOL);
    VARIANT_BOOL initial, after_on, after_two;
  };
  // After a put of -1 and after a put of 2 (any other value than -1 is off for on/off flags).
  const Case kCases[] = {
      {"SendUUIDKey", &CTrControl::get_SendUUIDKey, &CTrControl::put_SendUUIDKey, 0, 1, 0},
      {"SyncLoad", &CTrControl::get_SyncLoad, &CTrControl::put_SyncLoad, 1, 1, 0},
      {"SendDataHeader", &CTrControl::get_SendDataHeader, &CTrControl::put_SendDataHeader, 0, 1, 0},
      {"RunTimeCheck", &CTrControl::get_RunTimeCheck, &CTrControl::put_RunTimeCheck, 0, -1, 0},
      {"SSLFlag", &CTrControl::get_SSLFlag, &CTrControl::put_SSLFlag, 0, -1, 0},
      {"TreatNoChangeAsError", &CTrControl::get_TreatNoChangeAsError,
       &CTrControl::put_TreatNoChangeAsError, 0, -1, 0},
      {"SendNullData", &CTrControl::get_SendNullData, &CTrControl::put_SendNullData, 0, -1, 2},
      {"Compress", &CTrControl::get_Compress, &CTrControl::put_Compress, 0, -1, 2},
      {"MakeSessionKey", &CTrControl::get_MakeSessionKey, &CTrControl::put_MakeSessionKey, -1, -1,
       2},
      {"Capture", &CTrControl::get_Capture, &CTrControl::put_Capture, -1, -1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL v = 7;
    (f.tr.get()->*c.get)(&v);
    EXPECT_EQ(v, c.initial);
    (f.tr.get()->*c.put)(VARIANT_TRUE);
    (f.tr.get()->*c.get)(&v);
    EXPECT_EQ(v, c.after_on);
    (f.tr.get()->*c.put)(2);
    (f.tr.get()->*c.get)(&v);
    EXPECT_EQ(v, c.after_two);
  }
  LONG timeout = 0, key_type = 0;
  f.tr->get_TimeOut(&timeout);
  f.tr->get_UUIDKeyType(&key_type);
  EXPECT_EQ(timeout, 120000);
  EXPECT_EQ(key_type, 1);
  f.tr->put_TimeOut(0);
  f.tr->put_TimeOut(-5);
  f.tr->get_TimeOut(&timeout);
  EXPECT_EQ(timeout, 120000);
}

TEST(TrControl, ServerIpPutRules) {
  struct Case {
    std::u16string_view put, stored;
    VARIANT_BOOL ssl;
  };
  constexpr Case kCases[] = {
      {u"http://host:8080/", u"host:8080", 0},
      {u"HTTPS://Secure.example/", u"Secure.example", -1},
      {u"https://a//", u"a/", -1},  // one trailing "/" goes
      {u"plain:81", u"plain:81", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.put.begin(), c.put.end()));
    Fixture f;
    f.tr->put_SSLFlag(VARIANT_TRUE);
    f.tr->put_ServerIP(CComBSTR(c.put));
    EXPECT_EQ(f.Text(&CTrControl::get_ServerIP), c.stored);
    VARIANT_BOOL ssl = 0;
    f.tr->get_SSLFlag(&ssl);
    EXPECT_EQ(ssl, c.put.starts_with(u"plain") ? VARIANT_TRUE : c.ssl);
    EXPECT_EQ(f.Status(), kTrStatusSet);
  }
  Fixture f;
  testkit::PromptCapture prompts;
  f.tr->put_ServerIP(CComBSTR(u"kept"));
  f.tr->put_ServerIP(CComBSTR(std::u16string(257, u'x')));
  EXPECT_EQ(f.Text(&CTrControl::get_ServerIP), u"kept");
  ASSERT_EQ(prompts.Records().size(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"ServerIP SizeOver");
  f.tr->put_ServerIP(CComBSTR(std::u16string(256, u'x')));  // exactly the limit passes
  EXPECT_EQ(f.Text(&CTrControl::get_ServerIP).size(), 256u);
}

TEST(TrControl, SaveWritesOnlyWhatWasSetAndLoadAppliesTheMap) {
  Fixture f;
  auto saved = [&] {
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    f.tr->Save(bag.get(), TRUE, TRUE);
    std::u16string names;
    for (const auto& item : bag->items()) names += item.first + u",";
    return names;
  };
  EXPECT_EQ(saved(), u"KeyName,");         // the fixture put KeyName
  f.tr->put_Action(CComBSTR(u""));         // empty: not yet
  f.tr->put_StatusResetType(0);            // zero: not yet
  f.tr->put_SSLFlag(0);                    // not -1: not yet
  f.tr->put_MakeSessionKey(VARIANT_TRUE);  // -1 is the default: not yet
  f.tr->put_Compress(VARIANT_TRUE);        // never saved
  f.tr->put_TimeOut(5000);                 // never saved
  EXPECT_EQ(saved(), u"KeyName,");
  f.tr->put_Action(CComBSTR(u"svc"));
  f.tr->put_Protocol(2);
  f.tr->put_SSLFlag(VARIANT_TRUE);
  f.tr->put_MakeSessionKey(0);
  f.tr->put_ParamEncode(VARIANT_TRUE);
  f.tr->put_SSLFlag(0);  // the flag stays set: Save writes the current value
  EXPECT_EQ(saved(), u"Action,KeyName,SSLFlag,MakeSessionKey,Protocol,ParamEncode,");

  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"UUIDKeyType", plat::CComVariant(LONG{2}));
  bag->Set(u"ServerIP", plat::CComVariant(u"https://srv/"));
  bag->Set(u"RUNTIMECHECK", plat::CComVariant(u"-1"));
  bag->Set(u"TimeOut", plat::CComVariant(u"3000"));
  auto loaded = plat::MakeComObject<CTrControl>();
  ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
  CComBSTR server;
  loaded->get_ServerIP(&server);
  EXPECT_EQ(server.view(), u"srv");
  VARIANT_BOOL ssl = 0, timing = 0;
  loaded->get_SSLFlag(&ssl);
  loaded->get_RunTimeCheck(&timing);
  EXPECT_EQ(ssl, VARIANT_TRUE);
  EXPECT_EQ(timing, VARIANT_TRUE);
  LONG timeout = 0, type = 0;
  loaded->get_TimeOut(&timeout);
  loaded->get_UUIDKeyType(&type);
  EXPECT_EQ(timeout, 3000);
  EXPECT_EQ(type, 2);
}

TEST(TrControl, UrlResolutionAgainstThePage) {
  struct Case {
    std::u16string_view page, action, url;
    VARIANT_BOOL ssl;
  };
  constexpr Case kCases[] = {
      {u"http://app.example:8080/app/p.html", u"svc/do", u"http://app.example:8080/app/svc/do", 0},
      {u"http://app.example/app/p.html", u"/root/svc", u"http://app.example/root/svc", 0},
      {u"https://sec.example/a/b/p.html", u"svc", u"https://sec.example/a/b/svc", -1},
      {u"http://h/p.html", u"s v c", u"http://h/svc", 0},  // blanks go from the pieces
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.action.begin(), c.action.end()));
    Fixture f(c.page);
    f.tr->put_Action(CComBSTR(c.action));
    ASSERT_EQ(f.tr->Post(), S_OK);
    ASSERT_EQ(f.urls.size(), 1u);
    EXPECT_EQ(f.urls[0], c.url);
    VARIANT_BOOL ssl = 0;
    f.tr->get_SSLFlag(&ssl);
    EXPECT_EQ(ssl, c.ssl);
    EXPECT_EQ(f.Status(), kTrStatusDone);
    EXPECT_EQ(f.Code(), kTrSuccess);
    EXPECT_EQ(f.Events(), std::vector<DISPID>{DISPID_TrEvent_OnSuccess});
  }
  // A ServerIP given by the page wins over the page's host.
  Fixture f;
  f.tr->put_ServerIP(CComBSTR(u"api.example"));
  f.tr->put_Action(CComBSTR(u"/svc"));
  f.tr->Post();
  EXPECT_EQ(f.urls.at(0), u"http://api.example/svc");
}

TEST(TrControl, ErrorsOfOnePostFireOnFailOnce) {
  Fixture f(u"");
  // The mapping stage reports a fault of its own, then the road finds no server.
  f.tr->SetMappingStage([&](CTrControl& tr) {
    tr.ReportError(kTrBadMapping, u"usage");
    return f.mapping;
  });
  f.tr->put_Action(CComBSTR(u"svc"));
  EXPECT_EQ(f.tr->Post(), S_OK);
  EXPECT_EQ(f.Code(), kTrNoServer);
  EXPECT_EQ(f.Status(), kTrStatusFailed);
  EXPECT_EQ(f.Text(&CTrControl::get_ErrorMsg), u"[TRNS-50038] The server address is empty.");
  EXPECT_EQ(f.Events(), std::vector<DISPID>{DISPID_TrEvent_OnFail});
  // The next Post may fail again, once.
  f.tr->Post();
  EXPECT_EQ(f.Events(), (std::vector<DISPID>{DISPID_TrEvent_OnFail, DISPID_TrEvent_OnFail}));

  struct Case {
    const char* what;
    std::u16string_view server, action, key_name;
    long code;
  };
  constexpr Case kCases[] = {
      {"no action", u"srv", u"", u"k", kTrNoAction},
      {"no key name", u"srv", u"svc", u"", kTrNoKeyName},
      {"local database missing", u"localdb", u"db1", u"k", kTrNoAction},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Fixture g;
    g.tr->put_ServerIP(CComBSTR(c.server));
    g.tr->put_Action(CComBSTR(c.action));
    g.tr->put_KeyName(CComBSTR(c.key_name));
    g.tr->Post();
    EXPECT_EQ(g.Code(), c.code);
    EXPECT_TRUE(g.urls.empty());
  }
  // A mapping without entries; an invalid mapping makes Post fail outright.
  Fixture g;
  g.tr->put_Action(CComBSTR(u"svc"));
  g.mapping.entries = 0;
  g.tr->Post();
  EXPECT_EQ(g.Code(), kTrNoMapping);
  g.mapping.valid = false;
  EXPECT_EQ(g.tr->Post(), E_FAIL);
}

TEST(TrControl, NothingToSend) {
  for (bool as_error : {false, true}) {
    SCOPED_TRACE(as_error);
    Fixture f;
    f.tr->put_Action(CComBSTR(u"svc"));
    f.tr->put_TreatNoChangeAsError(as_error ? VARIANT_TRUE : 0);
    f.mapping.changed = false;
    f.tr->Post();
    EXPECT_TRUE(f.urls.empty());
    EXPECT_EQ(f.Code(), kTrNothingToSend);
    EXPECT_EQ(f.Status(), as_error ? kTrStatusFailed : kTrStatusDone);
    EXPECT_EQ(f.Events(),
              std::vector<DISPID>{as_error ? DISPID_TrEvent_OnFail : DISPID_TrEvent_OnSuccess});
    EXPECT_EQ(f.Text(&CTrControl::get_ErrorMsg).substr(0, 14),
              as_error ? u"[TRNS-50052] T" : u"[TRAN-50052] T");
    // Parameters, or SendNullData, make it worth sending.
    f.tr->put_Parameters(CComBSTR(u"a=1"));
    f.tr->Post();
    EXPECT_EQ(f.urls.size(), 1u);
  }
}

TEST(TrControl, LocalDatabaseTarget) {
  Fixture f;
  auto db = plat::MakeComObject<testkit::FakeLocalDB>();
  // The local database answers with frames: an error table whose result row accepts.
  const std::string reply = testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok\n") + '\0';
  db->SetReply(reply);
  f.page.AddElement(u"object", {{u"id", u"MyDb"}}).SetObject(static_cast<ILocalDBU*>(db.get()));
  f.tr->put_ServerIP(CComBSTR(u"  LocalDB "));
  f.tr->put_Action(CComBSTR(u" mydb"));
  f.tr->Post();
  ASSERT_EQ(db->Requests().size(), 1u);
  EXPECT_EQ(db->Requests()[0], "control=;dataset=img;");
  EXPECT_TRUE(f.urls.empty());
  EXPECT_EQ(std::string(f.tr->LocalDbReply().begin(), f.tr->LocalDbReply().end()), reply);
  EXPECT_TRUE(f.tr->ReplyProcessing().ReplyAccepted());
  EXPECT_EQ(f.Status(), kTrStatusDone);
}

TEST(TrControl, UuidAndTimingAdditionsDoNotAccumulate) {
  Fixture f;
  f.tr->put_Action(CComBSTR(u"svc"));
  f.tr->put_Parameters(CComBSTR(u"a=1"));
  f.tr->put_SendUUIDKey(VARIANT_TRUE);
  f.tr->put_RunTimeCheck(VARIANT_TRUE);
  for (int i = 0; i < 2; ++i) {
    f.tr->Post();
    const std::u16string p = f.Text(&CTrControl::get_Parameters);
    EXPECT_EQ(p.substr(0, 11), u"a=1,X-UUID=");
    EXPECT_EQ(p.size(), 11u + 16u);
  }
  ASSERT_EQ(f.urls.size(), 2u);
  EXPECT_EQ(f.urls[0].find(u"SP-"), std::u16string::npos);  // the first carries no timing
  const std::u16string& second = f.urls[1];
  const size_t st = second.find(u"?SP-ST=");
  ASSERT_NE(st, std::u16string::npos);
  EXPECT_LT(st, second.find(u"&SP-BT="));
  EXPECT_LT(second.find(u"&SP-BT="), second.find(u"&SP-ET="));
  EXPECT_EQ(second.find(u"?SP-ST=", st + 1), std::u16string::npos);
}

TEST(TrControl, BuiltInEncryption) {
  testkit::PromptCapture prompts;
  Fixture f;
  f.tr->put_Action(CComBSTR(u"svc"));
  f.tr->put_UseEncrypt(VARIANT_TRUE);
  f.tr->put_EncryptMethod(CComBSTR(u"seed"));
  f.tr->Post();
  ASSERT_EQ(prompts.Records().size(), 1u);
  EXPECT_EQ(prompts.Records()[0].text, u"Cannot EncryptMethod Type.");
  EXPECT_EQ(f.Code(), 0);
  EXPECT_EQ(f.Status(), kTrStatusRunning);
  EXPECT_TRUE(f.urls.empty());

  f.tr->put_EncryptMethod(CComBSTR(u"SEED"));
  f.tr->Post();  // no RSAPK
  ASSERT_EQ(prompts.Records().size(), 2u);
  EXPECT_EQ(prompts.Records()[1].text, u"Wrong RSAPK.");
  EXPECT_EQ(prompts.Records()[1].caption, u"Encrypt Error");
}

TEST(TrControl, EncryptedDatasetPartUnderAFreshSessionKey) {
  const std::u16string pem = trtest::NewRsaPublicKeyPem();
  ASSERT_FALSE(pem.empty());
  Fixture f;
  f.tr->put_Action(CComBSTR(u"svc"));
  f.tr->put_UseEncrypt(VARIANT_TRUE);
  f.tr->put_EncryptMethod(CComBSTR(u"SEED"));
  f.tr->put_RSAPK(CComBSTR(pem));
  f.tr->put_Compress(VARIANT_TRUE);  // encryption wins; encrypted parts are not compressed
  std::vector<std::string> keys;
  for (int i = 0; i < 2; ++i) {
    f.tr->Post();
    ASSERT_EQ(f.tr->RequestParts().size(), 2u);
    const TrRequestPart& part = f.tr->RequestParts()[1];
    EXPECT_EQ(part.name, "encryptdataset");
    EXPECT_EQ(f.tr->WrappedSessionKey().size(), 344u);
    std::vector<uint8_t> sealed = part.value;
    auto plain = formats::DecryptPayload(f.tr->SessionKey(), sealed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "img");
    keys.push_back(f.tr->SessionKey());
  }
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_EQ(f.Status(), kTrStatusDone);
}

TEST(TrControl, CompressedDatasetPartAndNotifySinks) {
  Fixture f;
  f.tr->put_Action(CComBSTR(u"svc"));
  f.tr->put_Compress(VARIANT_TRUE);
  f.tr->Post();
  ASSERT_EQ(f.tr->RequestParts().size(), 2u);
  EXPECT_EQ(f.tr->RequestParts()[0].name, "control");
  EXPECT_EQ(f.tr->RequestParts()[1].name, "compressdataset");
  EXPECT_EQ(f.tr->RequestParts()[1].value[0], 0x78);  // a zlib stream

  EXPECT_EQ(f.tr->AddNotifySink(nullptr), E_FAIL);
  EXPECT_EQ(f.tr->AddNotifySink(f.script.get()), E_FAIL);  // no ILogicalTrUNotify
}

TEST(TrControl, ScriptReachesMembersByName) {
  Fixture f;
  IDispatch* script = f.tr.get();
  plat::CComVariant out;
  ASSERT_EQ(plat::DispatchCallByName(script, u"serverip", DISPATCH_PROPERTYPUT,
                                     {plat::CComVariant(u"https://srv/")}, nullptr),
            S_OK);
  ASSERT_EQ(plat::DispatchCallByName(script, u"ServerIP", DISPATCH_PROPERTYGET, {}, &out), S_OK);
  EXPECT_EQ(plat::BstrView(out.bstrVal), u"srv");
  out = plat::CComVariant();
  ASSERT_EQ(plat::DispatchCallByName(script, u"SSLFlag", DISPATCH_PROPERTYGET, {}, &out), S_OK);
  // A truth-value property reaches script as VT_BOOL.
  ASSERT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  ASSERT_EQ(plat::DispatchCallByName(script, u"Action", DISPATCH_PROPERTYPUT,
                                     {plat::CComVariant(u"/svc")}, nullptr),
            S_OK);
  ASSERT_EQ(plat::DispatchCallByName(script, u"Post", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(f.urls.at(0), u"https://srv/svc");
  out = plat::CComVariant();
  ASSERT_EQ(plat::DispatchCallByName(script, u"Status", DISPATCH_PROPERTYGET, {}, &out), S_OK);
  EXPECT_EQ(out.lVal, kTrStatusDone);
}

}  // namespace

TEST(TrControl, PostsToTheServerAndReadsItsReply) {
  using testkit::AppServerDouble;
  plat::MessageLoop loop;
  AppServerDouble server;
  const std::string accepted =
      testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok\nX,0,Saved\n") + '\0';
  const std::string refused =
      testkit::FrameBytes(99, "Type,Code,Msg\nResult,-1,no\nDB,1017,table not found\n") + '\0';
  struct Case {
    const char* what;
    AppServerDouble::Reply reply;
    bool sync;
    LONG code;
    LONG status;
    DISPID event;
  };
  AppServerDouble::Reply ok, chunked, failing, silent, moved;
  ok.body = accepted;
  chunked.body = accepted;
  chunked.chunked = true;
  chunked.piece_size = 7;
  failing.body = refused;
  silent.silent = true;
  moved.status = 302;
  moved.location = server.Url("/elsewhere");
  const Case cases[] = {
      {"accepted, synchronous", ok, true, 0, kTrStatusDone, DISPID_TrEvent_OnSuccess},
      {"accepted in pieces, asynchronous", chunked, false, 0, kTrStatusDone,
       DISPID_TrEvent_OnSuccess},
      {"refused by the server", failing, true, 50015, kTrStatusFailed, DISPID_TrEvent_OnFail},
      {"silent server", silent, true, 50073, kTrStatusFailed, DISPID_TrEvent_OnFail},
      {"redirected", moved, true, 50075, kTrStatusFailed, DISPID_TrEvent_OnFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.tr->SetTransfer(nullptr);
    // Only the silent server is meant to reach the silence limit: the others get one they
    // cannot reach however slowly a loaded machine runs them.
    f.tr->put_TimeOut(c.reply.silent ? 400 : 600000);
    f.tr->put_SyncLoad(c.sync ? VARIANT_TRUE : 0);
    f.tr->put_ServerIP(CComBSTR(plat::text::ToUtf16(server.Url(""), CP_UTF8)));
    f.tr->put_Action(CComBSTR(u"/svc"));
    server.Script("/svc", c.reply);
    ASSERT_EQ(f.tr->Post(), S_OK);
    loop.PumpUntil([&] { return f.Status() != kTrStatusRunning; }, std::chrono::seconds(120));
    EXPECT_EQ(f.Code(), c.code);
    EXPECT_EQ(f.Status(), c.status);
    ASSERT_EQ(f.Events().size(), 1u);
    EXPECT_EQ(f.Events()[0], c.event);
    if (c.code == 0) {
      EXPECT_EQ(f.Text(&CTrControl::get_ErrorMsg), u"Saved");
    }
    if (c.code == 50015) {
      EXPECT_NE(f.Text(&CTrControl::get_ErrorMsg).find(u"[DB-1017] table not found"),
                std::u16string::npos);
      LONG count = 0;
      f.tr->get_SrvErrCount(CComBSTR(u"db"), &count);
      EXPECT_EQ(count, 1);
      plat::CComVariant code;
      f.tr->get_SrvErrCode(CComBSTR(u"DB"), 0, &code);
      EXPECT_EQ(code.vt, VT_I4);
      EXPECT_EQ(code.lVal, 1017);
    }
  }
  // The request went out with the control's headers.
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"),
            "multipart/form-data; boundary=lantern27&pebbles&orchids&walrus&maple&19990715");
  EXPECT_EQ(requests[0].Header("X-UIClient").substr(0, 5), "P40/T");
}

// Eight pages, each on its own page thread, post 125 times each to the same server: every
// reply reaches its own control, and nothing is left behind (threads, descriptors, objects).
TEST(TrControl, ManyPostsInParallelLeaveNothingBehind) {
  using testkit::AppServerDouble;
  auto count_dir = [](const char* path) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path)) ++n;
    return n;
  };
  AppServerDouble server;
  constexpr int kPages = 8;
  constexpr int kPosts = 125;
  for (int p = 0; p < kPages; ++p) {
    AppServerDouble::Reply reply;
    reply.body = testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok\nX," + std::to_string(p) +
                                             ",page " + std::to_string(p) + "\n") +
                 '\0';
    server.Script("/svc" + std::to_string(p), reply);
  }
  const size_t threads_before = count_dir("/proc/self/task");
  const size_t fds_before = count_dir("/proc/self/fd");
  std::atomic<int> correct{0};
  {
    std::vector<std::thread> pages;
    for (int p = 0; p < kPages; ++p) {
      pages.emplace_back([&, p] {
        plat::MessageLoop loop;
        Fixture f;
        f.tr->SetTransfer(nullptr);
        f.tr->put_ServerIP(CComBSTR(plat::text::ToUtf16(server.Url(""), CP_UTF8)));
        f.tr->put_Action(CComBSTR(plat::text::ToUtf16("/svc" + std::to_string(p), CP_UTF8)));
        const std::u16string expected = plat::text::ToUtf16("page " + std::to_string(p), CP_UTF8);
        for (int i = 0; i < kPosts; ++i) {
          if (f.tr->Post() != S_OK) continue;
          if (f.Status() == kTrStatusDone && f.Code() == p &&
              f.Text(&CTrControl::get_ErrorMsg) == expected) {
            ++correct;
          }
        }
        loop.PumpUntil([] { return false; }, std::chrono::milliseconds(50));
      });
    }
    for (std::thread& t : pages) t.join();
  }
  EXPECT_EQ(correct.load(), kPages * kPosts);
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kPages * kPosts));
  // The loader's and the watchdogs' threads are gone once their pages are.
  // Waited for with a wide margin: a loaded machine may take long to end them.
  for (int i = 0; i < 1000 && count_dir("/proc/self/task") > threads_before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(count_dir("/proc/self/task"), threads_before);
  EXPECT_LE(count_dir("/proc/self/fd"), fds_before);
}
