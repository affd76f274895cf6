// The local broker with browsers that leave or stop reading and documents that inflate far
// beyond their size: conversions stopped and workers freed, answers that wait in the sender
// or pause with their input, the pace settings, and the inflate limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/tests/broker_test_fixture.h"
#include "testing/raw_deflate.h"

namespace {

using namespace broker_test;
using testkit::RawDeflate;

TEST_F(Broker, ABrowserThatLeavesEndsTheConversionAndFreesItsWorker) {
  // A page of several megabytes: converting it whole takes far longer than the checks below.
  std::string big = "<plexo><components>";
  for (int i = 0; i < 150000; ++i)
    big += "<label id=\"l" + std::to_string(i) + "\" left=\"1\">line " + std::to_string(i) +
           "</label>";
  big += "</components></plexo>";
  Write("big.pxm", big);
  WaitSettled(root_ + "/a.pxm");  // so that a.pxm's page is kept below
  LogRecorder log;
  Restart();
  SOCKET s = ConnectTo("127.0.0.1", port_, 2000ms);
  ASSERT_NE(s, INVALID_SOCKET);
  SendAll(s,
          "GET " + FileTarget("big.pxm") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
              "\r\n\r\n",
          2000ms);
  std::string got;
  char block[16384];
  while (got.size() < 64 * 1024) {
    int n = RecvOnce(s, block, sizeof block, 30000ms);
    if (n <= 0) break;
    got.append(block, static_cast<size_t>(n));
  }
  ASSERT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got.substr(0, 200);
  RejectConnection(s);  // unread bytes make the close a reset
  // A normal request meanwhile is answered as always, and the worker is free at once.
  EXPECT_EQ(Split(Get(port_, FileTarget("a.pxm"))).status, 200);
  EXPECT_TRUE(WaitIdle());
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  const BrokerLogEntry& left =
      entries[0].request_line.find("big.pxm") != std::string::npos ? entries[0] : entries[1];
  EXPECT_EQ(left.status, 200);
  EXPECT_NE(left.note.find("closed the connection"), std::string::npos) << left.note;
  EXPECT_LT(left.bytes, static_cast<int64_t>(big.size()));
  EXPECT_EQ(CBrokerServer::Instance().KeptPages(), 1u);  // a.pxm's, read to its end
  // Both recordings, the kept one and the abandoned one, gave their bytes back.
  EXPECT_EQ(CBrokerServer::Instance().RecordingBytes(), 0u);
}

// A document that is never complete: its conversion runs until something stops it.
std::string EndlessForm() {
  std::string text = "<plexo><components>";
  for (int i = 0; i < 20000; ++i) text += "<label id=\"l" + std::to_string(i) + "\">x</label>";
  return text;
}

TEST_F(Broker, ABrowserThatLeavesBeforeTheFirstByteStopsItsConversion) {
  LogRecorder log;
  RESTART_WITH({"broker_workers", "1"});
  struct Case {
    const char* what;
    std::string type, body;
  };
  const Case cases[] = {
      {"plain", "application/x-plexos-xml", EndlessForm()},
      {"compressed", "application/x-plexos-deflate", RawDeflate(EndlessForm())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::PromptService::ClearRecords();
    const size_t logged = log.Entries().size();
    TrickleOrigin origin(c.type, c.body);
    SOCKET s = SendRequest(port_, "/" + origin.Url());
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(origin.WaitStarted());
    close(s);  // an orderly close, before any byte of the page
    // The broker notices while the page is still being made: it ends the origin's connection
    // long before the document could end, and its one worker answers the next request.
    EXPECT_TRUE(origin.WaitClosedByBroker());
    EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), logged + 2);
    const BrokerLogEntry& left = entries[logged];
    EXPECT_EQ(left.status, 0);
    EXPECT_EQ(left.bytes, 0);
    EXPECT_NE(left.note.find("the browser left"), std::string::npos) << left.note;
    // Not the document's fault: no parser message, no message box.
    EXPECT_EQ(left.note.find("conversion failed"), std::string::npos) << left.note;
    EXPECT_TRUE(plat::PromptService::Records().empty());
  }
}

// The raw deflate of the text, ending with the flush given, on a stream already begun.
std::string DeflatePart(z_stream& z, std::string_view text, int flush) {
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  return out;
}

// A raw deflate stream of the prefix, `copies` times `run` bytes of blanks, and the suffix,
// made without deflating all of it: a block of blanks that follows blanks decodes alike
// wherever it stands, so one block is written again and again.
std::string BlankBomb(std::string_view prefix, size_t run, size_t copies, std::string_view suffix) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  auto deflate_part = [&](std::string_view text, int flush) { return DeflatePart(z, text, flush); };
  const std::string blanks(run, ' ');
  std::string bomb = deflate_part(std::string(prefix) + blanks, Z_FULL_FLUSH);
  const std::string block = deflate_part(blanks, Z_SYNC_FLUSH);
  for (size_t i = 1; i < copies; ++i) bomb += block;
  bomb += deflate_part(suffix, Z_FINISH);
  deflateEnd(&z);
  return bomb;
}

// A raw deflate stream of the prefix, `copies` times the piece and the suffix, the piece
// deflated once: each part is flushed whole, so that none refers to the bytes before it.
std::string RepeatedDeflate(std::string_view prefix, std::string_view piece, size_t copies,
                            std::string_view suffix) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  auto deflate_part = [&](std::string_view text, int flush) { return DeflatePart(z, text, flush); };
  std::string packed = deflate_part(prefix, Z_FULL_FLUSH);
  const std::string block = deflate_part(piece, Z_FULL_FLUSH);
  for (size_t i = 0; i < copies; ++i) packed += block;
  packed += deflate_part(suffix, Z_FINISH);
  deflateEnd(&z);
  return packed;
}

TEST_F(Broker, ACompressedDocumentThatInflatesFarBeyondItsSizeIsRefused) {
  // 3 MiB of blanks in about 3 KB: under the form document limit, over the ratio limit.
  const std::string bomb = BlankBomb("<plexo><components>", 1u << 20, 3, "</components></plexo>");
  ASSERT_LT(bomb.size(), 16u * 1024);
  Write("bomb.pxd", bomb);
  LogRecorder log;
  Restart();
  Answer a = Split(Get(port_, FileTarget("bomb.pxd")));
  // Refused about a megabyte in: an error page, or a page cut where it had begun.
  EXPECT_FALSE(a.status == 200 && Dechunk(a.body).complete);
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  // The log names the limit met and the setting that moves it.
  EXPECT_NE(entries[0].note.find("the inflate ratio limit of 250 times the compressed size "
                                 "(setting form_max_inflate_ratio)"),
            std::string::npos)
      << entries[0].note;
  // With a wider ratio the same document converts.
  RESTART_WITH({"form_max_inflate_ratio", "100000"});
  a = Split(Get(port_, FileTarget("bomb.pxd")));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(Dechunk(a.body).complete);
}

// An origin that sends its head and the whole body at once, then holds the connection open
// until the broker closes it, which it records.
class HoldingOrigin {
 public:
  HoldingOrigin(std::string type, std::string body) {
    LoopbackServer::Reply reply;
    reply.handler = [this, type = std::move(type), body = std::move(body)](int s,
                                                                           const std::string&) {
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n" + body;
      bool open = SendAll(s, answer, 60000ms);
      // Until the broker closes its side, or for a minute.
      pollfd p{s, POLLRDHUP, 0};
      for (int i = 0; open && i < 3000; ++i)
        open = !(poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)));
      std::lock_guard hold(mutex_);
      closed_by_broker_ = !open;
      done_ = true;
      changed_.notify_all();
    };
    origin_.AddReply(std::move(reply));
  }
  std::string Url() const { return origin_.Url("/doc"); }
  bool WaitClosedByBroker() {
    std::unique_lock hold(mutex_);
    changed_.wait_for(hold, 60s, [&] { return done_; });
    return closed_by_broker_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false, closed_by_broker_ = false;
  LoopbackServer origin_;
};

TEST_F(Broker, ABrowserThatLeavesStopsTheInflateOfItsDocument) {
  // A comment of letters that hardly compress fills the first read of the origin's body.
  // The second read holds the labels that begin the page, then 56 MiB of comments, which
  // make no output, and a wrong end: once the browser has left, only the inflate's own look
  // at the browser between its pieces stops the conversion before it reaches the end and
  // blames the document.
  std::string letters;
  uint32_t seed = 1;
  for (int i = 0; i < 16384; ++i) {
    seed = seed * 1103515245 + 12345;
    letters += static_cast<char>('a' + (seed >> 16) % 26);
  }
  std::string labels;
  for (int i = 0; i < 400; ++i) labels += "<label id=\"l\" left=\"1\">line</label>";
  const std::string packed =
      RepeatedDeflate("<plexo><!--" + letters + "--><components>" + labels + "</components>",
                      "<!--" + std::string(4u << 20, ' ') + "-->", 14, "</wrong></plexo>");
  ASSERT_LT(packed.size(), 64u * 1024 + 8000);
  HoldingOrigin origin("application/x-plexos-deflate", packed);
  LogRecorder log;
  plat::PromptService::ClearRecords();
  RESTART_WITH({"form_max_inflate_ratio", "100000"});
  SOCKET s = SendRequest(port_, "/" + origin.Url());
  ASSERT_NE(s, INVALID_SOCKET);
  char block[16384];
  ASSERT_GT(RecvOnce(s, block, sizeof block, 60000ms), 0);  // the page has begun
  RejectConnection(s);
  EXPECT_TRUE(origin.WaitClosedByBroker());
  auto entries = log.WaitFor(1);
  ASSERT_EQ(entries.size(), 1u);
  // The conversion ended before the document's end: nothing blames the document.
  EXPECT_EQ(entries[0].note.find("conversion failed"), std::string::npos) << entries[0].note;
  EXPECT_NE(entries[0].note.find("the browser"), std::string::npos) << entries[0].note;
  EXPECT_TRUE(plat::PromptService::Records().empty());
}

TEST_F(Broker, AStopCutsAnAnswerBeforeItsFirstByteWith503) {
  TrickleOrigin origin("application/x-plexos-deflate", RawDeflate(EndlessForm()));
  plat::PromptService::ClearRecords();
  SOCKET s = SendRequest(port_, "/" + origin.Url());
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_TRUE(origin.WaitStarted());
  broker_.Release();
  std::optional<std::string> raw = ReadToClose(s);
  RejectConnection(s);
  ASSERT_TRUE(raw);
  Answer a = Split(*raw);
  EXPECT_EQ(a.status, 503);
  EXPECT_NE(a.body.find("the broker stopped"), std::string::npos) << a.body;
  EXPECT_TRUE(plat::PromptService::Records().empty());  // the cut stream is not blamed
  broker_ = plat::MakeComObject<CPlexoBroker>();
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
}

// A form whose page is larger than what the sockets of a connection hold.
std::string LargeForm() {
  std::string big = "<plexo><components>";
  for (int i = 0; i < 60000; ++i)
    big += "<label id=\"l" + std::to_string(i) + "\" left=\"1\">line " + std::to_string(i) +
           "</label>";
  return big + "</components></plexo>";
}

TEST_F(Broker, BrowsersThatDoNotReadHoldNoWorker) {
  Write("big.pxm", LargeForm());
  WaitSettled(root_ + "/big.pxm");
  // One worker, and a window so long that only the browsers' close ends their answers.
  RESTART_WITH({"broker_workers", "1"}, {"broker_send_window_ms", "600000"});
  const Chunks page = Dechunk(Split(Get(port_, FileTarget("big.pxm"))).body);
  ASSERT_TRUE(page.complete);
  ASSERT_EQ(CBrokerServer::Instance().KeptPages(), 1u);
  std::vector<SOCKET> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(SendRequest(port_, FileTarget("big.pxm")));
    ASSERT_NE(stalled.back(), INVALID_SOCKET);
  }
  // Their answers wait for them; a normal request is answered meanwhile, and a browser that
  // was only paused gets its whole page.
  EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
  std::optional<std::string> late = ReadToClose(stalled[0]);
  ASSERT_TRUE(late);
  EXPECT_EQ(Dechunk(Split(*late).body).Joined(), page.Joined());
  for (SOCKET s : stalled) RejectConnection(s);
  EXPECT_TRUE(WaitIdle());
}

// Descriptors of this process open on files of the folder (unlinked or not).
size_t FilesOpenIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(e.path(), error).string().starts_with(folder + "/")) ++n;
  }
  return n;
}

// Sends a request from a socket that takes few bytes while it is not read (a small receive
// buffer), so that an answer of a few megabytes is mostly left with the broker.
SOCKET SendRequestNarrow(int port, const std::string& target) {
  SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int size = 4096;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return INVALID_SOCKET;
  }
  SendAll(s, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
          2000ms);
  return s;
}

// A form of about `megabytes` MB whose page is as large, made of long texts, which convert
// faster than as many bytes of elements.
std::string WideForm(int megabytes) {
  std::string wide = "<plexo><components>";
  for (int i = 0; i < megabytes * 1000; ++i)
    wide +=
        "<label id=\"l" + std::to_string(i) + "\">" + std::string(1000, 'a' + i % 26) + "</label>";
  return wide + "</components></plexo>";
}

// The read offsets of this process's descriptors open on the file.
std::vector<int64_t> ReadOffsetsOf(const std::string& path) {
  std::vector<int64_t> offsets;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(e.path(), error).string() != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
    std::string name;
    int64_t value = 0;
    while (info >> name >> value)
      if (name == "pos:") offsets.push_back(value);
  }
  return offsets;
}

TEST_F(Broker, ABrowserThatDoesNotReadPausesItsConversionAndItsInput) {
  const std::string temp = dir_ + "/temp";
  plat::settings::ScopedSetting temp_setting("temp_folder", temp);
  // A file just written: its page is not kept, so every request converts it. Its page of
  // 24 MB is far more than the bound and the sockets of a connection hold together.
  const std::string form = WideForm(24);
  Write("big.pxm", form);
  const std::string path = fs::canonical(root_ + "/big.pxm").string();
  LogRecorder log;
  RESTART_WITH({"broker_workers", "1"}, {"broker_send_window_ms", "600000"},
               {"broker_backlog_bytes", "65536"});
  std::vector<SOCKET> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(SendRequestNarrow(port_, FileTarget("big.pxm")));
    ASSERT_NE(stalled.back(), INVALID_SOCKET);
    pollfd begun{stalled.back(), POLLIN, 0};
    ASSERT_EQ(poll(&begun, 1, 60000), 1);  // its page has begun
  }
  // The one worker's place is free: a normal request is answered.
  EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
  // Each conversion waits with its file open, read no further than what fills the bound
  // and the sockets, and nothing went to the temporary folder.
  const std::vector<int64_t> offsets = ReadOffsetsOf(path);
  EXPECT_EQ(offsets.size(), stalled.size());
  for (int64_t at : offsets) EXPECT_LT(at, static_cast<int64_t>(form.size() / 2)) << at;
  EXPECT_EQ(FilesOpenIn(temp), 0u);
  // A paused browser that leaves ends its conversion.
  for (SOCKET s : stalled) RejectConnection(s);
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), stalled.size() + 1);
  for (const BrokerLogEntry& e : entries) {
    if (e.request_line.find("big.pxm") == std::string::npos) continue;
    EXPECT_EQ(e.status, 200);
    EXPECT_NE(e.note.find("the browser"), std::string::npos) << e.note;
    EXPECT_LT(e.bytes, static_cast<int64_t>(form.size() / 2));
  }
  EXPECT_TRUE(ReadOffsetsOf(path).empty());
}

TEST_F(Broker, APausedConversionWhoseBrowserNeverReadsIsDroppedAfterTheWindow) {
  const std::string form = WideForm(8);
  Write("big.pxm", form);
  const std::string path = fs::canonical(root_ + "/big.pxm").string();
  LogRecorder log;
  RESTART_WITH({"broker_workers", "1"}, {"broker_send_window_ms", "1000"},
               {"broker_backlog_bytes", "65536"});
  SOCKET s = SendRequestNarrow(port_, FileTarget("big.pxm"));
  ASSERT_NE(s, INVALID_SOCKET);
  auto entries = log.WaitFor(1);  // until the broker ended the connection
  RejectConnection(s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, 200);
  EXPECT_NE(entries[0].note.find("the browser stopped reading"), std::string::npos)
      << entries[0].note;
  EXPECT_LT(entries[0].bytes, static_cast<int64_t>(form.size() / 2));
  // The conversion ended with the connection: its file is closed.
  EXPECT_TRUE(ReadOffsetsOf(path).empty());
}

// Makes writes of this process past `bytes` fail, as on a full disk.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
  }
  rlimit saved{};
};

TEST_F(Broker, APausedBrowserKeepsItsPageWhateverTheTemporaryFolder) {
  Write("big.pxm", WideForm(7));
  std::ofstream(dir_ + "/plain") << "a file, not a folder";
  struct Case {
    const char* what;
    std::string temp;
    bool full;
  };
  const Case cases[] = {
      {"a folder", dir_ + "/temp", false},
      {"a folder that cannot be made", dir_ + "/plain/temp", false},
      {"a full disk", dir_ + "/temp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::settings::ScopedSetting temp_setting("temp_folder", c.temp);
    RESTART_WITH({"broker_workers", "1"}, {"broker_send_window_ms", "600000"});
    std::optional<FileSizeLimit> limit;
    if (c.full) limit.emplace(64 * 1024);
    SOCKET stalled = SendRequestNarrow(port_, FileTarget("big.pxm"));
    ASSERT_NE(stalled, INVALID_SOCKET);
    pollfd begun{stalled, POLLIN, 0};
    ASSERT_EQ(poll(&begun, 1, 60000), 1);  // its page has begun
    // The one worker's place is free for a normal request while the browser pauses, and
    // nothing of its page waits on disk.
    EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
    EXPECT_EQ(FilesOpenIn(c.temp), 0u);
    const Chunks page = Dechunk(Split(Get(port_, FileTarget("big.pxm"))).body);
    ASSERT_TRUE(page.complete);
    ASSERT_GT(page.Joined().size(), 2 * kBacklogMax) << page.Joined().size();
    // The browser that was only paused gets its whole page, in order.
    const int open = 4 << 20;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &open, sizeof open);
    std::optional<std::string> late = ReadToClose(stalled);
    RejectConnection(stalled);
    ASSERT_TRUE(late);
    const Chunks got = Dechunk(Split(*late).body);
    EXPECT_TRUE(got.complete);
    EXPECT_TRUE(got.Joined() == page.Joined());
    EXPECT_TRUE(WaitIdle());
  }
}

TEST_F(Broker, ABrowserThatStopsReadingIsDroppedUnderTheMinimumRate) {
  Write("big.pxm", LargeForm());
  WaitSettled(root_ + "/big.pxm");
  LogRecorder log;
  // A rate that the kernel's buffers, still growing while nobody reads, do not reach.
  RESTART_WITH({"broker_send_window_ms", "1000"}, {"broker_min_send_rate", "1000000"});
  const std::string page = Split(Get(port_, FileTarget("big.pxm"))).body;
  ASSERT_TRUE(Dechunk(page).complete);
  SOCKET s = SendRequest(port_, FileTarget("big.pxm"));
  ASSERT_NE(s, INVALID_SOCKET);
  auto entries = log.WaitFor(2);  // until the broker ended the connection
  RejectConnection(s);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].status, 200);
  EXPECT_NE(entries[1].note.find("the browser stopped reading"), std::string::npos)
      << entries[1].note;
  EXPECT_LT(entries[1].bytes, static_cast<int64_t>(page.size()));
}

TEST_F(Broker, ThePaceSettingsAtTheirLargestKeepAPausedBrowsersPage) {
  Write("big.pxm", LargeForm());
  WaitSettled(root_ + "/big.pxm");
  RESTART_WITH({"broker_workers", "1"}, {"broker_send_window_ms", "9223372036854775807"},
               {"broker_min_send_rate", "9223372036854775807"});
  const Chunks page = Dechunk(Split(Get(port_, FileTarget("big.pxm"))).body);
  ASSERT_TRUE(page.complete);
  SOCKET s = SendRequest(port_, FileTarget("big.pxm"));
  ASSERT_NE(s, INVALID_SOCKET);
  // The one worker is free again: the paused browser's answer waits in the sender.
  EXPECT_EQ(Split(Get(port_, "/?cmd=DEFAULT_SCRIPT;")).status, 200);
  std::optional<std::string> late = ReadToClose(s);
  RejectConnection(s);
  ASSERT_TRUE(late);
  EXPECT_EQ(Dechunk(Split(*late).body).Joined(), page.Joined());
}

}  // namespace
