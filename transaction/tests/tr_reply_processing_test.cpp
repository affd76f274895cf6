#include "transaction/tr_reply_processing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ascii.h"
#include "testing/app_server_double.h"

namespace {

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Records what the reply processing asks of the control.
struct RecordingHost : ITrReplyHost {
  std::vector<std::string> log;
  std::vector<std::string> outputs = {"ORDERS", "ITEMS"};  // output entries by client id
  std::vector<std::string> stored;
  HRESULT delivery = S_OK;
  bool xml_loads = true;

  void ReportError(long id, std::u16string_view detail) override {
    log.push_back("error " + std::to_string(id) + (detail.empty() ? "" : " " + Narrow(detail)));
  }
  void ReportInformation(long code, std::optional<std::u16string> message) override {
    log.push_back("info " + std::to_string(code) + (message ? " " + Narrow(*message) : ""));
  }
  void SetErrorCodeAndMessage(long code, std::u16string_view message) override {
    log.push_back("set " + std::to_string(code) + " " + Narrow(message));
  }
  bool StoreDataSet(std::string_view name, std::span<const uint8_t> bytes, char position, char,
                    int value) override {
    for (const std::string& id : outputs) {
      if (support::EqualNoCaseAscii(id, name)) {
        stored.push_back(id + ":" + std::string(bytes.begin(), bytes.end()) + ":" + position +
                         ":" + std::to_string(value));
        return true;
      }
    }
    return false;
  }
  HRESULT DeliverDataSets(bool per_frame) override {
    log.push_back(per_frame ? "deliver frame" : "deliver");
    return delivery;
  }
  void MoveServiceToErrorRow(std::u16string_view service, long row) override {
    log.push_back("move " + Narrow(service) + " " + std::to_string(row));
  }
  // The control forgets the transfer: later chunks from it are not processed.
  void DropTransfer() override {
    log.push_back("drop");
    dropped = true;
  }
  bool dropped = false;
  void RecordChunk(std::span<const uint8_t>, bool) override {}
  UINT ControlCodePage() const override { return 949; }
  bool DecryptPayload(std::vector<uint8_t>&) override { return false; }
  bool LoadResultDocument(std::u16string_view xml, std::vector<std::u16string>* names) override {
    log.push_back("document " + Narrow(xml));
    if (xml_loads) names->push_back(u"ORDERS");
    return xml_loads;
  }
};

// Frames as the server sends them: each followed by one separator byte.
std::string Reply(const std::vector<std::string>& frames) {
  std::string reply;
  for (const std::string& f : frames) reply += f + std::string(1, '\0');
  return reply;
}

const std::string kErrorTableOk = "Type,Code,Msg\nResult,0,ok\nINFO,0,Success\n";

struct Reading {
  RecordingHost host;
  CTrReplyProcessing processing{&host};
  explicit Reading(CTrReplyProcessing::Options options = {}) { processing.Begin(options); }
  void Feed(std::string_view bytes, std::vector<size_t> cuts = {}) {
    size_t at = 0;
    cuts.push_back(bytes.size());
    for (size_t cut : cuts) {
      if (cut > at && !host.dropped)
        processing.OnReplyData(reinterpret_cast<const uint8_t*>(bytes.data()) + at, cut - at);
      at = cut;
    }
    if (!host.dropped) processing.OnReplyData(nullptr, 0);
  }
};

TEST(TrReplyProcessing, FramesOfTwoDatasetsAndAnErrorTableInOneChunkOrSplitAnywhere) {
  const std::string reply = Reply({testkit::FrameBytes(1, "orders-image", false, 'S', "ORDERS"),
                                   testkit::FrameBytes(1, "items-image", true, 'F', "items"),
                                   testkit::FrameBytes(99, kErrorTableOk)});
  Reading whole;
  whole.Feed(reply);
  const std::vector<std::string> expected = {"deliver frame", "deliver frame", "set 0 Success",
                                             "drop"};
  EXPECT_EQ(whole.host.log, expected);
  EXPECT_EQ(whole.host.stored, (std::vector<std::string>{"ORDERS:orders-image:S:0",
                                                         "ITEMS:items-image:F:0"}));
  EXPECT_TRUE(whole.processing.ReplyAccepted());
  EXPECT_TRUE(whole.processing.FinalFrameSeen());
  EXPECT_EQ(whole.processing.ServerErrorCount(u"result"), 1);
  EXPECT_EQ(whole.processing.ServerErrorCount(u"INFO"), 1);

  for (size_t cut = 1; cut < reply.size(); ++cut) {
    Reading split;
    split.Feed(reply, {cut});
    ASSERT_EQ(split.host.log, expected) << cut;
    ASSERT_EQ(split.host.stored, whole.host.stored) << cut;
  }
}

TEST(TrReplyProcessing, ServerFailureRowBecomes50015AndTheEntriesAreLookedUp) {
  Reading run;
  run.Feed(Reply({testkit::FrameBytes(99, "Type,Code,Msg\nResult,-1,failed\nDB,1017,table not found\n")}));
  EXPECT_EQ(run.host.log, (std::vector<std::string>{"error 50015 [DB-1017] table not found",
                                                    "drop"}));
  EXPECT_FALSE(run.processing.ReplyAccepted());
  EXPECT_EQ(run.processing.ServerErrorCount(u"DB"), 1);
  EXPECT_EQ(run.processing.ServerErrorCount(u"RESULT"), 1);
  ASSERT_NE(run.processing.ServerError(u"db", 0), nullptr);
  EXPECT_EQ(run.processing.ServerError(u"db", 0)->code, u"1017");
  EXPECT_EQ(run.processing.ServerError(u"db", 1), nullptr);
}

TEST(TrReplyProcessing, FrameRepliesThatFail) {
  struct Case {
    const char* what;
    std::string reply;
    std::vector<std::string> log;
  } cases[] = {
      {"no result document and no error table",
       Reply({testkit::FrameBytes(1, "x", false, 'F', "ORDERS")}),
       {"deliver frame", "error 53930", "drop"}},
      {"a dataset frame without an output entry",
       Reply({testkit::FrameBytes(1, "x", false, 'F', "ds9"), testkit::FrameBytes(99, kErrorTableOk)}),
       {"error 53950", "drop"}},
      {"a damaged marker ends silently",
       Reply({testkit::FrameBytes(99, kErrorTableOk), "\xFE" "VEeLTtRAaQUuARX" + std::string(200, ' ')}),
       {"drop"}},
      {"an error table that does not end with a line feed",
       Reply({testkit::FrameBytes(99, "Type,Code,Msg\nResult,0,ok")}), {"error 53991", "drop"}},
      {"an error table row without its third field",
       Reply({testkit::FrameBytes(99, "Type,Code,Msg\nResult,0\n")}), {"error 50074", "drop"}},
      {"a result document that loads, then the end",
       Reply({testkit::FrameBytes(0, "<r><DataList>ORDERS</DataList></r>")}),
       {"document <r><DataList>ORDERS</DataList></r>", "drop"}},
  };
  for (const Case& c : cases) {
    Reading run;
    run.Feed(c.reply);
    EXPECT_EQ(run.host.log, c.log) << c.what;
  }
  Reading refused;
  refused.host.xml_loads = false;
  refused.Feed(Reply({testkit::FrameBytes(0, "<r")}));
  EXPECT_EQ(refused.host.log, (std::vector<std::string>{"document <r", "error 53990", "drop"}));
  Reading delivery;
  delivery.host.delivery = kTrDeliveryNoBuffer;
  delivery.Feed(Reply({testkit::FrameBytes(1, "x", false, 'F', "ORDERS")}));
  EXPECT_EQ(delivery.host.log, (std::vector<std::string>{"deliver frame", "error 50081", "drop"}));
}

TEST(TrReplyProcessing, Utf8ErrorTableLosesItsFirstThreeBytes) {
  CTrReplyProcessing::Options options;
  options.transfer_code_page = 65001;
  Reading run(options);
  run.Feed(Reply({testkit::FrameBytes(99, "\xEF\xBB\xBFType,Code,Msg\nResult,0,ok\nX,7,\xEC\x84\xB1\xEA\xB3\xB5\n")}));
  EXPECT_EQ(run.host.log, (std::vector<std::string>{"set 7 ??", "drop"}));
  ASSERT_NE(run.processing.ServerError(u"x", 0), nullptr);
  EXPECT_EQ(run.processing.ServerError(u"x", 0)->message, u"\uC131\uACF5");
  EXPECT_EQ(run.processing.ErrorTableRows().front(), u"Type,Code,Msg");
}

TEST(TrReplyProcessing, BlockRepliesSetTheStatusAndStoreTheirDatasets) {
  const std::string saved = testkit::EnvelopeBlock(0, "svc01:3:saved", 'S',
                                                   std::string("ORDERS\0img", 10));
  Reading ok;
  ok.Feed(saved, {20});  // in two chunks
  EXPECT_EQ(ok.host.log, (std::vector<std::string>{"info 0 saved", "deliver", "drop"}));
  EXPECT_EQ(ok.processing.Kind(), kTrReplyEnvelopedBlocks);
  EXPECT_TRUE(ok.processing.ReplyAccepted());
  ASSERT_EQ(ok.host.stored.size(), 1u);
  EXPECT_EQ(ok.host.stored[0].substr(ok.host.stored[0].size() - 7), ":F:9999");

  Reading failed;
  failed.Feed(testkit::EnvelopeBlock(-1, "svc01:3:duplicate key", 'S', std::string("ORDERS\0i", 8)));
  EXPECT_EQ(failed.host.log, (std::vector<std::string>{"move svc01 3", "error 50045 duplicate key",
                                                       "drop"}));
  EXPECT_FALSE(failed.processing.ReplyAccepted());

  Reading unknown;
  unknown.Feed(testkit::EnvelopeBlock(0, "", 'S', std::string("NOPE\0i", 6)));
  EXPECT_EQ(unknown.host.log,
            (std::vector<std::string>{"error 50045 Not Found Client Dataset=NOPE", "drop"}));
}

TEST(TrReplyProcessing, TextRepliesAtTheEnd) {
  Reading ok;
  ok.Feed("OK\nSUCC,svc01,0,0,done");
  EXPECT_EQ(ok.host.log, (std::vector<std::string>{"info 0 done", "drop"}));
  EXPECT_TRUE(ok.processing.ReplyAccepted());

  Reading fail;
  fail.Feed("OK\nFAIL,svc01,5,2,too long");
  EXPECT_EQ(fail.host.log,
            (std::vector<std::string>{
                "move svc01 5",
                "error 50045 ServiceID=svc01\nRow Index=5\nColumn Index=2\nMsg=too long", "drop"}));

  CTrReplyProcessing::Options other;
  other.protocol = 1;
  Reading ignored(other);
  ignored.Feed("OK\nFAIL,svc01,5,2,too long");
  EXPECT_EQ(ignored.host.log, (std::vector<std::string>{"drop"}));
}

TEST(TrReplyProcessing, LocalReplyComparesResultWithoutCaseAndHasNoEndStep) {
  RecordingHost host;
  CTrReplyProcessing processing(&host);
  processing.Begin({});
  const std::string reply = Reply({testkit::FrameBytes(99, "Type,Code,Msg\nRESULT,0,ok\nX,0,fine\n")});
  processing.OnLocalReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
  EXPECT_EQ(host.log, (std::vector<std::string>{"set 0 fine", "drop"}));
  EXPECT_TRUE(processing.ReplyAccepted());
}

TEST(TrReplyProcessing, AReplyBeyondTheBufferBoundIsOutOfMemory) {
  CTrReplyProcessing::Options options;
  options.max_buffer = 64;
  Reading run(options);
  run.Feed(std::string(100, 'x'));
  EXPECT_EQ(run.host.log, (std::vector<std::string>{"drop", "error 50013"}));
}

}  // namespace
