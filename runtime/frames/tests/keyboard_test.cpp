// Key maps and tab groups of frames, and a frame's keyboard routing: its key maps first, then
// its browser's accelerators.
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/key_routing.h"
#include "runtime/frames/tests/provider_fixture.h"
#include "runtime/host/tests/key_state.h"
#include "testing/script_sink.h"

namespace {

using framestest::FakeAccelerator;
using framestest::FakeBrowser;
using testkit::RecordingScriptSink;

constexpr int kF2 = 0x71;
constexpr int kF5 = 0x74;
constexpr int kF6 = 0x75;
constexpr int kF7 = 0x76;

class KeyboardTest : public framestest::ProviderTest {
 protected:
  // Holds the keys down as the runtime control's routing leaves them in the key-state table.
  void Press(std::initializer_list<int> codes) {
    held_.Down(codes);
    for (int c : codes) manager_->KeyState().SetKey(static_cast<UINT>(c), 1);
  }
  LONG Route(CFrameProvider* frame, UINT message, WPARAM key) {
    MSG msg{frame->FrameWindowHandle(), message, key, 0, 0, {0, 0}};
    return frame->FireFrameEvent(kFrameEventKeyboard, reinterpret_cast<LPARAM>(&msg), 0);
  }
  FakeBrowser* BrowserOf(CFrameProvider* frame) {
    return static_cast<FakeBrowser*>(frame->Browser());
  }

  HeldKeys held_;
};

TEST_F(KeyboardTest, AKeyMapSwallowsTheKeyOrLetsItGoOnToTheBrowser) {
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  auto accel = plat::MakeComObject<FakeAccelerator>();
  BrowserOf(a)->accelerator = static_cast<IOleInPlaceActiveObject*>(accel.p);
  auto swallow = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  auto pass = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  EXPECT_EQ(a->AddKeyMap(plat::CComBSTR(u"LCONTROL+F5"), swallow, VARIANT_FALSE), S_OK);
  EXPECT_EQ(a->AddKeyMap(plat::CComBSTR(u"F6"), pass, VARIANT_TRUE), S_OK);
  // The same combination again, a text that does not parse, no text.
  EXPECT_EQ(a->AddKeyMap(plat::CComBSTR(u"LCONTROL + F5"), pass, VARIANT_TRUE), S_FALSE);
  EXPECT_EQ(a->AddKeyMap(plat::CComBSTR(u"F5+NOSUCHKEY"), pass, VARIANT_TRUE), S_FALSE);
  EXPECT_EQ(a->AddKeyMap(nullptr, pass, VARIANT_TRUE), E_INVALIDARG);

  Press({VK_LCONTROL, kF5});
  EXPECT_EQ(Route(a, WM_KEYDOWN, kF5), 1);  // taken: the page never sees it
  EXPECT_EQ(swallow->calls().size(), 1u);
  EXPECT_EQ(accel->offered, 0);
  held_.Up({VK_LCONTROL, kF5});

  Press({kF6});
  EXPECT_EQ(Route(a, WM_KEYDOWN, kF6), 0);  // the function ran, the key goes on
  EXPECT_EQ(pass->calls().size(), 1u);
  EXPECT_EQ(accel->offered, 1);
  accel->answer = S_OK;  // the browser takes it as an accelerator
  EXPECT_EQ(Route(a, WM_SYSKEYDOWN, kF6), 1);
  EXPECT_EQ(pass->calls().size(), 2u);
  // Only key messages are routed.
  EXPECT_EQ(Route(a, WM_CHAR, u'x'), 0);
  EXPECT_EQ(pass->calls().size(), 2u);
  EXPECT_EQ(a->FireFrameEvent(kFrameEventKeyboard, 0, 0), 0);

  // A browser without accelerator handling takes every key.
  BrowserOf(a)->accelerator.Release();
  EXPECT_EQ(Route(a, WM_KEYUP, kF6), 1);
  held_.Up({kF6});

  EXPECT_EQ(a->DelKeyMap(plat::CComBSTR(u"F6")), S_OK);
  EXPECT_EQ(a->DelKeyMap(plat::CComBSTR(u"F6")), S_FALSE);
  EXPECT_EQ(a->DelKeyMap(nullptr), E_INVALIDARG);
  EXPECT_EQ(a->ClearKeyMap(), S_OK);
  // The provider let go of every function it held (the fixture counts live objects).
}

TEST_F(KeyboardTest, AKeyMapFunctionMayRemoveItsOwnKeyMap) {
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  auto self_removing = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  self_removing->SetObserver([&](const RecordingScriptSink::Call&) {
    a->DelKeyMap(plat::CComBSTR(u"F7"));
  });
  a->AddKeyMap(plat::CComBSTR(u"F7"), self_removing, VARIANT_FALSE);
  self_removing.Release();  // the key map holds the only reference
  Press({kF7});
  EXPECT_EQ(Route(a, WM_KEYDOWN, kF7), 1);
  EXPECT_EQ(Route(a, WM_KEYDOWN, kF7), 1);  // gone: the browser (no accelerators) takes it
}

TEST_F(KeyboardTest, GlobalKeyMapsBelongToTheRootFrame) {
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  auto f = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  EXPECT_EQ(a->AddGlobalKeyMap(plat::CComBSTR(u"F2"), f, VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(a->DelGlobalKeyMap(plat::CComBSTR(u"F2")), E_INVALIDARG);
  EXPECT_EQ(a->ClearGlobalKeyMap(), E_INVALIDARG);
  EXPECT_EQ(root_->AddGlobalKeyMap(plat::CComBSTR(u"F2"), f, VARIANT_FALSE), S_OK);
  EXPECT_EQ(root_->AddGlobalKeyMap(plat::CComBSTR(u"F2"), f, VARIANT_TRUE), S_FALSE);
  EXPECT_EQ(manager_->KeyMaps().Count(), 1);
  // The control's routing runs them through the same step as a frame's.
  Press({kF2});
  EXPECT_EQ(RunKeyMaps(manager_->KeyMaps(), manager_->KeyState()), kKeyMapTaken);
  EXPECT_EQ(f->calls().size(), 1u);
  // A key released behind the table's back no longer counts.
  held_.Up({kF2});
  EXPECT_EQ(RunKeyMaps(manager_->KeyMaps(), manager_->KeyState()), kKeyMapNoMatch);
  EXPECT_EQ(root_->DelGlobalKeyMap(plat::CComBSTR(u"F2")), S_OK);
  EXPECT_EQ(root_->AddGlobalKeyMap(plat::CComBSTR(u"F3"), f, VARIANT_TRUE), S_OK);
  EXPECT_EQ(root_->ClearGlobalKeyMap(), S_OK);
  EXPECT_EQ(manager_->KeyMaps().Count(), 0);
  // One left for the manager to let go of when it goes.
  EXPECT_EQ(root_->AddGlobalKeyMap(plat::CComBSTR(u"F4"), f, VARIANT_TRUE), S_OK);
}

TEST_F(KeyboardTest, TabGroupsAndTabIndex) {
  CFrameProvider* a = Create(root_, u"a");
  CFrameProvider* b = Create(root_, u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  plat::CComBSTR g(u"g"), h(u"h"), none(u"none");
  EXPECT_EQ(root_->AddTabGroup(g, b), S_OK);        // owned by b's window
  EXPECT_EQ(root_->AddTabGroup(h, nullptr), S_OK);  // no owner
  EXPECT_EQ(root_->AddTabGroup(h, nullptr), S_FALSE);
  EXPECT_EQ(root_->AddTabGroup(plat::CComBSTR(u""), nullptr), E_INVALIDARG);
  auto not_a_frame = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  EXPECT_EQ(root_->AddTabGroup(plat::CComBSTR(u"x"), not_a_frame), E_NOINTERFACE);

  EXPECT_EQ(a->ClearTabIndex(), S_OK);  // in no group: nothing happens
  EXPECT_EQ(a->put_TabIndex(h, 1), S_OK);
  EXPECT_EQ(a->put_TabIndex(g, 2), S_OK);  // leaves h first
  EXPECT_EQ(manager_->TabGroups().Members(h)->Count(), 0);
  EXPECT_EQ(manager_->TabGroups().Members(g)->Count(), 1);
  INT index = 0;
  EXPECT_EQ(a->get_TabIndex(none, &index), S_OK);  // the group named is not looked at
  EXPECT_EQ(index, 2);
  // A group that does not exist: refused, and the frame has already left g.
  EXPECT_EQ(a->put_TabIndex(none, 3), E_INVALIDARG);
  EXPECT_EQ(a->put_TabIndex(nullptr, 3), E_INVALIDARG);
  EXPECT_EQ(manager_->TabGroups().Members(g)->Count(), 0);
  a->get_TabIndex(nullptr, &index);
  EXPECT_EQ(index, -1);

  // Activating the owner makes its group current; script can also choose one.
  manager_->ActivateWindow(a->FrameWindowHandle());
  manager_->ActivateWindow(b->FrameWindowHandle());
  BSTR current = nullptr;
  EXPECT_EQ(a->get_ActiveTabGroup(&current), S_OK);
  EXPECT_EQ(std::u16string(current), u"g");
  SysFreeString(current);
  EXPECT_EQ(a->put_ActiveTabGroup(h), S_OK);
  EXPECT_EQ(a->get_ActiveTabGroup(&current), S_OK);
  EXPECT_EQ(std::u16string(current), u"h");
  SysFreeString(current);
  EXPECT_EQ(a->put_ActiveTabGroup(nullptr), E_INVALIDARG);

  // The step keys through script; without a text nothing is defined.
  ASSERT_EQ(plat::DispatchCallByName(a, u"TabKeyForwardDefine", DISPATCH_METHOD,
                                     {plat::CComVariant(u"LCONTROL+TAB")}, nullptr),
            S_OK);
  EXPECT_EQ(a->TabKeyBackwardDefine(nullptr), S_FALSE);
  held_.Down({VK_LCONTROL, VK_TAB});
  EXPECT_TRUE(manager_->TabGroups().IsForwardKeyDown());
  EXPECT_FALSE(manager_->TabGroups().IsBackwardKeyDown());

  // A frame that goes takes itself out of its group.
  EXPECT_EQ(b->put_TabIndex(h, 0), S_OK);
  EXPECT_EQ(manager_->TabGroups().Members(h)->Count(), 1);
  b->CloseFrame();
  plat::win::PumpPending();
  EXPECT_EQ(manager_->TabGroups().Members(h)->Count(), 0);
  EXPECT_EQ(root_->DelTabGroup(g), S_OK);
  EXPECT_EQ(root_->DelTabGroup(g), S_FALSE);
  EXPECT_EQ(root_->ClearTabGroup(), S_OK);
  EXPECT_EQ(manager_->TabGroups().GroupCount(), 0);
}

}  // namespace
