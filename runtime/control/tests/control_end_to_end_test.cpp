// The runtime control over the real road: the page host opens an example form document as a
// file whose content type the runtime registered, shows it through the runtime control as
// its full-page handler, the control sets up and tells page script, its root frame shows the
// document converted, and a second control on another page shares the window hook.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "runtime/control/nimbrel.h"
#include "runtime/control/tests/control_fixture.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testkit::RecordingScriptSink;

std::u16string Example(const char* name) {
  return plat::utf8::ToUtf16(std::string("file://" PLEXO_SOURCE_DIR "/examples/") + name);
}

// The runtime control a page host shows, found on its page by element id.
CNimbrel* ControlOn(plat::web::CWebBrowser& browser, std::u16string_view id) {
  plat::web::Document* page = browser.Page();
  plat::web::Element* element = page ? page->GetElementById(id) : nullptr;
  return element ? dynamic_cast<CNimbrel*>(element->Object()) : nullptr;
}

bool Idle(plat::web::CWebBrowser& browser) {
  VARIANT_BOOL busy = VARIANT_TRUE;
  return browser.Page() && SUCCEEDED(browser.get_Busy(&busy)) && !busy;
}

class ControlEndToEnd : public controltest::ControlTest {
 protected:
  void TearDown() override {
    plat::web::SetScriptSinkBinder(nullptr);
    ControlTest::TearDown();
  }
};

TEST_F(ControlEndToEnd, FormDocumentOpensThroughTheRuntimeControlAsItsFullPageHandler) {
  plat::MessageLoop loop;
  // Page script: a handler of every runtime control's events, by element id.
  std::map<std::u16string, plat::CComPtr<RecordingScriptSink>> script;
  plat::web::SetScriptSinkBinder([&](const plat::web::Element& element) {
    auto sink = plat::MakeComObject<RecordingScriptSink>(DIID__INimbrelEvents);
    script[element.Id()] = sink;
    return plat::CComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
  });
  const size_t hooks_before = plat::win::LiveHookCount();

  // The user opens the form document: the page host finds the runtime control as the
  // handler of its content type.
  auto host = plat::MakeComObject<plat::web::CWebBrowser>();
  host->SetHostWindow(top_);
  plat::CComVariant url(Example("orders.pxm"));
  ASSERT_EQ(host->Navigate2(&url, nullptr, nullptr, nullptr, nullptr), S_OK);
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        return Idle(*host);
      },
      10000ms));
  CNimbrel* control = ControlOn(*host, u"FullPage");
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->SetUpDone());
  ASSERT_TRUE(script.count(u"FullPage"));
  ASSERT_EQ(script[u"FullPage"]->ids(), std::vector<DISPID>{DISPID_NIMBREL_OnCreateComplete});
  plat::CComBSTR src;
  control->get_src(&src);
  EXPECT_EQ(src.view(), Example("orders.pxm"));
  EXPECT_EQ(control->BaseUrl(), Example("orders.pxm"));

  // The root frame shows the document converted: the orders form's dataset is on its page.
  CFrameProvider* root = control->RootProvider();
  ASSERT_NE(root, nullptr);
  auto* frame_browser = dynamic_cast<plat::web::CWebBrowser*>(root->Browser());
  ASSERT_NE(frame_browser, nullptr);
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        return Idle(*frame_browser) &&
               frame_browser->Page()->GetElementById(u"dsOrders") != nullptr;
      },
      10000ms));

  // Script reaches the provider through the control.
  plat::CComVariant provider;
  ASSERT_EQ(plat::DispatchCallByName(static_cast<INimbrel*>(control), u"Provider",
                                     DISPATCH_PROPERTYGET, {}, &provider),
            S_OK);
  ASSERT_EQ(provider.vt, VT_DISPATCH);
  EXPECT_EQ(plat::ComQuery<IFrameProvider>(provider.pdispVal).p,
            static_cast<IFrameProvider*>(root));

  // The root frame shows and hides the bars of the browser window that holds the form;
  // a child frame may not.
  plat::CComVariant automatic(u"auto");
  VARIANT_BOOL shown = VARIANT_FALSE;
  ASSERT_EQ(root->get_IEControlView(automatic, plat::CComBSTR(u"statusbar"), &shown), S_OK);
  EXPECT_EQ(shown, VARIANT_TRUE);
  ASSERT_EQ(root->put_IEControlView(automatic, plat::CComBSTR(u"StatusBar"), VARIANT_FALSE), S_OK);
  host->get_StatusBar(&shown);
  EXPECT_EQ(shown, VARIANT_FALSE);
  host->get_ToolBar(&shown);
  EXPECT_EQ(shown, VARIANT_TRUE);
  EXPECT_EQ(root->get_IEControlView(automatic, plat::CComBSTR(u"TitleBar"), &shown), E_INVALIDARG);
  EXPECT_EQ(root->get_IEControlView(plat::CComVariant(LONG{1}), plat::CComBSTR(u"MenuBar"), &shown),
            E_INVALIDARG);
  plat::CComVariant none;
  ASSERT_EQ(root->CreateFrame(plat::CComBSTR(u"kid"), plat::CComBSTR(u""), plat::CComBSTR(u"Kid"),
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  plat::CComPtr<IDispatch> kid_dispatch;
  ASSERT_EQ(root->get_Provider(plat::CComBSTR(u"kid"), &kid_dispatch.p), S_OK);
  auto kid = plat::ComQuery<IFrameProvider>(kid_dispatch.p);
  ASSERT_NE(kid.p, nullptr);
  EXPECT_EQ(kid->get_IEControlView(automatic, plat::CComBSTR(u"StatusBar"), &shown), E_NOINTERFACE);
  kid.Release();
  kid_dispatch.Release();

  // A second control, an OBJECT on another page, shares the hook.
  testkit::TempDir dir;
  {
    std::ofstream page(dir / "second.html");
    page << "<html><body><object id=\"runtime2\" classid=\"clsid:1C18220D-EC23-48C8-B35E-"
            "857ADE9D1465\" width=\"400\" height=\"300\"><param name=\"src\" value=\""
         << plat::utf8::FromUtf16(Example("menu.pxm")) << "\"></object></body></html>";
  }
  HWND second_top = controltest::MakeTopWindow();
  auto second_host = plat::MakeComObject<plat::web::CWebBrowser>();
  second_host->SetHostWindow(second_top);
  plat::CComVariant second_url(plat::utf8::ToUtf16("file://" + (dir / "second.html")));
  ASSERT_EQ(second_host->Navigate2(&second_url, nullptr, nullptr, nullptr, nullptr), S_OK);
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        return Idle(*second_host);
      },
      10000ms));
  CNimbrel* second = ControlOn(*second_host, u"runtime2");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->SetUpDone());
  ASSERT_TRUE(script.count(u"runtime2"));
  EXPECT_EQ(script[u"runtime2"]->ids(), std::vector<DISPID>{DISPID_NIMBREL_OnCreateComplete});
  auto* second_frame = dynamic_cast<plat::web::CWebBrowser*>(second->RootProvider()->Browser());
  ASSERT_NE(second_frame, nullptr);
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        return Idle(*second_frame) && second_frame->Page()->GetElementById(u"btnOrders");
      },
      10000ms));
  EXPECT_EQ(CNimbrel::LiveControls(), 2);
  EXPECT_EQ(plat::win::LiveHookCount(), hooks_before + 1);

  // Closing the pages closes the controls; the last one takes the hook with it.
  host->Quit();
  host.Release();
  EXPECT_NE(CNimbrel::WindowHook(), nullptr);
  second_host->Quit();
  second_host.Release();
  plat::win::PumpPending();
  EXPECT_EQ(CNimbrel::LiveControls(), 0);
  EXPECT_EQ(plat::win::LiveHookCount(), hooks_before);
  DestroyWindow(second_top);
}

}  // namespace
