// Shared pieces of the runtime control's tests: a host page with the control on it, made
// active in a top-level window, and a fixture that leaves no registry, table or hook behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/sys/settings.h"
#include "platform/web/page.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/base/path_tree.h"
#include "runtime/control/nimbrel.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"

namespace controltest {

inline HWND MakeTopWindow(int width = 1000, int height = 700) {
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ControlTestTop";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"ControlTestTop", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width,
                         height, nullptr, nullptr, nullptr, nullptr);
}

// One runtime control on a host page of the given URL, with a recording script sink on its
// events. Activate() makes its window in the top window, which runs the set-up.
struct HostedControl {
  explicit HostedControl(
      std::u16string_view page_url = u"http://app.example.com:8080/forms/main.html") {
    page.SetUrl(page_url);
    element = &page.AddElement(u"OBJECT", {{u"id", u"runtime"}});
    control = plat::MakeComObject<CNimbrel>();
    sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__INimbrelEvents);
    plat::CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(control->FindConnectionPoint(DIID__INimbrelEvents, &point.p)) && point) {
      DWORD cookie = 0;
      point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    }
  }
  ~HostedControl() { Close(); }

  void Site() { control->SetClientSite(&element->Site()); }
  HRESULT Activate(HWND parent) {
    const RECT position{0, 0, 800, 600};
    return control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &position);
  }
  void Close() {
    if (!control) return;
    control->Close(OLECLOSE_NOSAVE);
    control->SetClientSite(nullptr);
    control.Release();
  }
  int CreateCompleteCount() const {
    int n = 0;
    for (const auto& call : sink->calls()) n += call.id == DISPID_NIMBREL_OnCreateComplete;
    return n;
  }

  plat::web::Document page;
  plat::web::Element* element = nullptr;
  plat::CComPtr<CNimbrel> control;
  plat::CComPtr<testkit::RecordingScriptSink> sink;
};

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterNimbrel(), S_OK);
    ASSERT_EQ(plat::web::RegisterWebBrowser(), S_OK);
    top_ = MakeTopWindow();
  }
  void TearDown() override {
    DestroyWindow(top_);
    plat::win::PumpPending();
    EXPECT_EQ(GetSharedRegistry(), nullptr) << "a frame manager was left behind";
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);
    EXPECT_EQ(CNimbrel::WindowHook(), nullptr);
    EXPECT_EQ(CNimbrel::LiveControls(), 0);
  }
  HWND top_ = nullptr;
  testkit::PromptCapture prompts_;
  plat::settings::ScopedSetting port_{"broker_port", "50001"};
  plat::settings::ScopedSetting host_{"broker_host", "127.0.0.1"};
};

}  // namespace controltest
