#include "dataset/io/data_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "testing/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;

std::u16string U(const std::string& s) { return plat::utf8::ToUtf16(s); }
std::string N(LPCWSTR s) { return s ? plat::utf8::FromUtf16(s) : ""; }

// The load path's side, recording what the download hands it.
class LoadPath : public IDataDownloadOwner {
 public:
  void OnDownloadProgress(CDataDownload*, ULONG status, LPCWSTR text) override {
    events.push_back("progress " + std::to_string(status) + " " + N(text));
  }
  void OnDownloadResponse(CDataDownload*, DWORD status, LPCWSTR) override {
    events.push_back("response " + std::to_string(status));
  }
  HRESULT OnDownloadData(CDataDownload*, DWORD flags, DWORD, const BYTE* bytes,
                         DWORD size) override {
    data.append(reinterpret_cast<const char*>(bytes), size);
    if (flags & BSCF_LASTDATANOTIFICATION) events.push_back("last");
    return S_OK;
  }
  void OnDownloadStopped(CDataDownload*, HRESULT result, LPCWSTR) override {
    stopped = true;
    this->result = result;
  }
  std::vector<std::string> events;
  std::string data;
  bool stopped = false;
  HRESULT result = S_FALSE;
};

class DownloadBindingTest : public ::testing::Test {
 protected:
  DownloadBindingTest() {
    EXPECT_EQ(CBindCallback::Create(&request), S_OK);
    request->SetOwner(&path);
    site.SetDocument(&page);
  }
  ~DownloadBindingTest() override {
    request->SetOwner(nullptr);
    request->Release();
  }
  bool Wait(std::chrono::milliseconds time = 5000ms) {
    return loop.PumpUntil([&] { return path.stopped; }, time);
  }

  plat::MessageLoop loop;
  plat::web::Document page;
  plat::web::ClientSite site;
  LoopbackServer server;
  LoadPath path;
  CBindCallback* request = nullptr;
};

TEST_F(DownloadBindingTest, ActiveRequestFollowsRedirectsAndHandsOnTheData) {
  server.AddReply(
      "HTTP/1.1 302 Found\r\nLocation: /data2\r\nContent-Length: 0\r\n"
      "Connection: close\r\n\r\n");
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nrows!");
  page.SetUrl(U(server.Url("/app/page.html")));
  request->SetActive(true);
  ASSERT_EQ(request->Start(u"../data", &site, true, true), S_OK);
  EXPECT_EQ(request->Url(), U(server.Url("/data")));  // resolved against the page
  EXPECT_TRUE(request->IsDocument());
  ASSERT_TRUE(Wait());
  EXPECT_EQ(path.result, S_OK);
  EXPECT_EQ(path.data, "rows!");
  EXPECT_EQ(path.events, (std::vector<std::string>{"progress 3 " + server.Url("/data2"),
                                                   "response 200", "last"}));
  EXPECT_EQ(request->Url(), U(server.Url("/data2")));
}

TEST_F(DownloadBindingTest, InactiveRequestRefusesItsBinding) {
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nrows!");
  ASSERT_EQ(request->Start(U(server.Url("/d")).c_str(), &site, false, false), S_OK);
  ASSERT_TRUE(Wait());
  EXPECT_EQ(path.result, E_ABORT);
  EXPECT_EQ(path.data, "");
  EXPECT_EQ(request->OnStartBinding(0, nullptr), E_FAIL);
}

TEST_F(DownloadBindingTest, TimeOutAbortFromTheWatchdogThread) {
  LoopbackServer::Reply slow;
  slow.pieces = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "2\r\nab\r\n",
       0ms}};
  slow.hold = 30000ms;  // only the abort ends the download
  server.AddReply(std::move(slow));
  request->SetActive(true);
  ASSERT_EQ(request->Start(U(server.Url("/slow")).c_str(), &site, false, false), S_OK);
  ASSERT_TRUE(loop.PumpUntil([&] { return path.data == "ab"; }, 5000ms));
  std::thread([&] { EXPECT_EQ(request->Abort(true), S_OK); }).join();
  ASSERT_TRUE(Wait(10000ms));
  EXPECT_TRUE(request->TimedOut());
  EXPECT_EQ(path.result, E_ABORT);
}

TEST_F(DownloadBindingTest, AbortOfAnInactiveRequestDoesNothing) {
  EXPECT_EQ(request->Abort(true), S_OK);
  EXPECT_FALSE(request->TimedOut());
}

TEST_F(DownloadBindingTest, RedirectWithoutTextIsIgnoredAndUrlsNeverOverrun) {
  request->SetActive(true);
  EXPECT_EQ(request->OnProgress(0, 0, BINDSTATUS_REDIRECTING, nullptr), S_OK);
  EXPECT_EQ(request->OnProgress(0, 0, BINDSTATUS_DOWNLOADINGDATA, u"http://x/"), S_OK);
  EXPECT_TRUE(path.events.empty());

  std::u16string long_url = u"http://a/" + std::u16string(2075, u'x');  // 2084 characters
  EXPECT_EQ(request->Start(long_url.c_str(), &site, false, false), E_UNEXPECTED);
  EXPECT_TRUE(request->TooLong());
  long_url.pop_back();  // 2083 fit
  EXPECT_EQ(request->OnProgress(0, 0, BINDSTATUS_REDIRECTING, long_url.c_str()), S_OK);
  EXPECT_EQ(request->Url(), long_url);
}

TEST_F(DownloadBindingTest, PostsCarryTheLoadPathsBody) {
  server.AddReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  request->SetActive(true);
  request->Request().verb = "POST";
  request->Request().body = "header=1";
  ASSERT_EQ(request->Start(U(server.Url("/post")).c_str(), nullptr, true, true), S_OK);
  EXPECT_FALSE(request->IsDocument());
  ASSERT_TRUE(Wait());
  EXPECT_EQ(path.result, S_OK);
  ASSERT_TRUE(server.WaitForConnections(1, 10000ms));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("POST /post ", 0), 0u);
  EXPECT_EQ(requests[0].substr(requests[0].size() - 8), "header=1");
}

}  // namespace
