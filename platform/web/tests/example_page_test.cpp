// The page host over the real road: a form document of examples/ navigated with a frame's
// thread marker goes through the registered form filter, which converts it, and the page
// it becomes holds a live dataset control that is found by id through the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dataset/control/dataset_control.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/registry.h"
#include "platform/sys/thread.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "runtime/base/path_tree.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_filter.h"
#include "testing/script_sink.h"

namespace {

using namespace std::chrono_literals;

TEST(ExamplePageTest, ConvertedFormDocumentHoldsALiveDatasetFoundById) {
  // What the runtime sets up in the process: its filter, the form document type, the
  // compiled mapping table and the shared registry; the dataset class is registered too.
  ASSERT_EQ(RegisterPlexoFilter(), S_OK);
  ASSERT_EQ(RegisterLuDataSetU(), S_OK);
  ASSERT_EQ(plat::web::RegisterWebBrowser(), S_OK);
  ASSERT_EQ(plat::registry::WriteString(HKEY_CLASSES_ROOT, u".pxm", u"Content Type",
                                        u"application/x-plexos-xml"),
            ERROR_SUCCESS);
  CPlexMapTable table;
  std::u16string error;
  ASSERT_EQ(CompileBuiltinPlexMap(table, &error), kPlexMapCompiled);
  std::shared_ptr<CPathTree> registry;
  ASSERT_EQ(BuildPrivateRegistry(&registry), 0);
  SetGlobalPlexMapTree(table.Tree());
  SetSharedRegistry(registry);

  plat::MessageLoop loop;
  plat::CComPtr<IWebBrowser2> browser;
  ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                             plat::iid_of<IWebBrowser2>(), reinterpret_cast<void**>(&browser)),
            S_OK);
  auto sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID_DWebBrowserEvents2);
  auto container = plat::ComQuery<IConnectionPointContainer>(browser);
  plat::CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);

  const std::u16string url =
      plat::utf8::ToUtf16("file://" PLEXO_SOURCE_DIR "/examples/orders.pxm") +
      u"?_CurrentThreadID=Thread" + plat::HexText(GetCurrentThreadId());
  plat::CComVariant target(std::u16string_view{url});
  ASSERT_EQ(browser->Navigate2(&target, nullptr, nullptr, nullptr, nullptr), S_OK);
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        auto ids = sink->ids();
        return std::find(ids.begin(), ids.end(), DISPID_DOCUMENTCOMPLETE) != ids.end();
      },
      10000ms));
  EXPECT_EQ(sink->ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2,
                                              DISPID_DOCUMENTCOMPLETE}));

  plat::CComPtr<IDispatch> document;
  ASSERT_EQ(browser->get_Document(&document), S_OK);
  plat::web::Document* page = plat::web::Document::FromDispatch(document);
  ASSERT_NE(page, nullptr);
  plat::web::Element* element = page->GetElementById(u"dsOrders");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->TagName(), u"OBJECT");
  auto dataset = plat::ComQuery<IDataSetU>(element->Object());
  ASSERT_TRUE(dataset) << "the dataset control was not created";
  // It is live: it was loaded from its PARAMs and answers its surface.
  BOOL use_filter = 0;
  ASSERT_EQ(dataset->get_UseFilter(&use_filter), S_OK);
  EXPECT_NE(use_filter, 0);
  LONG rows = -1;
  ASSERT_EQ(dataset->get_CountRow(&rows), S_OK);
  EXPECT_EQ(rows, 0);
  // The converted page's other parts are there too: its META elements and buttons.
  EXPECT_NE(page->GetElementById(u"btnReload"), nullptr);
  EXPECT_EQ(page->GetElementById(u"btnReload")->Value(), u"Reload");
  bool err_lang = false;
  for (size_t i = 0; i < page->ElementCount(); ++i) {
    auto* e = page->Item(i);
    err_lang = err_lang || (e->TagName() == u"META" && e->GetAttribute(u"name") == u"err_lang");
  }
  EXPECT_TRUE(err_lang);

  sink->Clear();
  point->Unadvise(cookie);
  browser->Quit();
  SetGlobalPlexMapTree(nullptr);
  SetSharedRegistry(nullptr);
}

}  // namespace
