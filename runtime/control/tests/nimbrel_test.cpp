// The runtime control: its window set-up and teardown, the process-wide hook and broker
// settings, the outer window, the client area and the runtime's registration.
#include "runtime/control/nimbrel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/com/class_registry.h"
#include "platform/sys/registry.h"
#include "platform/sys/thread.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/control/tests/control_fixture.h"
#include "runtime/frames/frame_registry.h"
#include "runtime/http/http_wire.h"

namespace {

using controltest::ControlTest;
using controltest::HostedControl;

class NimbrelTest : public ControlTest {};

TEST_F(NimbrelTest, SetUpBuildsTheRuntimeOfItsWindowOnceAndTellsScript) {
  HostedControl c;
  plat::CComPtr<IDispatch> provider;
  EXPECT_EQ(c.control->get_Provider(&provider.p), E_NOINTERFACE);  // before the set-up
  c.Site();
  ASSERT_EQ(c.Activate(top_), S_OK);
  HWND window = c.control->ControlWindow();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_TRUE(c.control->SetUpDone());
  EXPECT_EQ(c.CreateCompleteCount(), 1);

  // The style: a child without caption, clipping its siblings.
  LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_TRUE(style & WS_CLIPSIBLINGS);
  EXPECT_FALSE(style & WS_CLIPCHILDREN);
  EXPECT_FALSE((style & WS_CAPTION) == WS_CAPTION);

  // The provider, the registry entries, the mapping table and the hook.
  ASSERT_EQ(c.control->get_Provider(&provider.p), S_OK);
  EXPECT_NE(provider.p, nullptr);
  WindowEntry* entry = FindWindowEntry(window);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, kControlWindow);
  EXPECT_EQ(GetWindowObject(window), static_cast<IFrameProvider*>(c.control->RootProvider()));
  PathTreeEntry* thread = nullptr;
  EXPECT_EQ(GetSharedRegistry()->FindByPath(u"/__NIMBREL_THREAD__",
                                            RegistryHexName(GetCurrentThreadId()).c_str(), &thread),
            kPathFound);
  EXPECT_NE(GetGlobalPlexMapTree(), nullptr);
  EXPECT_NE(CNimbrel::WindowHook(), nullptr);
  CFrameManager* manager = c.control->Manager();
  EXPECT_EQ(manager->MainWindow(), window);
  EXPECT_EQ(manager->GetTopWindow(), window);
  EXPECT_EQ(c.control->RootProvider()->FrameWindowHandle(), window);

  // A second WM_CREATE (the window of a client area made afterwards) does nothing.
  VARIANT parent;
  VariantInit(&parent);
  parent.vt = VT_BYREF;
  parent.byref = top_;
  ASSERT_EQ(
      c.control->CreateClientArea(plat::CComBSTR(u"later.pxm"), plat::CComBSTR(u"Area"), &parent),
      S_OK);
  EXPECT_EQ(c.CreateCompleteCount(), 1);
  EXPECT_EQ(c.control->Manager(), manager);
  EXPECT_EQ(c.control->ControlWindow(), window);
  plat::CComBSTR src;
  c.control->get_src(&src);
  EXPECT_EQ(src.view(), u"later.pxm");

  // Teardown with the window: the registry and the hook go with the last control.
  c.Close();
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(NimbrelTest, BaseUrlIsComposedFromTheHostPageLocation) {
  struct Case {
    std::u16string_view page;
    std::u16string_view base;
  };
  constexpr Case kCases[] = {
      {u"http://app.example.com/forms/main.html", u"http://app.example.com/forms/main.html"},
      {u"http://app.example.com:8080/forms/main.html",
       u"http://app.example.com:8080/forms/main.html"},
      {u"http://h/a.html?x=1#top", u"http://h/a.html"},
      {u"file:///home/u/forms/a.pxm", u"file:///home/u/forms/a.pxm"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(k.page));
    HostedControl c(k.page);
    c.Site();
    ASSERT_EQ(c.Activate(top_), S_OK);
    EXPECT_EQ(c.control->BaseUrl(), k.base);
    plat::CComBSTR base;
    ASSERT_EQ(c.control->RootProvider()->get_BaseLocation(&base), S_OK);
    EXPECT_EQ(base.view(), k.page);
  }
}

TEST_F(NimbrelTest, TwoControlsShareOneHookUntilTheLastGoes) {
  const size_t hooks_before = plat::win::LiveHookCount();
  auto first = std::make_unique<HostedControl>(u"http://a/one.html");
  auto second = std::make_unique<HostedControl>(u"http://a/two.html");
  first->Site();
  second->Site();
  ASSERT_EQ(first->Activate(top_), S_OK);
  ASSERT_EQ(second->Activate(top_), S_OK);
  EXPECT_EQ(CNimbrel::LiveControls(), 2);
  EXPECT_EQ(plat::win::LiveHookCount(), hooks_before + 1);
  HHOOK hook = CNimbrel::WindowHook();
  ASSERT_NE(hook, nullptr);
  // Each control registered its own window under the one shared registry.
  EXPECT_NE(FindWindowEntry(first->control->ControlWindow()), nullptr);
  EXPECT_NE(FindWindowEntry(second->control->ControlWindow()), nullptr);

  first.reset();
  EXPECT_EQ(CNimbrel::WindowHook(), hook);
  EXPECT_NE(GetSharedRegistry(), nullptr);
  second.reset();
  EXPECT_EQ(CNimbrel::WindowHook(), nullptr);
  EXPECT_EQ(plat::win::LiveHookCount(), hooks_before);
}

TEST_F(NimbrelTest, PortAndBrokerHostAreProcessWide) {
  HostedControl a, b;
  ASSERT_EQ(a.control->put_port(50123), S_OK);
  LONG port = 0;
  ASSERT_EQ(b.control->get_port(&port), S_OK);
  EXPECT_EQ(port, 50123);
  EXPECT_EQ(BrokerPort(), 50123);

  char name[256] = {};
  gethostname(name, sizeof name - 1);
  struct Case {
    std::u16string_view type;
    std::string host;  // empty: unchanged
  };
  const Case kCases[] = {
      {u"localhost", "localhost"}, {u"localaddr", "127.0.0.1"}, {u"LOCALHOST", ""},
      {u"hostname", name},         {u"HostName", ""},           {u"other", ""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(k.type));
    SetBrokerHostText("before.example");
    ASSERT_EQ(a.control->put_BrokerType(plat::CComBSTR(k.type)), S_OK);
    EXPECT_EQ(BrokerHostText(), k.host.empty() ? "before.example" : k.host);
    plat::CComBSTR kept;
    a.control->get_BrokerType(&kept);
    EXPECT_EQ(kept.view(), k.type);
  }
}

TEST_F(NimbrelTest, OuterWindowMovesIntoTheManagerAndThePageWindowReplacesIt) {
  plat::web::Document other;
  plat::CComPtr<IDispatch> early = other.WindowDispatch();

  // Without a reachable page the early window stays, kept by the manager.
  {
    HostedControl c;
    ASSERT_EQ(c.control->put_OuterWindow(early), S_OK);
    ASSERT_EQ(c.Activate(top_), S_OK);
    ASSERT_NE(c.control->Manager(), nullptr);
    EXPECT_EQ(c.control->Manager()->OuterWindow(), early.p);
    plat::CComPtr<IDispatch> read;
    ASSERT_EQ(c.control->get_OuterWindow(&read.p), S_OK);
    EXPECT_EQ(read.p, early.p);
  }
  // With the host page reachable, its window replaces it.
  {
    HostedControl c;
    ASSERT_EQ(c.control->put_OuterWindow(early), S_OK);
    plat::CComPtr<IDispatch> read;
    ASSERT_EQ(c.control->get_OuterWindow(&read.p), S_OK);
    EXPECT_EQ(read.p, early.p);  // kept by the control before the set-up
    c.Site();
    ASSERT_EQ(c.Activate(top_), S_OK);
    read.Release();
    ASSERT_EQ(c.control->get_OuterWindow(&read.p), S_OK);
    EXPECT_EQ(read.p, c.page.WindowDispatch().p);
    EXPECT_EQ(c.control->Manager()->OuterWindow(), read.p);
  }
}

TEST_F(NimbrelTest, ProviderThatCannotBeCreatedFailsTheWindowWithItsBox) {
  ASSERT_EQ(plat::UnregisterComClass(CLSID_FrameProvider), S_OK);
  HostedControl c;
  c.Site();
  c.Activate(top_);
  EXPECT_FALSE(c.control->SetUpDone());
  EXPECT_TRUE(FAILED(c.control->SetUpResult()));
  EXPECT_EQ(c.CreateCompleteCount(), 0);
  auto boxes = prompts_.Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Failed Create Nimbrel\r\n");
  EXPECT_EQ(boxes[0].caption, u"");
  EXPECT_EQ(GetSharedRegistry(), nullptr);
}

TEST_F(NimbrelTest, ClientAreaSizeChangesReachTheControlThroughTheHook) {
  HostedControl c;
  c.Site();
  ASSERT_EQ(c.Activate(top_), S_OK);
  HWND area_parent = controltest::MakeTopWindow(500, 400);
  VARIANT parent;
  VariantInit(&parent);
  parent.vt = VT_BYREF;
  parent.byref = area_parent;
  ASSERT_EQ(c.control->CreateClientArea(plat::CComBSTR(u"a.pxm"), plat::CComBSTR(u"T"), &parent),
            S_OK);
  plat::win::PumpPending();
  // The area's window forwards to the control's window (its registered client area).
  ClientAreaRecord* area = FindClientArea(area_parent);
  ASSERT_NE(area, nullptr);
  HWND forward = area->forward;
  plat::win::MessageLog log(
      [&](const plat::win::LoggedMessage& m) { return m.message == WM_SIZE && m.hwnd == forward; });
  SendMessageW(area_parent, WM_SIZE, 0, MAKELPARAM(320, 240));
  plat::win::PumpPending();
  auto sizes = log.Entries();
  ASSERT_FALSE(sizes.empty());
  EXPECT_TRUE(sizes.back().posted);
  EXPECT_EQ(sizes.back().lParam, static_cast<LPARAM>(MAKELPARAM(320, 240)));
  c.Close();
  DestroyWindow(area_parent);
}

TEST_F(NimbrelTest, RegistrationNamesTheContentTypesAndTheFullPageHandler) {
  struct Case {
    const char* path;
    const char* type;
    bool full_page;
  };
  constexpr Case kCases[] = {
      {"/forms/a.pxm", "application/x-plexos-xml", true},
      {"/forms/a.PXD", "application/x-plexos-deflate", true},
      {"/maps/t.ktm", "application/x-korvane-transmap", false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(plat::web::ContentTypeOfPath(k.path), k.type);
    CLSID handler{};
    EXPECT_EQ(plat::web::FindFullPageHandler(k.type, k.path, &handler), k.full_page);
    if (k.full_page) {
      EXPECT_EQ(handler, CLSID_Nimbrel);
    }
  }
  EXPECT_EQ(plat::registry::ReadString(HKEY_CLASSES_ROOT, u".pxm", u""),
            std::u16string(kNimbrelProgId));
  const std::u16string key = u"CLSID\\" + plat::GuidToText(CLSID_Nimbrel);
  EXPECT_EQ(plat::registry::ReadString(HKEY_CLASSES_ROOT, key + u"\\MiscStatus\\1", u""),
            u"131473");
  CLSID by_progid{};
  EXPECT_EQ(CLSIDFromProgID(kNimbrelProgId, &by_progid), S_OK);
  EXPECT_EQ(by_progid, CLSID_Nimbrel);
}

}  // namespace

namespace {

TEST_F(NimbrelTest, KeyMapsSeeKeysFirstAndSwallowThemUnlessTheyContinue) {
  HostedControl c;
  c.Site();
  ASSERT_EQ(c.Activate(top_), S_OK);
  auto stop = plat::MakeComObject<testkit::RecordingScriptSink>(IID_NULL);
  auto go_on = plat::MakeComObject<testkit::RecordingScriptSink>(IID_NULL);
  CFrameManager* manager = c.control->Manager();
  ASSERT_EQ(manager->KeyMaps().Add(u"F5", 0, stop), 1);
  ASSERT_EQ(manager->KeyMaps().Add(u"F6", 1, go_on), 1);
  constexpr WPARAM kF5 = 0x74, kF6 = 0x75;
  auto press = [&](WPARAM key) {
    BYTE state[256] = {};
    state[key] = 0x80;
    SetKeyboardState(state);
    MSG msg{};
    msg.hwnd = c.control->ControlWindow();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    HRESULT hr = c.control->TranslateAccelerator(&msg);
    msg.message = WM_KEYUP;
    BYTE up[256] = {};
    SetKeyboardState(up);
    c.control->TranslateAccelerator(&msg);
    return hr;
  };
  // A key map without continue runs its function and leaves the key to the container.
  EXPECT_EQ(press(kF5), S_FALSE);
  EXPECT_EQ(stop->calls().size(), 1u);
  // With continue the key goes on to the control's own frame, which takes it.
  EXPECT_EQ(press(kF6), S_OK);
  EXPECT_EQ(go_on->calls().size(), 1u);
  EXPECT_EQ(stop->calls().size(), 1u);
  manager->KeyMaps().RemoveAll();
}

}  // namespace
