#include "transaction/tr_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/reply_encoding.h"
#include "platform/sys/message_loop.h"
#include "testing/app_server_double.h"

namespace {

using testkit::AppServerDouble;

std::u16string U16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Records what the transfer tells the control, in order.
struct RecordingOwner : ITrTransferOwner {
  std::vector<std::string> log;
  std::string data;
  std::vector<DWORD> chunk_sizes;
  bool ended = false;
  bool terminated = true;  // every chunk arrived NUL-terminated

  void OnReplyData(CTrTransfer*, const BYTE* bytes, DWORD count) override {
    if (!bytes || count == 0) {
      log.push_back("end");
      ended = true;
      return;
    }
    terminated = terminated && bytes[count] == 0;
    data.append(reinterpret_cast<const char*>(bytes), count);
    chunk_sizes.push_back(count);
    if (log.empty() || log.back() != "data") log.push_back("data");
  }
  void OnTransferError(CTrTransfer*, HRESULT code, std::u16string_view text) override {
    log.push_back("error " + std::to_string(code) + " " + std::string(text.begin(), text.end()));
  }
  void SetReplyCodePage(std::string_view encoding, std::string_view bom) override {
    log.push_back("codepage " + std::string(encoding) + "/" + std::string(bom) + " -> " +
                  std::to_string(ReplyCodePage(encoding, bom)));
  }
};

class TrTransferTest : public ::testing::Test {
 protected:
  // Posts the body synchronously and answers the owner's record.
  HRESULT Post(const std::string& path, const std::string& body, DWORD flags = kTrBindSync,
               CTrWatchdog* watchdog = nullptr) {
    plat::CComPtr<CTrTransfer> transfer;
    EXPECT_EQ(CTrTransfer::Create(&transfer), S_OK);
    CTrTransfer::StartArgs args;
    args.owner = &owner_;
    args.url = U16(server_.Url(path));
    args.body = reinterpret_cast<const BYTE*>(body.data());
    args.body_size = body.size();
    args.bind_flags = flags;
    args.headers = TrRequestHeaderText(65001, true, u"2,5,0,1");
    args.watchdog = watchdog;
    const HRESULT hr = transfer->Start(args);
    if (flags & BINDF_ASYNCHRONOUS)
      loop_.PumpUntil([&] { return transfer->Stopped(); }, std::chrono::seconds(10));
    EXPECT_TRUE(transfer->Stopped());
    return hr;
  }

  plat::MessageLoop loop_;
  AppServerDouble server_;
  RecordingOwner owner_;
};

TEST(TrTransferHeaders, AreJoinedAsTheServerExpectsAndGoOutWithoutEmptyLines) {
  const std::string text = TrRequestHeaderText(65001, true, u"2,5,0,1");
  EXPECT_EQ(text,
            "Content-Type:multipart/form-data; "
            "boundary=lantern27&pebbles&orchids&walrus&maple&19990715\r\n"
            "\r\nx-Encoding:UTF-8\r\n"
            "\r\nParamEncode:true\r\n"
            "\r\nX-UIClient:P40/T2,5,0,1\r\n");
  EXPECT_EQ(TrWireHeaders(text),
            (std::vector<std::string>{"Content-Type:multipart/form-data; "
                                      "boundary=lantern27&pebbles&orchids&walrus&maple&19990715",
                                      "x-Encoding:UTF-8", "ParamEncode:true",
                                      "X-UIClient:P40/T2,5,0,1"}));
  struct Case {
    LONG code_page;
    const char* piece;
  } cases[] = {{65000, "\r\nx-Encoding:UTF-7\r\n"},
               {1200, "\r\nx-Encoding:UTF-16\r\nx-BOM:FFFE\r\n"},
               {1201, "\r\nx-Encoding:UTF-16\r\nx-BOM:FEFF\r\n"},
               {949, ""},
               {-1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(TrRequestHeaderText(c.code_page, false, u"1,0,0,0"),
              std::string(
                  "Content-Type:multipart/form-data; "
                  "boundary=lantern27&pebbles&orchids&walrus&maple&19990715\r\n") +
                  c.piece + "\r\nX-UIClient:P40/T1,0,0,0\r\n")
        << c.code_page;
  }
}

TEST_F(TrTransferTest, PostsTheBodyWithItsHeadersAndDeliversTheReplyBeforeReturning) {
  AppServerDouble::Reply reply;
  reply.body = std::string(20000, 'r');
  reply.piece_size = 3000;
  reply.chunked = true;
  server_.Script("/svc", reply);
  const std::string body("part\0bytes", 10);
  ASSERT_EQ(Post("/svc", body), S_OK);
  // Synchronous: everything arrived inside Start.
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"data", "end"}));
  EXPECT_EQ(owner_.data, reply.body);
  EXPECT_TRUE(owner_.terminated);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].Header("Content-Type"),
            "multipart/form-data; boundary=lantern27&pebbles&orchids&walrus&maple&19990715");
  EXPECT_EQ(requests[0].Header("x-Encoding"), "UTF-8");
  EXPECT_EQ(requests[0].Header("ParamEncode"), "true");
  EXPECT_EQ(requests[0].Header("X-UIClient"), "P40/T2,5,0,1");
}

TEST_F(TrTransferTest, AsynchronousPostDeliversThroughTheMessageLoop) {
  AppServerDouble::Reply reply;
  reply.body = "SUCC";
  server_.Script("/a", reply);
  ASSERT_EQ(Post("/a", "x", kTrBindAsync), S_OK);
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"data", "end"}));
}

TEST_F(TrTransferTest, EncodingHeadersSetTheCodePageOnlyWhenBothComeAndFit) {
  struct Case {
    AppServerDouble::Headers headers;
    std::vector<std::string> log;
  } cases[] = {
      {{{"x-Encoding", "UTF-16"}, {"x-BOM", "FFFE"}},
       {"codepage UTF-16/FFFE -> 1200", "data", "end"}},
      {{{"X-ENCODING", "UTF-8"}, {"X-Bom", "EFBBBF"}}, {"codepage UTF-8/EFBBBF -> 65001", "data", "end"}},
      {{{"x-Encoding", "UTF-16"}}, {"data", "end"}},  // no mark: left as it was
      {{{"x-Encoding", "UTF-16-and-then-some"}, {"x-BOM", "FFFE"}}, {"data", "end"}},
  };
  for (const Case& c : cases) {
    owner_ = RecordingOwner();
    AppServerDouble::Reply reply;
    reply.body = "reply";
    reply.headers = c.headers;
    server_.Script("/enc", reply);
    ASSERT_EQ(Post("/enc", "x"), S_OK);
    EXPECT_EQ(owner_.log, c.log) << c.headers.front().second;
  }
}

TEST_F(TrTransferTest, RedirectIsReportedWithTheNewLocation) {
  AppServerDouble::Reply moved;
  moved.status = 302;
  moved.location = server_.Url("/there");
  server_.Script("/here", moved);
  AppServerDouble::Reply there;
  there.body = "ok";
  server_.Script("/there", there);
  ASSERT_EQ(Post("/here", "x"), S_OK);
  ASSERT_FALSE(owner_.log.empty());
  EXPECT_EQ(owner_.log.front(), "error 3 " + server_.Url("/there"));
}

TEST_F(TrTransferTest, SilentServerIsAbortedByTheWatchdogAndReportsTimeOutNotTheEnd) {
  AppServerDouble::Reply silent;
  silent.silent = true;
  server_.Script("/silent", silent);
  CTrWatchdog watchdog;
  plat::CComPtr<CTrTransfer> transfer;
  ASSERT_EQ(CTrTransfer::Create(&transfer), S_OK);
  // The control's time-out callback: abort the transfer as timed out.
  struct Context {
    CTrTransfer* transfer;
    CTrWatchdog* watchdog;
  } context{transfer.get(), &watchdog};
  watchdog.Start(&context, 50001, 200, [](void* owner, UINT) {
    auto* c = static_cast<Context*>(owner);
    c->watchdog->Stop();
    c->transfer->Abort(true);
  });
  CTrTransfer::StartArgs args;
  args.owner = &owner_;
  args.url = U16(server_.Url("/silent"));
  args.body = reinterpret_cast<const BYTE*>("x");
  args.body_size = 1;
  args.watchdog = &watchdog;
  ASSERT_EQ(transfer->Start(args), S_OK);
  ASSERT_TRUE(transfer->Stopped());
  ASSERT_EQ(owner_.log.size(), 1u);
  EXPECT_EQ(owner_.log[0], "error " + std::to_string(E_ABORT) + " TimeOut");
  EXPECT_FALSE(owner_.ended);
}

TEST_F(TrTransferTest, TricklingServerNeverTimesOut) {
  AppServerDouble::Reply slow;
  slow.body = std::string(10, 's');
  slow.piece_size = 1;
  slow.chunked = true;
  slow.pause = std::chrono::milliseconds(400);  // 10 pieces: 4 s in all, 0.4 s apart
  server_.Script("/slow", slow);
  CTrWatchdog watchdog;
  bool fired = false;
  // Each gap is well inside the interval, the whole reply well beyond it.
  watchdog.Start(&fired, 50001, 3000, [](void* owner, UINT) { *static_cast<bool*>(owner) = true; });
  ASSERT_EQ(Post("/slow", "x", kTrBindSync, &watchdog), S_OK);
  EXPECT_EQ(owner_.data, slow.body);
  EXPECT_FALSE(fired);
  EXPECT_FALSE(watchdog.IsRunning());  // stopped at the normal end
}

TEST_F(TrTransferTest, RefusedRequestEndsTheReplyWithoutData) {
  // Nothing scripted: 404.
  ASSERT_EQ(Post("/nothing", "x"), S_OK);
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"end"}));
}

TEST(TrTransferObject, KeepsACopyOfTheBodyAndAbortIsHarmlessWhenIdle) {
  plat::CComPtr<CTrTransfer> transfer;
  ASSERT_EQ(CTrTransfer::Create(&transfer), S_OK);
  EXPECT_EQ(transfer->BindFlags(), 0xB0u);
  EXPECT_FALSE(transfer->HasPostData());
  const BYTE body[] = {1, 2, 0, 3};
  ASSERT_EQ(transfer->SetPostData(body, sizeof body), S_OK);
  EXPECT_EQ(transfer->PostData(), (std::vector<BYTE>{1, 2, 0, 3}));
  ASSERT_EQ(transfer->SetPostData(nullptr, 0), S_OK);
  EXPECT_FALSE(transfer->HasPostData());
  EXPECT_EQ(transfer->Abort(true), S_OK);
  EXPECT_EQ(kTrBindAsync, 0x22033u);
}

}  // namespace
