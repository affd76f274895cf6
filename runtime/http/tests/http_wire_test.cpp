// The wire's writers: chunks, the broker's own heads, forwarded heads and dates, as bytes and
// as read back by curl; and the socket routines' time-outs.
#include "runtime/http/http_wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/base/grow_buffer.h"
#include "testing/loopback_server.h"

namespace {

using namespace std::chrono_literals;

// Both ends of a local stream socket.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    close(fd[0]);
    close(fd[1]);
  }
  std::string ReadAvailable() {
    std::string out;
    char block[4096];
    int n;
    while ((n = RecvOnce(fd[1], block, sizeof block, 50ms)) > 0) out.append(block, n);
    return out;
  }
  int fd[2] = {-1, -1};
};

CHttpResponse OriginHead(int convert, int chunked) {
  CHttpResponse r;
  r.version = "HTTP/1.1";
  r.status = 200;
  r.reason = "OK";
  r.convert_flag = convert;
  r.chunked_flag = chunked;
  // As the client read them: values keep the blank behind the colon.
  AddHeader(r.headers, "Content-Type", " application/x-plexos-xml");
  AddHeader(r.headers, "Content-Length", " 99");
  AddHeader(r.headers, "X-Other", " v");
  return r;
}

TEST(HttpWire, WriteChunkBytes) {
  SocketPair p;
  EXPECT_EQ(WriteChunk(p.fd[0], "hello", 5, 1s), 5);
  EXPECT_EQ(WriteChunk(p.fd[0], std::string(26, 'x').data(), 26, 1s), 26);
  EXPECT_EQ(WriteChunk(p.fd[0], nullptr, 0, 1s), 7);
  EXPECT_EQ(p.ReadAvailable(), "\r\n5\r\nhello\r\n1a\r\n" + std::string(26, 'x') + "\r\n0\r\n\r\n");
  // No data is the terminating chunk, whatever size is given.
  EXPECT_EQ(WriteChunk(p.fd[0], nullptr, 12, 1s), 7);
  EXPECT_EQ(p.ReadAvailable(), "\r\n0\r\n\r\n");
}

TEST(HttpWire, ForwardedHeads) {
  struct Case {
    int convert;
    int chunked;
    const char* head;
  };
  constexpr Case kCases[] = {
      {0, 0,
       "HTTP/1.1 200 OK\r\nContent-Type:  application/x-plexos-xml\r\nContent-Length:  99\r\n"
       "X-Other:  v\r\n\r\n"},
      // Chunked: the blank line is the CR LF that opens the first chunk.
      {0, 1,
       "HTTP/1.1 200 OK\r\nContent-Type:  application/x-plexos-xml\r\nContent-Length:  99\r\n"
       "X-Other:  v\r\n"},
      {1, 0,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n"
       "X-Other:  v\r\n"},
      {1, 1,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n"
       "X-Other:  v\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(ResponseHeadText(OriginHead(c.convert, c.chunked)), c.head);
  }
  CGrowBuffer* buffer = GrowBufferCreate(512, 0);
  ASSERT_EQ(WriteResponseHead(buffer, OriginHead(1, 0)), 1);
  uint32_t length = 0;
  BYTE* data = GrowBufferGetData(buffer, &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), kCases[2].head);
  GrowBufferFree(buffer);
}

TEST(HttpWire, BrokerOwnHead) {
  CHttpResponse r;
  r.version = "HTTP/1.1";
  r.status = 200;
  r.reason = "OK";
  r.content_length = 1305;
  AddHeader(r.headers, "Server", kBrokerServerName);
  AddHeader(r.headers, "Content-Type", "application/x-javascript");
  EXPECT_EQ(BuildResponseHeadText(r),
            "HTTP/1.1 200 OK\r\nServer: Plexos-Broker/1.0\r\n"
            "Content-Type: application/x-javascript\r\nContent-Length: 1305\r\n\r\n");
}

TEST(HttpWire, FormatHttpDate) {
  EXPECT_EQ(FormatHttpDate(1231315509), "Wed, 7 Jan 2009 08:05:09 GMT");
  EXPECT_EQ(FormatHttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  EXPECT_EQ(FormatHttpDate(1767225599), "Wed, 31 Dec 2025 23:59:59 GMT");
  std::string now = FormatHttpDate(0);
  EXPECT_TRUE(now.ends_with(" GMT")) << now;
  EXPECT_GE(now.size(), 28u);
}

TEST(HttpWire, ReceiveWaitsAreBounded) {
  SocketPair p;
  char byte;
  // Nothing is ever sent: returning at all is the bound at work.
  EXPECT_EQ(RecvOnce(p.fd[1], &byte, 1, 100ms), 0);
  EXPECT_EQ(RecvAll(p.fd[1], &byte, 1, 100ms), 0);
  // A closed peer: the receive reports it at once and a send fails without a signal.
  close(p.fd[0]);
  p.fd[0] = -1;
  EXPECT_EQ(RecvOnce(p.fd[1], &byte, 1, 1s), 0);
  EXPECT_EQ(SendAll(p.fd[1], "x", 1, 100ms), 0);
}

TEST(HttpWire, ConnectFailures) {
  EXPECT_EQ(ConnectTo("127.0.0.1", testkit::LoopbackServer::ClosedPort(), 1s), INVALID_SOCKET);
  EXPECT_EQ(ConnectTo("", 80, 1s), INVALID_SOCKET);
  EXPECT_EQ(ConnectTo("127.0.0.1", 0, 1s), INVALID_SOCKET);
  EXPECT_EQ(ConnectTo("127.0.0.1", 70000, 1s), INVALID_SOCKET);
}

// ---- curl reads what the writers produce -------------------------------------------------

bool HaveCurl() { return std::system("curl --version >/dev/null 2>&1") == 0; }

struct CurlResult {
  int exit_code;
  std::string headers;
  std::string body;
};

CurlResult RunCurl(const std::string& url) {
  char dir_template[] = "/tmp/plexo-curl-XXXXXX";
  std::string dir = mkdtemp(dir_template);
  std::string cmd =
      "curl -s --noproxy '*' --max-time 10 -D " + dir + "/h -o " + dir + "/b '" + url + "'";
  int rc = std::system(cmd.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  CurlResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir + "/h"), slurp(dir + "/b")};
  std::system(("rm -rf " + dir).c_str());
  return r;
}

TEST(HttpWire, CurlReadsConvertedChunkedAnswer) {
  if (!HaveCurl()) GTEST_SKIP() << "curl is not installed";
  testkit::LoopbackServer server;
  testkit::LoopbackServer::Reply reply;
  reply.handler = [](int s, const std::string&) {
    std::string head = ResponseHeadText(OriginHead(1, 0));
    SendAll(s, head, 1s);
    WriteChunk(s, "<html>", 6, 1s);
    WriteChunk(s, "</html>", 7, 1s);
    WriteChunk(s, nullptr, 0, 1s);
  };
  server.AddReply(std::move(reply));
  CurlResult r = RunCurl(server.Url("/doc.pxm"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.body, "<html></html>");
  EXPECT_NE(r.headers.find("Content-Type: text/html\r\n"), std::string::npos) << r.headers;
  EXPECT_EQ(r.headers.find("Content-Length"), std::string::npos) << r.headers;
}

TEST(HttpWire, CurlReadsBrokerOwnAnswerWithDate) {
  if (!HaveCurl()) GTEST_SKIP() << "curl is not installed";
  testkit::LoopbackServer server;
  testkit::LoopbackServer::Reply reply;
  reply.handler = [](int s, const std::string&) {
    CHttpResponse r;
    r.version = "HTTP/1.1";
    r.status = 200;
    r.reason = "OK";
    r.content_length = 5;
    AddHeader(r.headers, "Server", kBrokerServerName);
    AddHeader(r.headers, "Date", FormatHttpDate(1231315509));
    AddHeader(r.headers, "Connection", "close");
    SendAll(s, BuildResponseHeadText(r) + "abcde", 1s);
  };
  server.AddReply(std::move(reply));
  CurlResult r = RunCurl(server.Url("/?cmd=DEFAULT_SCRIPT;"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.body, "abcde");
  EXPECT_NE(r.headers.find("Date: Wed, 7 Jan 2009 08:05:09 GMT"), std::string::npos);
}

}  // namespace
