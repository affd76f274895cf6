// The RSS adaptor on a page with real datasets, its feeds served by a loopback server:
// configuration, the rows written in insert and update mode with their events, Refresh,
// intervals on the process clock, and shutdown with workers still running.
#include "datactl/rss/rss_adaptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dataset/control/dataset_control.h"
#include "dataset/control/dataset_load.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/text/code_page.h"
#include "platform/web/url_loader.h"
#include "testing/loopback_server.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

std::string Http(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// An RSS 2.0 feed of items with these links (titles "t" + link).
std::string Feed(std::initializer_list<const char*> links) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><title>C</title>";
  for (const char* l : links)
    xml += std::string("<item><title>t") + l + "</title><link>" + l + "</link></item>";
  return xml + "</channel></rss>";
}

std::u16string U16(std::string_view s) { return plat::text::ToUtf16(s, CP_UTF8); }

// The dataset's load path as far as the adaptor needs it: SetDataHeader defines the columns
// ("id:INT(n)" or "id:STRING(n)" entries).
class HeaderLoadPath : public IDataSetLoadPath {
 public:
  explicit HeaderLoadPath(CLuDataSetU* control) : control_(control) {}
  HRESULT SetDataHeader(BSTR header) override {
    const std::u16string text(plat::BstrView(header));
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(u',', start);
      if (end == std::u16string::npos) end = text.size();
      const std::u16string entry = text.substr(start, end - start);
      const size_t colon = entry.find(u':'), open = entry.find(u'(');
      const std::u16string id = entry.substr(0, colon);
      const int32_t type = entry.compare(colon + 1, 3, u"INT") == 0 ? 2 : 1;
      const int32_t size = std::stoi(plat::text::FromUtf16(entry.substr(open + 1), CP_UTF8));
      control_->Table().AddColumn(CComBSTR(id), type, 0, size, 0);
      start = end + 1;
    }
    return S_OK;
  }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Append() override { return E_NOTIMPL; }
  HRESULT ResetSubsum() override { return E_NOTIMPL; }
  void AbortDownload(bool) override {}
  bool Loading() const override { return false; }

 private:
  CLuDataSetU* control_;
};

class RssAdaptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char16_t* id : {u"ds1", u"ds2"}) {
      auto ds = plat::MakeComObject<CLuDataSetU>();
      ds->SetLoadPath(std::make_unique<HeaderLoadPath>(ds.get()));
      document_.AddElement(u"OBJECT", {{u"id", id}}).SetObject(static_cast<IDataSetU*>(ds.get()));
      datasets_.push_back(ds);
    }
    adaptor_ = plat::MakeComObject<CRSSAdaptor>();
    adaptor_->SetClientSite(&site_);
    script_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IRSSAdaptorEvents);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(adaptor_->FindConnectionPoint(DIID__IRSSAdaptorEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(script_.get()), &cookie), S_OK);
  }

  std::u16string Category(std::string_view attributes, std::initializer_list<std::string> paths) {
    std::string xml = "<category " + std::string(attributes) + ">";
    for (const std::string& p : paths) xml += "<channel url=\"" + server_.Url(p) + "\"/>";
    return U16(xml + "</category>");
  }

  void Configure(const std::u16string& categories) {
    adaptor_->put_ChannelInfo(
        CComBSTR(u"<?xml version=\"1.0\"?><channelinfo>" + categories + u"</channelinfo>"));
  }

  // Pumps until `count` events with this dispid have been fired in all.
  bool WaitForEvents(DISPID id, size_t count) {
    return loop_.PumpUntil(
        [&] {
          size_t n = 0;
          for (DISPID d : script_->ids()) n += d == id;
          return n >= count;
        },
        std::chrono::seconds(10));
  }

  std::vector<std::string> Rows(int ds, LONG column = 9) {
    IDataSetU* d = datasets_[ds].get();
    LONG count = 0;
    d->get_CountRow(&count);
    std::vector<std::string> out;
    for (LONG r = 1; r <= count; ++r) {
      CComVariant v;
      d->get_ColumnValue(r, column, &v);
      CComVariant text;
      VariantChangeType(&text, &v, 0, VT_BSTR);
      out.push_back(plat::text::FromUtf16(plat::BstrView(text.bstrVal), CP_UTF8));
    }
    return out;
  }

  size_t Count(DISPID id) {
    size_t n = 0;
    for (DISPID d : script_->ids()) n += d == id;
    return n;
  }

  plat::MessageLoop loop_;
  testkit::LoopbackServer server_;
  plat::web::Document document_;
  plat::web::ClientSite site_{&document_};
  std::vector<CComPtr<CLuDataSetU>> datasets_;
  CComPtr<CRSSAdaptor> adaptor_;
  CComPtr<testkit::RecordingScriptSink> script_;
};

constexpr DISPID kBefore = DISPID__IRSSAdaptorEvents_OnBeforeUpdate;
constexpr DISPID kAfter = DISPID__IRSSAdaptorEvents_OnAfterUpdate;
constexpr DISPID kError = DISPID__IRSSAdaptorEvents_OnError;

TEST_F(RssAdaptorTest, ChannelInfoReading) {
  const auto categories = ParseChannelInfo(
      u"<doc><channelinfo><CATEGORY id=\"a\" dataid=\"ds1\" refresh=\"MANUAL\" interval=\"0\" "
      u"updatemode=\"Update\"><channel url=\"u1\"/><channel/><Channel url=\"u2\"/></CATEGORY>"
      u"<other/><category id=\"b\" interval=\"abc\"/><category interval=\"300\" "
      u"updatemode=\"x\"/></channelinfo></doc>");
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[0].id, u"a");
  EXPECT_EQ(categories[0].refresh, RssRefreshMode::kManual);
  EXPECT_EQ(categories[0].update_mode, RssUpdateMode::kUpdate);
  EXPECT_EQ(categories[0].interval, 60);
  EXPECT_EQ(categories[0].channels, (std::vector<std::u16string>{u"u1", u"u2"}));
  EXPECT_EQ(categories[1].interval, 60);
  EXPECT_EQ(categories[2].interval, 300);
  EXPECT_EQ(categories[2].update_mode, RssUpdateMode::kInsert);
  EXPECT_TRUE(ParseChannelInfo(u"not xml").empty());
  EXPECT_TRUE(ParseChannelInfo(u"<categories/>").empty());
}

TEST_F(RssAdaptorTest, MissingDatasetIsReportedOnceOthersWork) {
  server_.AddReply(Http(Feed({"l1", "l2"})));
  Configure(Category("id=\"gone\" dataid=\"nope\" refresh=\"manual\"", {"/f"}) +
            Category("id=\"news\" dataid=\"DS1\" refresh=\"manual\"", {"/f"}));
  adaptor_->Reset();
  ASSERT_EQ(script_->calls().size(), 1u);
  EXPECT_EQ(script_->calls()[0].id, kError);
  EXPECT_EQ(script_->calls()[0].args[0].lVal, kRssNoDataSet);
  EXPECT_EQ(plat::BstrView(script_->calls()[0].args[1].bstrVal),
            u"Dataset Object (nope) is not exist");
  EXPECT_EQ(adaptor_->WorkerCount(), 1u);
  ASSERT_TRUE(WaitForEvents(kAfter, 1));
  EXPECT_EQ(Rows(0), (std::vector<std::string>{"l1", "l2"}));
  EXPECT_EQ(Rows(0, 1), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Rows(0, 8), (std::vector<std::string>{"tl1", "tl2"}));
  EXPECT_EQ(Rows(0, 2), (std::vector<std::string>{"C", "C"}));
  CComPtr<IDataSetU> ds(datasets_[0].get());
  LONG columns = 0, pos = 0;
  ds->get_CountColumn(&columns);
  ds->get_RowPosition(&pos);
  EXPECT_EQ(columns, 13);
  EXPECT_EQ(pos, 1);
}

TEST_F(RssAdaptorTest, InsertModeAddsOnlyNewItemsAtTheTopOfTheChannelBlock) {
  server_.AddReply(Http(Feed({"b1"})));  // channel 2, first refresh
  Configure(Category("id=\"news\" dataid=\"ds1\" refresh=\"manual\"", {"/one", "/two"}));
  server_.AddReply(Http(Feed({"a1", "a2"})));  // channel 1 answers second: order by connection
  adaptor_->Reset();
  ASSERT_TRUE(WaitForEvents(kAfter, 2));
  const std::vector<std::string> first = Rows(0, 1);
  // Two channels keep separate blocks (the first channel's block written at row 1).
  ASSERT_EQ(first.size(), 3u);

  script_->Clear();
  server_.AddReply(Http(Feed({"b1"})));              // unchanged: nothing, no event
  server_.AddReply(Http(Feed({"a0", "a1", "a2"})));  // one new item
  adaptor_->Refresh(CComBSTR(u"NEWS"));
  ASSERT_TRUE(WaitForEvents(kAfter, 1));
  loop_.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(script_->ids(), (std::vector<DISPID>{kBefore, kAfter}));
  EXPECT_EQ(Rows(0).size(), 4u);
}

TEST_F(RssAdaptorTest, InsertAndUpdateModesOnOneChannel) {
  CComPtr<IDataSetU> ds(datasets_[0].get());
  ds->SetDataHeader(CComBSTR(kRssDataHeader));
  CRSSFeed feed;
  feed.title = u"C";
  for (const char16_t* l : {u"x", u"y", u"z"}) feed.items.push_back({u"t", l, u"", u"", u"", u""});
  std::vector<std::string> events;
  auto fire = [&](bool before) { events.push_back(before ? "before" : "after"); };

  // A channel without rows gets them at row 1; an unchanged feed writes nothing.
  WriteFeedRows(ds.get(), 2, feed, RssUpdateMode::kInsert, fire);
  WriteFeedRows(ds.get(), 2, feed, RssUpdateMode::kInsert, fire);
  EXPECT_EQ(Rows(0), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));

  // Channel 1 comes in front of channel 2's block (its block starts at row 1).
  CRSSFeed other = feed;
  other.items = {{u"t", u"o", u"", u"", u"", u""}};
  WriteFeedRows(ds.get(), 1, other, RssUpdateMode::kInsert, fire);
  EXPECT_EQ(Rows(0), (std::vector<std::string>{"o", "x", "y", "z"}));

  // Update mode: unchanged writes nothing; fewer items delete at the block start.
  events.clear();
  WriteFeedRows(ds.get(), 2, feed, RssUpdateMode::kUpdate, fire);
  EXPECT_TRUE(events.empty());
  feed.items = {{u"t", u"q", u"", u"", u"", u""}};
  WriteFeedRows(ds.get(), 2, feed, RssUpdateMode::kUpdate, fire);
  EXPECT_EQ(Rows(0), (std::vector<std::string>{"o", "q"}));
  EXPECT_EQ(Rows(0, 1), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  // An empty feed changes nothing.
  WriteFeedRows(ds.get(), 2, CRSSFeed{}, RssUpdateMode::kUpdate, fire);
  EXPECT_EQ(Rows(0).size(), 2u);
}

TEST_F(RssAdaptorTest, FeedErrorsAreReported) {
  server_.AddReply(Http("this is not xml <"));
  Configure(
      Category("id=\"n\" dataid=\"ds1\" refresh=\"manual\"", {"/bad"}) +
      U16("<category id=\"m\" dataid=\"ds2\" refresh=\"manual\"><channel url=\"http://127.0.0.1:" +
          std::to_string(testkit::LoopbackServer::ClosedPort()) + "/x\"/></category>"));
  adaptor_->Reset();
  ASSERT_TRUE(WaitForEvents(kError, 2));
  std::vector<LONG> codes;
  for (const auto& call : script_->calls()) codes.push_back(call.args[0].lVal);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes[1], kRssBadXml);
  EXPECT_EQ(codes[0], static_cast<LONG>(INET_E_CANNOT_CONNECT));
}

TEST_F(RssAdaptorTest, AutoRefreshRunsOnTheProcessClock) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  server_.AddReply(Http(Feed({"a"})));
  server_.AddReply(Http(Feed({"b", "a"})));
  Configure(Category("id=\"n\" dataid=\"ds1\" interval=\"abc\"", {"/f"}));
  adaptor_->Reset();
  ASSERT_TRUE(WaitForEvents(kAfter, 1));
  clock.Advance(59000);
  loop_.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(Count(kAfter), 1u);  // not yet: the interval is 60 seconds
  clock.Advance(1000);
  ASSERT_TRUE(WaitForEvents(kAfter, 2));
  EXPECT_EQ(Rows(0), (std::vector<std::string>{"b", "a"}));
}

TEST_F(RssAdaptorTest, ResetAndDestructionStopWorkersMidDownload) {
  testkit::LoopbackServer::Reply slow;
  slow.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<rss>", {}}};
  slow.hold = std::chrono::milliseconds(600000);  // only a stopped worker ends its download
  server_.AddReply(slow);
  server_.AddReply(slow);
  Configure(Category("id=\"n\" dataid=\"ds1\"", {"/slow"}));
  adaptor_->Reset();
  ASSERT_TRUE(server_.WaitForConnections(0, std::chrono::seconds(1)));
  loop_.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  const auto started = std::chrono::steady_clock::now();
  adaptor_->Reset();  // stops the first worker inside its download, starts another
  EXPECT_EQ(adaptor_->WorkerCount(), 1u);
  loop_.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  adaptor_.Release();  // the page drops the control: the worker is joined first
  // A worker that was not stopped would hold the release for the server's ten minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
  loop_.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(script_->calls().empty());
}

}  // namespace
