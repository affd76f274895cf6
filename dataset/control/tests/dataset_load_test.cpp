// A page with two datasets loads through Reset: the first downloads its buffer image from a
// loopback server, the second mirrors it as a logical dataset; a bound control and page
// script hear every notification in order.
#include <gtest/gtest.h>

#include <chrono>

#include "dataset/control/tests/dataset_fixture.h"
#include "platform/sys/message_loop.h"
#include "testing/loopback_server.h"

using namespace dstest;

namespace {

std::string HttpReply(const std::string& body, const char* status = "200 OK") {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: application/octet-stream\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

struct PageWorld {
  plat::MessageLoop loop;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  Log log;
  CComPtr<CLuDataSetU> data = Add(u"data");
  CComPtr<CLuDataSetU> mirror = Add(u"mirror");
  CComPtr<FakeBoundControl> grid = plat::MakeComObject<FakeBoundControl>(&log, "S");
  CComPtr<testkit::RecordingScriptSink> script = AdviseScript(data.get(), &log, "E");
  CComPtr<testkit::RecordingScriptSink> mirror_script = AdviseScript(mirror.get(), &log, "M");

  PageWorld() {
    document.SetUrl(u"http://127.0.0.1/page.html");
    site.SetAmbientCodePage(949);
    data->SetClientSite(&site);
    mirror->SetClientSite(&site);
    data->AddDataSink(grid.get(), 1);
    mirror->put_Logical(-1);
    mirror->put_GroupExpr(CComBSTR(u"ID,NAME,QTY"));
    mirror->put_DataID(CComBSTR(u"DATA"));
  }
  CComPtr<CLuDataSetU> Add(std::u16string_view id) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    document.AddElement(u"OBJECT", {{u"id", id}}).SetObject(static_cast<IDataSetU*>(ds.get()));
    return ds;
  }
  // Loads the page's PARAMs, which starts the load, and pumps until it ends.
  bool LoadParams(const std::string& url) {
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    bag->Set(u"DataID", CComVariant(std::u16string(url.begin(), url.end())));
    data->Load(bag.get(), nullptr);
    return loop.PumpUntil(
        [&] {
          LONG status = 0;
          data->get_Status(&status);
          return status == 4 || status == 2;
        },
        std::chrono::seconds(20));
  }
};

TEST(DataSetLoad, ResetLoadsTheImageAndEveryoneHearsInOrder) {
  testkit::LoopbackServer server;
  server.AddReply(HttpReply(ImageOf({u"a,x,1", u"b,y,2"})));
  PageWorld page;
  ASSERT_TRUE(page.LoadParams(server.Url("/data.bin")));
  EXPECT_EQ(page.log, (Log{"S OnLoadStarted", "S OnRowPosChanged(0)", "E OnLoadStarted",
                           "E OnRowPosChanged(0)", "S OnLayoutChanged(3)", "E OnLayoutChanged(3)",
                           "S OnLoadCompleted(2)",
                           // the pivot follows from its link's OnLoadCompleted
                           "M OnLoadStarted", "M OnRowPosChanged(0)", "M OnLayoutChanged(5)",
                           "M OnLoadCompleted(2)", "M OnRowPosChanged(1)", "S OnRowPosChanged(1)",
                           "E OnLoadCompleted(2)", "E OnRowPosChanged(1)"}));
  LONG rows = 0, pos = 0;
  page.data->get_CountRow(&rows);
  page.data->get_RowPosition(&pos);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(Cell(page.mirror.get(), 2, 3), u"b");
  CComBSTR id;
  page.data->get_DataID(&id);
  EXPECT_EQ(Narrow(id.view()), server.Url("/data.bin"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /data.bin", 0), 0u);
}

TEST(DataSetLoad, FailedDownloadEndsTheLoadWithAnError) {
  testkit::LoopbackServer server;
  server.AddReply(HttpReply("gone", "404 Not Found"));
  PageWorld page;
  ASSERT_TRUE(page.LoadParams(server.Url("/missing")));
  LONG status = 0, code = 0;
  page.data->get_Status(&status);
  page.data->get_ErrorCode(&code);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(code, 50017);
  EXPECT_EQ(page.log, (Log{"S OnLoadStarted", "S OnRowPosChanged(0)", "E OnLoadStarted",
                           "E OnRowPosChanged(0)", "S OnLoadCompleted(0)", "M OnLoadStarted",
                           "M OnRowPosChanged(0)", "M OnLoadCompleted(0)",
                           "E OnLoadError"}));
}

TEST(DataSetLoad, ReplyThatIsNotAnImageIsRefused) {
  testkit::LoopbackServer server;
  server.AddReply(HttpReply("ID:str,NAME:str\r\na,b\r\n"));
  PageWorld page;
  ASSERT_TRUE(page.LoadParams(server.Url("/text")));
  LONG code = 0;
  page.data->get_ErrorCode(&code);
  EXPECT_EQ(code, 50014);
}

TEST(DataSetLoad, SilentServerTimesOut) {
  testkit::LoopbackServer server;
  testkit::LoopbackServer::Reply silent;
  silent.hold = std::chrono::milliseconds(3000);
  server.AddReply(std::move(silent));
  PageWorld page;
  page.data->put_TimeOut(300);
  ASSERT_TRUE(page.LoadParams(server.Url("/slow")));
  LONG status = 0, code = 0;
  page.data->get_Status(&status);
  page.data->get_ErrorCode(&code);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(code, 50073);
  EXPECT_EQ(page.log.back(), "E OnLoadError");
}

}  // namespace
