// A frameset over the real road: the page host shows the root page, whose script builds a
// frameset of columns with a nested frameset of rows; every frame is navigated to an example
// form document converted by the form filter, lands in its cell, and follows the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/script/page_calls.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/registry.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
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

std::string Example(const char* name) {
  return std::string("file://" PLEXO_SOURCE_DIR "/examples/") + name;
}

// Runs a page script's top-level calls against the objects it names, as the page's script
// engine would: "frame" is the page's frame object; a call's result gets the name it is
// assigned to.
void RunPageScript(std::u16string_view text, IDispatch* frame) {
  std::map<std::u16string, plat::CComPtr<IDispatch>> names{{u"frame", frame}};
  plat::script::PageCalls calls = plat::script::ReadPageCalls(text);
  EXPECT_EQ(calls.skipped, 0u);
  for (const plat::script::PageCall& call : calls.calls) {
    ASSERT_TRUE(names.count(call.object)) << "line " << call.line;
    plat::CComVariant result;
    const std::vector<VARIANT> args(call.args.begin(), call.args.end());  // shallow: call owns
    ASSERT_EQ(plat::DispatchCallByName(names[call.object], call.member,
                                       DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result),
              S_OK)
        << "line " << call.line;
    if (!call.result.empty() && result.vt == VT_DISPATCH) names[call.result] = result.pdispVal;
  }
}

struct Cell {
  LONG x, y, cx, cy;
  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "(" << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << ")";
}

class FramesetEndToEnd : public framestest::FramesTest {};

TEST_F(FramesetEndToEnd, PageScriptBuildsAFramesetOfConvertedPages) {
  ASSERT_NO_FATAL_FAILURE(framestest::RegisterRealRoad());
  ASSERT_EQ(RegisterFrameset(), S_OK);
  plat::MessageLoop loop;
  HWND top = framestest::MakeWindow(nullptr, 1200, 900);
  HWND control = framestest::MakeControlWindow(top, 1000, 600);
  {
    framestest::RootFrame frame_root(control);
    CFrameProvider* root = frame_root.root;

    std::vector<std::u16string> documents;
    auto on_doc = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
    on_doc->SetObserver([&](const RecordingScriptSink::Call& call) {
      if (call.args.size() == 2 && std::u16string(call.args[1].bstrVal) == u"end") {
        documents.emplace_back(call.args[0].bstrVal);
      }
    });
    root->SetEvent(plat::CComBSTR(u"OnDoc"), on_doc);
    auto shown = [&](std::initializer_list<const char16_t*> names) {
      return loop.PumpUntil(
          [&] {
            plat::win::PumpPending();
            for (const char16_t* name : names) {
              if (std::find(documents.begin(), documents.end(), name) == documents.end()) {
                return false;
              }
            }
            return true;
          },
          10000ms);
    };
    ASSERT_EQ(root->put_srcUrl(plat::CComBSTR(plat::utf8::ToUtf16(Example("menu.pxm")))), S_OK);
    ASSERT_TRUE(shown({u"No name"}));
    plat::CComPtr<IDispatch> frame;
    ASSERT_EQ(root->GetFrame(plat::CComVariant(), &frame.p), S_OK);

    // The root page's script: a menu column of 200 pixels, and a column of rows holding the
    // order list (70 %) over a status frame; a hidden list frame overlaps the order list.
    const std::string script =
        "var fs = frame.CreateFrameset('cols');\n"
        "fs.AddFrame('menu', '" + Example("menu.pxm") + "', '200', 'yes', 'true', 'no', 'true');\n"
        "var right = fs.CreateSubFrameset('rows', '*');\n"
        "right.AddFrame('work', '" + Example("orders.pxm") + "', '70%', 'true', 'false', 'false', 'true');\n"
        "right.OverlapFrame('list', '" + Example("orders.pxm") + "', 'no', 'no', 'true');\n"
        "right.AddFrame('status', '', '*', 'true', 'false', 'false', 'true');\n";
    RunPageScript(plat::utf8::ToUtf16(script), frame);
    ASSERT_TRUE(shown({u"menu", u"work", u"list"}));

    // Every frame shows its document converted: the orders form's dataset is on its page.
    auto page_of = [&](const WCHAR* id) {
      IFrameProvider* p = FindChildFrame(control, id);
      auto* provider = static_cast<CFrameProvider*>(p);
      auto* web = provider ? dynamic_cast<plat::web::CWebBrowser*>(provider->Browser()) : nullptr;
      return web ? web->Page() : nullptr;
    };
    ASSERT_NE(page_of(u"work"), nullptr);
    EXPECT_NE(page_of(u"work")->GetElementById(u"dsOrders"), nullptr);
    ASSERT_NE(page_of(u"list"), nullptr);
    EXPECT_NE(page_of(u"list")->GetElementById(u"dsOrders"), nullptr);
    ASSERT_NE(page_of(u"menu"), nullptr);

    auto cell = [&](const WCHAR* id) {
      auto* provider = static_cast<CFrameProvider*>(FindChildFrame(control, id));
      if (!provider) return Cell{-1, -1, -1, -1};
      RECT r{};
      GetWindowRect(provider->FrameWindowHandle(), &r);
      POINT origin{0, 0};
      ClientToScreen(control, &origin);
      return Cell{r.left - origin.x, r.top - origin.y, r.right - r.left, r.bottom - r.top};
    };
    EXPECT_EQ(cell(u"menu"), (Cell{0, 0, 200, 600}));
    EXPECT_EQ(cell(u"work"), (Cell{200, 0, 800, 420}));
    EXPECT_EQ(cell(u"list"), (Cell{200, 0, 800, 420}));
    EXPECT_EQ(cell(u"status"), (Cell{200, 420, 800, 180}));

    // The control's window changes size: the cells follow.
    MoveWindow(control, 0, 0, 800, 500, TRUE);
    ASSERT_EQ(root->_OnSizeFrame(0, 0, 800, 500), S_OK);
    EXPECT_EQ(cell(u"work"), (Cell{200, 0, 600, 350}));
    EXPECT_EQ(cell(u"status"), (Cell{200, 350, 600, 150}));

    // The status frame asks for more room through its own frame object.
    IFrameProvider* status = FindChildFrame(control, u"status");
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(plat::DispatchCallByName(status, u"size", DISPATCH_PROPERTYPUT,
                                       {plat::CComVariant(u"200")}, nullptr),
              S_OK);
    EXPECT_EQ(cell(u"work"), (Cell{200, 0, 600, 300}));
    EXPECT_EQ(cell(u"status"), (Cell{200, 300, 600, 200}));

  }
  g_manager = nullptr;
  DestroyWindow(top);
  plat::win::PumpPending();
  plat::UnregisterComClass(CLSID_FrameProvider);
  plat::UnregisterComClass(CLSID_Frameset);
}

}  // namespace
