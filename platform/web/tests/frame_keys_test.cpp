// Keys through a nested frame: the runtime control (UI-active as a page's full-page
// control) routes a keystroke to the active frame, whose key maps see it first and whose
// browser then offers it to its page's UI-active control; a key that control leaves is
// dispatched to the window with the focus.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "platform/web/web_browser.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/control/tests/control_fixture.h"
#include "runtime/frames/frame_provider.h"
#include "testing/key_pump.h"
#include "testing/page_control.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testkit::PageControl;

class FrameKeysTest : public controltest::ControlTest {};

TEST_F(FrameKeysTest, AFramesControlTakesItsKeysAfterTheFramesKeyMaps) {
  plat::MessageLoop loop;
  ASSERT_EQ(testkit::RegisterPageControl(), S_OK);
  testkit::TempDir dir;
  std::ofstream(dir / "kid.html")
      << "<html><body><object id=\"grid\" classid=\"Testkit.PageControl.1\" width=\"200\""
         " height=\"100\"></object></body></html>";

  controltest::HostedControl runtime;
  runtime.Site();
  ASSERT_EQ(runtime.Activate(top_), S_OK);
  CFrameProvider* root = runtime.control->RootProvider();
  ASSERT_NE(root, nullptr);
  const std::u16string url = plat::utf8::ToUtf16("file://" + (dir / "kid.html"));
  ASSERT_EQ(root->CreateFrame(plat::CComBSTR(u"kid"), plat::CComBSTR(url), plat::CComBSTR(u"Kid"),
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  plat::CComPtr<IDispatch> kid_dispatch;
  ASSERT_EQ(root->get_Provider(plat::CComBSTR(u"kid"), &kid_dispatch.p), S_OK);
  auto* kid = dynamic_cast<CFrameProvider*>(
      static_cast<IFrameProvider*>(plat::ComQuery<IFrameProvider>(kid_dispatch.p).p));
  ASSERT_NE(kid, nullptr);
  auto* browser = dynamic_cast<plat::web::CWebBrowser*>(kid->Browser());
  ASSERT_NE(browser, nullptr);
  PageControl* grid = nullptr;
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        plat::web::Element* element =
            browser->Page() ? browser->Page()->GetElementById(u"grid") : nullptr;
        grid = element ? dynamic_cast<PageControl*>(element->Object()) : nullptr;
        return grid != nullptr;
      },
      10000ms));
  ASSERT_TRUE(IsWindow(grid->Window()));

  // The frame's own key map sees F7 first and keeps it; the grid takes F5 and leaves F6,
  // which its window then receives.
  auto key_map = plat::MakeComObject<testkit::RecordingScriptSink>(IID_NULL);
  ASSERT_EQ(kid->AddKeyMap(plat::CComBSTR(u"F7"), key_map, VARIANT_FALSE), S_OK);
  grid->take_keys = {0x74};
  SetFocus(grid->Window());
  ASSERT_TRUE(grid->UIActive());
  auto* top = static_cast<IOleInPlaceActiveObject*>(runtime.control.p);
  auto offered_down = [&](WPARAM key) {
    for (const auto& offered : grid->offered)
      if (offered.message == WM_KEYDOWN && offered.key == key) return true;
    return false;
  };
  testkit::PressKeys(top, {0x76});
  EXPECT_EQ(key_map->calls().size(), 1u);
  EXPECT_FALSE(offered_down(0x76));  // the key map kept the key down
  testkit::PressKeys(top, {0x74, 0x75});
  EXPECT_TRUE(offered_down(0x74));
  EXPECT_TRUE(offered_down(0x75));
  bool f5_received = false, f6_received = false;
  for (const auto& key : grid->received) {
    f5_received = f5_received || (key.message == WM_KEYDOWN && key.key == 0x74);
    f6_received = f6_received || (key.message == WM_KEYDOWN && key.key == 0x75);
  }
  EXPECT_FALSE(f5_received);
  EXPECT_TRUE(f6_received);
  plat::win::ResetInput();
}

}  // namespace
