// Shared pieces of the frame tests: a plain window class, a provider that records its
// teardown, and a fixture that leaves no shared registry or mapping table behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/unknown.h"
#include "platform/sys/registry.h"
#include "platform/web/web_browser.h"
#include "platform/win/window.h"
#include "runtime/base/path_tree.h"
#include "runtime/convert/plexo_filter.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"
#include "testing/prompt_capture.h"

namespace framestest {

inline LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline HWND MakeWindow(HWND parent, int width = 400, int height = 300) {
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"FramesTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  return CreateWindowExW(0, u"FramesTestWindow", u"", style, 0, 0, width, height, parent, nullptr,
                         nullptr, nullptr);
}

// A provider that counts its teardowns.
class CountingProvider : public CFrameProvider {
 public:
  explicit CountingProvider(int* teardowns) : teardowns_(teardowns) {}
  HRESULT _ResouceFree() override {
    ++*teardowns_;
    return CFrameProvider::_ResouceFree();
  }

 private:
  int* teardowns_;
};

// The runtime control's window as far as frames need it: it removes closed frames and hands
// its frame events to the root provider.
inline CFrameManager* g_manager = nullptr;
inline CFrameProvider* g_root = nullptr;
inline LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFrameCloseMessage && g_manager) {
    g_manager->CloseFrameWindow(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  if (message == kFrameEventMessage && g_root) {
    return g_root->FireFrameEvent(static_cast<LONG>(wParam), lParam, 0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A control window (its class registered once) that is a child of `parent`.
inline HWND MakeControlWindow(HWND parent, int width, int height) {
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = u"FramesTestControl";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"FramesTestControl", u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                         parent, nullptr, nullptr, nullptr);
}

// The road a page host takes to frames: the form filter, the browser and the frame provider
// registered, and ".pxm" documents typed as form documents.
inline void RegisterRealRoad() {
  ASSERT_EQ(RegisterPlexoFilter(), S_OK);
  ASSERT_EQ(plat::web::RegisterWebBrowser(), S_OK);
  ASSERT_EQ(RegisterFrameProvider(), S_OK);
  ASSERT_EQ(plat::registry::WriteString(HKEY_CLASSES_ROOT, u".pxm", u"Content Type",
                                        u"application/x-plexos-xml"),
            ERROR_SUCCESS);
}

// What the runtime control sets up in its window: the frame manager with the shared mapping
// table, and the root provider connected to both.
struct RootFrame {
  explicit RootFrame(HWND control) : root(plat::MakeComObject<CFrameProvider>()) {
    g_manager = &manager;
    g_root = root.p;
    EXPECT_EQ(manager.AttachWindow(control, root), 0);
    manager.SetMainWindow(control);
    manager.PushWindow(control, manager.RegistryNode());
    EXPECT_EQ(manager.LoadPlexMap(nullptr, nullptr), 0);
    root->Initialize(reinterpret_cast<unsigned char*>(&manager), control);
    EXPECT_EQ(root->AttachProvider(), S_OK);
  }
  ~RootFrame() {
    root->_ResouceFree();
    g_root = nullptr;
  }
  CFrameManager manager;
  plat::CComPtr<CFrameProvider> root;
};

class FramesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(GetSharedRegistry(), nullptr) << "a frame manager was left behind";
    EXPECT_EQ(GetGlobalPlexMapTree(), nullptr);
  }
  testkit::PromptCapture prompts_;
};

}  // namespace framestest
