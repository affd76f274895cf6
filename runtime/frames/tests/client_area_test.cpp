#include "runtime/frames/client_area.h"

#include <gtest/gtest.h>

#include "platform/web/web_browser.h"
#include "platform/win/window.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/tests/frames_fixture.h"

namespace {

class ClientAreaTest : public framestest::FramesTest {};

TEST_F(ClientAreaTest, ControlWindowCoversTheBrowsersDocumentWindow) {
  HWND other = framestest::MakeWindow(nullptr, 300, 200);  // a top-level window without a browser
  HWND top = framestest::MakeWindow(nullptr, 640, 480);
  auto browser = plat::MakeComObject<plat::web::CWebBrowser>();
  browser->SetHostWindow(top);
  HWND document = nullptr;
  browser->get_HWND(&document);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(FindBrowserDocumentWindow(), document);

  EXPECT_FALSE(MayHaveClientArea());
  CFrameManager manager;  // the registry that holds client areas
  ASSERT_EQ(manager.AttachWindow(framestest::MakeWindow(other), nullptr), 0);
  {
    CClientArea area;
    HWND control = area.CreateAreaWindow(u"FramesTestWindow", nullptr, u"Nimbrel", nullptr);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), document);
    RECT doc_rect, control_rect;
    GetClientRect(document, &doc_rect);
    GetClientRect(control, &control_rect);
    EXPECT_EQ(control_rect.right, doc_rect.right);
    EXPECT_TRUE(IsWindowVisible(control));
    ASSERT_NE(FindClientArea(document), nullptr);
    EXPECT_EQ(FindClientArea(document)->forward, control);
    EXPECT_TRUE(MayHaveClientArea());
    // A second area over the same window takes the registration over.
    CClientArea second;
    HWND again = second.CreateAreaWindow(u"FramesTestWindow", document, u"", nullptr);
    EXPECT_EQ(FindClientArea(document)->forward, again);
    RECT r;
    EXPECT_EQ(second.GetAreaRect(&r), 1);
  }
  EXPECT_EQ(FindClientArea(document), nullptr);
  // Both areas removed the one registration: the count is back at none, not below.
  EXPECT_FALSE(MayHaveClientArea());
  CClientArea none;
  RECT r;
  EXPECT_EQ(none.GetAreaRect(&r), 0);
  browser->Quit();
  browser->SetHostWindow(nullptr);
  DestroyWindow(top);
  DestroyWindow(other);
}

}  // namespace
