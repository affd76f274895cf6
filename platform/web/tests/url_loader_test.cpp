#include "platform/web/url_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sys/message_loop.h"
#include "platform/sys/thread.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "support/large_buffer.h"
#include "testing/live_objects.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;

// Records what a download tells its callback, and on which thread.
class Recorder : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  HRESULT OnStartBinding(DWORD, IBinding* b) override {
    Note();
    binding = b;
    events.push_back("start");
    return start_answer;
  }
  HRESULT OnProgress(ULONG, ULONG, ULONG status, LPCWSTR text) override {
    Note();
    if (status == BINDSTATUS_REDIRECTING) events.push_back("redirect " + Narrow(text));
    return S_OK;
  }
  HRESULT OnResponse(DWORD status, LPCWSTR headers) override {
    Note();
    events.push_back("response " + std::to_string(status));
    response_headers = Narrow(headers);
    return S_OK;
  }
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* bytes, DWORD size) override {
    Note();
    data.append(reinterpret_cast<const char*>(bytes), size);
    EXPECT_EQ(total, data.size());
    if (flags & BSCF_FIRSTDATANOTIFICATION) ++first_flags;
    if (flags & BSCF_LASTDATANOTIFICATION) ++last_flags;
    ++chunks;
    return data_answer;
  }
  HRESULT OnStopBinding(HRESULT hr, LPCWSTR text) override {
    Note();
    result = hr;
    stop_text = Narrow(text);
    ++stops;
    binding = nullptr;
    return S_OK;
  }

  bool Wait(plat::MessageLoop& loop, std::chrono::milliseconds time = 60000ms) {
    return loop.PumpUntil([&] { return stops > 0; }, time);
  }

  std::vector<std::string> events;
  std::string data, response_headers, stop_text;
  int first_flags = 0, last_flags = 0, chunks = 0, stops = 0;
  HRESULT result = S_FALSE;
  HRESULT start_answer = S_OK, data_answer = S_OK;
  bool wrong_thread = false;
  plat::CComPtr<IBinding> binding;

 private:
  void Note() {
    if (GetCurrentThreadId() != thread_) wrong_thread = true;
  }
  static std::string Narrow(LPCWSTR text) { return text ? plat::utf8::FromUtf16(text) : ""; }
  DWORD thread_ = GetCurrentThreadId();
};

std::u16string U(const std::string& s) { return plat::utf8::ToUtf16(s); }

plat::web::BindRequest Get(const std::string& url) {
  plat::web::BindRequest request;
  request.url = U(url);
  return request;
}

constexpr char kChunkedHead[] =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

TEST(UrlLoader, ChunkedAnswerArrivesInOrderOnThePageThread) {
  plat::MessageLoop loop;
  LoopbackServer server;
  LoopbackServer::Reply reply;
  reply.pieces = {{std::string(kChunkedHead) + "5\r\nHello\r\n", 0ms},
                  {"7\r\n, world\r\n", 100ms},
                  {"0\r\n\r\n", 50ms}};
  server.AddReply(std::move(reply));
  auto callback = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(Get(server.Url("/data")), callback), S_OK);
  ASSERT_TRUE(callback->Wait(loop));
  EXPECT_EQ(callback->result, S_OK);
  EXPECT_EQ(callback->data, "Hello, world");
  // Data and the closing notification; the two data pieces may arrive as one chunk when the
  // page thread is slower than the sender's pause.
  EXPECT_GE(callback->chunks, 2);
  EXPECT_EQ(callback->first_flags, 1);
  EXPECT_EQ(callback->last_flags, 1);
  EXPECT_EQ(callback->events, (std::vector<std::string>{"start", "response 200"}));
  EXPECT_NE(callback->response_headers.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_FALSE(callback->wrong_thread);
  EXPECT_EQ(callback->stops, 1);
  // The default bind flags ask every cache on the way for a fresh copy.
  ASSERT_TRUE(server.WaitForConnections(1, 10000ms));
  EXPECT_NE(server.Requests()[0].find("Pragma: no-cache"), std::string::npos);
}

TEST(UrlLoader, RedirectIsReportedAndFollowed) {
  plat::MessageLoop loop;
  LoopbackServer server;
  server.AddReply(
      "HTTP/1.1 302 Found\r\nLocation: /moved?x=1\r\nContent-Length: 4\r\n"
      "Connection: close\r\n\r\njunk");
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nnew");
  auto callback = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(Get(server.Url("/old")), callback), S_OK);
  ASSERT_TRUE(callback->Wait(loop));
  EXPECT_EQ(callback->result, S_OK);
  EXPECT_EQ(callback->data, "new");  // the redirect's own body is not data
  EXPECT_EQ(
      callback->events,
      (std::vector<std::string>{"start", "redirect " + server.Url("/moved?x=1"), "response 200"}));
  ASSERT_TRUE(server.WaitForConnections(2, 10000ms));
  EXPECT_EQ(server.Requests()[1].rfind("GET /moved?x=1 ", 0), 0u);
}

TEST(UrlLoader, FailuresStopWithTheirResultAndNoData) {
  struct Case {
    std::string answer;
    HRESULT result;
  };
  const Case kCases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone",
       INET_E_RESOURCE_NOT_FOUND},
      {"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\noops",
       INET_E_DOWNLOAD_FAILURE},
      {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nConnection: close\r\n\r\n",
       INET_E_REDIRECT_FAILED},
      {"HTTP/1.1 301 Moved\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       INET_E_REDIRECT_FAILED},
  };
  plat::MessageLoop loop;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer.substr(0, 20));
    LoopbackServer server;
    server.AddReply(c.answer);
    auto callback = plat::MakeComObject<Recorder>();
    ASSERT_EQ(plat::web::BindToUrl(Get(server.Url()), callback), S_OK);
    ASSERT_TRUE(callback->Wait(loop));
    EXPECT_EQ(callback->result, c.result);
    EXPECT_EQ(callback->data, "");
    EXPECT_EQ(callback->last_flags, 0);
  }

  auto refused = plat::MakeComObject<Recorder>();
  std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/";
  ASSERT_EQ(plat::web::BindToUrl(Get(closed), refused), S_OK);
  ASSERT_TRUE(refused->Wait(loop));
  EXPECT_EQ(refused->result, INET_E_CANNOT_CONNECT);
}

TEST(UrlLoader, AbortFromAnotherThreadStopsASlowDownload) {
  plat::MessageLoop loop;
  LoopbackServer server;
  LoopbackServer::Reply reply;
  reply.pieces = {{std::string(kChunkedHead) + "3\r\nabc\r\n", 0ms}};
  reply.hold = 600000ms;  // only the abort ends the download
  server.AddReply(std::move(reply));
  auto callback = plat::MakeComObject<Recorder>();
  plat::CComPtr<IBinding> binding;
  ASSERT_EQ(plat::web::BindToUrl(Get(server.Url()), callback, &binding), S_OK);
  ASSERT_TRUE(loop.PumpUntil([&] { return callback->data == "abc"; }, 5000ms));
  std::thread([&] { EXPECT_EQ(binding->Abort(), S_OK); }).join();
  ASSERT_TRUE(callback->Wait(loop, 120000ms));
  EXPECT_EQ(callback->result, E_ABORT);
  EXPECT_EQ(callback->last_flags, 0);
  EXPECT_EQ(binding->Abort(), S_FALSE);
}

TEST(UrlLoader, DownloadsOfAPageThreadThatWentAwayEndAndLetGo) {
  const long baseline = testkit::SettledComObjects();
  LoopbackServer server;
  LoopbackServer::Reply reply;
  reply.pieces = {{std::string(kChunkedHead) + "3\r\nabc\r\n", 0ms},
                  {"3\r\ndef\r\n0\r\n\r\n", 200ms}};
  server.AddReply(std::move(reply));
  {
    plat::MessageLoop loop;
    auto callback = plat::MakeComObject<Recorder>();  // keeps its binding, as loaders do
    ASSERT_EQ(plat::web::BindToUrl(Get(server.Url()), callback), S_OK);
    ASSERT_TRUE(loop.PumpUntil([&] { return callback->data == "abc"; }, 5000ms));
  }
  EXPECT_EQ(testkit::SettledComObjects(), baseline);
}

// A slot runs one download at a time on its thread, with handles kept between them: a later
// download on it carries nothing of the one before (not the cookie jar of a page that has
// gone), one started while it is busy runs beside it, and the download still running when the
// slot goes is aborted.
TEST(UrlLoader, ATransferSlotRunsDownloadsInTurnAndAbortsTheRunningOneAsItGoes) {
  const long baseline = testkit::SettledComObjects();
  plat::MessageLoop loop;
  LoopbackServer quick, slow;
  quick.AddReply(
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc123; Path=/\r\nContent-Length: 2\r\n"
      "Connection: close\r\n\r\nok");
  for (int i = 0; i < 2; ++i)
    quick.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  LoopbackServer::Reply held;
  held.pieces = {{std::string(kChunkedHead) + "3\r\nabc\r\n", 0ms}};
  held.hold = 600000ms;  // only the abort ends it
  slow.AddReply(std::move(held));
  auto slot = std::make_unique<plat::web::TransferSlot>();
  const auto run = [&](plat::web::BindRequest request) {
    request.slot = slot.get();
    auto callback = plat::MakeComObject<Recorder>();
    EXPECT_EQ(plat::web::BindToUrl(request, callback), S_OK);
    EXPECT_TRUE(callback->Wait(loop));
    EXPECT_EQ(callback->result, S_OK);
    EXPECT_EQ(callback->data, "ok");
    EXPECT_FALSE(callback->wrong_thread);
  };
  {
    plat::web::Document page;
    auto request = Get(quick.Url("/a"));
    request.cookies = page.Cookies();
    run(request);
    EXPECT_EQ(page.Cookies()->List().size(), 1u);
  }
  // A download that has let go of its binding has left the slot free.
  testkit::SettledComObjects();
  run(Get(quick.Url("/b")));

  testkit::SettledComObjects();
  auto waiting = plat::MakeComObject<Recorder>();
  auto request = Get(slow.Url());
  request.slot = slot.get();
  ASSERT_EQ(plat::web::BindToUrl(request, waiting), S_OK);
  ASSERT_TRUE(loop.PumpUntil([&] { return waiting->data == "abc"; }, 60000ms));
  run(Get(quick.Url("/c")));
  slot.reset();
  ASSERT_TRUE(waiting->Wait(loop));
  EXPECT_EQ(waiting->result, E_ABORT);
  EXPECT_EQ(waiting->last_flags, 0);

  ASSERT_TRUE(quick.WaitForConnections(3, 10000ms));
  const std::vector<std::string> sent = quick.Requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].rfind("GET /b ", 0), 0u);
  EXPECT_EQ(sent[1].find("Cookie:"), std::string::npos);
  waiting.Release();
  EXPECT_EQ(testkit::SettledComObjects(), baseline);
}

TEST(UrlLoader, TimeAndSizeBoundsStopTheDownload) {
  plat::MessageLoop loop;
  {
    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.pieces = {{std::string(kChunkedHead), 0ms}};
    reply.hold = 3000ms;
    server.AddReply(std::move(reply));
    auto callback = plat::MakeComObject<Recorder>();
    auto request = Get(server.Url());
    request.timeout_ms = 200;
    ASSERT_EQ(plat::web::BindToUrl(request, callback), S_OK);
    ASSERT_TRUE(callback->Wait(loop, 10000ms));
    EXPECT_EQ(callback->result, INET_E_CONNECTION_TIMEOUT);
  }
  {
    LoopbackServer server;
    server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789");
    auto callback = plat::MakeComObject<Recorder>();
    auto request = Get(server.Url());
    request.max_bytes = 9;
    ASSERT_EQ(plat::web::BindToUrl(request, callback), S_OK);
    ASSERT_TRUE(callback->Wait(loop));
    EXPECT_EQ(callback->result, E_OUTOFMEMORY);
    EXPECT_EQ(callback->last_flags, 0);
  }
}

TEST(UrlLoader, PostSendsBodyAndHeadersAndThePageKeepsCookies) {
  plat::MessageLoop loop;
  LoopbackServer server;
  server.AddReply(
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc123; Path=/\r\nContent-Length: 2\r\n"
      "Connection: close\r\n\r\nok");
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  plat::web::Document page;
  auto post = Get(server.Url("/tr"));
  post.verb = "POST";
  post.body = std::string("a=1\0\xFF", 5);
  post.headers = {"X-UIClient: test"};
  post.cookies = page.Cookies();
  auto first = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(post, first), S_OK);
  ASSERT_TRUE(first->Wait(loop));
  auto get = Get(server.Url("/next"));
  get.cookies = page.Cookies();
  auto second = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(get, second), S_OK);
  ASSERT_TRUE(second->Wait(loop));

  ASSERT_TRUE(server.WaitForConnections(2, 10000ms));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("POST /tr ", 0), 0u);
  EXPECT_NE(requests[0].find("X-UIClient: test\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_EQ(requests[0].substr(requests[0].size() - 5), std::string("a=1\0\xFF", 5));
  EXPECT_NE(requests[1].find("Cookie: sid=abc123"), std::string::npos);
  EXPECT_EQ(page.Cookies()->List().size(), 1u);
}

TEST(UrlLoader, FileUrlsAreReadFromTheirPosixPath) {
  plat::MessageLoop loop;
  testkit::TempDir dir;
  std::string path = dir.path() + "/a b.pxm";
  std::ofstream(path, std::ios::binary) << std::string(100000, 'x');
  auto callback = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(Get("file://" + dir.path() + "/a%20b.pxm"), callback), S_OK);
  ASSERT_TRUE(callback->Wait(loop));
  EXPECT_EQ(callback->result, S_OK);
  EXPECT_EQ(callback->data.size(), 100000u);
  EXPECT_EQ(callback->first_flags, 1);
  EXPECT_EQ(callback->last_flags, 1);

  // A named pipe without a writer is not a file and must not hold the download.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (std::string url : {"file://" + dir.path() + "/missing", "file://" + dir.path() + "/pipe",
                          std::string("file:///C:/dir/a.pxm")}) {
    SCOPED_TRACE(url);
    auto missing = plat::MakeComObject<Recorder>();
    ASSERT_EQ(plat::web::BindToUrl(Get(url), missing), S_OK);
    ASSERT_TRUE(missing->Wait(loop));
    EXPECT_EQ(missing->result, INET_E_RESOURCE_NOT_FOUND);
  }
}

// The transfer library is opened by the first network download only: a page whose downloads
// are all files, with a cookie jar no download used, never loads it. Run in a fresh process
// (other tests of this program open it).
TEST(UrlLoaderDeathTest, FilesAndUnusedCookieJarsLeaveTheTransferLibraryUnopened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testkit::TempDir dir;
  std::ofstream(dir / "a.pxm", std::ios::binary) << "<a/>";
  EXPECT_EXIT(
      {
        plat::MessageLoop loop;
        plat::web::Document page;
        auto request = Get("file://" + dir.path() + "/a.pxm");
        request.cookies = page.Cookies();
        auto callback = plat::MakeComObject<Recorder>();
        if (plat::web::BindToUrl(request, callback) != S_OK || !callback->Wait(loop)) _exit(2);
        if (callback->result != S_OK || callback->data != "<a/>") _exit(3);
        if (!page.Cookies()->List().empty()) _exit(4);
        _exit(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) ? 5 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A transfer that outruns a busy page thread waits for it (the loader holds only a few
// megabytes not yet delivered): the bytes still arrive whole and in order, an abort still
// ends the wait, and a page thread that goes away while the transfer waits lets it end.
TEST(UrlLoader, ATransferWaitingForABusyPageThreadArrivesWholeOrEnds) {
  testkit::TempDir dir;
  std::string content(20 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
  const std::string path = dir / "big.bin";
  std::ofstream(path, std::ios::binary) << content;
  const std::string url = "file://" + path;
  {
    plat::MessageLoop loop;
    auto callback = plat::MakeComObject<Recorder>();
    ASSERT_EQ(plat::web::BindToUrl(Get(url), callback), S_OK);
    std::this_thread::sleep_for(300ms);  // the page thread is busy: nothing is delivered
    ASSERT_TRUE(callback->Wait(loop, 20000ms));
    EXPECT_EQ(callback->result, S_OK);
    EXPECT_TRUE(callback->data == content);
    EXPECT_EQ(callback->first_flags, 1);
    EXPECT_EQ(callback->last_flags, 1);
  }
  {
    plat::MessageLoop loop;
    auto callback = plat::MakeComObject<Recorder>();
    plat::CComPtr<IBinding> binding;
    ASSERT_EQ(plat::web::BindToUrl(Get(url), callback, &binding), S_OK);
    // The abort comes from another thread once the first chunk is delivered: the transfer is
    // under way, and no further than its bound of bytes not yet delivered.
    ASSERT_TRUE(loop.PumpUntil([&] { return callback->chunks > 0; }, 20000ms));
    std::thread([&] { EXPECT_EQ(binding->Abort(), S_OK); }).join();
    ASSERT_TRUE(callback->Wait(loop, 10000ms));
    EXPECT_EQ(callback->result, E_ABORT);
    EXPECT_LT(callback->data.size(), content.size());
  }
  const long baseline = testkit::SettledComObjects();
  {
    plat::MessageLoop loop;
    auto callback = plat::MakeComObject<Recorder>();
    ASSERT_EQ(plat::web::BindToUrl(Get(url), callback), S_OK);
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(testkit::SettledComObjects(), baseline);
}

// Reads a download that keeps its data where it arrives: a chunk flagged BSCF_KEPTDATA must
// end the run of every byte received so far, which must equal the expected answer's start.
class RunReader : public plat::ComObject<IBindStatusCallback> {
 public:
  RunReader(const std::string& expected, bool stop_keeping_at_first)
      : expected_(expected), stop_keeping_(stop_keeping_at_first) {}
  HRESULT OnStartBinding(DWORD, IBinding* b) override {
    binding = b;
    return S_OK;
  }
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* bytes, DWORD size) override {
    const bool last = (flags & BSCF_LASTDATANOTIFICATION) != 0;
    if (flags & BSCF_KEPTDATA) {
      ++(last ? kept_last : kept_chunks);
      const std::string_view run(reinterpret_cast<const char*>(bytes) + size - total, total);
      // A slow decoder reads its first chunk again and again while the transfer goes on.
      const int reads = kept_chunks == 1 && !last ? first_reads : 1;
      for (int i = 0; i < reads; ++i) {
        if (total > expected_.size() || run != std::string_view(expected_).substr(0, total))
          ++wrong_runs;
      }
      received = total;
    } else {
      ++(last ? plain_last : plain_chunks);
      if (received + size > expected_.size() ||
          std::string_view(reinterpret_cast<const char*>(bytes), size) !=
              std::string_view(expected_).substr(received, size)) {
        ++wrong_runs;
      }
      received += size;
    }
    if (total != received) ++wrong_totals;
    if (stop_keeping_ && kept_chunks == 1 && !stopped_keeping) {
      auto keeping = plat::ComQuery<IBindingKeptData>(binding.get());
      mapped_before_stop = support::LargeMappedBytes();
      stopped_keeping = keeping && keeping->StopKeeping() == S_OK;
      mapped_after_stop = support::LargeMappedBytes();
    }
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
    result = hr;
    ++stops;
    binding = nullptr;
    return S_OK;
  }

  int kept_chunks = 0, kept_last = 0, plain_chunks = 0, plain_last = 0;
  int wrong_runs = 0, wrong_totals = 0, stops = 0;
  int first_reads = 1;
  size_t received = 0;
  size_t mapped_before_stop = 0, mapped_after_stop = 0;
  bool stopped_keeping = false;
  HRESULT result = S_FALSE;
  plat::CComPtr<IBinding> binding;

 private:
  const std::string& expected_;
  const bool stop_keeping_;
};

// A download that keeps its data delivers every chunk where it follows the bytes before it,
// whether the answer's length is known ahead (a file, an HTTP length) or not (HTTP chunks),
// while the page thread reads as the bytes come and the run grows under it, or while the
// transfer outruns a busy page thread; once the callback stops the keeping, the rest arrives
// as plain chunks, whole and in order.
TEST(UrlLoader, KeptDataIsReadWhereItArrives) {
  testkit::TempDir dir;
  std::string content(12 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 37 % 253);
  const std::string path = dir / "kept.bin";
  std::ofstream(path, std::ios::binary) << content;
  constexpr size_t kPiece = 1 << 20;
  enum class Source { kFile, kHttpLength, kHttpChunks };
  for (const Source source : {Source::kFile, Source::kHttpLength, Source::kHttpChunks}) {
    for (const auto& [stop_keeping, busy] : {std::pair{false, false}, std::pair{false, true},
                                              std::pair{true, true}}) {
      SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(source)
                                      << (stop_keeping ? ", keeping stopped" : "")
                                      << (busy ? ", page thread busy" : ""));
      plat::MessageLoop loop;
      LoopbackServer server;
      std::string url = "file://" + path;
      if (source != Source::kFile) {
        LoopbackServer::Reply reply;
        const bool chunks = source == Source::kHttpChunks;
        reply.pieces.push_back(
            {chunks ? std::string(kChunkedHead)
                    : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) +
                          "\r\nConnection: close\r\n\r\n",
             0ms});
        for (size_t at = 0; at < content.size(); at += kPiece) {
          const std::string piece = content.substr(at, kPiece);
          char size[32];
          std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
          reply.pieces.push_back({chunks ? size + piece + "\r\n" : piece, 0ms});
        }
        if (chunks) reply.pieces.push_back({"0\r\n\r\n", 0ms});
        server.AddReply(std::move(reply));
        url = server.Url("/kept");
      }
      plat::web::BindRequest request = Get(url);
      request.keep_data = true;
      auto reader = plat::MakeComObject<RunReader>(content, stop_keeping);
      if (!busy) reader->first_reads = 2000;
      ASSERT_EQ(plat::web::BindToUrl(request, reader), S_OK);
      if (busy) std::this_thread::sleep_for(200ms);  // the transfer gets ahead
      ASSERT_TRUE(loop.PumpUntil([&] { return reader->stops > 0; }, 60000ms));
      EXPECT_EQ(reader->result, S_OK);
      EXPECT_EQ(reader->received, content.size());
      EXPECT_EQ(reader->wrong_runs, 0);
      EXPECT_EQ(reader->wrong_totals, 0);
      EXPECT_GE(reader->kept_chunks, 1);
      if (stop_keeping) {
        EXPECT_TRUE(reader->stopped_keeping);
        EXPECT_EQ(reader->kept_chunks, 1);
        // The run of the bytes delivered went at once: with the length known ahead, room for
        // all of it (megabytes, in a mapping of its own) had been taken.
        if (source != Source::kHttpChunks)
          EXPECT_LT(reader->mapped_after_stop, reader->mapped_before_stop);
        // The transfer waited at the bound of bytes not yet delivered: the rest and the end
        // come plain.
        EXPECT_GE(reader->plain_chunks, 1);
        EXPECT_EQ(reader->plain_last, 1);
      } else {
        EXPECT_EQ(reader->plain_chunks + reader->plain_last, 0);
        EXPECT_EQ(reader->kept_last, 1);  // the end shows the whole run
      }
    }
  }
}

// A slot keeps the run that an answer filled for its next download, which receives into it
// (nothing more is mapped) and reads its own bytes there, however long the answer before it
// was. The run goes with the slot.
TEST(UrlLoader, ASlotKeepsTheRunOfAnAnswerForItsNextDownload) {
  std::string first(3 << 20, '\0'), second(1 << 20, '\0');
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 37 % 253);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 11 % 241);
  plat::MessageLoop loop;
  LoopbackServer server;
  for (const std::string* body : {&first, &second}) {
    server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) +
                    "\r\nConnection: close\r\n\r\n" + *body);
  }
  const size_t before = support::LargeMappedBytes();
  auto slot = std::make_unique<plat::web::TransferSlot>();
  size_t after_first = 0;
  for (const std::string* body : {&first, &second}) {
    SCOPED_TRACE(body == &first ? "first" : "second");
    // A download that has let go of its binding has left the slot free.
    testkit::SettledComObjects();
    plat::web::BindRequest request = Get(server.Url("/run"));
    request.keep_data = true;
    request.slot = slot.get();
    auto reader = plat::MakeComObject<RunReader>(*body, false);
    ASSERT_EQ(plat::web::BindToUrl(request, reader), S_OK);
    ASSERT_TRUE(loop.PumpUntil([&] { return reader->stops > 0; }, 60000ms));
    EXPECT_EQ(reader->result, S_OK);
    EXPECT_EQ(reader->received, body->size());
    EXPECT_EQ(reader->wrong_runs, 0);
    EXPECT_EQ(reader->wrong_totals, 0);
    if (body == &first) after_first = support::LargeMappedBytes();
  }
  EXPECT_GT(after_first, before);
  EXPECT_EQ(support::LargeMappedBytes(), after_first);
  slot.reset();
  EXPECT_EQ(support::LargeMappedBytes(), before);
}

// Downloads one after another on one slot, each into the run the one before left it (larger,
// smaller, past the most a slot keeps, or let go at the first chunk): every answer, with its
// length stated or not, kept or not, reads as its own bytes, as on a slot of its own.
TEST(UrlLoader, ASlotsKeptRunsServeAnswersOfEverySize) {
  struct Answer {
    size_t size;
    bool stated, keep, stop_keeping;
  };
  constexpr size_t kMiB = size_t{1} << 20;
  constexpr Answer kAnswers[] = {
      {3 * kMiB, true, true, false},     {200 * 1024, false, true, false},
      {8 * kMiB + 1, true, true, false}, {1, true, true, false},
      {2 * kMiB, false, true, true},     {700 * 1024 + 3, true, false, false},
      {kMiB, true, true, false},
  };
  std::vector<std::string> bodies;
  for (const Answer& a : kAnswers) {
    std::string body(a.size, '\0');
    for (size_t i = 0; i < body.size(); ++i)
      body[i] = static_cast<char>((i * 131 + bodies.size() * 7) % 251);
    bodies.push_back(std::move(body));
  }
  plat::MessageLoop loop;
  LoopbackServer server;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string length =
        kAnswers[i].stated ? "Content-Length: " + std::to_string(bodies[i].size()) + "\r\n" : "";
    server.AddReply("HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n" + bodies[i]);
  }
  plat::web::TransferSlot slot;
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    testkit::SettledComObjects();
    plat::web::BindRequest request = Get(server.Url("/run"));
    request.keep_data = kAnswers[i].keep;
    request.slot = &slot;
    auto reader = plat::MakeComObject<RunReader>(bodies[i], kAnswers[i].stop_keeping);
    ASSERT_EQ(plat::web::BindToUrl(request, reader), S_OK);
    ASSERT_TRUE(loop.PumpUntil([&] { return reader->stops > 0; }, 60000ms));
    EXPECT_EQ(reader->result, S_OK);
    EXPECT_EQ(reader->received, bodies[i].size());
    EXPECT_EQ(reader->wrong_runs, 0);
    EXPECT_EQ(reader->wrong_totals, 0);
  }
}

// What a program does before it shows a page or exits: it waits until every download has
// been heard to end, each within its bound; one still running after its bound is named,
// stopped, and its thread joined.
TEST(UrlLoader, ProgramsWaitForDownloadsAndStopThoseOverTheirBound) {
  plat::MessageLoop loop;
  LoopbackServer server;
  LoopbackServer::Reply slow;
  slow.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", 300ms}};
  server.AddReply(std::move(slow));
  LoopbackServer::Reply endless;
  endless.pieces = {{std::string(kChunkedHead) + "3\r\nabc\r\n", 0ms}};
  endless.hold = 600000ms;  // only the stop ends it
  server.AddReply(std::move(endless));

  auto answered = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(Get(server.Url("/slow")), answered), S_OK);
  EXPECT_EQ(plat::web::WaitForDownloads(60000ms), std::vector<std::u16string>{});
  EXPECT_EQ(answered->stops, 1);  // heard before the wait returned
  EXPECT_EQ(answered->result, S_OK);
  EXPECT_EQ(answered->data, "ok");

  auto held = plat::MakeComObject<Recorder>();
  ASSERT_EQ(plat::web::BindToUrl(Get(server.Url("/endless")), held), S_OK);
  const plat::web::DownloadsEnd end = plat::web::EndDownloads(200ms);
  EXPECT_EQ(end.stopped, std::vector<std::u16string>{U(server.Url("/endless"))});
  EXPECT_FALSE(end.threads_left);
  ASSERT_TRUE(held->Wait(loop));
  EXPECT_EQ(held->result, E_ABORT);
  EXPECT_EQ(plat::web::WaitForDownloads(0ms), std::vector<std::u16string>{});
}

TEST(UrlLoader, RefusedAtOnceWithoutLoopOrForOtherSchemes) {
  auto callback = plat::MakeComObject<Recorder>();
  EXPECT_EQ(plat::web::BindToUrl(Get("http://127.0.0.1:1/"), callback), E_UNEXPECTED);
  plat::MessageLoop loop;
  EXPECT_EQ(plat::web::BindToUrl(Get("ftp://127.0.0.1/x"), callback), INET_E_UNKNOWN_PROTOCOL);
  EXPECT_EQ(plat::web::BindToUrl(Get("relative/x"), callback), INET_E_INVALID_URL);
  EXPECT_EQ(plat::web::BindToUrl(Get("file://otherhost/x"), callback), INET_E_INVALID_URL);
  EXPECT_EQ(callback->stops, 0);
}

TEST(UrlLoader, RefusedStartOrDataEndsTheDownload) {
  plat::MessageLoop loop;
  LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndata");
  auto refused = plat::MakeComObject<Recorder>();
  refused->start_answer = E_FAIL;
  ASSERT_EQ(plat::web::BindToUrl(Get(server.Url()), refused), S_OK);
  ASSERT_TRUE(refused->Wait(loop));
  EXPECT_EQ(refused->result, E_ABORT);
  EXPECT_EQ(refused->chunks, 0);
}

TEST(UrlLoader, HttpsSpeaksTlsAndFailsAgainstAPlainServer) {
  plat::MessageLoop loop;
  LoopbackServer server;
  LoopbackServer::Reply plain;
  plain.read_request = false;
  plain.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndata", 0ms}};
  server.AddReply(std::move(plain));
  auto callback = plat::MakeComObject<Recorder>();
  std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
  ASSERT_EQ(plat::web::BindToUrl(Get(url), callback), S_OK);
  ASSERT_TRUE(callback->Wait(loop));
  EXPECT_EQ(callback->result, INET_E_SECURITY_PROBLEM);
  EXPECT_EQ(callback->data, "");
}

}  // namespace
