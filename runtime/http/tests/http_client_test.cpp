// The runtime's HTTP client against a scripted loopback origin: the request bytes it sends,
// the events it makes for heads, bodies (plain, chunked, split anywhere) and ends, and how
// each broken or silent answer ends the exchange. Also "file:" targets.
#include "runtime/http/http_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "platform/sys/settings.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;

struct Event {
  int phase;
  std::string data;  // the body bytes; empty for the head and end events
  bool has_data;
};

struct Recorder {
  std::vector<Event> events;
  CHttpResponse head;
  int stop_after_data = -1;  // answer 0 after this many data events

  static int Handle(int, const void* data, int length, int phase, void* user) {
    auto* self = static_cast<Recorder*>(user);
    if (phase == kHttpPhaseHead) {
      self->head = *static_cast<const CHttpResponse*>(data);
      EXPECT_EQ(length, static_cast<int>(sizeof(CHttpResponse)));
      self->events.push_back({phase, {}, true});
      return 1;
    }
    self->events.push_back(
        {phase, data ? std::string(static_cast<const char*>(data), length) : std::string(),
         data != nullptr});
    int data_events = 0;
    for (const auto& e : self->events) data_events += e.phase >= kHttpPhaseData;
    return (self->stop_after_data >= 0 && data_events >= self->stop_after_data) ? 0 : 1;
  }
  // "H" head, "E" end, "2:abc" data of phase 2, "2:-" a data call without data.
  std::string Trace() const {
    std::string out;
    for (const auto& e : events) {
      if (!out.empty()) out += ' ';
      if (e.phase == kHttpPhaseHead)
        out += 'H';
      else if (e.phase == kHttpPhaseEnd)
        out += 'E';
      else
        out += std::to_string(e.phase) + ":" + (e.has_data ? e.data : "-");
    }
    return out;
  }
};

std::string UserAgent() {
  return "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)";
}

TEST(HttpClient, RelativeRequestAfterBaseSendsExactBytes) {
  LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  CHttpClient client;
  ASSERT_EQ(client.SetBaseUrl(server.Url("/app/page.pxm")), 0);
  Recorder rec;
  EXPECT_EQ(client.Request("GET", "sub/doc.pxm?v=1&w=2", Recorder::Handle, &rec), 200);
  EXPECT_EQ(rec.Trace(), "H 2:ok E");
  ASSERT_TRUE(server.WaitForConnections(1, 5s));
  std::string port = std::to_string(server.Port());
  EXPECT_EQ(server.Requests()[0],
            "GET /app/sub/doc.pxm?v=1&w=2 HTTP/1.1\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
            "Host: 127.0.0.1:" +
                port + "\r\nConnection: Keep-Alive\r\nUser-Agent: " + UserAgent() + "\r\n\r\n");
  EXPECT_EQ(client.LastUrl(), "http://127.0.0.1:" + port + "/app/sub/doc.pxm");
}

TEST(HttpClient, RequestTargetCannotAddLines) {
  LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  CHttpClient client;
  Recorder rec;
  EXPECT_EQ(client.Request("GET", server.Url("/a b\r\nX-Injected: 1"), Recorder::Handle, &rec),
            200);
  ASSERT_TRUE(server.WaitForConnections(1, 5s));
  EXPECT_TRUE(server.Requests()[0].starts_with("GET /a%20b%0D%0AX-Injected:%201 HTTP/1.1\r\n"))
      << server.Requests()[0];
}

TEST(HttpClient, DispatchForwardsTheBrowserRequest) {
  LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  std::string text = "POST /" + server.Url("/form.asp?a=1") +
                     " HTTP/1.1\r\nHost: 127.0.0.1:50001\r\nX-Test: yes\r\n"
                     "Accept-Encoding: gzip, deflate\r\nContent-Length: 4\r\n\r\nbody";
  CBrokerRequest request;
  ASSERT_EQ(CHttpClient::ParseRequest(text, request), 0);
  CHttpClient client;
  Recorder rec;
  EXPECT_EQ(client.Dispatch(request, Recorder::Handle, &rec), 200);
  ASSERT_TRUE(server.WaitForConnections(1, 5s));
  EXPECT_EQ(server.Requests()[0],
            "POST /form.asp?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\r\nX-Test:  yes\r\nAccept-Encoding: identity\r\n"
                "Content-Length:  4\r\n\r\nbody");
}

TEST(HttpClient, HostHeaderPortRule) {
  // An explicit port, even 80, is written; a URL without one gets the bare host.
  struct Case {
    const char* url;
    const char* host_line;
  };
  constexpr Case kCases[] = {{"http://h/x", "Host: h\r\n"},
                             {"http://h:80/x", "Host: h:80\r\n"},
                             {"http://h:8080/x", "Host: h:8080\r\n"}};
  for (const auto& c : kCases) {
    CHttpClient client;
    CBrokerRequest r;
    r.method = "GET";
    r.version = "HTTP/1.1";
    AddHeader(r.headers, "Host", "127.0.0.1");
    ASSERT_EQ(client.ParseUrl(c.url, r.target), 0);
    EXPECT_EQ(CHttpClient::BuildRequestText(r),
              std::string("GET /x HTTP/1.1\r\n") + c.host_line + "\r\n")
        << c.url;
  }
}

// The same answer, cut into every piece size: the events never depend on where reads end.
TEST(HttpClient, ChunkedBodySplitAnywhere) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n3;ext=1\r\nabc\r\n0\r\n\r\n";
  for (size_t piece : {1u, 2u, 3u, 7u, 13u, 1000u}) {
    SCOPED_TRACE(piece);
    LoopbackServer server;
    LoopbackServer::Reply reply;
    for (size_t at = 0; at < answer.size(); at += piece)
      reply.pieces.push_back({answer.substr(at, piece), 1ms});
    server.AddReply(std::move(reply));
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", server.Url("/c"), Recorder::Handle, &rec), 200);
    EXPECT_EQ(rec.Trace(), "H 2:hello 2:abc 2:- E");
    EXPECT_EQ(rec.head.chunked_flag, 1);
  }
}

TEST(HttpClient, LongChunkComesInPieces) {
  std::string data(20000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  char size[16];
  snprintf(size, sizeof size, "%zx", data.size());
  LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) +
                  "\r\n" + data + "\r\n0\r\n\r\n");
  CHttpClient client;
  Recorder rec;
  EXPECT_EQ(client.Request("GET", server.Url("/big"), Recorder::Handle, &rec), 200);
  std::string joined;
  for (const auto& e : rec.events) {
    if (e.phase != kHttpPhaseData || !e.has_data) continue;
    EXPECT_LE(e.data.size(), 8192u);
    joined += e.data;
  }
  EXPECT_EQ(joined, data);
  EXPECT_EQ(rec.events.back().phase, kHttpPhaseEnd);
}

TEST(HttpClient, ContentTypeSelectsThePhase) {
  struct Case {
    const char* type_line;
    int phase;
    int convert;
  };
  constexpr Case kCases[] = {
      {"Content-Type: application/x-plexos-xml; charset=utf-8", 3, 1},
      {"Content-Type: application/x-plexos-deflate", 4, 1},
      {"Content-Type: application/x-plexos-defXYZ", 4, 1},  // 24 characters count
      {"Content-Type: Application/X-Plexos-Xml", 2, 0},
      {"Content-Type:application/x-plexos-xml", 2, 0},  // the first character is skipped
      {"Content-Type: text/html", 2, 0},
      // Header names are case-insensitive; the value still counts with case.
      {"content-type: application/x-plexos-xml", 3, 1},
      {"CONTENT-TYPE: application/x-plexos-deflate", 4, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type_line);
    LoopbackServer server;
    server.AddReply(std::string("HTTP/1.1 200 OK\r\n") + c.type_line +
                    "\r\nContent-Length: 3\r\n\r\nabc");
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", server.Url("/d"), Recorder::Handle, &rec), 200);
    EXPECT_EQ(rec.Trace(), "H " + std::to_string(c.phase) + ":abc E");
    EXPECT_EQ(rec.head.convert_flag, c.convert);
  }
}

// Answers that end the exchange early: trace of events, the status, and what the client
// reports of the answer (a body that ended early is cut; a whole body is no failure).
TEST(HttpClient, AnswerTable) {
  constexpr HttpFailure kWhole = HttpFailure::kNone;
  constexpr HttpFailure kBad = HttpFailure::kMalformed;
  constexpr HttpFailure kCut = HttpFailure::kCut;
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string answer;
    int status;
    const char* trace;
    HttpFailure failure;
  };
  const Case kCases[] = {
      {"names in any case", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nokzz", 200, "H 2:ok E",
       kWhole},
      {"chunked in any case",
       "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200,
       "H 2:ok 2:- E", kWhole},
      {"chunked beside a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nok\r\n0\r\n\r\n",
       200, "H 2:ok 2:- E", kWhole},
      {"last chunk without the blank line after it", chunked + "5\r\nhello\r\n0\r\n", 200,
       "H 2:hello 2:- E", kWhole},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", 0, "E",
       kBad},
      {"CR inside a value", "HTTP/1.1 200 OK\r\nX-A: a\rSet-Cookie: x=1\r\n\r\n", 0, "E", kBad},
      {"NUL inside a value", std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\n\r\n", 26), 0, "E", kBad},
      {"a blank in a name", "HTTP/1.1 200 OK\r\nX A: a\r\n\r\n", 0, "E", kBad},
      {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nabc", 0, "E", kBad},
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 3\r\n\r\nabc", 302, "H E",
       kWhole},
      // An answer without a body is whole whatever length it announces.
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 50\r\n\r\nnope!", 404, "H E",
       kWhole},
      {"longer than announced", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 200,
       "H 2:abc E", kWhole},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nzzz", 200, "H E", kWhole},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\nzzz", 204, "H E", kWhole},
      {"until close", "HTTP/1.1 200 OK\r\n\r\nabc", 200, "H 2:abc E", kWhole},
      {"bare LF lines", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "H 2:ok E", kWhole},
      {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 200, "H 2:abc E",
       kCut},
      {"nothing of its length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200, "H E", kCut},
      {"bad chunk size", chunked + "zz\r\nabc", 200, "H E", kBad},
      {"chunk size garbage after digits", chunked + "3x\r\nabc\r\n0\r\n\r\n", 200, "H E", kBad},
      {"overlong chunk size", chunked + std::string(40, 'f') + "\r\n", 200, "H E", kBad},
      {"chunked body cut mid-chunk", chunked + "5\r\nhello\r\n9\r\nabc", 200, "H 2:hello E", kCut},
      {"chunked body without its last chunk", chunked + "5\r\nhello\r\n", 200, "H 2:hello E", kCut},
      {"chunked body cut in a size line", chunked + "5\r\nhello\r\n1", 200, "H 2:hello E", kCut},
      {"chunked body cut before its first chunk", chunked, 200, "H E", kCut},
      {"no answer", "", 0, "E", kBad},
      {"head never ends", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", 0, "E", kBad},
      {"binary", std::string("\x00\x01\xff\xfe\r\n\r\n", 8), 0, "E", kBad},
      {"no status", "HTTP/1.1 abc OK\r\n\r\n", 0, "E", kBad},
      {"oversized head", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", 0,
       "E", kBad},
      // Interim answers are skipped; the real head after them is read with every check.
      {"interim heads before the answer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       200, "H 2:ok E", kWhole},
      {"NUL in the head after an interim one",
       std::string("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-A: a\0b\r\n\r\n", 54),
       0, "E", kBad},
      {"CR in the head after an interim one",
       "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 200 OK\r\nX-A: a\rSet-Cookie: x=1\r\n\r\n", 0,
       "E", kBad},
      {"NUL in an interim head", std::string("HTTP/1.1 100 Go\r\nX-A: \0\r\n\r\n", 27), 0, "E",
       kBad},
      {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nbytes", 0,
       "E", kBad},
      {"only an interim head", "HTTP/1.1 100 Continue\r\n\r\n", 0, "E", kBad},
      {"endless interim heads", [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "HTTP/1.1 100 Continue\r\n\r\n";
         return s + "HTTP/1.1 200 OK\r\n\r\n";
       }(),
       0, "E", kBad},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.AddReply(c.answer);
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", server.Url("/a"), Recorder::Handle, &rec), c.status);
    EXPECT_EQ(rec.Trace(), c.trace);
    EXPECT_EQ(client.LastFailure(), c.failure);
    EXPECT_EQ(client.LastError().empty(), c.failure == kWhole) << client.LastError();
  }
}

// The head the handler sees after interim answers is the real one, with its own headers
// (the broker filters them from this record), whether or not the heads came in one piece.
TEST(HttpClient, InterimHeadsGiveWayToTheRealHead) {
  const std::string answer =
      "HTTP/1.1 100 Continue\r\nSet-Cookie: early=1\r\n\r\n"
      "HTTP/1.1 103 Early Hints\r\n\r\n"
      "HTTP/1.1 201 Created\r\nSet-Cookie: s=1\r\nContent-Length: 4\r\n\r\nbody";
  for (size_t split : {size_t{0}, size_t{5}, size_t{40}, answer.size() - 30}) {
    SCOPED_TRACE(split);
    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.handler = [&](int socket, const std::string&) {
      if (split > 0) {
        ASSERT_EQ(send(socket, answer.data(), split, MSG_NOSIGNAL), static_cast<ssize_t>(split));
        std::this_thread::sleep_for(20ms);
      }
      send(socket, answer.data() + split, answer.size() - split, MSG_NOSIGNAL);
    };
    server.AddReply(std::move(reply));
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", server.Url("/a"), Recorder::Handle, &rec), 201);
    EXPECT_EQ(rec.Trace(), "H 2:body E");
    EXPECT_EQ(rec.head.status, 201);
    EXPECT_EQ(rec.head.reason, "Created");
    std::string cookies;
    for (const auto& h : rec.head.headers)
      if (h.name == "Set-Cookie") cookies += h.value + ";";
    EXPECT_EQ(cookies, " s=1;");
  }
}

// A connection that breaks (reset) after part of a body without a length: the body was cut,
// where an orderly close would have ended it whole.
TEST(HttpClient, ResetDuringABodyIsACut) {
  // The reset goes out once the client has handed on the body's bytes: a reset that came
  // first would throw away bytes it had not read yet.
  struct Reader {
    Recorder rec;
    std::promise<void> read;
    bool told = false;
    static int Handle(int status, const void* data, int length, int phase, void* user) {
      auto* self = static_cast<Reader*>(user);
      const int answer = Recorder::Handle(status, data, length, phase, &self->rec);
      if (phase >= kHttpPhaseData && data && !self->told) {
        self->told = true;
        self->read.set_value();
      }
      return answer;
    }
  } reader;
  std::shared_future<void> read = reader.read.get_future().share();
  LoopbackServer server;
  LoopbackServer::Reply reply;
  reply.handler = [read](int socket, const std::string&) {
    const std::string answer = "HTTP/1.1 200 OK\r\n\r\nabc";
    ASSERT_EQ(send(socket, answer.data(), answer.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(answer.size()));
    read.wait();
    linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  };
  server.AddReply(std::move(reply));
  CHttpClient client;
  EXPECT_EQ(client.Request("GET", server.Url("/a"), Reader::Handle, &reader), 200);
  if (!reader.told) reader.read.set_value();  // a client that read nothing frees the server
  const Recorder& rec = reader.rec;
  EXPECT_EQ(rec.Trace(), "H 2:abc E");
  EXPECT_EQ(client.LastFailure(), HttpFailure::kCut) << client.LastError();
}

TEST(HttpClient, FailuresSayWhatWentWrong) {
  testkit::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  LoopbackServer closed;
  LoopbackServer bad;
  bad.AddReply("HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n");
  struct Case {
    std::string url;
    HttpFailure failure;
  };
  const Case cases[] = {
      {"file://" + dir.path() + "/missing.htm", HttpFailure::kNotFound},
      {"file://" + dir.path(), HttpFailure::kNotAFile},
      // A pipe without a writer is refused at once instead of blocking the open.
      {"file://" + dir.path() + "/pipe", HttpFailure::kNotAFile},
      {"https://127.0.0.1/x", HttpFailure::kRefused},
      {"ftp://127.0.0.1/x", HttpFailure::kRefused},
      {"http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/",
       HttpFailure::kUnreachable},
      {bad.Url("/x"), HttpFailure::kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", c.url, Recorder::Handle, &rec),
              c.failure == HttpFailure::kMalformed ? 0 : 404);
    EXPECT_EQ(client.LastFailure(), c.failure);
    EXPECT_FALSE(client.LastError().empty());
  }
}

TEST(HttpClient, DrippingOriginMeetsTheFetchDeadline) {
  LoopbackServer server;
  LoopbackServer::Reply reply;
  reply.pieces.push_back({"HTTP/1.1 200 OK\r\n\r\n", 0ms});
  for (int i = 0; i < 20; ++i) reply.pieces.push_back({"x", 300ms});
  server.AddReply(reply);
  CHttpClient client;
  client.SetFetchTimeout(1000ms);
  Recorder rec;
  // The whole reply takes six seconds: only the deadline ends the fetch as a time-out.
  EXPECT_EQ(client.Request("GET", server.Url("/d"), Recorder::Handle, &rec), 200);
  EXPECT_EQ(client.LastFailure(), HttpFailure::kTimeout);
}

TEST(HttpClient, StopFlagEndsAWait) {
  LoopbackServer server;
  LoopbackServer::Reply reply;
  reply.pieces.push_back({"HTTP/1.1 200 OK\r\n\r\n", 0ms});
  reply.hold = 600s;  // only the stop flag ends the wait (the server ends it when the test is over)
  server.AddReply(reply);
  std::atomic<bool> stop{false};
  CHttpClient client;
  client.SetStopFlag(&stop);
  std::thread raise([&] {
    std::this_thread::sleep_for(300ms);
    stop = true;
  });
  Recorder rec;
  client.Request("GET", server.Url("/d"), Recorder::Handle, &rec);
  raise.join();
  EXPECT_EQ(client.LastFailure(), HttpFailure::kStopped);
}

TEST(HttpClient, ReasonKeepsItsBlanks) {
  LoopbackServer server;
  server.AddReply("HTTP/1.1 404 Not  Found here\r\n\r\n");
  CHttpClient client;
  Recorder rec;
  EXPECT_EQ(client.Request("GET", server.Url("/a"), Recorder::Handle, &rec), 404);
  EXPECT_EQ(rec.head.reason, "Not  Found here");
  EXPECT_EQ(rec.head.version, "HTTP/1.1");
}

TEST(HttpClient, HandlerStopsTheBody) {
  LoopbackServer server;
  server.AddReply(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n1\r\nb\r\n0\r\n\r\n");
  CHttpClient client;
  Recorder rec;
  rec.stop_after_data = 1;
  EXPECT_EQ(client.Request("GET", server.Url("/a"), Recorder::Handle, &rec), 200);
  EXPECT_EQ(rec.Trace(), "H 2:a E");
}

TEST(HttpClient, UnreachableAndRefusedTargets) {
  struct Case {
    std::string url;
    const char* error_part;
  };
  const Case kCases[] = {
      {"http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/x", "connect"},
      {"https://127.0.0.1:1/x", "https"},
      {"ftp://127.0.0.1/x", "scheme"},
      {"relative/without/base", "host"},
      {"", "URL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", c.url, Recorder::Handle, &rec), 404);
    EXPECT_EQ(rec.Trace(), "");
    EXPECT_NE(client.LastError().find(c.error_part), std::string::npos) << client.LastError();
  }
}

TEST(HttpClient, SilentPeerHitsTheTimeout) {
  plat::settings::ScopedSetting timeout("http_recv_timeout_ms", "200");
  struct Case {
    const char* name;
    std::string first;
    const char* trace;
    int status;
  };
  const Case kCases[] = {
      {"no head", "", "E", 0},
      {"part of a head", "HTTP/1.1 200 OK\r\n", "E", 0},
      {"part of a body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "H 2:abc E", 200},
      {"part of a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "H E",
       200},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.pieces.push_back({c.first, 0ms});
    reply.hold = 10s;  // the server ends this early when the test is over
    server.AddReply(std::move(reply));
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", server.Url("/slow"), Recorder::Handle, &rec), c.status);
    EXPECT_EQ(rec.Trace(), c.trace);
    // The time-out is what went wrong, not a cut.
    EXPECT_EQ(client.LastFailure(), HttpFailure::kTimeout);
  }
}

TEST(HttpClient, TricklingHeadIsBounded) {
  // One byte per 150 ms never lets a 200 ms receive time-out run out; the head as a whole
  // is still bounded.
  LoopbackServer server;
  LoopbackServer::Reply reply;
  std::string head = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(200, 'a');
  for (char ch : head) reply.pieces.push_back({std::string(1, ch), 150ms});
  server.AddReply(std::move(reply));
  CHttpClient client;
  client.SetTimeouts(1s, 200ms);
  Recorder rec;
  // The whole head would take 30 s: an error with no head is the bound at work.
  EXPECT_EQ(client.Request("GET", server.Url("/trickle"), Recorder::Handle, &rec), 0);
  EXPECT_EQ(rec.Trace(), "E");
}

class HttpClientFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plexo-http-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
};

TEST_F(HttpClientFile, ServesFilesWithTheirContentType) {
  struct Case {
    const char* name;
    const char* type;
    int phase;
    int convert;
  };
  constexpr Case kCases[] = {
      {"a.pxm", "application/x-plexos-xml", 3, 1},
      {"a.pxd", "application/x-plexos-deflate", 4, 1},
      {"a.htm", "text/html", 2, 0},
      {"a.unregistered-ext", "text/plain", 2, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.name, "<x/>");
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", "file://" + path, Recorder::Handle, &rec), 200);
    EXPECT_EQ(rec.Trace(), "H " + std::to_string(c.phase) + ":<x/> E");
    const CHttpHeader* type = FindHeader(rec.head.headers, "Content-Type");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->value, c.type);
    EXPECT_EQ(rec.head.convert_flag, c.convert);
    EXPECT_EQ(rec.head.content_length, 4);
    std::string names;
    for (const auto& h : rec.head.headers) names += h.name + ";";
    EXPECT_EQ(names,
              "Server;Date;Last-Modified;Cache-Control;Connection;Accept-Ranges;Location;"
              "Content-Type;");
  }
}

TEST_F(HttpClientFile, RelativeToAFileBaseAndPercentEncoded) {
  Write("sub dir.pxm", "ok");
  CHttpClient client;
  ASSERT_EQ(client.SetBaseUrl("file://" + dir_ + "/page.pxm"), 0);
  Recorder rec;
  EXPECT_EQ(client.Request("GET", "sub%20dir.pxm", Recorder::Handle, &rec), 200);
  EXPECT_EQ(rec.Trace(), "H 3:ok E");
}

// A file that shrinks after its head announced its size is reported cut.
TEST_F(HttpClientFile, FileShorterThanItsHeadIsCut) {
  std::string path = Write("a.htm", std::string(20000, 'x'));
  struct Shrink {
    std::string path;
    size_t bytes = 0;
    static int Handle(int, const void*, int length, int phase, void* user) {
      auto* self = static_cast<Shrink*>(user);
      if (phase == kHttpPhaseHead) {
        EXPECT_EQ(truncate(self->path.c_str(), 100), 0);
      }
      if (phase == kHttpPhaseData) self->bytes += static_cast<size_t>(length);
      return 1;
    }
  } shrink{path};
  CHttpClient client;
  EXPECT_EQ(client.Request("GET", "file://" + path, Shrink::Handle, &shrink), 200);
  // The first block was read before the head, to check the size.
  EXPECT_EQ(shrink.bytes, 8192u);
  EXPECT_EQ(client.LastFailure(), HttpFailure::kCut) << client.LastError();
  // Whole, it is no failure.
  Write("b.htm", "whole");
  Recorder rec;
  EXPECT_EQ(client.Request("GET", "file://" + dir_ + "/b.htm", Recorder::Handle, &rec), 200);
  EXPECT_EQ(client.LastFailure(), HttpFailure::kNone);
}

// A file that grows after its head announced its size is sent up to that size and
// reported cut; one whose bytes do not match its size at all (the kernel's files report 0
// or 4096) gets no head.
TEST_F(HttpClientFile, FilesThatLieAboutTheirSize) {
  std::string path = Write("a.htm", std::string(10000, 'x'));
  struct Grow {
    std::string path;
    size_t bytes = 0;
    static int Handle(int, const void*, int length, int phase, void* user) {
      auto* self = static_cast<Grow*>(user);
      if (phase == kHttpPhaseHead) std::ofstream(self->path, std::ios::app) << "more bytes";
      if (phase == kHttpPhaseData) self->bytes += static_cast<size_t>(length);
      return 1;
    }
  } grow{path};
  CHttpClient client;
  EXPECT_EQ(client.Request("GET", "file://" + path, Grow::Handle, &grow), 200);
  EXPECT_EQ(grow.bytes, 10000u);
  EXPECT_EQ(client.LastFailure(), HttpFailure::kCut) << client.LastError();
  Write("empty.htm", "");
  Recorder empty;
  EXPECT_EQ(client.Request("GET", "file://" + dir_ + "/empty.htm", Recorder::Handle, &empty), 200);
  EXPECT_EQ(empty.Trace(), "H E");
  EXPECT_EQ(client.LastFailure(), HttpFailure::kNone);
  std::vector<std::string> lying = {"/proc/self/status"};
  struct stat st {};
  const char* sys_file = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (stat(sys_file, &st) == 0 && st.st_size == 4096) lying.push_back(sys_file);
  for (const auto& file : lying) {
    SCOPED_TRACE(file);
    Recorder rec;
    EXPECT_EQ(client.Request("GET", "file://" + file, Recorder::Handle, &rec), 404);
    EXPECT_EQ(rec.Trace(), "");
    EXPECT_EQ(client.LastFailure(), HttpFailure::kNotAFile);
    EXPECT_NE(client.LastError().find("do not match its size"), std::string::npos);
  }
}

TEST_F(HttpClientFile, MissingFilesAndFoldersAre404WithoutEvents) {
  for (std::string url : {"file://" + dir_ + "/missing.pxm", "file://" + dir_,
                          "file://" + dir_ + "/a%00.pxm", std::string("file://C:/dir/a.pxm")}) {
    SCOPED_TRACE(url);
    CHttpClient client;
    Recorder rec;
    EXPECT_EQ(client.Request("GET", url, Recorder::Handle, &rec), 404);
    EXPECT_EQ(rec.Trace(), "");
  }
}

}  // namespace
