#include "runtime/frames/frame_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/sys/thread.h"
#include "platform/web/content_filter.h"
#include "platform/win/message_queue.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/navigation.h"
#include "runtime/frames/tests/browser_fakes.h"
#include "runtime/frames/tests/frames_fixture.h"
#include "runtime/frames/tests/provider_fixture.h"
#include "testing/script_sink.h"

namespace {

using framestest::FakeBrowser;
using framestest::FakePage;
using testkit::RecordingScriptSink;

using framestest::g_manager;
using framestest::g_root;

std::u16string Marker() { return ThreadMarker(GetCurrentThreadId()); }

std::vector<std::u16string> Texts(const RecordingScriptSink& sink) {
  std::vector<std::u16string> out;
  for (const auto& call : sink.calls()) {
    std::u16string line;
    for (const auto& a : call.args) {
      if (!line.empty()) line += u"|";
      line += a.vt == VT_BSTR ? std::u16string(a.bstrVal) : u"?";
    }
    out.push_back(line);
  }
  return out;
}

using FrameProviderTest = framestest::ProviderTest;

TEST_F(FrameProviderTest, CreateFrameConvertsItsOptions) {
  CFrameProvider* tool = Create(root_, u"tool", plat::CComVariant(u"TOOL"),
                                plat::CComVariant(u"BORDER;SYSMENU"), plat::CComVariant(LONG{7}));
  ASSERT_NE(tool, nullptr);
  HWND w = tool->FrameWindowHandle();
  EXPECT_EQ(tool->FrameWindowObject()->FrameType(), kFrameTypeTool);
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_BORDER);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_SYSMENU);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(tool->ShowCommand(), 5u);
  EXPECT_EQ(plat::win::WindowText(w), u"T tool");
  EXPECT_EQ(GetParent(w), control_);

  CFrameProvider* hidden = Create(root_, u"hidden", plat::CComVariant(u"XYZ"), {},
                                  plat::CComVariant(u"XYZ"));
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->FrameWindowObject()->FrameType(), kFrameTypeWindow);
  EXPECT_FALSE(IsWindowVisible(hidden->FrameWindowHandle()));
  // The browser went into the frame and navigated with the thread marker.
  ASSERT_FALSE(FakeBrowser::live.empty());
  EXPECT_EQ(FakeBrowser::live.back()->navigations.back(), u"page.pxm?" + Marker());
  EXPECT_EQ(FakeBrowser::live.back()->site.p, static_cast<IUnknown*>(static_cast<IFrameProvider*>(hidden)));
}

TEST_F(FrameProviderTest, FrameIdsAreUniqueUnderOneParentAndBoundedInLength) {
  auto errors = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  root_->SetEvent(plat::CComBSTR(u"OnError"), errors);
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  HRESULT hr = S_OK;
  EXPECT_EQ(Create(root_, u"a", {}, {}, {}, 0, &hr), a);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(Texts(*errors), std::vector<std::u16string>{u"No name|Frame ID가 중복 됩니다."});
  EXPECT_NE(Create(a, u"a"), nullptr);  // the same id under another parent

  std::u16string id64(64, u'x');
  EXPECT_EQ(Create(root_, id64, {}, {}, {}, 0, &hr), nullptr);
  EXPECT_EQ(hr, S_OK);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].caption, u"CreateFrame-FrameID SizeOver");
  EXPECT_EQ(prompts_.Records()[0].text, u"CreateFrame-FrameID 길이가 64 이상이 될 수 없습니다.");
  EXPECT_NE(Create(root_, std::u16string(63, u'y')), nullptr);
}

TEST_F(FrameProviderTest, SetEventKeywordsAndTheEventsFired) {
  auto handler = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->SetEvent(plat::CComBSTR(u"OnCreate;OnDoc"), handler), S_OK);  // 6: nothing
  // 1 OR 2 would name OnError, but the text has 16 characters: the length check refuses it.
  EXPECT_EQ(a->SetEvent(plat::CComBSTR(u"OnClose;OnCreate"), handler), S_FALSE);
  EXPECT_EQ(a->SetEvent(plat::CComBSTR(u"OnDoc;OnClose"), handler), S_OK);  // 5: nothing
  EXPECT_EQ(a->SetEvent(plat::CComBSTR(u"onerror"), handler), S_OK);
  EXPECT_EQ(a->SetEvent(plat::CComBSTR(u"OnWinStat"), handler), S_OK);
  EXPECT_EQ(a->SetEvent(plat::CComBSTR(u"OnDocOnDocOnDocOn"), handler), S_FALSE);
  EXPECT_EQ(prompts_.Records().back().caption, u"SetEvent-EventName SizeOver");
  EXPECT_EQ(a->SetEvent(nullptr, handler), E_INVALIDARG);

  a->FireFrameEvent(kFrameEventClose, 0, 0);   // no OnClose handler
  a->FireFrameEvent(kFrameEventError, 0, 21);
  a->FireFrameEvent(kFrameEventMinimize, 0, 0);
  a->FireFrameEvent(4, 0, 0);   // no such event type
  EXPECT_EQ(Texts(*handler),
            (std::vector<std::u16string>{u"a|HTTP 프로토콜 에러.", u"a|minimize"}));
  EXPECT_EQ(a->_EventProxy(kFrameEventNavigate, 0x1234, 0), S_OK);  // a number is no URL

  auto closing = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  a->SetEvent(plat::CComBSTR(u"OnClose"), closing);
  EXPECT_EQ(a->CloseFrame(), S_OK);
  plat::win::PumpPending();
  EXPECT_EQ(Texts(*closing), std::vector<std::u16string>{u"a"});
  EXPECT_EQ(FindWindowEntry(a == nullptr ? nullptr : control_)->kind, kControlWindow);
  EXPECT_EQ(HasChildFrame(control_, u"a"), 0);
}

TEST_F(FrameProviderTest, EventsChainToTheParentButNeverFromTheRoot) {
  auto parent_created = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  a->SetEvent(plat::CComBSTR(u"OnCreate"), parent_created);
  ASSERT_NE(Create(a, u"child", {}, {}, {}, VARIANT_TRUE), nullptr);
  ASSERT_NE(Create(a, u"quiet", {}, {}, {}, 0), nullptr);
  EXPECT_EQ(Texts(*parent_created), std::vector<std::u16string>{u"child"});

  // The root with the chain on: its host is the control window, which hands events back.
  root_->put_EventChainEnable(VARIANT_TRUE);
  EXPECT_EQ(root_->FireFrameEvent(kFrameEventActivate, 0, 0), 0);
  auto root_events = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  root_->SetEvent(plat::CComBSTR(u"OnWinStat"), root_events);
  root_->FireFrameEvent(kFrameEventActivate, 0, 0);
  EXPECT_EQ(Texts(*root_events), std::vector<std::u16string>{u"No name|activate"});
}

TEST_F(FrameProviderTest, FrameWindowCommandsBecomeFrameEvents) {
  CFrameProvider* a = Create(root_, u"a");
  CFrameProvider* b = Create(root_, u"b");
  ASSERT_TRUE(a && b);
  auto states = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  a->SetEvent(plat::CComBSTR(u"OnWinStat"), states);
  HWND w = a->FrameWindowHandle();
  plat::win::PumpPending();
  states->Clear();

  SendMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  plat::win::PumpPending();
  EXPECT_TRUE(IsIconic(w));
  SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  plat::win::PumpPending();
  EXPECT_FALSE(IsIconic(w));
  SendMessageW(w, WM_MOUSEACTIVATE, 0, 0);  // a click activates it in the frame manager
  plat::win::PumpPending();
  EXPECT_EQ(manager_->GetTopWindow(), w);
  EXPECT_EQ(Texts(*states), (std::vector<std::u16string>{u"a|minimize",
                                                         u"a|restore", u"a|activate"}));

  a->put_Title(plat::CComBSTR(u"Orders"));
  plat::CComBSTR title;
  a->get_Title(&title);
  EXPECT_EQ(title.view(), u"Orders");
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_CAPTION);
  plat::CComVariant caption(u"CAPTION"), nothing(u"");
  EXPECT_EQ(a->FrameModify(&caption, &nothing), S_OK);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_CAPTION);
  plat::CComVariant hide(u"HIDE");
  a->FrameShow(&hide);
  EXPECT_FALSE(IsWindowVisible(w));

  // The close box: OnClose, then the control removes the frame.
  auto closed = plat::MakeComObject<RecordingScriptSink>(IID_NULL);
  a->SetEvent(plat::CComBSTR(u"OnClose"), closed);
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  plat::win::PumpPending();
  EXPECT_EQ(Texts(*closed), std::vector<std::u16string>{u"a"});
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(root_->CloseFrame(), S_OK);  // the root stays
  plat::win::PumpPending();
  EXPECT_NE(FindWindowEntry(control_), nullptr);
  EXPECT_EQ(root_->CloseFrameAll(), S_OK);
  plat::win::PumpPending();
  EXPECT_EQ(HasChildFrame(control_, u"b"), 0);
}

TEST_F(FrameProviderTest, SrcUrlCarriesTheThreadMarker) {
  FakeBrowser* browser = FakeBrowser::live.back();  // the root's
  ASSERT_EQ(root_->put_srcUrl(nullptr), S_OK);
  EXPECT_EQ(browser->navigations.back(), u"about:blank");
  EXPECT_EQ(browser->written, std::vector<std::u16string>{kEmptyFramePage});

  root_->put_BaseLocation(plat::CComBSTR(u"http://app.example/forms/"));
  ASSERT_EQ(root_->put_srcUrl(plat::CComBSTR(u"orders.pxm")), S_OK);
  EXPECT_EQ(browser->navigations.back(), u"http://app.example/forms/orders.pxm?" + Marker());
  plat::CComBSTR base;
  root_->get_BaseLocation(&base);
  EXPECT_EQ(base.view(), u"http://app.example/forms/orders.pxm");
  root_->put_srcUrl(plat::CComBSTR(u"list.pxm?x=1"));
  EXPECT_EQ(browser->navigations.back(), u"http://app.example/forms/list.pxm?x=1&" + Marker());
  size_t before = browser->navigations.size();
  plat::CComBSTR marked(u"http://app.example/a.pxm?" + Marker());
  EXPECT_EQ(root_->put_srcUrl(marked), S_FALSE);
  EXPECT_EQ(browser->navigations.size(), before);
}

TEST_F(FrameProviderTest, NavigationCheck) {
  FakeBrowser* browser = FakeBrowser::live.back();
  plat::web::INavigationState& state = plat::web::GetNavigationState();
  EXPECT_EQ(&state, static_cast<plat::web::INavigationState*>(&FrameNavigationState()));
  state.Reset();
  EXPECT_TRUE(browser->FireBefore(u"http://app.example/x.htm") == false);
  EXPECT_EQ(state.Counter(), 1);
  EXPECT_EQ(state.Thread(), GetCurrentThreadId());
  browser->FireComplete();
  browser->FireComplete();  // never below 0
  EXPECT_EQ(state.Counter(), 0);

  // NavigateLock: once a document completed, later navigations are cancelled.
  root_->put_NavigateLock(VARIANT_TRUE);
  EXPECT_TRUE(browser->FireBefore(u"http://app.example/next.htm"));
  root_->put_NavigateLock(0);
  EXPECT_FALSE(browser->FireBefore(u"http://app.example/next.htm"));
  EXPECT_FALSE(browser->FireBefore(u"javascript:void(0)"));
  EXPECT_EQ(browser->navigations.size(), 0u);  // neither one was navigated again

  int32_t renav = 0;
  const std::u16string m = Marker();
  struct Case {
    std::u16string url;
    int live;
    NavigationVerdict verdict;
    int32_t renav_after;
  };
  const Case cases[] = {
      {u"http://host/a.pxm?" + m, 9, NavigationVerdict::kProceed, 0},
      {u"http://app.example/a.htm", 9, NavigationVerdict::kProceed, 0},
      {u"http://host/a.pxm", 1, NavigationVerdict::kProceed, 0},
      {u"http://host/a.pxm", 9, NavigationVerdict::kRenavigate, 1},
      {u"http://host/a.pxm", 9, NavigationVerdict::kRenavigate, 2},
      {u"http://host/a.pxm", 9, NavigationVerdict::kProceed, 0},  // the third time goes
      {u"javascript:void(0)", 9, NavigationVerdict::kIgnore, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    EXPECT_EQ(CheckNavigation(c.url, m, c.live, &renav), c.verdict);
    EXPECT_EQ(renav, c.renav_after);
  }
}

TEST_F(FrameProviderTest, GetFrameBindsThePageWindowAndItsOpener) {
  FakePage parent_page, child_page, next_page;
  CFrameProvider* a = Create(root_, u"a");
  ASSERT_NE(a, nullptr);
  CFrameProvider* b = Create(a, u"b");
  ASSERT_NE(b, nullptr);
  plat::CComPtr<IDispatch> got;
  ASSERT_EQ(a->GetFrame(plat::CComVariant(static_cast<IDispatch*>(parent_page.window.p)), &got.p), S_OK);
  EXPECT_EQ(got.p, static_cast<IDispatch*>(static_cast<IFrameProvider*>(a)));
  EXPECT_TRUE(parent_page.calls.empty());  // the root page bound nothing: no opener
  got.Release();
  ASSERT_EQ(b->GetFrame(plat::CComVariant(static_cast<IDispatch*>(child_page.window.p)), &got.p), S_OK);
  ASSERT_EQ(child_page.calls.size(), 2u);
  EXPECT_EQ(child_page.calls[0].name, u"execScript");
  EXPECT_EQ(child_page.calls[1].name, u"_self_register");
  EXPECT_EQ(child_page.calls[1].args[0].pdispVal, parent_page.window.p);
  plat::CComPtr<IDispatch> opener;
  EXPECT_EQ(b->get_opener(&opener.p), S_OK);
  EXPECT_EQ(opener.p, parent_page.window.p);
  got.Release();
  EXPECT_EQ(b->GetFrame(plat::CComVariant(LONG{5}), &got.p), S_OK);  // no object: no binding
  EXPECT_NE(got.p, nullptr);

  // Leaving the page: it loses its opener and the frame forgets it.
  FakeBrowser* browser = nullptr;
  for (FakeBrowser* f : FakeBrowser::live) {
    if (f->site.p == static_cast<IUnknown*>(static_cast<IFrameProvider*>(b))) browser = f;
  }
  ASSERT_NE(browser, nullptr);
  browser->FireBefore(u"http://app.example/b2.htm");
  ASSERT_EQ(child_page.calls.size(), 3u);
  EXPECT_EQ(child_page.calls[2].args[0].lVal, 0);
  plat::CComPtr<IDispatch> window;
  b->get_window(&window.p);
  EXPECT_EQ(window.p, nullptr);  // the fake document has no parentWindow
}

TEST_F(FrameProviderTest, DialogFrameReturnsTheValueItsPageSet) {
  FakeBrowser::loader = [](FakeBrowser& browser, const std::u16string& url) {
    if (url.find(u"dialog.pxm") == std::u16string::npos) return;
    // The dialog's page: it stores its answer and closes its frame.
    plat::CComPtr<IFrameProvider> frame = plat::ComQuery<IFrameProvider>(browser.site.p);
    frame->SetReturnValue(plat::CComVariant(u"chosen"));
    frame->CloseFrame();
  };
  plat::CComBSTR id(u"dlg"), src(u"dialog.pxm"), title(u"Pick");
  VARIANT no_text;
  VariantInit(&no_text);
  no_text.vt = VT_BSTR;
  no_text.bstrVal = nullptr;
  VARIANT cx = no_text, cy = no_text;
  plat::CComVariant result;
  ASSERT_EQ(root_->get_CreateDialogFrame2(id, src, title, nullptr, nullptr, &cx, &cy, nullptr,
                                          &result),
            S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"chosen");
  plat::win::PumpPending();  // the control removes the dialog's frame
  EXPECT_EQ(HasChildFrame(control_, u"dlg"), 0);

  // Without SetReturnValue the answer is empty.
  FakeBrowser::loader = [](FakeBrowser& browser, const std::u16string&) {
    plat::ComQuery<IFrameProvider>(browser.site.p)->CloseFrame();
  };
  plat::CComVariant none(LONG{3});
  ASSERT_EQ(root_->get_CreateDialogFrame2(id, src, title, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &none),
            S_OK);
  EXPECT_EQ(none.vt, VT_EMPTY);
  plat::win::PumpPending();
}

}  // namespace
