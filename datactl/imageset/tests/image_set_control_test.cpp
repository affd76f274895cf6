// The image set control on a page: loads from a loopback server in every reply layout, the
// order of script events and sink notices, GetPicture's rules, sinks, properties and
// persistence.
#include "datactl/imageset/image_set_control.h"

#include <gtest/gtest.h>

#include <string>

#include "datactl/imageset/tests/reply_builder.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/picture.h"
#include "platform/sys/message_loop.h"
#include "platform/text/code_page.h"
#include "testing/loopback_server.h"
#include "testing/script_sink.h"

namespace {

using imagetest::Bytes;
using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

// A bound control's sink: records its notices into the shared log.
class NotifySink : public plat::ComObject<plat::DispatchImpl<NotifySink, IImageSetUNotify>> {
 public:
  explicit NotifySink(std::vector<std::string>* log) : log_(log) {}
  static std::span<const plat::DispMember<NotifySink>> DispMembers() { return {}; }
  HRESULT OnLoadStarted() override { return Log("sink:started"); }
  HRESULT OnLoadCompleted(LONG rows) override {
    return Log("sink:completed " + std::to_string(rows));
  }
  HRESULT OnLoadError() override { return Log("sink:error"); }

 private:
  HRESULT Log(std::string text) {
    log_->push_back(std::move(text));
    return S_OK;
  }
  std::vector<std::string>* log_;
};

std::string Http(const Bytes& body, std::string_view extra_headers = {}) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(extra_headers) + "\r\n" +
         std::string(body.b.begin(), body.b.end());
}

class ImageSetControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuImageSetU(), S_OK);
    site_.SetAmbientCodePage(949);
    control_ = plat::MakeComObject<CLuImageSetU>();
    control_->SetClientSite(&site_);
    script_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IImageSetUEvents);
    script_->SetObserver([this](const testkit::RecordingScriptSink::Call& call) {
      static const char* kNames[] = {"", "completed", "dataerror", "error", "started"};
      std::string text = std::string("script:") + kNames[call.id];
      if (call.id == DISPID__IImageSetUEvents_OnLoadCompleted)
        text += " " + std::to_string(call.args.at(0).lVal);
      log_.push_back(text);
    });
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(control_->FindConnectionPoint(DIID__IImageSetUEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(script_.get()), &cookie), S_OK);
    sink_ = plat::MakeComObject<NotifySink>(&log_);
    ASSERT_EQ(control_->AddSink(sink_.get()), S_OK);
  }

  // Loads a reply served by the loopback server and waits for the load to end.
  void Load(const std::string& answer, bool sync = false) {
    server_.AddReply(answer);
    control_->put_DataID(CComBSTR(plat::text::ToUtf16(server_.Url("/pics?x=1"), CP_UTF8)));
    control_->put_SyncLoad(sync);
    log_.clear();
    control_->Reset();
    loop_.PumpUntil(
        [&] {
          for (const std::string& l : log_)
            if (l.rfind("sink:completed", 0) == 0 || l == "script:dataerror" || l == "sink:error")
              return true;
          return false;
        },
        std::chrono::seconds(10));
    loop_.RunPending();
  }

  bool HasPicture(std::u16string key) {
    IPicture* pic = nullptr;
    EXPECT_EQ(control_->GetPicture(key.c_str(), &pic), S_OK);
    if (!pic) return false;
    pic->Release();
    return true;
  }

  plat::MessageLoop loop_;
  testkit::LoopbackServer server_;
  plat::web::Document document_;
  plat::web::ClientSite site_{&document_};
  CComPtr<CLuImageSetU> control_;
  CComPtr<testkit::RecordingScriptSink> script_;
  CComPtr<NotifySink> sink_;
  std::vector<std::string> log_;
};

const std::vector<imgtest::Picture> kPictures = {
    {"Red", 58, imgtest::Bmp(1, 255, 0, 0)},    {"zero", 0, imgtest::Bmp(1, 0, 255, 0)},
    {"red", 58, imgtest::Bmp(2, 0, 0, 255)},     // a second row of the same name (A to Z folded)
    {"\xC7\xD1", 58, imgtest::Bmp(1, 9, 9, 9)},  // a Korean name in code page 949
    {"short", 400, imgtest::Bmp(1, 1, 1, 1)},    // states more bytes than it holds
};

TEST_F(ImageSetControlTest, SingleReplyLoadsPicturesWithTheirRules) {
  EXPECT_FALSE(HasPicture(u"Red"));  // nothing before a load
  Load(Http(imgtest::Record(0, "SVR:done", imgtest::PictureBody(kPictures))));
  EXPECT_EQ(log_, (std::vector<std::string>{"script:started", "sink:started", "script:completed 5",
                                            "sink:completed 5"}));
  const std::string request = server_.Requests().at(0);
  EXPECT_NE(request.find("GET /pics?X-UIClient=P40/I"), std::string::npos) << request;
  EXPECT_NE(request.find("&x=1 HTTP/1.1"), std::string::npos) << request;
  // The control's own version follows the client mark.
  const std::string version = plat::text::FromUtf16(PLEXO_MODULE_VERSION, CP_UTF8);
  EXPECT_NE(request.find("P40/I" + version + "&x=1"), std::string::npos) << request;
  CComBSTR msg;
  control_->get_ErrorMsg(&msg);
  EXPECT_EQ(msg.view(), u"done");

  // The first row named "red" (any A to Z case) wins: one pixel wide.
  IPicture* pic = nullptr;
  control_->GetPicture(u"RED", &pic);
  ASSERT_NE(pic, nullptr);
  OLE_XSIZE_HIMETRIC width = 0;
  pic->get_Width(&width);
  EXPECT_EQ(width, 26);  // one pixel at 96 dpi
  pic->Release();
  EXPECT_TRUE(HasPicture(u"\uD55C"));
  EXPECT_FALSE(HasPicture(u"zero"));  // size 0: never a picture
  // A stated size beyond the row's bytes reads only the bytes the row holds.
  EXPECT_TRUE(HasPicture(u"short"));
  EXPECT_FALSE(HasPicture(u"r\u00C9d"));
}

TEST_F(ImageSetControlTest, FailuresAndTheirEvents) {
  Load(Http(imgtest::Record(0, "", imgtest::PictureBody(kPictures))));
  // A reply of neither kind keeps the pictures.
  Load(Http(Bytes().Raw("<html>not a reply</html>")));
  EXPECT_EQ(log_, (std::vector<std::string>{"script:started", "sink:started", "script:error",
                                            "sink:error"}));
  EXPECT_TRUE(HasPicture(u"red"));
  // A negative status: ErrorCode -1, the table emptied, OnDataError only.
  Load(Http(imgtest::Record(-1, "x:denied", imgtest::PictureBody(kPictures))));
  EXPECT_EQ(log_, (std::vector<std::string>{"script:started", "sink:started", "script:dataerror"}));
  LONG code = 0;
  control_->get_ErrorCode(&code);
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(HasPicture(u"red"));
  // A malformed multi-part reply: the id's text, OnLoadError then OnDataError.
  Bytes reply = imgtest::Record(0, "", imgtest::PictureBody(kPictures), 'S');
  reply.Raw(std::string(30, 'x'));
  Load(Http(reply));
  EXPECT_EQ(log_, (std::vector<std::string>{"script:started", "sink:started", "script:error",
                                            "sink:error", "script:dataerror"}));
  CComBSTR msg;
  control_->get_ErrorMsg(&msg);
  EXPECT_EQ(msg.view(), u"다중 응답이 너무 일찍 끝났습니다.")
      << plat::text::FromUtf16(msg.view(), CP_UTF8);
}

TEST_F(ImageSetControlTest, ADownloadThatCannotStartNamesTheUrl) {
  control_->put_DataID(CComBSTR(u"gopher://h/p"));
  control_->Reset();
  EXPECT_EQ(log_, (std::vector<std::string>{"script:error", "sink:error"}));
  CComBSTR msg, id;
  control_->get_ErrorMsg(&msg);
  control_->get_DataID(&id);
  EXPECT_EQ(std::u16string(msg.view()),
            u"다운로드를 시작할 수 없습니다." + std::u16string(id.view()) + u"]")
      << plat::text::FromUtf16(msg.view(), CP_UTF8);
}

TEST_F(ImageSetControlTest, SyncLoadCompletesBeforeItReportsTheStart) {
  Load(Http(imgtest::Record(0, "", imgtest::PictureBody(kPictures))), /*sync=*/true);
  EXPECT_EQ(log_, (std::vector<std::string>{"script:completed 5", "sink:completed 5",
                                            "script:started", "sink:started"}));
}

TEST_F(ImageSetControlTest, Utf8ReplyNamesAreReadAsUnicode) {
  Load(Http(imgtest::Record(0, "",
                            imgtest::PictureBody({{"\xED\x95\x9C", 58, imgtest::Bmp(1, 1, 2, 3)}})),
            "x-Encoding: UTF-8\r\n"));
  EXPECT_EQ(control_->reply_code_page(), 65001);
  EXPECT_TRUE(HasPicture(u"\uD55C"));
}

TEST_F(ImageSetControlTest, SinksPropertiesAndPersistence) {
  // AddSink keeps one entry per object; RemoveSink of an unknown one is fine; an object
  // without the notify interface is refused.
  EXPECT_EQ(control_->AddSink(sink_.get()), S_OK);
  auto other = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IImageSetUEvents);
  EXPECT_EQ(control_->AddSink(static_cast<IDispatch*>(other.get())), E_FAIL);
  std::vector<std::string> other_log;
  auto stranger = plat::MakeComObject<NotifySink>(&other_log);
  EXPECT_EQ(control_->RemoveSink(stranger.get()), S_OK);
  Load(Http(imgtest::Record(0, "", imgtest::PictureBody(kPictures))));
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "sink:completed 5"), 1);

  // Design mode: loading the bag loads nothing.
  site_.SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  auto design = plat::MakeComObject<CLuImageSetU>();
  design->SetClientSite(&site_);
  design->put_DataID(CComBSTR(u"http://127.0.0.1:1/x"));
  design->put_CacheLoad(TRUE);
  ASSERT_EQ(design->Save(bag.get(), TRUE, FALSE), S_OK);
  EXPECT_EQ(bag->items().size(), 2u);  // DataID and CacheLoad; SyncLoad false is not written
  auto loaded = plat::MakeComObject<CLuImageSetU>();
  loaded->SetClientSite(&site_);
  ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
  CComBSTR id;
  loaded->get_DataID(&id);
  EXPECT_EQ(id.view(), u"http://127.0.0.1:1/x");  // not rewritten: no load in design mode
  BOOL cache = 0;
  loaded->get_CacheLoad(&cache);
  EXPECT_NE(cache, 0);
}

TEST_F(ImageSetControlTest, DestroyedWhileLoading) {
  testkit::LoopbackServer::Reply slow;
  slow.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n\xFF", {}},
                 {std::string(10, 'x'), std::chrono::milliseconds(200)}};
  server_.AddReply(slow);
  control_->put_DataID(CComBSTR(plat::text::ToUtf16(server_.Url("/slow"), CP_UTF8)));
  control_->Reset();
  control_.Release();  // the page drops the control while its download runs
  loop_.PumpUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_TRUE(std::find(log_.begin(), log_.end(), "sink:completed 0") == log_.end());
}

}  // namespace
