// The tab strip on a page: its Format grammar, the defaults, ActiveIndex and TabTitle with
// their errors, the DIVs shown and hidden in order, selection by click and by Left and Right
// with the two vetoes, Enable, and the property bag.
#include "inputctl/tab/tab_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;

TEST(TabFormatTest, Grammar) {
  struct Case {
    std::u16string_view format;
    std::vector<std::pair<std::u16string, std::u16string>> tabs;  // (div, title)
  };
  const Case kCases[] = {
      {u"<T>title=Tab1</T><T>title=Tab2</T><T>title=Tab3</T>",
       {{u"", u"Tab1"}, {u"", u"Tab2"}, {u"", u"Tab3"}}},
      {u"<T>divid=divA title=Orders</T><T>divid=divB,title='Order lines'</T>",
       {{u"divA", u"Orders"}, {u"divB", u"Order lines"}}},
      // Lower-case tag and mixed-case names read alike.
      {u"<t>DivId=d1;Title=One</t>", {{u"d1", u"One"}}},
      // An attribute inside the opening tag is ignored: one tab without a title.
      {u"<T title=Inner></T>", {{u"", u""}}},
      // An unquoted title with a blank keeps its first word.
      {u"<T>title=Two words</T>", {{u"", u"Two"}}},
      // An attribute outside any group belongs to the next tab; other tags are ignored.
      {u"<X>title=Early</X><T>divid=d</T>", {{u"d", u"Early"}}},
      {u"<T>title=\"q\\\"x\"</T>", {{u"", u"q\"x"}}},
      {u"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
    std::vector<TabInfo> tabs = ParseTabFormat(c.format);
    ASSERT_EQ(tabs.size(), c.tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
      EXPECT_EQ(tabs[i].m_strDivID, c.tabs[i].first);
      EXPECT_EQ(tabs[i].m_strTitle, c.tabs[i].second);
    }
  }
}

std::vector<std::u16string> Names(const plat::PropertyBag& bag) {
  std::vector<std::u16string> names;
  for (const auto& item : bag.items()) names.push_back(item.first);
  return names;
}

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuTabU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TabTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TabTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  CLuTabU* Make(std::vector<std::pair<std::u16string, std::u16string>> params,
                bool activate = true) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"tab"}});
    tab_ = plat::MakeComObject<CLuTabU>();
    e.SetObject(static_cast<ITabU*>(tab_.get()));
    tab_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ITabUEvents);
    CComPtr<IConnectionPoint> point;
    tab_->FindConnectionPoint(DIID__ITabUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(tab_.get())->Load(bag.get(), nullptr), S_OK);
    if (activate) {
      RECT r{0, 0, 300, 30};
      EXPECT_EQ(tab_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
      plat::win::PumpPending();
      UpdateWindow(tab_->ControlWindow());
    }
    return tab_.get();
  }
  Element& Div(const char16_t* id, const char16_t* tag = u"DIV") {
    return page_.AddElement(tag, {{u"id", id}});
  }
  LONG Active() {
    LONG n = 0;
    tab_->get_ActiveIndex(&n);
    return n;
  }
  void Key(WPARAM key) {
    MSG msg{tab_->ControlWindow(), WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_EQ(tab_->TranslateAccelerator(&msg), S_FALSE);
  }
  void ClickTab(size_t i) {
    const RECT& r = tab_->Tabs()[i].m_rcTab;
    SendMessageW(tab_->ControlWindow(), WM_LBUTTONDOWN, 0,
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuTabU> tab_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

TEST_F(TabTest, DefaultsAndActiveIndexErrors) {
  Make({});
  LONG count = 0;
  tab_->get_TabItemCount(&count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Active(), 1);
  CComBSTR title;
  tab_->get_TabTitle(0, &title);
  EXPECT_EQ(plat::BstrView(title), u"Tab1");
  // The tabs were painted left to right from the control's left edge.
  EXPECT_EQ(tab_->Tabs()[0].m_rcTab.left, 0);
  EXPECT_EQ(tab_->Tabs()[1].m_rcTab.left, tab_->Tabs()[0].m_rcTab.right);
  EXPECT_GT(tab_->Tabs()[0].m_rcTab.right, 20);

  for (LONG bad : {0L, 4L}) {
    EXPECT_EQ(tab_->put_ActiveIndex(bad), S_OK);
    LONG code = 0;
    tab_->get_ErrorCode(&code);
    EXPECT_EQ(code, kTabErrorIndex);
    EXPECT_EQ(Active(), 1);
  }
  CComBSTR msg;
  tab_->get_ErrorMsg(&msg);
  EXPECT_EQ(plat::BstrView(msg).substr(0, 13), u"[TTAB-50058] ");
  EXPECT_EQ(sink_->ids(), (std::vector<DISPID>{DISPID_TABEVT_OnError, DISPID_TABEVT_OnError}));
  sink_->Clear();
  CComBSTR none;
  tab_->get_TabTitle(3, &none);
  EXPECT_EQ(sink_->ids(), (std::vector<DISPID>{DISPID_TABEVT_OnError}));
  sink_->Clear();
  // The same value only redraws.
  tab_->put_ActiveIndex(1);
  EXPECT_TRUE(sink_->ids().empty());
  tab_->put_ActiveIndex(3);
  ASSERT_EQ(sink_->ids(), (std::vector<DISPID>{DISPID_TABEVT_OnSelChanged}));
  EXPECT_EQ(sink_->calls()[0].args[0].lVal, 3);
}

TEST_F(TabTest, FormatKeepsSelectionAndEmptyKeepsTabs) {
  Make({{u"Format", u"<T>title=A</T><T>title=B</T><T>title=C</T>"}, {u"ActiveIndex", u"3"}});
  EXPECT_EQ(Active(), 3);
  sink_->Clear();
  tab_->put_Format(CComBSTR(u""));
  EXPECT_EQ(tab_->Tabs().size(), 3u);
  tab_->put_Format(CComBSTR(u"<T>title=X</T>"));
  EXPECT_EQ(tab_->Tabs().size(), 1u);
  EXPECT_EQ(Active(), 3);  // kept past the last tab
  EXPECT_TRUE(sink_->ids().empty());
}

TEST_F(TabTest, DivsShownAndHiddenInOrder) {
  Element& d1 = Div(u"d1");
  Element& d2 = Div(u"d2");
  Element& d3 = Div(u"d3");
  Make({{u"Format", u"<T>divid=d1 title=A</T><T>divid=d2 title=B</T><T>divid=d3 title=C</T>"}});
  // Activation shows tab 1's DIV without an event.
  EXPECT_EQ(d1.Style().Writes(),
            (std::vector<std::u16string>{u"display=none", u"visibility=inherit", u"display="}));
  EXPECT_EQ(d2.Style().Writes(), (std::vector<std::u16string>{u"visibility=hidden"}));
  EXPECT_TRUE(sink_->ids().empty());
  for (Element* d : {&d1, &d2, &d3}) d->Style().ClearWrites();
  tab_->put_ActiveIndex(2);
  EXPECT_EQ(d1.Style().Writes(), (std::vector<std::u16string>{u"visibility=hidden"}));
  EXPECT_EQ(d3.Style().Writes(), (std::vector<std::u16string>{u"visibility=hidden"}));
  EXPECT_EQ(d2.Style().Writes(),
            (std::vector<std::u16string>{u"display=none", u"visibility=inherit", u"display="}));
  EXPECT_EQ(d2.Style().Display(), u"");
  EXPECT_EQ(d2.Style().Visibility(), u"inherit");
  EXPECT_TRUE(d1.Style().Hidden());
  EXPECT_EQ(sink_->ids(), (std::vector<DISPID>{DISPID_TABEVT_OnSelChanged}));
}

TEST_F(TabTest, SpanOrMissingDivIsReportedAndOthersStillProcessed) {
  Div(u"s1", u"SPAN");
  Element& d2 = Div(u"d2");
  Make({{u"Format", u"<T>divid=s1 title=A</T><T>divid=d2 title=B</T>"}});
  LONG code = 0;
  tab_->get_ErrorCode(&code);
  EXPECT_EQ(code, kTabErrorNoDiv);
  CComBSTR msg;
  tab_->get_ErrorMsg(&msg);
  std::u16string text(plat::BstrView(msg));
  EXPECT_EQ(text.substr(0, 13), u"[TTAB-50037] ");
  EXPECT_EQ(text.substr(text.size() - 12), u"\n<Div> ID=s1");
  EXPECT_EQ(d2.Style().Writes(), (std::vector<std::u16string>{u"visibility=hidden"}));
}

TEST_F(TabTest, ClickAndKeysAskBeforeSelecting) {
  Make({});
  // A refusal by CanSelChange stops PreSelChangeNotify.
  sink_->SetAnswer(DISPID_TABEVT_CanSelChange, CComVariant(false));
  ClickTab(2);
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(sink_->ids(), (std::vector<DISPID>{DISPID_TABEVT_CanSelChange}));
  EXPECT_EQ(sink_->calls()[0].args[0].lVal, 1);
  sink_->Clear();
  // Only the low 16 bits count: 0x10000 refuses, as does a PreSelChangeNotify 0.
  sink_->SetAnswer(DISPID_TABEVT_CanSelChange, CComVariant(LONG{0x10000}));
  ClickTab(2);
  EXPECT_EQ(Active(), 1);
  sink_->SetAnswer(DISPID_TABEVT_CanSelChange, CComVariant(LONG{1}));
  sink_->SetAnswer(DISPID_TABEVT_PreSelChangeNotify, CComVariant(LONG{0}));
  sink_->Clear();
  Key(VK_RIGHT);
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(sink_->ids(),
            (std::vector<DISPID>{DISPID_TABEVT_CanSelChange, DISPID_TABEVT_PreSelChangeNotify}));
  EXPECT_EQ(sink_->calls()[1].args[0].lVal, 2);
  // Allowed: the click selects and tells.
  sink_->SetAnswer(DISPID_TABEVT_PreSelChangeNotify, CComVariant());
  sink_->Clear();
  ClickTab(2);
  EXPECT_EQ(Active(), 3);
  EXPECT_EQ(sink_->ids().back(), DISPID_TABEVT_OnSelChanged);
  // Clicking the selected tab does nothing; Left from the first tab and Right from the last
  // ask nothing.
  sink_->Clear();
  ClickTab(2);
  Key(VK_RIGHT);
  EXPECT_TRUE(sink_->ids().empty());
  Key(VK_LEFT);
  EXPECT_EQ(Active(), 2);
  Key(VK_LEFT);
  Key(VK_LEFT);
  EXPECT_EQ(Active(), 1);
  // Disabled: neither clicks nor arrow keys select.
  tab_->put_Enable(VARIANT_FALSE);
  sink_->Clear();
  ClickTab(1);
  Key(VK_RIGHT);
  EXPECT_EQ(Active(), 1);
  EXPECT_TRUE(sink_->ids().empty());
}

TEST_F(TabTest, BagSavesOnlyWhatChanged) {
  Make({});
  ClickTab(2);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(static_cast<IPersistPropertyBag*>(tab_.get())->Save(bag.get(), TRUE, TRUE), S_OK);
  ASSERT_EQ(Names(*bag), (std::vector<std::u16string>{u"ActiveIndex"}));
  CComVariant value;
  bag->Read(u"ActiveIndex", &value, nullptr);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 3);
  tab_->put_ShowFocus(VARIANT_TRUE);
  tab_->put_BackColor(CComBSTR(u"#FF0000"));
  auto bag2 = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(tab_.get())->Save(bag2.get(), TRUE, TRUE);
  EXPECT_EQ(Names(*bag2),
            (std::vector<std::u16string>{u"BackColor", u"ActiveIndex", u"ShowFocus"}));
}

}  // namespace
