#include "common/picture_download.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/web/page.h"
#include "testing/loopback_server.h"
#include "testing/picture_bytes.h"

namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;

std::u16string U(const std::string& s) { return plat::utf8::ToUtf16(s); }

const std::string kBmp = testkit::OneRedPixelBmp();

std::string Ok(std::string_view body, std::string_view extra = {}) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra) + "Connection: close\r\n\r\n" + std::string(body);
}

class Owner : public IUrlLoaderOwner {
 public:
  void RepaintAll() override { ++repaints; }
  void OnLoadRefused(const std::u16string&) override { ++refusals; }
  int repaints = 0;
  int refusals = 0;
};

class PictureDownloadTest : public ::testing::Test {
 protected:
  PictureDownloadTest() {
    site.SetDocument(&page);
    page.SetUrl(U(server.Url("/app/page.html")));
  }
  ~PictureDownloadTest() override { plat::web::ClosePage(&page); }

  // The grid's way: asynchronous, the owner told at the end; the loader once it stopped.
  plat::CComPtr<CUrlLoader> Start(const PictureRequest& request, HRESULT expect = S_OK) {
    auto loader = plat::MakeComObject<CUrlLoader>();
    EXPECT_EQ(StartPictureDownload(loader.get(), request, &owner, 949, &site), expect);
    if (expect == S_OK) {
      EXPECT_TRUE(loop.PumpUntil([&] { return loader->IsDone(); }, 60000ms));
    }
    return loader;
  }
  PictureRequest Request(const std::string& url, ULONGLONG max_bytes = 1024) {
    PictureRequest request;
    request.url = U(url);
    request.max_bytes = max_bytes;
    return request;
  }

  plat::MessageLoop loop;
  plat::web::Document page;
  plat::web::ClientSite site;
  Owner owner;
  LoopbackServer server;
};

TEST(PictureUrls, OnlyHttpHttpsAndPageRelativeUrlsAreTaken) {
  const struct {
    const char16_t* url;
    bool allowed;
  } kCases[] = {
      {u"img/a.gif", true},       {u"/a.gif", true},         {u"a.gif?v=1:2", true},
      {u"dir/b:c.gif", true},     {u"HTTP://h/a.gif", true}, {u"https://h/a.gif", true},
      {u"", false},               {u"ftp://h/a.gif", false}, {u"file:///a.gif", false},
      {u"C:\\img\\a.bmp", false}, {u"javascript:x", false},  {u"httpx://h/a", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.url));
    EXPECT_EQ(IsPictureUrlAllowed(c.url), c.allowed);
  }
}

TEST_F(PictureDownloadTest, APictureOfThePagesOriginLoadsAsynchronouslyWithinTheBound) {
  server.AddReply(Ok(kBmp));
  auto loader = Start(Request("img/red.bmp", kBmp.size()));  // exactly the bound
  EXPECT_EQ(loader->DataUrl(), U(server.Url("/app/img/red.bmp")));
  EXPECT_EQ(loader->GetStatus(), CUrlLoader::kFinished);
  ASSERT_NE(loader->Picture(), nullptr);
  EXPECT_EQ(owner.repaints, 1);

  // One byte past the bound: the load fails and keeps nothing; the owner is not told.
  server.AddReply(Ok(kBmp + "x"));
  auto large = Start(Request("img/large.bmp", kBmp.size()));
  EXPECT_EQ(large->GetStatus(), CUrlLoader::kFailed);
  EXPECT_TRUE(large->Data().empty());
  EXPECT_EQ(large->Picture(), nullptr);
  EXPECT_EQ(owner.repaints, 1);
}

TEST_F(PictureDownloadTest, OtherOriginsAreRefusedBeforeAnythingIsSentOrKept) {
  LoopbackServer elsewhere;
  // Named directly: refused before a request goes out.
  Start(Request(elsewhere.Url("/a.bmp")), E_ACCESSDENIED);
  Start(Request("file:///etc/hostname"), E_ACCESSDENIED);
  EXPECT_TRUE(elsewhere.Requests().empty());
  // Reached by a redirect: judged by where it ended, before any byte is kept.
  elsewhere.AddReply(Ok(kBmp));
  server.AddReply("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.Url("/a.bmp") +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto redirected = Start(Request("/moved.bmp"));
  EXPECT_EQ(redirected->DataUrl(), U(elsewhere.Url("/a.bmp")));
  EXPECT_EQ(redirected->GetStatus(), CUrlLoader::kFailed);
  EXPECT_EQ(redirected->Picture(), nullptr);
  EXPECT_EQ(owner.refusals, 1);
  EXPECT_EQ(owner.repaints, 0);
  // Without a page URL there is no origin to judge by.
  page.SetUrl(u"");
  Start(Request(server.Url("/a.bmp")), E_ACCESSDENIED);
}

TEST_F(PictureDownloadTest, CookiesAndHeadersAreTheRequestsOwn) {
  server.AddReply(Ok(kBmp, "Set-Cookie: k=v; Path=/\r\n"));
  server.AddReply(Ok(kBmp));
  server.AddReply(Ok(kBmp));
  Start(Request("/first.bmp"));
  Start(Request("/second.bmp"));  // the page's cookie goes with it
  PictureRequest quiet = Request("/third.bmp");
  quiet.send_cookies = false;
  quiet.headers.push_back("Accept: */*");
  quiet.timeout_ms = 60000;
  plat::CComPtr<IPicture> picture;
  EXPECT_EQ(DownloadPicture(quiet, 949, &site, &picture.p), S_OK);
  EXPECT_NE(picture, nullptr);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].find("\r\nCookie: k=v\r\n"), std::string::npos);
  EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos);
  EXPECT_NE(requests[2].find("\r\nAccept: */*\r\n"), std::string::npos);
}

TEST_F(PictureDownloadTest, TheWaitedFormGivesThePictureOrNone) {
  PictureRequest request = Request("/red.bmp");
  request.timeout_ms = 60000;
  plat::CComPtr<IPicture> picture;
  server.AddReply(Ok(kBmp));
  ASSERT_EQ(DownloadPicture(request, 949, &site, &picture.p), S_OK);
  SHORT type = 0;
  picture->get_Type(&type);
  EXPECT_EQ(type, PICTYPE_BITMAP);
  picture.Release();

  // Bytes that make no picture, a missing picture, a request without a time bound, and an
  // answer that never comes (the download's own time bound ends it).
  server.AddReply(Ok("GIF89a..."));
  EXPECT_TRUE(FAILED(DownloadPicture(request, 949, &site, &picture.p)));
  server.AddReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(FAILED(DownloadPicture(request, 949, &site, &picture.p)));
  PictureRequest unbounded = request;
  unbounded.timeout_ms = 0;
  EXPECT_EQ(DownloadPicture(unbounded, 949, &site, &picture.p), E_INVALIDARG);
  LoopbackServer::Reply silent;
  silent.hold = 600000ms;
  server.AddReply(std::move(silent));
  PictureRequest slow = request;
  slow.timeout_ms = 200;
  EXPECT_TRUE(FAILED(DownloadPicture(slow, 949, &site, &picture.p)));
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(owner.repaints, 0);
}

}  // namespace
