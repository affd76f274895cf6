#include "common/url_loader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "testing/loopback_server.h"
#include "testing/picture_bytes.h"

namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;

std::u16string U(const std::string& s) { return plat::utf8::ToUtf16(s); }

std::string Ok(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

class Owner : public IUrlLoaderOwner {
 public:
  void RepaintAll() override { ++repaints; }
  void OnLoadRefused(const std::u16string& message) override { refusals.push_back(message); }
  int repaints = 0;
  std::vector<std::u16string> refusals;
};

class UrlLoaderTest : public ::testing::Test {
 protected:
  UrlLoaderTest() { site.SetDocument(&page); }

  // Loads url for a page at page_url; returns the loader once its binding stopped.
  plat::CComPtr<CUrlLoader> Load(const std::string& page_url, const std::string& url,
                                 BOOL check = TRUE) {
    page.SetUrl(U(page_url));
    auto loader = plat::MakeComObject<CUrlLoader>();
    loader->SetRequestedUrl(U(url));
    HRESULT hr = loader->Start(&owner, 949, &site, CUrlLoader::kDefaultBindFlags, check);
    EXPECT_EQ(hr, S_OK);
    if (SUCCEEDED(hr)) {
      EXPECT_TRUE(loop.PumpUntil([&] { return loader->IsDone(); }, 60000ms));
    }
    return loader;
  }
  std::string Data(const CUrlLoader& loader) {
    return std::string(loader.Data().begin(), loader.Data().end());
  }

  plat::MessageLoop loop;
  plat::web::Document page;
  plat::web::ClientSite site;
  Owner owner;
  LoopbackServer server;
};

TEST_F(UrlLoaderTest, HeaderLineOpensDataToPagesOfTheSameSchemeAndIsRemoved) {
  server.AddReply(Ok("@!ALLOW.DOMAINS=a.net; Example.com\r\nline1\nline2"));
  auto loader = Load("http://www.example.com/page.html", server.Url("/data"));
  EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFinished);
  EXPECT_EQ(Data(*loader), "line1\nline2");
  EXPECT_EQ(owner.repaints, 1);
  EXPECT_TRUE(owner.refusals.empty());
}

TEST_F(UrlLoaderTest, RefusalsAbortWithTheCheckText) {
  struct Case {
    std::string page, body;
    std::u16string message;  // "%id" stands for the data's security id
  };
  const Case kCases[] = {
      {"https://127.0.0.1/page.html", "@!allow.domains\r\nrow",
       u"QN_COM-1110 : Not allowed Protocal. Host Protocal = (https:), Data Protocal = (http:)"},
      {"http://other.org/page.html", "row",
       u"QN_COM-1100 : Security Check Failed. : Security ID Host http:other.org, Security ID URL "
       u"%id"},
      {"http://other.org/page.html", "@!allow.domains=example.com\r\nrow",
       u"QN_COM-1100 : Security Check Failed. : Security ID Host http:other.org, Security ID URL "
       u"%id"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page + " " + c.body);
    owner.refusals.clear();
    // A server of its own per case: the held connection would keep the next one waiting.
    LoopbackServer data_server;
    LoopbackServer::Reply reply;
    reply.pieces = {{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + c.body, 0ms}};
    reply.hold = 600000ms;  // the abort, not the server, ends the binding
    data_server.AddReply(std::move(reply));
    auto loader = Load(c.page, data_server.Url("/data"));
    EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFailed);
    EXPECT_TRUE(loader->Data().empty());
    std::u16string message = c.message;
    if (size_t at = message.find(u"%id"); at != std::u16string::npos)
      message.replace(at, 3, U("http:127.0.0.1:" + std::to_string(data_server.Port())));
    ASSERT_EQ(owner.refusals.size(), 1u);
    EXPECT_EQ(owner.refusals[0], message);
  }
  EXPECT_EQ(owner.repaints, 0);
}

TEST_F(UrlLoaderTest, SameOriginDataKeepsAShortOpeningWhole) {
  server.AddReply(Ok("@!allow"));
  auto loader = Load(server.Url("/page.html"), server.Url("/data"));
  EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFinished);
  EXPECT_EQ(Data(*loader), "@!allow");
}

TEST_F(UrlLoaderTest, RedirectedDownloadIsJudgedByItsFinalUrl) {
  LoopbackServer elsewhere;
  elsewhere.AddReply(Ok("secret"));
  server.AddReply("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.Url("/x") +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto loader = Load(server.Url("/page.html"), server.Url("/data"));
  EXPECT_EQ(loader->DataUrl(), U(elsewhere.Url("/x")));
  EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFailed);
  ASSERT_EQ(owner.refusals.size(), 1u);
  EXPECT_EQ(owner.refusals[0].substr(0, 14), u"QN_COM-1100 : ");
}

TEST_F(UrlLoaderTest, PicturesLoadWithoutTheRuleAndRelativeUrlsResolveAgainstThePage) {
  server.AddReply(Ok("GIF89a..."));
  auto loader = Load("http://other.org/page.html", server.Url("/img.gif"), FALSE);
  EXPECT_FALSE(loader->CheckRequested());
  EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFinished);
  EXPECT_EQ(Data(*loader), "GIF89a...");
  EXPECT_EQ(loader->Picture(), nullptr);  // bytes that make no picture: finished without one
  EXPECT_EQ(owner.repaints, 1);

  server.AddReply(Ok("rel"));
  auto relative = Load(server.Url("/app/page.html"), "img/a.gif");
  EXPECT_EQ(relative->DataUrl(), U(server.Url("/app/img/a.gif")));
  EXPECT_EQ(Data(*relative), "rel");
}

TEST_F(UrlLoaderTest, FailedDownloadsEndAsFailed) {
  server.AddReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto missing = Load(server.Url("/page.html"), server.Url("/none"));
  EXPECT_EQ(missing->GetStatus(), CUrlLoader::kFailed);

  server.AddReply(Ok(""));
  auto empty = Load(server.Url("/page.html"), server.Url("/empty"));
  EXPECT_EQ(empty->GetStatus(), CUrlLoader::kFailed);
  EXPECT_EQ(owner.repaints, 0);

  auto too_long = plat::MakeComObject<CUrlLoader>();
  too_long->SetRequestedUrl(U(server.Url("/") + std::string(2100, 'a')));
  EXPECT_EQ(too_long->Start(&owner, 949, &site, CUrlLoader::kDefaultBindFlags, TRUE), E_UNEXPECTED);
  EXPECT_EQ(too_long->GetStatus(), CUrlLoader::kFailed);
}

TEST_F(UrlLoaderTest, BindInfoAndInactiveBindings) {
  auto loader = plat::MakeComObject<CUrlLoader>();
  DWORD flags = 0;
  BINDINFO info{};
  EXPECT_EQ(loader->GetBindInfo(&flags, &info), E_INVALIDARG);
  EXPECT_EQ(loader->GetBindInfo(nullptr, &info), E_INVALIDARG);
  info.cbSize = sizeof info;
  info.dwBindVerb = BINDVERB_POST;
  info.dwCodePage = 949;
  EXPECT_EQ(loader->GetBindInfo(&flags, &info), S_OK);
  EXPECT_EQ(flags, 0x2033u);
  EXPECT_EQ(info.cbSize, sizeof info);
  EXPECT_EQ(info.dwBindVerb, BINDVERB_GET);
  EXPECT_EQ(info.dwCodePage, 0u);
  // A loader that was not started refuses its binding.
  EXPECT_EQ(loader->OnStartBinding(0, nullptr), E_FAIL);
}

}  // namespace

TEST_F(UrlLoaderTest, DownloadedPictureBytesBecomeAPicture) {
  const std::string bmp = testkit::OneRedPixelBmp();
  server.AddReply(Ok(bmp));
  long blocks = plat::LiveGlobalBlocks();
  auto loader = Load("http://other.org/page.html", server.Url("/red.bmp"), FALSE);
  EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFinished);
  ASSERT_NE(loader->Picture(), nullptr);
  SHORT type = 0;
  loader->Picture()->get_Type(&type);
  EXPECT_EQ(type, PICTYPE_BITMAP);
  EXPECT_EQ(plat::LiveGlobalBlocks(), blocks);  // the stream gave its memory back
  EXPECT_EQ(owner.repaints, 1);
}
