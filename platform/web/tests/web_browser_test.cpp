// The page host: a navigation's events in the browser's order, Cancel in BeforeNavigate2, a
// page that fails to load, the page model it builds (OBJECT controls created by class,
// sited and loaded from their PARAMs; form elements and their change notices), the content
// filter road, window.external and WindowClosing.
#include "platform/web/web_browser.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/com/property_bag.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/content_filter.h"
#include "platform/web/page_scroll.h"
#include "platform/web/page_site_object.h"
#include "platform/web/url_loader.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/xml/html_parser.h"
#include "testing/loopback_server.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::CWebBrowser;
using plat::web::Document;
using plat::web::Element;
using testkit::RecordingScriptSink;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A control that tells what its container does to it.
constexpr CLSID kProbeClsid = plat::GuidFromLiteral("5B1D7E60-2C1A-4D3E-9F00-0A1B2C3D4E51");
class ProbeControl : public plat::ComObject<plat::DispatchImpl<ProbeControl>,
                                            plat::web::PageSiteObject, IPersistPropertyBag> {
 public:
  plat::web::ClientSite* site = nullptr;

  HRESULT GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = kProbeClsid;
    return S_OK;
  }
  HRESULT Close(DWORD) override {
    Log().push_back("close");
    return S_OK;
  }
  HRESULT InitNew() override {
    Log().push_back("initnew");
    return S_OK;
  }
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
    std::string text = "load";
    for (const char16_t* name : {u"Alpha", u"beta", u"Missing"}) {
      CComVariant value;
      if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) {
        const std::string read = plat::utf8::FromUtf16(plat::BstrView(value.bstrVal));
        text += " " + plat::utf8::FromUtf16(name) + "=" + read;
        // A value the page also offers as it holds it.
        const auto* page_bag = dynamic_cast<const plat::PropertyBag*>(bag);
        if (const plat::SharedUtf8* source = page_bag ? page_bag->Source(name) : nullptr)
          text += source->text == read ? " (shared)" : " (other)";
      }
    }
    // The site is there while the control loads, with the page behind it.
    if (site && site->GetDocument()) text += " sited";
    Log().push_back(text);
    return S_OK;
  }
  HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

  HRESULT get_Kind(BSTR* out) {
    *out = plat::AllocBstr(u"probe");
    return S_OK;
  }
  static std::span<const plat::DispMember<ProbeControl>> DispMembers() {
    static const std::array<plat::DispMember<ProbeControl>, 1> kMembers = {{
        {u"Kind", 1, plat::disp::kGet, plat::disp::Get<&ProbeControl::get_Kind>},
    }};
    return kMembers;
  }

 protected:
  void OnPageSite(plat::web::ClientSite* page_site) override {
    site = page_site;
    Log().push_back(page_site ? "site" : "site:none");
  }
};

// What a sink saw of one event: its id and its URL argument (read while it is told).
struct Seen {
  DISPID id;
  std::u16string url;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::u16string TextOf(const VARIANT& v) {
  CComVariant value;
  if (FAILED(VariantCopyInd(&value, &v)) || value.vt != VT_BSTR) return u"<none>";
  return std::u16string(plat::BstrView(value.bstrVal));
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    plat::RegisterComClassOf<ProbeControl>(kProbeClsid, u"Test.Probe.1", u"Test.Probe",
                                           u"Probe Class");
    browser_ = plat::MakeComObject<CWebBrowser>();
    sink_ = plat::MakeComObject<RecordingScriptSink>(DIID_DWebBrowserEvents2);
    sink_->SetObserver([this](const RecordingScriptSink::Call& call) {
      // The URL is the second argument of the navigation events.
      std::u16string url =
          call.args.size() >= 2 && call.id != DISPID_WINDOWCLOSING ? TextOf(call.args[1]) : u"";
      seen_.push_back({call.id, url});
    });
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(browser_->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie_), S_OK);
  }
  void TearDown() override {
    // The recorded events hold the browser (their first argument).
    sink_->Clear();
    browser_.Release();
    plat::UnregisterComClass(kProbeClsid);
  }

  std::u16string WritePage(const std::string& name, const std::string& html) {
    std::ofstream(dir_ / name, std::ios::binary) << html;
    return plat::utf8::ToUtf16("file://" + (dir_ / name));
  }
  HRESULT Go(const std::u16string& url) {
    CComVariant target(std::u16string_view{url});
    return browser_->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
  }
  // Pumps until the page completes; `guard` only ends a wait that hangs.
  bool WaitComplete(std::chrono::milliseconds guard = 5000ms) {
    return loop_.PumpUntil(
        [this] {
          for (const auto& s : seen_)
            if (s.id == DISPID_DOCUMENTCOMPLETE) return true;
          return false;
        },
        guard);
  }
  std::vector<DISPID> Ids() const {
    std::vector<DISPID> ids;
    for (const auto& s : seen_) ids.push_back(s.id);
    return ids;
  }

  plat::MessageLoop loop_;
  testkit::TempDir dir_;
  CComPtr<CWebBrowser> browser_;
  CComPtr<RecordingScriptSink> sink_;
  DWORD cookie_ = 0;
  std::vector<Seen> seen_;
};

// A long PARAM value is also offered to the control as the page holds it (a short one is not),
// and the page still reads it as before.
TEST_F(BrowserTest, LongParamValuesAreOfferedAsThePageHoldsThem) {
  const std::string long_value = "<C>id=a title=\"\xED\x92\x88\"</C>" + std::string(300, 'c');
  const std::u16string url = WritePage(
      "long.html",
      "<html><body><object id=\"g\" classid=\"clsid:5B1D7E60-2C1A-4D3E-9F00-0A1B2C3D4E51\">"
      "<param name=\"alpha\" value=\"1\"><param name=\"Beta\" value=\"" +
          std::string("&lt;C&gt;id=a title=&quot;\xED\x92\x88&quot;&lt;/C&gt;") +
          std::string(300, 'c') + "\"></object></body></html>");
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete());
  const std::vector<std::string> kLog = {"site",
                                         "load Alpha=1 beta=" + long_value + " (shared) sited"};
  EXPECT_EQ(Log(), kLog);
  Element* param = browser_->Page()->Item(browser_->Page()->ElementCount() - 1);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(plat::utf8::FromUtf16(param->GetAttribute(u"value")), long_value);
}

TEST_F(BrowserTest, NavigationTellsItsEventsInOrderAndBuildsThePage) {
  const std::u16string url = WritePage(
      "page.html",
      "<html><head><title>Orders</title><meta name=\"err_lang\" charset=\"949\"></head><body>"
      "<object id=\"ds1\" classid=\"clsid:5B1D7E60-2C1A-4D3E-9F00-0A1B2C3D4E51\">"
      "<param name=\"alpha\" value=\"1\"><param name=\"Beta\" value=\"two\">"
      "<param name=\"ALPHA\" value=\"ignored\"></object>"
      "<object id=\"byProgId\" classid=\"Test.Probe.1\"></object>"
      "<object id=\"unknown\" classid=\"clsid:00000000-0000-0000-0000-0000000000AB\"></object>"
      "</body></html>");
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete());
  const std::vector<Seen> kOrder = {{DISPID_BEFORENAVIGATE2, url},
                                    {DISPID_NAVIGATECOMPLETE2, url},
                                    {DISPID_DOCUMENTCOMPLETE, url}};
  EXPECT_EQ(seen_, kOrder);
  // Each control: sited first, then loaded from its PARAMs (the first of a name counts);
  // one without PARAMs starts new.
  const std::vector<std::string> kLog = {"site", "load Alpha=1 beta=two sited", "site", "initnew"};
  EXPECT_EQ(Log(), kLog);

  CComPtr<IDispatch> document;
  ASSERT_EQ(browser_->get_Document(&document), S_OK);
  Document* page = Document::FromDispatch(document);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page, browser_->Page());
  EXPECT_EQ(page->Title(), u"Orders");
  EXPECT_EQ(page->Url(), url);
  Element* ds = page->GetElementById(u"DS1");
  ASSERT_NE(ds, nullptr);
  ASSERT_NE(ds->Object(), nullptr);
  EXPECT_NE(page->GetElementById(u"byProgId")->Object(), nullptr);
  EXPECT_EQ(page->GetElementById(u"unknown")->Object(), nullptr);  // stays an empty box
  EXPECT_EQ(ds->Site().GetDocument(), page);
  CComVariant name;
  ASSERT_EQ(ds->Site().GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, &name), S_OK);
  EXPECT_EQ(TextOf(name), u"ds1");
  // Script finds the control through the document by id.
  CComVariant found;
  ASSERT_EQ(plat::DispatchCallByName(document, u"getElementById", DISPATCH_METHOD,
                                     {CComVariant(u"ds1")}, &found),
            S_OK);
  ASSERT_EQ(found.vt, VT_DISPATCH);
  CComVariant kind;
  ASSERT_EQ(plat::DispatchCallByName(found.pdispVal, u"Kind", DISPATCH_PROPERTYGET, {}, &kind),
            S_OK);
  EXPECT_EQ(TextOf(kind), u"probe");
  BSTR location = nullptr;
  browser_->get_LocationURL(&location);
  EXPECT_EQ(plat::BstrView(location), url);
  SysFreeString(location);

  // The next page closes this one's controls first.
  Log().clear();
  ASSERT_EQ(Go(u"about:blank"), S_OK);  // completes at once
  const std::vector<std::string> kClosed = {"close", "site:none", "close", "site:none"};
  EXPECT_EQ(Log(), kClosed);
  EXPECT_EQ(page = browser_->Page(), browser_->Page());
  EXPECT_EQ(browser_->Page()->ElementCount(), 0u);
}

// What each document is, as the browser tells it once shown: its type from its name, else
// from its first bytes. An untyped text is read as HTML; an untyped document that is no text
// (an image) shows as an empty page rather than as what the parser makes of its bytes.
TEST(SniffContentType, TellsADocumentByItsFirstBytes) {
  struct Case {
    std::string_view bytes;
    std::string_view type;
  };
  const Case kCases[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"GIF89a\x01", "image/gif"},
      {"\xff\xd8\xff\xe0", "image/jpeg"},
      {"%PDF-1.4\n", "application/pdf"},
      {"PK\x03\x04", "application/zip"},
      {"  \r\n<!DOCTYPE html><html>", "text/html"},
      {"\xef\xbb\xbf<HTML>", "text/html"},
      {"<p>text", "text/html"},
      {"<!-- note -->", "text/html"},
      {"<pre>x</pre>", "text/plain"},  // "<p" opens a longer name: no tag of a page
      {std::string_view("\xff\xfe<\0h\0t\0m\0l\0>\0", 14), "text/html"},
      {"<?xml version=\"1.0\"?><plexo/>", "text/xml"},
      {"# Notes\n\nwords\tand \x1b[1m", "text/plain"},
      {"", "text/plain"},
      {std::string_view("a\0b", 3), "application/octet-stream"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(plat::web::SniffContentType(c.bytes), c.type);
  }
}

TEST_F(BrowserTest, ADocumentTellsItsTypeAndOnlyTextIsReadAsAPage) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string type;
    bool read;  // read as a page, or shown empty
  };
  const Case kCases[] = {
      {"page.html", "<html><body><p>x</p></body></html>", "text/html", true},
      {"page", "<html><body><p>x</p></body></html>", "text/html", true},
      {"notes", "plain <b>words</b>", "text/plain", true},
      {"picture", "\x89PNG\r\n\x1a\n<html><body><p>x</p>", "image/png", false},
      {"months.xml", "<?xml version=\"1.0\"?><rows><b>1</b></rows>", "text/xml", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    ASSERT_EQ(Go(WritePage(c.name, c.bytes)), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(browser_->LastNavigationResult(), S_OK);
    EXPECT_EQ(browser_->LastDocumentType(), c.type);
    ASSERT_NE(browser_->Page(), nullptr);
    EXPECT_EQ(browser_->Page()->ElementCount() > 0, c.read);
  }
  ASSERT_EQ(Go(u"about:blank"), S_OK);
  EXPECT_EQ(browser_->LastDocumentType(), "");
}

TEST_F(BrowserTest, CancelInBeforeNavigate2StopsTheNavigation) {
  const std::u16string first = WritePage("a.html", "<p id=a>a</p>");
  const std::u16string second = WritePage("b.html", "<p id=b>b</p>");
  ASSERT_EQ(Go(first), S_OK);
  ASSERT_TRUE(WaitComplete());
  seen_.clear();
  sink_->SetHandler(DISPID_BEFORENAVIGATE2, [](const RecordingScriptSink::Call& call) {
    ASSERT_EQ(call.args.size(), 7u);
    ASSERT_EQ(call.args[6].vt, VT_BYREF | VT_BOOL);
    *call.args[6].pboolVal = VARIANT_TRUE;
  });
  ASSERT_EQ(Go(second), S_OK);
  loop_.PumpUntil([] { return false; }, 200ms);
  EXPECT_EQ(Ids(), std::vector<DISPID>{DISPID_BEFORENAVIGATE2});
  EXPECT_NE(browser_->Page()->GetElementById(u"a"), nullptr);  // the old page stays

  // A host that cancels and navigates elsewhere instead (as a frame re-navigates with its
  // marker): only the new navigation completes.
  seen_.clear();
  bool redirected = false;
  sink_->SetHandler(DISPID_BEFORENAVIGATE2, [&](const RecordingScriptSink::Call& call) {
    if (TextOf(call.args[1]) != second || redirected) return;
    redirected = true;
    *call.args[6].pboolVal = VARIANT_TRUE;
    CComVariant target(std::u16string_view{second + u"?marked"});
    browser_->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
  });
  ASSERT_EQ(Go(second), S_OK);
  ASSERT_TRUE(WaitComplete());
  const std::vector<Seen> kOrder = {{DISPID_BEFORENAVIGATE2, second},
                                    {DISPID_BEFORENAVIGATE2, second + u"?marked"},
                                    {DISPID_NAVIGATECOMPLETE2, second + u"?marked"},
                                    {DISPID_DOCUMENTCOMPLETE, second + u"?marked"}};
  EXPECT_EQ(seen_, kOrder);
  EXPECT_NE(browser_->Page()->GetElementById(u"b"), nullptr);
}

// A page past what the page model reads fails its navigation with that bound in words; it
// never shows empty as a page that was read.
TEST_F(BrowserTest, APagePastThePageModelsBoundFailsItsNavigation) {
  const std::u16string url =
      WritePage("huge.html", "<p id=a></p>" + std::string(plat::xml::kHtmlMaxBytes, ' '));
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete(120000ms));
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATEERROR,
                                        DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  EXPECT_EQ(browser_->LastNavigationResult(), E_OUTOFMEMORY);
  EXPECT_EQ(browser_->LastNavigationText(),
            "the page is larger than the " + std::to_string(plat::xml::kHtmlMaxBytes) +
                " bytes a page may hold");
}

// A page whose transport names no charset is read in its byte order mark's, else in the first
// known charset a META names, else as UTF-8 when it is, else in the ANSI code page (949). The
// "err_lang" META that form pages carry names a code page number: it switches nothing.
TEST_F(BrowserTest, APageIsReadInTheCharsetItDeclaresOrElseTheDefault) {
  const std::string ga_utf8 = "\xEA\xB0\x80";  // U+AC00
  const std::string ga_949 = "\xB0\xA1";
  const std::string err_lang = "<meta name=\"err_lang\" charset=\"949\">";
  struct Case {
    const char* name;
    std::string html;
  };
  const Case cases[] = {
      {"bom.html", "\xEF\xBB\xBF<html><head>" + err_lang + "</head><body><p id=t>" + ga_utf8 +
                       "</p></body></html>"},
      {"undeclared_utf8.html", "<p id=t>" + ga_utf8 + "</p>"},
      {"undeclared_ansi.html", "<html><head>" + err_lang + "</head><body><p id=t>" + ga_949 +
                                   "</p></body></html>"},
      {"meta.html", "<html><head><META HTTP-EQUIV='Content-Type' CONTENT='text/html; "
                    "charset=EUC-KR'></head><body><p id=t>" + ga_949 + "</p></body></html>"},
      {"meta_charset.html",
       "<html><head><meta charset=utf-8></head><body><p id=t>" + ga_utf8 + "</p></body></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    ASSERT_EQ(Go(WritePage(c.name, c.html)), S_OK);
    ASSERT_TRUE(WaitComplete());
    ASSERT_NE(browser_->Page()->GetElementById(u"t"), nullptr);
    EXPECT_EQ(browser_->Page()->GetElementById(u"t")->Text(), u"\uAC00");
  }
}

// A page with more elements than the page model keeps fails its navigation with that bound in
// words; it is never shown cut short as if it were whole.
TEST_F(BrowserTest, APagePastThePageModelsElementBoundFailsItsNavigation) {
  std::string html = "<p id=a></p>";
  for (size_t i = 0; i < plat::xml::kHtmlMaxElements; ++i) html += "<b></b>";
  ASSERT_EQ(Go(WritePage("many.html", html)), S_OK);
  ASSERT_TRUE(WaitComplete(120000ms));
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATEERROR,
                                        DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  EXPECT_EQ(browser_->LastNavigationResult(), E_OUTOFMEMORY);
  EXPECT_EQ(browser_->LastNavigationText(),
            "the page has more than the " + std::to_string(plat::xml::kHtmlMaxElements) +
                " elements a page may hold");
  EXPECT_EQ(browser_->Page()->GetElementById(u"a"), nullptr);
}

TEST_F(BrowserTest, APageThatFailsToLoadTellsNavigateErrorAndCompletesEmpty) {
  const std::u16string missing = plat::utf8::ToUtf16("file://" + (dir_ / "missing.html"));
  ASSERT_EQ(Go(missing), S_OK);
  ASSERT_TRUE(WaitComplete());
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATEERROR,
                                        DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  EXPECT_TRUE(FAILED(browser_->LastNavigationResult()));
  CComVariant status;
  ASSERT_EQ(sink_->calls()[1].args.size(), 5u);
  EXPECT_EQ(browser_->Page()->ElementCount(), 0u);

  // A scheme the loader does not speak fails at once, the same way.
  seen_.clear();
  ASSERT_EQ(Go(u"gopher://example.com/"), S_OK);
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATEERROR,
                                        DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  EXPECT_EQ(browser_->LastNavigationResult(), INET_E_UNKNOWN_PROTOCOL);

  // A host that cancels the error keeps the page it had.
  const std::u16string good = WritePage("good.html", "<p id=kept></p>");
  seen_.clear();
  ASSERT_EQ(Go(good), S_OK);
  ASSERT_TRUE(WaitComplete());
  seen_.clear();
  sink_->SetHandler(DISPID_NAVIGATEERROR, [](const RecordingScriptSink::Call& call) {
    *call.args[4].pboolVal = VARIANT_TRUE;
  });
  ASSERT_EQ(Go(u"gopher://example.com/"), S_OK);
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATEERROR}));
  EXPECT_NE(browser_->Page()->GetElementById(u"kept"), nullptr);
}

TEST_F(BrowserTest, FormElementsTellTheirChanges) {
  const std::u16string url = WritePage(
      "form.html",
      "<input id=name value=Kim><input id=agree type=checkbox checked>"
      "<input id=off disabled value=x><textarea id=memo>first</textarea>"
      "<select id=city><option value=s>Seoul<option value=b selected>Busan<option>Jeju</select>");
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete());
  Document* page = browser_->Page();
  struct Case {
    std::u16string_view id;
    std::u16string_view value;
    bool checked;
    bool disabled;
  };
  constexpr Case kCases[] = {{u"name", u"Kim", false, false},
                             {u"agree", u"on", true, false},
                             {u"off", u"x", false, true},
                             {u"memo", u"first", false, false},
                             {u"city", u"b", false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.id));
    Element* e = page->GetElementById(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Value(), c.value);
    EXPECT_EQ(e->Checked(), c.checked);
    EXPECT_EQ(e->Disabled(), c.disabled);
  }

  // A sink on the element's connection point hears every change by its dispatch id.
  class Notes : public plat::ComObject<IPropertyNotifySink> {
   public:
    std::vector<DISPID> changed;
    HRESULT OnChanged(DISPID id) override {
      changed.push_back(id);
      return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
  };
  auto notes = plat::MakeComObject<Notes>();
  Element* name = page->GetElementById(u"name");
  CComPtr<IDispatch> element = name->Dispatch();
  auto container = plat::ComQuery<IConnectionPointContainer>(element);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(notes.get()), &cookie), S_OK);
  name->SetValue(u"Lee");  // the user types
  ASSERT_EQ(plat::DispatchCallByName(element, u"disabled", DISPATCH_PROPERTYPUT,
                                     {CComVariant(true)}, nullptr),
            S_OK);
  EXPECT_EQ(notes->changed, (std::vector<DISPID>{DISPID_ELEMENT_VALUE, DISPID_ELEMENT_DISABLED}));
  CComVariant value;
  ASSERT_EQ(plat::DispatchCallByName(element, u"value", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(TextOf(value), u"Lee");
  CComVariant disabled;
  ASSERT_EQ(plat::DispatchCallByName(element, u"disabled", DISPATCH_PROPERTYGET, {}, &disabled),
            S_OK);
  EXPECT_EQ(disabled.vt, VT_BOOL);
  EXPECT_EQ(disabled.boolVal, VARIANT_TRUE);
  ASSERT_EQ(plat::DispatchCallByName(element, u"focus", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(page->ActiveElement(), name);
  point->Unadvise(cookie);

  // A SELECT takes a value only when an option has it; the label stands for a missing value.
  Element* city = page->GetElementById(u"city");
  city->SetValue(u"Jeju");
  EXPECT_EQ(city->SelectedIndex(), 2);
  city->SetValue(u"nowhere");
  EXPECT_EQ(city->SelectedIndex(), -1);
  EXPECT_EQ(city->Value(), u"");
  Element* agree = page->GetElementById(u"agree");
  agree->SetChecked(false);
  EXPECT_FALSE(agree->Checked());

  // The element's dispatch object outlives the page without reaching into it.
  ASSERT_EQ(Go(u"about:blank"), S_OK);
  browser_->Quit();
  sink_->Clear();
  browser_.Release();
  CComVariant after;
  EXPECT_EQ(plat::DispatchCallByName(element, u"value", DISPATCH_PROPERTYGET, {}, &after),
            E_UNEXPECTED);
}

// A test filter's protocol members that do nothing: a filter of these tests only starts and
// reads.
class TestFilter : public plat::ComObject<IInternetProtocol> {
 public:
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return S_OK; }
  HRESULT Suspend() override { return S_OK; }
  HRESULT Resume() override { return S_OK; }
  HRESULT Seek(int64_t, DWORD, uint64_t*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }
};

// A content filter of a test type: hands on an HTML page naming the bytes it was given, and
// holding them `Copies()` times in all (the first in "wrapped", the others in "copy1", ...).
constexpr CLSID kWrapFilterClsid = plat::GuidFromLiteral("5B1D7E60-2C1A-4D3E-9F00-0A1B2C3D4E52");
class WrapFilter : public TestFilter {
 public:
  static int& Copies() {
    static int copies = 1;
    return copies;
  }
  HRESULT Start(LPCWSTR type, IInternetProtocolSink* sink, IInternetBindInfo* bind, DWORD flags,
                void* data) override {
    if (!(flags & PI_FILTER_MODE) || !data) return E_INVALIDARG;
    incoming_ = static_cast<PROTOCOLFILTERDATA*>(data)->pProtocol;
    sink_ = sink;
    LPWSTR url = nullptr;
    ULONG fetched = 0;
    if (bind && SUCCEEDED(bind->GetBindString(BINDSTRING_URL, &url, 1, &fetched)) && fetched) {
      url_ = url;
      CoTaskMemFree(url);
    }
    type_ = type ? type : u"";
    return S_OK;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* count) override {
    *count = 0;
    if (!done_) {
      char block[64];
      ULONG n = 0;
      std::string raw;
      while (incoming_->Read(block, sizeof block, &n) == S_OK) raw.append(block, n);
      out_ = "<html><body><p id=wrapped>" + raw + "</p><p id=from>" + plat::utf8::FromUtf16(type_) +
             "</p>";
      for (int i = 1; i < Copies(); ++i)
        out_ += "<p id=copy" + std::to_string(i) + ">" + raw + "</p>";
      out_ += "</body></html>";
      sink_->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, u"text/html");
      done_ = true;
    }
    ULONG n = static_cast<ULONG>(std::min<size_t>(size, out_.size() - at_));
    std::memcpy(buffer, out_.data() + at_, n);
    at_ += n;
    *count = n;
    return at_ < out_.size() ? S_OK : S_FALSE;
  }

 private:
  CComPtr<IInternetProtocol> incoming_;
  CComPtr<IInternetProtocolSink> sink_;
  std::u16string url_;
  std::u16string type_;
  std::string out_;
  size_t at_ = 0;
  bool done_ = false;
};

// Documents named ".wrp" are of the test type, whose filter is the one above.
bool RegisterWrapFilter() {
  plat::RegisterComClassOf<WrapFilter>(kWrapFilterClsid, u"Test.Wrap.1", u"", u"");
  if (plat::registry::WriteString(HKEY_CLASSES_ROOT, u".wrp", u"Content Type",
                                  u"application/x-test-wrap") != ERROR_SUCCESS) {
    return false;
  }
  plat::web::RegisterContentFilter(u"application/x-test-wrap", kWrapFilterClsid);
  return true;
}

TEST_F(BrowserTest, DocumentsOfAFilteredTypeGoThroughTheirFilter) {
  ASSERT_TRUE(RegisterWrapFilter());
  const std::u16string url = WritePage("doc.wrp", "raw text");
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete());
  Document* page = browser_->Page();
  ASSERT_NE(page->GetElementById(u"wrapped"), nullptr);
  EXPECT_EQ(page->GetElementById(u"wrapped")->Text(), u"raw text");
  EXPECT_EQ(page->GetElementById(u"from")->Text(), u"application/x-test-wrap");
  // Without the filter the same document is no HTML: an empty page.
  plat::web::UnregisterContentFilter(u"application/x-test-wrap");
  seen_.clear();
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete());
  EXPECT_EQ(browser_->Page()->ElementCount(), 0u);
  plat::UnregisterComClass(kWrapFilterClsid);
}

// A page many times the size of its document arrives whole; one past the form document limit
// fails its navigation with the limit in words, never showing as a page cut short.
TEST_F(BrowserTest, AFilteredPageLargerThanItsDocumentArrivesWholeWithinTheLimit) {
  ASSERT_TRUE(RegisterWrapFilter());
  WrapFilter::Copies() = 5;
  std::string raw(60000, 'x');
  for (size_t i = 0; i < raw.size(); i += 1000) raw[i] = static_cast<char>('a' + i / 1000 % 26);
  const std::u16string url = WritePage("big.wrp", raw);
  ASSERT_EQ(Go(url), S_OK);
  ASSERT_TRUE(WaitComplete());
  EXPECT_EQ(browser_->LastNavigationResult(), S_OK);
  Document* page = browser_->Page();
  const std::u16string wide(raw.begin(), raw.end());
  for (const char16_t* id : {u"wrapped", u"copy1", u"copy4"}) {
    ASSERT_NE(page->GetElementById(id), nullptr);
    EXPECT_TRUE(page->GetElementById(id)->Text() == wide);
  }
  {
    plat::settings::ScopedSetting limit("form_max_bytes", "200000");
    seen_.clear();
    ASSERT_EQ(Go(url), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(browser_->LastNavigationResult(), E_OUTOFMEMORY);
    EXPECT_EQ(browser_->LastNavigationText(),
              "the page made of the document is larger than " + plat::settings::FormLimitText());
    EXPECT_EQ(browser_->Page()->GetElementById(u"wrapped"), nullptr);
  }
  WrapFilter::Copies() = 1;
  plat::web::UnregisterContentFilter(u"application/x-test-wrap");
  plat::UnregisterComClass(kWrapFilterClsid);
}

// A content filter of a second test type that makes a page far larger than its document: it
// hands on `Type()` and then `Total()` bytes of an HTML page, one read at a time, counting
// what it handed on in `Handed()`; `Aborted()` tells whether its reader left before the end.
constexpr CLSID kFloodFilterClsid = plat::GuidFromLiteral("5B1D7E60-2C1A-4D3E-9F00-0A1B2C3D4E53");
class FloodFilter : public TestFilter {
 public:
  static std::u16string& Type() {
    static std::u16string type = u"text/html";
    return type;
  }
  static size_t& Total() {
    static size_t total = 0;
    return total;
  }
  static size_t& Handed() {
    static size_t handed = 0;
    return handed;
  }
  static bool& Aborted() {
    static bool aborted = false;
    return aborted;
  }
  HRESULT Start(LPCWSTR, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD flags,
                void* data) override {
    if (!(flags & PI_FILTER_MODE) || !data) return E_INVALIDARG;
    sink_ = sink;
    Handed() = 0;
    Aborted() = false;
    return S_OK;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* count) override {
    if (Handed() == 0) sink_->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, Type().c_str());
    static constexpr std::string_view kHead = "<html><body><p id=flood>";
    const size_t n = std::min<size_t>(size, Total() - Handed());
    auto* out = static_cast<char*>(buffer);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = Handed() + i;
      out[i] = at < kHead.size() ? kHead[at] : 'x';
    }
    Handed() += n;
    *count = static_cast<ULONG>(n);
    return Handed() < Total() ? S_OK : S_FALSE;
  }
  HRESULT Abort(HRESULT, DWORD) override {
    Aborted() = true;
    return S_OK;
  }

 private:
  CComPtr<IInternetProtocolSink> sink_;
};

// A filtered page that becomes HTML stops being made as soon as it passes the bytes a page may
// hold: the navigation fails with that bound, and the filter was asked for no more than one
// read past it and is told it was left (so that it blames nothing on the cut). Output of
// another type is not held to the page's bound.
TEST_F(BrowserTest, AFilteredPageStopsAsItPassesThePageModelsBound) {
  plat::RegisterComClassOf<FloodFilter>(kFloodFilterClsid, u"Test.Flood.1", u"", u"");
  ASSERT_EQ(plat::registry::WriteString(HKEY_CLASSES_ROOT, u".fld", u"Content Type",
                                        u"application/x-test-flood"),
            ERROR_SUCCESS);
  plat::web::RegisterContentFilter(u"application/x-test-flood", kFloodFilterClsid);
  const std::u16string url = WritePage("doc.fld", "a small document");
  const size_t bound = plat::xml::kHtmlMaxBytes;
  FloodFilter::Total() = bound + (16u << 20);

  struct Case {
    const char16_t* type;
    size_t most_handed;
    bool aborted;
    HRESULT result;
    std::string text;
  };
  const Case kCases[] = {
      {u"text/html", bound + (64u << 10), true, E_OUTOFMEMORY,
       "the page is larger than the " + std::to_string(bound) + " bytes a page may hold"},
      {u"text/plain", FloodFilter::Total(), false, S_OK, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.type));
    FloodFilter::Type() = c.type;
    seen_.clear();
    ASSERT_EQ(Go(url), S_OK);
    ASSERT_TRUE(WaitComplete(120000ms));
    EXPECT_LE(FloodFilter::Handed(), c.most_handed);
    EXPECT_GT(FloodFilter::Handed(), bound);
    EXPECT_EQ(FloodFilter::Aborted(), c.aborted);
    EXPECT_EQ(browser_->LastNavigationResult(), c.result);
    EXPECT_EQ(browser_->LastNavigationText(), c.text);
    EXPECT_EQ(browser_->Page()->GetElementById(u"flood"), nullptr);
  }
  FloodFilter::Type() = u"text/html";
  plat::web::UnregisterContentFilter(u"application/x-test-flood");
  plat::UnregisterComClass(kFloodFilterClsid);
}

TEST_F(BrowserTest, ExternalWriteAndWindowClosing) {
  auto external = plat::MakeComObject<RecordingScriptSink>(IID_IDispatch);
  browser_->SetExternal(external.get());
  ASSERT_EQ(Go(u"about:blank"), S_OK);
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2,
                                        DISPID_DOCUMENTCOMPLETE}));
  Document* page = browser_->Page();
  EXPECT_EQ(page->External(), external.get());
  // write: the text becomes the blank page's content, controls and all.
  CComPtr<IDispatch> document;
  browser_->get_Document(&document);
  ASSERT_EQ(plat::DispatchCallByName(
                document, u"write", DISPATCH_METHOD,
                {CComVariant(u"<html><head><script>frame=1;</script></head><body scroll=no>"
                             u"<object id=p classid=\"Test.Probe.1\"></object></body></html>")},
                nullptr),
            S_OK);
  EXPECT_EQ(page->ElementCount(), 5u);
  EXPECT_NE(page->GetElementById(u"p")->Object(), nullptr);

  seen_.clear();
  EXPECT_TRUE(browser_->CloseWindow());
  sink_->SetHandler(DISPID_WINDOWCLOSING, [](const RecordingScriptSink::Call& call) {
    *call.args[1].pboolVal = VARIANT_TRUE;
  });
  EXPECT_FALSE(browser_->CloseWindow());
  EXPECT_EQ(Ids(), (std::vector<DISPID>{DISPID_WINDOWCLOSING, DISPID_WINDOWCLOSING}));
}

// An origin that sends the head and the start of a page, then waits (10 s at most) for the
// browser to let go of the connection, and tells when it did.
testkit::LoopbackServer::Reply SlowPage(std::shared_ptr<std::atomic<bool>> let_go) {
  testkit::LoopbackServer::Reply reply;
  reply.handler = [let_go](int socket, const std::string&) {
    const std::string start =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<html>";
    send(socket, start.data(), start.size(), MSG_NOSIGNAL);
    char byte;
    for (int waited = 0; waited < 10000; waited += 50) {
      pollfd p{socket, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && recv(socket, &byte, 1, 0) <= 0) {
        *let_go = true;
        return;
      }
    }
  };
  return reply;
}

// A browser released while its page downloads: the download stops at once, and the
// download object and its binding are freed, also when the page thread's loop closes with
// the download's last reports still queued (the leak check of the test run sees them
// otherwise). No report reaches the freed browser.
TEST_F(BrowserTest, ReleasedMidDownloadStopsAndFreesTheDownload) {
  struct Case {
    const char* name;
    bool pump_before_release;  // the download has told its start and first data
    bool pump_after_release;   // else the loop closes without delivering its stop
  };
  constexpr Case kCases[] = {
      {"released before the first report, loop pumped on", false, true},
      {"released after the first data, loop pumped on", true, true},
      {"released after the first data, loop closed", true, false},
      {"released before the first report, loop closed", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testkit::LoopbackServer server;
    auto let_go = std::make_shared<std::atomic<bool>>(false);
    server.AddReply(SlowPage(let_go));
    {
      std::optional<plat::MessageLoop> loop(std::in_place);
      auto browser = plat::MakeComObject<CWebBrowser>();
      CComVariant url(std::u16string_view{plat::utf8::ToUtf16(server.Url("/slow.html"))});
      ASSERT_EQ(browser->Navigate2(&url, nullptr, nullptr, nullptr, nullptr), S_OK);
      // The origin has the request either way; its reports wait in the loop until pumped.
      for (int waited = 0; server.Requests().empty() && waited < 5000; waited += 10)
        std::this_thread::sleep_for(10ms);
      ASSERT_FALSE(server.Requests().empty());
      if (c.pump_before_release) {
        loop->PumpUntil([] { return false; }, 200ms);
        VARIANT_BOOL busy = VARIANT_FALSE;
        browser->get_Busy(&busy);
        ASSERT_EQ(busy, VARIANT_TRUE);
      }
      browser.Release();
      if (c.pump_after_release) {
        EXPECT_TRUE(loop->PumpUntil([&] { return let_go->load(); }, 5000ms));
        loop->PumpUntil([&] { return loop->PendingCount() == 0; }, 1000ms);
      } else {
        // The transfer ends by itself; its reports stay queued and are dropped with the loop.
        auto until = std::chrono::steady_clock::now() + 5s;
        while (!let_go->load() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(let_go->load());
        std::this_thread::sleep_for(50ms);
        loop.reset();
      }
    }
  }
}

// A browser in a 300 x 200 host window whose page's fields stand at the given places.
class HostedPageTest : public BrowserTest {
 protected:
  void Show(const std::string& body) {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BrowserTestPageHost";
    RegisterClassExW(&wc);
    if (!host_) {
      host_ = CreateWindowExW(0, u"BrowserTestPageHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
      browser_->SetHostWindow(host_);
      browser_->get_HWND(&window_);
    }
    seen_.clear();
    ASSERT_EQ(Go(WritePage("hosted.html", body)), S_OK);
    ASSERT_TRUE(WaitComplete());
  }
  void TearDown() override {
    sink_->Clear();
    browser_.Release();
    if (host_) DestroyWindow(host_);
    BrowserTest::TearDown();
  }
  HWND Field(const char16_t* id) { return browser_->Page()->GetElementById(id)->FieldWindow(); }
  POINT At(HWND field) {
    RECT r;
    GetWindowRect(field, &r);
    POINT p{r.left, r.top};
    ScreenToClient(window_, &p);
    return p;
  }
  static std::string Input(const char* id, int left, int top, const char* more = "") {
    return std::string("<input id=") + id + " " + more + " style=\"left:" + std::to_string(left) +
           "px;top:" + std::to_string(top) + "px;width:100px;height:24px\">";
  }

  HWND host_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(HostedPageTest, APageLargerThanItsWindowScrolls) {
  Show("<body>" + Input("near", 20, 20) + Input("far", 700, 400) + "</body>");
  const auto style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
  ASSERT_TRUE(style & WS_HSCROLL);
  ASSERT_TRUE(style & WS_VSCROLL);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE};
  GetScrollInfo(window_, SB_HORZ, &si);
  EXPECT_EQ(si.nMax, 799);  // the far field's right edge
  EXPECT_EQ(si.nPage, 300u - 17u);
  // A line right and a page down move the page's windows with the origin.
  SendMessageW(window_, WM_HSCROLL, SB_LINEDOWN, 0);
  SendMessageW(window_, WM_VSCROLL, SB_PAGEDOWN, 0);
  POINT origin = plat::web::PageScrollOrigin(window_);
  EXPECT_EQ(origin.x, plat::web::kPageScrollLine);
  EXPECT_EQ(origin.y, 200 - 17);
  EXPECT_EQ(At(Field(u"near")).x, 20 - origin.x);
  EXPECT_EQ(At(Field(u"near")).y, 20 - origin.y);
  // The bottom stops where the last field shows whole.
  SendMessageW(window_, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(plat::web::PageScrollOrigin(window_).y, 424 - (200 - 17));
  EXPECT_EQ(At(Field(u"far")).y, 200 - 17 - 24);

  // A body that says scroll="no" never scrolls; a page that fits has no bars.
  Show("<body scroll=no>" + Input("far", 700, 400) + "</body>");
  EXPECT_FALSE(GetWindowLongW(window_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
  EXPECT_EQ(At(Field(u"far")).x, 700);
  Show("<body>" + Input("near", 20, 20) + "</body>");
  EXPECT_FALSE(GetWindowLongW(window_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(HostedPageTest, TabWalksTheFieldsInPageOrder) {
  Show("<body>" + Input("first", 10, 10) + Input("off", 10, 40, "disabled") +
       Input("second", 10, 70) + Input("third", 10, 100) + "</body>");
  auto tab = [&](bool shift) {
    if (shift) plat::win::KeyDown(VK_SHIFT);
    MSG msg{};
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    // The key state follows the queue: the Shift key is taken from it first.
    plat::win::PumpPending();
    HRESULT hr = browser_->TranslateAccelerator(&msg);
    if (shift) {
      plat::win::KeyUp(VK_SHIFT);
      plat::win::PumpPending();
    }
    return hr;
  };
  EXPECT_EQ(tab(false), S_OK);  // no focus on the page yet: the first field
  EXPECT_EQ(GetFocus(), Field(u"first"));
  tab(false);
  EXPECT_EQ(GetFocus(), Field(u"second"));  // the disabled field is passed over
  tab(false);
  EXPECT_EQ(GetFocus(), Field(u"third"));
  tab(false);
  EXPECT_EQ(GetFocus(), Field(u"first"));  // round from the last to the first
  tab(true);
  EXPECT_EQ(GetFocus(), Field(u"third"));
  EXPECT_EQ(browser_->Page()->ActiveElement(), browser_->Page()->GetElementById(u"third"));
}

TEST_F(BrowserTest, HostWindowHoldsTheBrowserWindow) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"BrowserTestHost";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, u"BrowserTestHost", u"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  browser_->SetHostWindow(host);
  HWND window = nullptr;
  ASSERT_EQ(browser_->get_HWND(&window), S_OK);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), host);
  EXPECT_EQ(FindWindowExW(host, nullptr, u"Internet Explorer_Server", nullptr), window);
  sink_->Clear();
  browser_.Release();  // the browser's window goes with it
  EXPECT_FALSE(IsWindow(window));
  DestroyWindow(host);
}

}  // namespace
