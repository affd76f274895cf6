// The transaction control's request from the page: KeyValue at Post, the client datasets read
// into the dataset block, the request body in both layouts (read back by the independent
// Python reader), and the delivery after the reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "testing/app_server_double.h"
#include "testing/request_body_check.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"
#include "transaction/tests/fake_dataset.h"
#include "transaction/tests/tr_test_support.h"
#include "transaction/tr_control.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using trtest::FakeDataSet;
using trtest::MakeImage;
using Calls = std::vector<std::string>;

// A page with datasets and a transfer that records the body and, when asked, stores reply
// buffers into the output entries as the reply processing would.
struct Page {
  CComPtr<CTrControl> tr = plat::MakeComObject<CTrControl>();
  plat::web::Document page;
  plat::web::ClientSite site{&page};
  CComPtr<testkit::RecordingScriptSink> script =
      plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ILogicalTrUEvents);
  std::vector<std::vector<uint8_t>> bodies;
  bool accept = true;
  std::function<void(CTrControl&)> reply;

  Page() {
    page.SetUrl(u"http://app.example/app/p.html");
    site.SetAmbientCodePage(949);
    tr->SetClientSite(&site);
    CComPtr<IConnectionPoint> point;
    tr->FindConnectionPoint(DIID__ILogicalTrUEvents, &point);
    DWORD cookie = 0;
    point->Advise(script.get(), &cookie);
    tr->SetTransfer([this](std::u16string_view, std::span<const uint8_t> body, bool* accepted) {
      bodies.emplace_back(body.begin(), body.end());
      if (reply) reply(*tr);
      *accepted = accept;
      return S_OK;
    });
    tr->put_Action(CComBSTR(u"svc"));
    tr->put_KeyName(CComBSTR(u"names"));
  }
  CComPtr<FakeDataSet> AddDataSet(std::u16string_view id, std::string_view name,
                                  std::string_view payload = "rows") {
    CComPtr<FakeDataSet> ds = plat::MakeComObject<FakeDataSet>();
    ds->image = MakeImage(name, payload);
    page.AddElement(u"object", {{u"id", id}}).SetObject(static_cast<IDataSetUBuf*>(ds.get()));
    return ds;
  }
  HRESULT Post(std::u16string_view key_value) {
    tr->put_KeyValue(CComBSTR(key_value));
    return tr->Post();
  }
  LONG Code() { return trtest::ErrorCodeOf(tr.get()); }
  LONG Status() { return trtest::StatusOf(tr.get()); }
  std::u16string Message() { return trtest::ErrorMsgOf(tr.get()); }
  std::string Read(int layout) { return testkit::ReadRequestBodyWithPython(bodies.back(), layout); }
};

std::string Hex(std::string_view text) {
  return testkit::HexText({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

constexpr std::string_view kEmptyBlock =
    "E0000000010\xFF"
    "0000000000\xFF"
    "0000000000";

TEST(TrRequest, ServiceLayoutBodyWithTheDatasetBlock) {
  Page p;
  auto a = p.AddDataSet(u"dsA", "dsA", "payload-a");
  auto b = p.AddDataSet(u"dsB", "dsB");
  const uint8_t reply[] = {9, 9};
  p.reply = [&](CTrControl& tr) {
    tr.Entries()[1].StoreFrame(reply, 2, "F", "F");
    tr.SetReceiveKind(kTrReplyFrames);
  };
  ASSERT_EQ(p.Post(u"SVC(I:in1=dsA,O:out=dsB)"), S_OK);
  ASSERT_EQ(p.bodies.size(), 1u);
  const std::vector<uint8_t> image = MakeImage("dsA", "payload-a");
  std::string block =
      "E0000000010\xFF"
      "0000000000\xFF"
      "0000000001";
  block.append(image.begin(), image.end());
  EXPECT_EQ(p.Read(1),
            "part control standard=0 null=0 length=24 hex=" + Hex("SVC(I:in1=dsA,O:out=dsB)") +
                "\npart dataset standard=0 null=0 length=" + std::to_string(block.size()) +
                " hex=" + Hex(block) + "\nenvelope code=0 message= images=G:" +
                std::to_string(image.size()) + ":dsA\nclosed\n");
  EXPECT_EQ(a->calls, (Calls{"SyncData", "GetBuffer2", "ResetStatus"}));
  // An output is not read without SendDataHeader; it gets the reply's buffer.
  EXPECT_EQ(b->calls, (Calls{"SetBufferMP(2,2,1,949)"}));
  EXPECT_EQ(p.Code(), kTrSuccess);
  EXPECT_EQ(p.Status(), kTrStatusDone);

  // Compressed, with the standard disposition: the reader inflates the part with zlib.
  p.tr->put_Compress(VARIANT_TRUE);
  p.tr->put_StandardCD(VARIANT_TRUE);
  p.Post(u"SVC(I:in1=dsA,O:out=dsB)");
  const std::string read = p.Read(1);
  EXPECT_NE(read.find("part compressdataset standard=1"), std::string::npos) << read;
  EXPECT_NE(read.find("envelope code=0 message= images=G:" + std::to_string(image.size()) + ":dsA"),
            std::string::npos)
      << read;
}

TEST(TrRequest, OneImagePerClientDatasetAndTheEmptyBlock) {
  Page p;
  auto ds = p.AddDataSet(u"ds", "ds");
  p.Post(u"S(I:a=ds,I:b=DS)");
  const std::string read = p.Read(1);
  EXPECT_NE(read.find("images=G:" + std::to_string(ds->image.size()) + ":ds\n"), std::string::npos)
      << read;
  EXPECT_EQ(ds->calls, (Calls{"SyncData", "GetBuffer2", "ResetStatus"}));
  ASSERT_EQ(p.tr->Entries().size(), 2u);
  EXPECT_EQ(p.tr->Entries()[0].status, CTrDataSetEntry::kDone);
  EXPECT_EQ(p.tr->Entries()[1].status, CTrDataSetEntry::kRead);
  EXPECT_EQ(p.Code(), kTrSuccess);

  // No input entry: the dataset part is the 33-byte empty envelope.
  Page q;
  q.AddDataSet(u"out", "out");
  q.Post(u"S(O:r=out)");
  EXPECT_EQ(q.Read(1), "part control standard=0 null=0 length=10 hex=" + Hex("S(O:r=out)") +
                           "\npart dataset standard=0 null=0 length=33 hex=" + Hex(kEmptyBlock) +
                           "\nenvelope code=0 message= images=\nclosed\n");
}

TEST(TrRequest, KeyValueFaultsAtPost) {
  Page p;
  p.AddDataSet(u"ds", "ds")->text = "h\nr\n";
  // An empty KeyValue before any valid one: E_FAIL and no error code.
  EXPECT_EQ(p.Post(u""), E_FAIL);
  EXPECT_EQ(p.Code(), 0);
  EXPECT_EQ(p.Post(u"SVC(i:a=ds)"), E_FAIL);
  EXPECT_EQ(p.Code(), kTrBadMapping);
  EXPECT_EQ(p.Post(u"A:x"), E_FAIL);
  EXPECT_NE(p.Message().find(u"KeyValue=[A:x]"), std::u16string::npos);
  EXPECT_EQ(p.Post(u"s=ds"), S_OK);
  EXPECT_EQ(p.Code(), kTrSuccess);
  EXPECT_EQ(p.Post(u""), S_OK);  // the legacy validity stands, with no names
  EXPECT_EQ(p.Code(), kTrNoMapping);
  EXPECT_TRUE(p.bodies.size() == 1);
}

TEST(TrRequest, MissingDatasetsAndSyncDataRefusal) {
  Page p;
  auto ds = p.AddDataSet(u"ds", "ds");
  p.Post(u"S(I:a=missing)");
  EXPECT_EQ(p.Code(), kTrBadMapping);
  EXPECT_EQ(p.Message().substr(p.Message().find(u'\n') + 1),
            u"Not Found DataSet!\nKeyValue=S(I:a=missing)");
  EXPECT_TRUE(p.bodies.empty());

  // Found for reading, but an entry bound to a dataset that is not on the page is named
  // after the reply.
  p.Post(u"S(I:a=ds,O:b=gone,O:c=NULL)");
  ASSERT_EQ(p.bodies.size(), 1u);
  EXPECT_EQ(p.Code(), kTrBadMapping);
  EXPECT_NE(p.Message().find(u"Not Found Client DataSet=[gone]"), std::u16string::npos);
  EXPECT_EQ(p.script->ids(), (std::vector<DISPID>{DISPID_TrEvent_OnFail, DISPID_TrEvent_OnFail}));

  ds->sync = FALSE;
  p.Post(u"S(I:a=ds)");
  EXPECT_EQ(p.Status(), kTrStatusFailed);
  EXPECT_EQ(p.Code(), 0);
  EXPECT_EQ(p.bodies.size(), 1u);

  ds->sync = TRUE;
  ds->buffer_result = E_FAIL;
  p.Post(u"S(I:a=ds)");
  EXPECT_EQ(p.Code(), kTrGetBufferFailed);
  ds->buffer_result = kTrEncryptFailedResult;
  p.Post(u"S(I:a=ds)");
  EXPECT_EQ(p.Code(), kTrEncryptFailed);
  EXPECT_EQ(p.bodies.size(), 1u);
}

TEST(TrRequest, DataHeadersOfOutputDatasets) {
  Page p;
  auto in = p.AddDataSet(u"in", "in");
  auto old_out = p.AddDataSet(u"old", "old");
  auto new_out = p.AddDataSet(u"new", "new", "header");
  old_out->version = u"2,0,1,89";
  p.tr->put_SendDataHeader(VARIANT_TRUE);
  p.Post(u"S(I:a=in,O:b=old,O:c=new)");
  EXPECT_EQ(old_out->calls, (Calls{"SyncData"}));
  EXPECT_EQ(new_out->calls, (Calls{"SyncData", "SetSendDataHeader(1)", "ClearData", "GetBuffer2",
                                   "SetSendDataHeader(0)"}));
  const std::string read = p.Read(1);
  EXPECT_NE(read.find(":in,G:" + std::to_string(new_out->image.size()) + ":new\n"),
            std::string::npos)
      << read;
}

TEST(TrRequest, DeliveryByReceiveKind) {
  Page p;
  auto in = p.AddDataSet(u"in", "in");
  auto out = p.AddDataSet(u"out", "out");
  const uint8_t reply[] = {1, 2, 3, 4};
  p.reply = [&](CTrControl& tr) {
    tr.Entries()[1].StoreFrame(reply, 4, "C", "F");
    tr.SetReceiveKind(kTrReplyFrames);
  };
  p.tr->put_StatusResetType(1);
  p.Post(u"S(I:a=in,O:b=out)");
  EXPECT_EQ(in->calls.back(), "Reset");
  EXPECT_EQ(out->calls, (Calls{"SetBufferMP(4,1,1,949)"}));
  EXPECT_EQ(p.Code(), kTrSuccess);

  p.reply = [&](CTrControl& tr) {
    tr.Entries()[1].StoreFrame(reply, 4, "F", "A");
    tr.SetReceiveKind(kTrReplyBlocks);
  };
  p.Post(u"S(I:a=in,O:b=out)");
  EXPECT_EQ(out->calls.back(), "SetBuffer2(4)");

  p.reply = [&](CTrControl& tr) {
    tr.Entries()[1].StoreFrame(reply, 4, "F", "F");
    tr.SetReceiveKind(kTrReplyUndetermined);
  };
  p.Post(u"S(I:a=in,O:b=out)");
  EXPECT_EQ(p.Code(), kTrNoBufferForOutput);
  EXPECT_EQ(p.Status(), kTrStatusFailed);

  out->set_result = E_FAIL;
  p.reply = [&](CTrControl& tr) {
    tr.Entries()[1].StoreFrame(reply, 4, "F", "F");
    tr.SetReceiveKind(kTrReplyFrames);
  };
  p.Post(u"S(I:a=in,O:b=out)");
  EXPECT_EQ(p.Code(), kTrBufferRefused);
}

TEST(TrRequest, LegacyLayoutBody) {
  Page p;
  auto ds = p.AddDataSet(u"dsA", "dsA");
  ds->text = "h1\nrow1\nrow2\n";
  auto quiet = p.AddDataSet(u"dsQ", "dsQ");
  quiet->text = "header only\n";
  p.page.AddElement(u"input", {{u"id", u"memo"}, {u"value", u"abc"}});
  p.tr->put_StandardCD(VARIANT_TRUE);
  ASSERT_EQ(p.Post(u"save1=dsA,save2=memo,save3=dsQ"), S_OK);
  ASSERT_EQ(p.bodies.size(), 1u);
  EXPECT_EQ(p.Read(0), "part names standard=1 null=- length=17 hex=" + Hex("save1,save2,save3") +
                           "\npart save1 standard=1 null=- length=13 hex=" + Hex(ds->text) +
                           "\npart save3 standard=1 null=- length=0 hex=" +
                           "\npart save2 standard=1 null=- length=3 hex=" + Hex("abc") +
                           "\nclosed\n");
  EXPECT_EQ(ds->calls, (Calls{"SyncData", "GetBuffer", "ResetStatus"}));
  EXPECT_EQ(p.Code(), kTrSuccess);
}

TEST(TrRequest, ConvertedLegacyMappingAndErrorRows) {
  Page p;
  auto a = p.AddDataSet(u"dsA", "dsA");
  auto b = p.AddDataSet(u"dsB", "dsB");
  p.tr->put_KeyName(CComBSTR(u"quarn_dataid4"));
  p.Post(u"s1=dsA,s2=dsB");
  const std::string read = p.Read(1);
  EXPECT_EQ(read.substr(0, read.find('\n')), "part control standard=0 null=0 length=33 hex=" +
                                                 Hex("s1(I:input1=dsA),s2(I:input1=dsB)"));
  EXPECT_NE(read.find(":dsA,G:"), std::string::npos) << read;

  b->error_row = 4;
  p.tr->MoveToErrorRow(u"DSB", 2);
  EXPECT_EQ(b->calls.back(), "RowPosition=4");
  a->error_row = 0;  // no such row: the position stays
  p.tr->MoveToErrorRow(u"dsA", 9);
  EXPECT_EQ(a->calls.back(), "ErrorRow(9)");

  // The legacy names map a service to its dataset.
  p.tr->put_KeyName(CComBSTR(u"names"));
  p.Post(u"s1=dsA,s2=dsB");
  p.tr->MoveServiceToErrorRow(u"S2", 7);
  EXPECT_EQ(b->calls.back(), "RowPosition=4");
  EXPECT_EQ(b->calls[b->calls.size() - 2], "ErrorRow(7)");
}

}  // namespace

namespace {

// A page whose Post goes out through the real transfer to the application-server double.
TEST(TrRequest, PostEndToEndFillsEveryOutputDatasetSyncAndAsync) {
  plat::MessageLoop loop;
  testkit::AppServerDouble server;
  testkit::AppServerDouble::Reply reply;
  reply.body = testkit::FrameBytes(0, "<r><DataList>ORDERS;ITEMS</DataList></r>") + '\0' +
               testkit::FrameBytes(1, "orders-image", false, 'S', "ORDERS") + '\0' +
               testkit::FrameBytes(1, "items-image", true, 'F', "ITEMS") + '\0' +
               testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok\nINFO,0,Success\n") + '\0';
  reply.chunked = true;
  reply.piece_size = 50;
  server.Script("/app/svc.do", reply);
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synchronous" : "asynchronous");
    Page p;
    p.tr->SetTransfer(nullptr);
    p.tr->put_SyncLoad(sync ? VARIANT_TRUE : 0);
    p.tr->put_ServerIP(CComBSTR(plat::text::ToUtf16(server.Url(""), CP_UTF8)));
    p.tr->put_Action(CComBSTR(u"/app/svc.do"));
    auto in = p.AddDataSet(u"in", "in");
    auto orders = p.AddDataSet(u"ORDERS", "orders");
    auto items = p.AddDataSet(u"ITEMS", "items");
    ASSERT_EQ(p.Post(u"S(I:a=in,O:b=ORDERS,O:c=ITEMS)"), S_OK);
    loop.PumpUntil([&] { return p.Status() != kTrStatusRunning; }, std::chrono::seconds(10));
    EXPECT_EQ(p.Status(), kTrStatusDone);
    EXPECT_EQ(p.Code(), 0);
    EXPECT_EQ(p.Message(), u"Success");
    EXPECT_EQ(p.script->ids(), std::vector<DISPID>{DISPID_TrEvent_OnSuccess});
    // Each output dataset received its frame's payload ('S' first, 'F' final part).
    EXPECT_EQ(orders->calls.back(), "SetBufferMP(12,0,1,949)");
    EXPECT_EQ(items->calls.back(), "SetBufferMP(11,2,1,949)");
    EXPECT_EQ(in->calls.back(), "ResetStatus");
    EXPECT_EQ(p.tr->ReplyProcessing().DataListNames(),
              (std::vector<std::u16string>{u"ORDERS", u"ITEMS"}));
  }
  EXPECT_EQ(server.Requests().size(), 2u);
}

// A synchronous reply whose connection breaks: once a whole dataset frame has come, the reply
// is accepted and the Post completes on it (Status 4, the output filled, the inputs told to
// reset their marks, so that a Post again does not send the same rows); cut before that, the
// inputs keep their marks. Either way the reply lacks its result frame, which is the error
// reported (and OnFail the event).
TEST(TrRequest, ASynchronousReplyCutAfterItsDatasetFrameCompletesThePost) {
  plat::MessageLoop loop;
  testkit::AppServerDouble server;
  const std::string frame = testkit::FrameBytes(1, "orders-image", false, 'F', "ORDERS") + '\0';
  const std::string errors =
      testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok\nINFO,0,Success\n") + '\0';
  struct Case {
    const char* what;
    size_t cut_after;
    LONG status;
    bool reset;  // the input told to reset its marks
    bool filled;
  };
  const Case cases[] = {
      {"inside the error table", frame.size() + errors.size() / 2, kTrStatusDone, true, true},
      {"right after the dataset frame", frame.size(), kTrStatusDone, true, true},
      {"inside the dataset frame", frame.size() / 2, kTrStatusFailed, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::AppServerDouble::Reply reply;
    reply.body = frame + errors;
    reply.cut_after = c.cut_after;
    server.Script("/svc.do", reply);
    Page p;
    p.tr->SetTransfer(nullptr);
    p.tr->put_TimeOut(600000);  // the cut ends the reply, never the watchdog
    p.tr->put_SyncLoad(VARIANT_TRUE);
    p.tr->put_ServerIP(CComBSTR(plat::text::ToUtf16(server.Url(""), CP_UTF8)));
    p.tr->put_Action(CComBSTR(u"/svc.do"));
    auto in = p.AddDataSet(u"in", "in");
    auto orders = p.AddDataSet(u"ORDERS", "orders");
    ASSERT_EQ(p.Post(u"S(I:a=in,O:b=ORDERS)"), S_OK);
    EXPECT_EQ(p.Status(), c.status);
    EXPECT_EQ(p.Code(), kTrReplyNoResultDocument);
    EXPECT_EQ(p.script->ids(), std::vector<DISPID>{DISPID_TrEvent_OnFail});
    EXPECT_EQ(in->calls, c.reset ? (Calls{"SyncData", "GetBuffer2", "ResetStatus"})
                                 : (Calls{"SyncData", "GetBuffer2"}));
    EXPECT_EQ(orders->calls,
              c.filled ? (Calls{"SetBufferMP(12,2,1,949)"}) : Calls{});
  }
}

}  // namespace

namespace {

TEST(TrRequest, SaveDataDumpsTheReplyIntoTheDiagnosticsFolder) {
  plat::MessageLoop loop;
  testkit::AppServerDouble server;
  testkit::AppServerDouble::Reply reply;
  reply.body = testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok\n") + '\0';
  reply.piece_size = 20;
  server.Script("/svc", reply);
  testkit::TempDir dir;
  plat::settings::ScopedSetting folder("diagnostics_folder", dir.path());
  Page p;
  p.site.SetAmbientDisplayName(u"tr1");
  p.tr->SetTransfer(nullptr);
  p.tr->put_ServerIP(CComBSTR(plat::text::ToUtf16(server.Url(""), CP_UTF8)));
  p.tr->put_Action(CComBSTR(u"/svc"));
  p.tr->put_ExtProp(CComBSTR(u"SaveData"), CComBSTR(u""), CComBSTR(u"T"));
  p.AddDataSet(u"in", "in");
  ASSERT_EQ(p.Post(u"S(I:a=in)"), S_OK);
  EXPECT_EQ(p.Status(), kTrStatusDone);
  // "<page name without extension>__<display name>__yyyyMMdd_HHmmss.dat", holding the reply.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(0, 10), "p__tr1__20");
  EXPECT_EQ(names[0].size(), std::string("p__tr1__yyyyMMdd_HHmmss.dat").size());
  EXPECT_EQ(testkit::ReadFile(dir / names[0]), reply.body);
}

}  // namespace
