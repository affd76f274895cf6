// The blocking document download: the answer is held whole and decoded by its byte-order
// mark when read; failures of the fetch are reported, not turned into empty documents.
#include <gtest/gtest.h>

#include "platform/sys/settings.h"
#include "runtime/http/xml_http_download.h"
#include "testing/loopback_server.h"

namespace {

using namespace std::chrono_literals;

CXmlHttpDownload WithBody(std::string body, std::optional<int64_t> length = std::nullopt) {
  return CXmlHttpDownload([body, length](std::string_view, CXmlHttpDownload::Answer& a) {
    a.status = 200;
    a.body = body;
    a.content_length = length;
    return S_OK;
  });
}

TEST(HttpDownload, ReadBodyDecodesByByteOrderMark) {
  plat::settings::ScopedSetting acp("ansi_code_page", "949");
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Case kCases[] = {
      {"utf-8 with mark", "\xEF\xBB\xBF<a>\xED\x95\x9C\xE2\x82\xAC</a>", u"<a>\uD55C\u20AC</a>"},
      {"utf-16le with mark", std::string("\xFF\xFE<\0a\0>\0\x5C\xD5", 10), u"<a>\uD55C"},
      {"utf-16le odd byte",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       u"a"},
      {"ansi", "<a>\xC7\xD1</a>", u"<a>\uD55C</a>"},
      {"ansi with NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"only a mark", "\xEF\xBB\xBF", u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CXmlHttpDownload download = WithBody(c.bytes);
    ASSERT_EQ(download.Get(u"http://h/doc.xml"), S_OK);
    plat::CComBSTR holder(u"pre:");
    EXPECT_EQ(download.ReadBody(holder), 0);
    EXPECT_EQ(holder.view(), u"pre:" + c.text);  // appended, not replaced
    EXPECT_EQ(download.ContentLength(), c.bytes.size());
  }
}

TEST(HttpDownload, ContentLengthAndClear) {
  CXmlHttpDownload download = WithBody("abc", 3000);
  ASSERT_EQ(download.Get(u"x"), S_OK);
  EXPECT_EQ(download.ContentLength(), 3000u);
  download.ClearResponse();
  EXPECT_EQ(download.ContentLength(), 0u);
  EXPECT_FALSE(download.HasResponse());
  plat::CComBSTR holder(u"same");
  download.ReadBody(holder);
  EXPECT_EQ(holder.view(), u"same");
}

TEST(HttpDownload, OverTheRuntimeClient) {
  testkit::LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  server.AddReply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
  CXmlHttpDownload download;
  const std::string narrow_url = server.Url("/d.xml");
  std::u16string url(narrow_url.begin(), narrow_url.end());
  ASSERT_EQ(download.Get(url), S_OK);
  EXPECT_EQ(download.Status(), 200);
  EXPECT_EQ(download.ContentLength(), 5u);
  plat::CComBSTR holder;
  download.ReadBody(holder);
  EXPECT_EQ(holder.view(), u"hello");
  // An error answer is an answer, whose body the client does not read.
  ASSERT_EQ(download.Get(url), S_OK);
  EXPECT_EQ(download.Status(), 404);
  plat::CComBSTR after_error(u"x");
  download.ReadBody(after_error);
  EXPECT_EQ(after_error.view(), u"x");
  // No answer at all is a failure, and nothing is held.
  EXPECT_EQ(download.Get(u"http://127.0.0.1:" +
                         [] {
                           std::string p = std::to_string(testkit::LoopbackServer::ClosedPort());
                           return std::u16string(p.begin(), p.end());
                         }() +
                         u"/x"),
            INET_E_DOWNLOAD_FAILURE);
  EXPECT_FALSE(download.HasResponse());
}

TEST(HttpDownload, AnswersOverTheLimitAreRefused) {
  testkit::LoopbackServer server;
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'));
  CXmlHttpDownload::Answer answer;
  EXPECT_EQ(CXmlHttpDownload::FetchWithClient(server.Url("/big"), answer, 50),
            INET_E_DOWNLOAD_FAILURE);
}

// A document whose body ends early is a failed download, not a shorter document.
TEST(HttpDownload, CutAnswersAreRefused) {
  const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string kCut[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<a>part</a>",
      kChunked + "b\r\n<a>part</a>\r\n",
      kChunked + "b\r\n<a>pa",
  };
  for (const std::string& answer : kCut) {
    SCOPED_TRACE(answer);
    testkit::LoopbackServer server;
    server.AddReply(answer);
    CXmlHttpDownload download;
    const std::string narrow_url = server.Url("/d.xml");
    EXPECT_EQ(download.Get(std::u16string(narrow_url.begin(), narrow_url.end())),
              INET_E_DOWNLOAD_FAILURE);
    EXPECT_FALSE(download.HasResponse());
  }
}

}  // namespace
