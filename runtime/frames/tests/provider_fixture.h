// A fixture with a runtime control's window, its frame manager and root provider, a fake
// browser class for the frames' browsers, and a helper that creates child frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/win/message_queue.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/tests/browser_fakes.h"
#include "runtime/frames/tests/frames_fixture.h"
#include "testing/live_objects.h"

namespace framestest {

class ProviderTest : public FramesTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterFrameProvider(), S_OK);
    ASSERT_EQ((plat::RegisterComClassOf<FakeBrowser>(CLSID_WebBrowser, u"Shell.Explorer.2",
                                                     u"Shell.Explorer", u"WebBrowser")),
              S_OK);
    top_ = MakeWindow(nullptr, 1000, 800);
    control_ = MakeControlWindow(top_, 801, 600);
    manager_ = std::make_unique<CFrameManager>();
    root_ = plat::MakeComObject<CFrameProvider>();
    g_manager = manager_.get();
    g_root = root_.p;
    ASSERT_EQ(manager_->AttachWindow(control_, root_), 0);
    manager_->SetMainWindow(control_);
    manager_->PushWindow(control_, manager_->RegistryNode());
    root_->Initialize(reinterpret_cast<unsigned char*>(manager_.get()), control_);
    ASSERT_EQ(root_->AttachProvider(), S_OK);
  }
  void TearDown() override {
    root_->_ResouceFree();
    g_root = nullptr;
    manager_.reset();
    g_manager = nullptr;
    root_.Release();
    DestroyWindow(top_);
    plat::win::PumpPending();
    FakeBrowser::loader = nullptr;
    plat::UnregisterComClass(CLSID_WebBrowser);
    plat::UnregisterComClass(CLSID_FrameProvider);
    EXPECT_EQ(testkit::SettledComObjects(), 0);
    FramesTest::TearDown();
  }

  // Creates a child frame of `parent` and answers its provider.
  CFrameProvider* Create(CFrameProvider* parent, const std::u16string& id,
                         const plat::CComVariant& type = {}, const plat::CComVariant& style = {},
                         const plat::CComVariant& show = {}, VARIANT_BOOL chain = 0,
                         HRESULT* result = nullptr) {
    plat::CComBSTR bid(id), src(u"page.pxm"), title(u"T " + id);
    plat::CComVariant t = type, s = style, w = show;
    HRESULT hr = parent->CreateFrame(bid, src, title, nullptr, nullptr, nullptr, nullptr,
                                     type.vt == VT_EMPTY ? nullptr : &t,
                                     style.vt == VT_EMPTY ? nullptr : &s,
                                     show.vt == VT_EMPTY ? nullptr : &w, chain);
    if (result) *result = hr;
    return Find(parent, id);
  }

  // The provider of the child frame `id` of `parent`, null when none.
  static CFrameProvider* Find(CFrameProvider* parent, const std::u16string& id) {
    HWND host = parent->FrameWindowHandle();
    WindowEntry* entry = FindWindowEntry(host);
    if (!entry) return nullptr;
    std::shared_ptr<CPathTree> tree = GetSharedRegistry();
    PathTreeEntry* e = nullptr;
    if (tree->FindChild(entry->node, id.c_str(), &e) != kPathFound) return nullptr;
    WindowNodeRecord* record = NodeRecord(static_cast<PathTreeNode*>(e->data));
    return record ? static_cast<CFrameProvider*>(record->object) : nullptr;
  }

  HWND top_ = nullptr;
  HWND control_ = nullptr;
  std::unique_ptr<CFrameManager> manager_;
  plat::CComPtr<CFrameProvider> root_;
};

}  // namespace framestest
