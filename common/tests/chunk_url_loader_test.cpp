// The chunk loader against the loopback server: chunks and exactly one end call, the allow
// line taken out only when the rule is applied, the declared encodings, a redirect judged by
// its target, and a cut download reported as a failed read before its end call.
#include "common/chunk_url_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "testing/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;

std::u16string U(const std::string& s) { return plat::utf8::ToUtf16(s); }

std::string Ok(std::string_view body, std::string_view headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(headers) + "Connection: close\r\n\r\n" + std::string(body);
}

class Owner : public IChunkLoaderOwner {
 public:
  void OnLoaderData(CChunkUrlLoader*, const BYTE* data, DWORD length) override {
    if (!data && length == 0) {
      ++ends;
      return;
    }
    bytes.append(reinterpret_cast<const char*>(data), length);
    EXPECT_EQ(ends, 0) << "data after the end";
  }
  void OnLoaderError(CChunkUrlLoader*, HRESULT hr, std::u16string_view message) override {
    errors.push_back(hr);
    messages.emplace_back(message);
    EXPECT_EQ(ends, 0) << "an error after the end";
  }
  std::string bytes;
  int ends = 0;
  std::vector<HRESULT> errors;
  std::vector<std::u16string> messages;
};

class ChunkUrlLoaderTest : public ::testing::Test {
 protected:
  ChunkUrlLoaderTest() { site.SetDocument(&page); }

  plat::CComPtr<CChunkUrlLoader> Load(const std::string& page_url, const std::string& url,
                                      bool check) {
    page.SetUrl(U(page_url));
    auto loader = plat::MakeComObject<CChunkUrlLoader>();
    loader->SetOwner(&owner);
    loader->SetCodePage(949);
    loader->SetEncodingSlot(&encoding);
    loader->SetActive(true);
    EXPECT_EQ(loader->StartAsyncDownload(U(url), &site, true, check), S_OK);
    EXPECT_TRUE(loop.PumpUntil([&] { return loader->Stopped(); }, 5000ms));
    return loader;
  }

  plat::MessageLoop loop;
  plat::web::Document page;
  plat::web::ClientSite site;
  Owner owner;
  LONG encoding = 7;
  LoopbackServer server;
};

TEST_F(ChunkUrlLoaderTest, AllowLineIsTakenOutOnlyWhenTheRuleApplies) {
  const std::string body = "@!ALLOW.DOMAINS=a.net; 127.0.0.1\r\nline1\nline2";
  server.AddReply(Ok(body));
  Load("http://127.0.0.1/page.html", server.Url("/data"), true);
  EXPECT_EQ(owner.bytes, "line1\nline2");
  EXPECT_EQ(owner.ends, 1);
  EXPECT_TRUE(owner.errors.empty());
  owner = Owner();
  server.AddReply(Ok(body));
  Load("http://other.org/page.html", server.Url("/data"), false);
  EXPECT_EQ(owner.bytes, body);
  EXPECT_EQ(owner.ends, 1);
}

TEST_F(ChunkUrlLoaderTest, DeclaredEncodings) {
  struct Case {
    std::string headers;
    LONG expect;
  };
  const Case kCases[] = {{"x-Encoding: UTF-8\r\n", 65001},
                         {"x-Encoding: utf-8\r\n", -1},
                         {"x-Encoding: UTF-7\r\n", 65000},
                         {"x-Encoding: UTF-16\r\nx-BOM: FFFE\r\n", 1200},
                         {"x-Encoding: UTF-16\r\nx-BOM: FEFF\r\n", 1201},
                         {"x-Encoding: UTF-16\r\nx-BOM: fffe\r\n", -1},
                         {"x-Encoding: UTF-16\r\n", 7},
                         {"", 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.headers);
    encoding = 7;
    owner = Owner();
    server.AddReply(Ok("text", c.headers));
    Load(server.Url("/page.html"), server.Url("/data"), false);
    EXPECT_EQ(encoding, c.expect);
  }
}

TEST_F(ChunkUrlLoaderTest, OneEndCallForPiecesAndForAnEmptyBody) {
  LoopbackServer::Reply reply;
  reply.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nabc", 0ms},
                  {"def", 50ms}};
  server.AddReply(std::move(reply));
  Load(server.Url("/page.html"), server.Url("/data"), true);
  EXPECT_EQ(owner.bytes, "abcdef");
  EXPECT_EQ(owner.ends, 1);
  owner = Owner();
  server.AddReply(Ok(""));
  Load(server.Url("/page.html"), server.Url("/data"), true);
  EXPECT_EQ(owner.bytes, "");
  EXPECT_EQ(owner.ends, 1);
}

TEST_F(ChunkUrlLoaderTest, RedirectTargetIsJudgedAndCutDownloadIsAFailedRead) {
  LoopbackServer other;
  other.AddReply(Ok("secret"));
  server.AddReply("HTTP/1.1 302 Found\r\nLocation: " + other.Url("/x") +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto loader = Load(server.Url("/page.html"), server.Url("/data"), true);
  EXPECT_EQ(loader->DataUrl(), U(other.Url("/x")));
  EXPECT_EQ(owner.bytes, "");
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].rfind(u"QN_COM-1100 : Security Check Failed. : ", 0), 0u);
  EXPECT_EQ(owner.ends, 1);
  owner = Owner();
  LoopbackServer::Reply cut;
  cut.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly", 0ms}};
  server.AddReply(std::move(cut));
  Load(server.Url("/page.html"), server.Url("/data"), true);
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0], CChunkUrlLoader::kReadErrorText);
  EXPECT_EQ(owner.ends, 1);
}

}  // namespace
