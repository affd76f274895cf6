// Frames over the real road: the page host shows the root page; its script opens two child
// frames and a dialog frame, each navigated to a converted example form document through the
// form filter, and the root page's handlers see every frame event in order.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/registry.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "runtime/convert/plexo_filter.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/tests/frames_fixture.h"
#include "testing/script_sink.h"

namespace {

using namespace std::chrono_literals;
using testkit::RecordingScriptSink;

using framestest::g_manager;
using framestest::g_root;

std::u16string Example(const char* name) {
  return plat::utf8::ToUtf16(std::string("file://" PLEXO_SOURCE_DIR "/examples/") + name);
}

CFrameProvider* FrameNamed(const WCHAR* name) {
  FrameIndexRecord* index = nullptr;
  if (IsFrameIndexMissing(name, &index) != 0 || index->count == 0) return nullptr;
  WindowNodeRecord* record = NodeRecord(index->nodes[index->count - 1]);
  return record ? static_cast<CFrameProvider*>(record->object) : nullptr;
}

plat::web::Document* PageOf(CFrameProvider* frame) {
  auto* web = frame ? dynamic_cast<plat::web::CWebBrowser*>(frame->Browser()) : nullptr;
  return web ? web->Page() : nullptr;
}

class FramesEndToEnd : public framestest::FramesTest {};

TEST_F(FramesEndToEnd, RootPageOpensTwoFramesAndADialogAndSeesEveryEvent) {
  ASSERT_NO_FATAL_FAILURE(framestest::RegisterRealRoad());
  plat::MessageLoop loop;
  HWND top = framestest::MakeWindow(nullptr, 1200, 900);
  HWND control = framestest::MakeControlWindow(top, 1000, 800);
  {
    framestest::RootFrame frame_root(control);
    CFrameProvider* root = frame_root.root;

    // The root page's handlers write one event log.
    std::vector<std::u16string> log;
    auto handler = [&](const char16_t* event) {
      auto sink = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
      sink->SetObserver([&log, event](const RecordingScriptSink::Call& call) {
        std::u16string line = event;
        for (const auto& a : call.args) line += u" " + std::u16string(a.bstrVal);
        log.push_back(line);
      });
      return sink;
    };
    auto on_create = handler(u"OnCreate"), on_doc = handler(u"OnDoc"),
         on_close = handler(u"OnClose"), on_error = handler(u"OnError");
    root->SetEvent(plat::CComBSTR(u"OnCreate"), on_create);
    root->SetEvent(plat::CComBSTR(u"OnDoc"), on_doc);
    root->SetEvent(plat::CComBSTR(u"OnClose"), on_close);
    root->SetEvent(plat::CComBSTR(u"OnError"), on_error);
    auto logged = [&](const std::u16string& line) {
      return loop.PumpUntil(
          [&] {
            plat::win::PumpPending();
            return std::find(log.begin(), log.end(), line) != log.end();
          },
          10000ms);
    };

    plat::CComBSTR menu(Example("menu.pxm"));
    ASSERT_EQ(root->put_srcUrl(menu), S_OK);
    ASSERT_TRUE(logged(u"OnDoc No name end"));
    plat::CComPtr<IDispatch> frame;
    ASSERT_EQ(root->GetFrame(plat::CComVariant(), &frame.p), S_OK);  // the page binds itself

    // The root page's script: two child frames whose events chain up to it.
    plat::CComVariant x(LONG{0}), y(LONG{0}), half(u"50%"), full(u"100%");
    plat::CComBSTR orders(Example("orders.pxm")), workspace(Example("workspace.pxm"));
    ASSERT_EQ(root->CreateFrame(plat::CComBSTR(u"left"), orders, plat::CComBSTR(u"Orders"), &x, &y,
                                &half, &full, nullptr, nullptr, nullptr, VARIANT_TRUE),
              S_OK);
    ASSERT_TRUE(logged(u"OnDoc left end"));
    plat::CComVariant right_x(u"50%");
    ASSERT_EQ(root->CreateFrame(plat::CComBSTR(u"right"), workspace, plat::CComBSTR(u"Work"),
                                &right_x, &y, &half, &full, nullptr, nullptr, nullptr,
                                VARIANT_TRUE),
              S_OK);
    ASSERT_TRUE(logged(u"OnDoc right end"));
    // Both pages arrived converted: the orders form's dataset element is there.
    ASSERT_NE(PageOf(FrameNamed(u"left")), nullptr);
    EXPECT_NE(PageOf(FrameNamed(u"left"))->GetElementById(u"dsOrders"), nullptr);
    EXPECT_EQ(FrameNamed(u"right")->FrameWindowHandle() != nullptr, true);

    // The dialog's page, once shown, answers and closes its frame.
    bool answered = false;
    plat::win::SetIdleHandler([&answered] {
      CFrameProvider* dialog = FrameNamed(u"dlg");
      if (answered) return false;
      auto* web = dialog ? dynamic_cast<plat::web::CWebBrowser*>(dialog->Browser()) : nullptr;
      VARIANT_BOOL busy = VARIANT_TRUE;
      if (!web || !web->Page() || FAILED(web->get_Busy(&busy)) || busy) return false;
      dialog->SetReturnValue(plat::CComVariant(u"picked"));
      dialog->CloseFrame();
      answered = true;
      return true;
    });
    plat::CComVariant answer;
    ASSERT_EQ(root->get_CreateDialogFrame2(plat::CComBSTR(u"dlg"), menu, plat::CComBSTR(u"Pick"),
                                           nullptr, nullptr, nullptr, nullptr, nullptr, &answer),
              S_OK);
    plat::win::SetIdleHandler(nullptr);
    EXPECT_EQ(answer.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(answer.bstrVal), u"picked");

    FrameNamed(u"left")->CloseFrame();
    ASSERT_TRUE(logged(u"OnClose left"));
    loop.PumpUntil([] { return plat::win::PumpPending() == 0; }, 1000ms);
    EXPECT_EQ(HasChildFrame(control, u"left"), 0);
    EXPECT_EQ(HasChildFrame(control, u"dlg"), 0);

    EXPECT_EQ(log, (std::vector<std::u16string>{u"OnDoc No name end", u"OnCreate left",
                                                u"OnDoc left end", u"OnCreate right",
                                                u"OnDoc right end", u"OnClose left"}));
  }
  g_manager = nullptr;
  DestroyWindow(top);
  plat::win::PumpPending();
  plat::UnregisterComClass(CLSID_FrameProvider);
}

}  // namespace
