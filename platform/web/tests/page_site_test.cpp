// Controls on a page: placed over their elements, moved by OnPosRectChange, one UI-active
// control per page, the key path from the top browser to that control, and the ambient
// properties the page's sites answer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/ole_font.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/web/page.h"
#include "platform/web/web_browser.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/key_pump.h"
#include "testing/page_control.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::web::CWebBrowser;
using plat::web::Document;
using plat::web::Element;
using testkit::PageControl;

constexpr char16_t kHostClass[] = u"PageSiteTestHost";

constexpr char kTwoControls[] =
    "<html><body bgcolor=\"#102030\">"
    "<object id=\"a\" classid=\"Testkit.PageControl.1\""
    " style=\"position: absolute; left: 20px; top: 20px; width: 200px; height: 24px\"></object>"
    "<object id=\"b\" classid=\"Testkit.PageControl.1\" left=\"240\" top=\"20\" width=\"80\""
    " height=\"24\"></object>"
    "<object id=\"c\" classid=\"Testkit.PageControl.1\" width=\"100%\"></object>"
    "</body></html>";

class PageSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testkit::RegisterPageControl(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);
    host_ = CreateWindowExW(0, kHostClass, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    plat::win::ResetInput();
    DestroyWindow(host_);
    plat::win::PumpPending();
  }

  // The page of kTwoControls in the host window.
  void Build(Document* page) {
    page->SetHostWindow(host_);
    plat::web::ParsePageInto(kTwoControls, "utf-8", page);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(page, 65001, &report);
    ASSERT_EQ(report.objects, 3u);
  }
  static PageControl* Control(Document& page, std::u16string_view id) {
    Element* element = page.GetElementById(id);
    return element ? dynamic_cast<PageControl*>(element->Object()) : nullptr;
  }
  static RECT WindowPlace(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;  // the host is a top-level window at 0,0: screen and client agree
  }

  HWND host_ = nullptr;
};

TEST_F(PageSiteTest, ControlsStandAtTheirPlacesAndMoveWhenTheyAsk) {
  Document page;
  Build(&page);
  PageControl* a = Control(page, u"a");
  PageControl* b = Control(page, u"b");
  PageControl* c = Control(page, u"c");
  ASSERT_TRUE(a && b && c);
  ASSERT_TRUE(IsWindow(a->Window()) && IsWindow(b->Window()));
  EXPECT_EQ(GetParent(a->Window()), host_);
  EXPECT_EQ(WindowPlace(a->Window()), (RECT{20, 20, 220, 44}));
  EXPECT_EQ(WindowPlace(b->Window()), (RECT{240, 20, 320, 44}));
  // No size in pixels: the control fills the window.
  EXPECT_EQ(WindowPlace(c->Window()), (RECT{0, 0, 400, 200}));
  EXPECT_EQ(page.GetElementById(u"b")->Site().Place(), (RECT{240, 20, 320, 44}));
  // In place, not UI-active: nothing gets the page's keys yet.
  EXPECT_TRUE(a->InPlaceActive());
  EXPECT_FALSE(a->UIActive());
  EXPECT_EQ(page.UIActiveElement(), nullptr);

  // A control asks for another place; the site grants it through SetObjectRects.
  EXPECT_EQ(a->RequestNewPlace(RECTL{30, 40, 130, 70}), S_OK);
  EXPECT_EQ(WindowPlace(a->Window()), (RECT{30, 40, 130, 70}));
  EXPECT_EQ(page.GetElementById(u"a")->Site().Place(), (RECT{30, 40, 130, 70}));
  EXPECT_EQ(a->Position().left, 30);

  const HWND window = a->Window();
  plat::web::ClosePage(&page);  // the page lets its controls go
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(PageSiteTest, OneControlIsUIActiveAndFocusPassesIt) {
  Document page;
  Build(&page);
  PageControl* a = Control(page, u"a");
  PageControl* b = Control(page, u"b");
  Element* element_a = page.GetElementById(u"a");
  Element* element_b = page.GetElementById(u"b");

  ASSERT_EQ(a->DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_TRUE(a->UIActive());
  EXPECT_EQ(page.UIActiveElement(), element_a);

  // The focus going to b's window makes b UI-active and takes it from a; the site hears of
  // the focus and makes b the active element.
  SetFocus(b->Window());
  EXPECT_TRUE(b->UIActive());
  EXPECT_FALSE(a->UIActive());
  EXPECT_EQ(page.UIActiveElement(), element_b);
  EXPECT_EQ(page.ActiveElement(), element_b);

  // UI deactivation leaves the page without a UI-active control.
  b->UIDeactivate();
  EXPECT_EQ(page.UIActiveElement(), nullptr);
  plat::web::ClosePage(&page);
}

TEST_F(PageSiteTest, TransformCoordsConvertsHimetricAndPixels) {
  plat::web::ClientSite site;
  CComPtr<IOleControlSite> control_site =
      plat::ComQuery<IOleControlSite>(static_cast<IOleClientSite*>(&site));
  ASSERT_TRUE(control_site);
  POINTL himetric{2540, 1270};
  POINTF pixels;
  EXPECT_EQ(control_site->TransformCoords(&himetric, &pixels,
                                          XFORMCOORDS_SIZE | XFORMCOORDS_HIMETRICTOCONTAINER),
            S_OK);
  EXPECT_FLOAT_EQ(pixels.x, 96);
  EXPECT_FLOAT_EQ(pixels.y, 48);
  pixels = POINTF{48, 1};
  EXPECT_EQ(control_site->TransformCoords(&himetric, &pixels,
                                          XFORMCOORDS_POSITION | XFORMCOORDS_CONTAINERTOHIMETRIC),
            S_OK);
  EXPECT_EQ(himetric.x, 1270);
  EXPECT_EQ(himetric.y, 26);
  EXPECT_EQ(control_site->TransformCoords(&himetric, &pixels, 0), E_INVALIDARG);
  MSG msg{};
  EXPECT_EQ(control_site->TranslateAccelerator(&msg, 0), S_FALSE);
}

TEST_F(PageSiteTest, AmbientPropertiesAndTheirChanges) {
  plat::settings::ScopedSetting font_setting(kAmbientFontSetting, "");
  Document page;
  Build(&page);
  PageControl* a = Control(page, u"a");
  plat::web::ClientSite& site = page.GetElementById(u"a")->Site();
  auto ambient = [&](DISPID id) {
    CComVariant value;
    EXPECT_EQ(site.GetAmbientProperty(id, &value), S_OK);
    return value;
  };
  struct Case {
    DISPID id;
    VARTYPE vt;
    LONG value;
  };
  // The page's bgcolor is the background; the rest are the defaults.
  const Case kCases[] = {
      {DISPID_AMBIENT_BACKCOLOR, VT_I4, 0x302010},
      {DISPID_AMBIENT_FORECOLOR, VT_I4, static_cast<LONG>(0x80000008)},
      {DISPID_AMBIENT_USERMODE, VT_BOOL, VARIANT_TRUE},
      {DISPID_AMBIENT_CODEPAGE, VT_UI4, 65001},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    CComVariant value = ambient(c.id);
    EXPECT_EQ(value.vt, c.vt);
    EXPECT_EQ(c.vt == VT_BOOL ? LONG{value.boolVal} : value.lVal, c.value);
  }
  EXPECT_EQ(plat::BstrView(ambient(DISPID_AMBIENT_DISPLAYNAME).bstrVal), u"a");
  CComVariant none;
  EXPECT_EQ(site.GetAmbientProperty(-777, &none), DISP_E_MEMBERNOTFOUND);

  // The font: the setting's face and points, "Tahoma,9" when the setting says nothing usable.
  auto font_of = [&] {
    CComVariant value = ambient(DISPID_AMBIENT_FONT);
    EXPECT_EQ(value.vt, VT_DISPATCH);
    auto font = plat::ComQuery<IFont>(value.pdispVal);
    plat::CComBSTR name;
    CY size{};
    font->get_Name(&name.m_str);
    font->get_Size(&size);
    return std::make_pair(plat::utf8::FromUtf16(name.view()), size.int64);
  };
  EXPECT_EQ(font_of(), std::make_pair(std::string("Tahoma"), LONGLONG{90000}));
  {
    plat::settings::ScopedSetting other(kAmbientFontSetting, "Noto Sans CJK KR,12.5");
    EXPECT_EQ(font_of(), std::make_pair(std::string("Noto Sans CJK KR"), LONGLONG{125000}));
  }
  {
    plat::settings::ScopedSetting bad(kAmbientFontSetting, "Arial,big");
    EXPECT_EQ(font_of(), std::make_pair(std::string("Tahoma"), LONGLONG{90000}));
  }

  // Changes reach the control: a test sets design mode, the page changes its background.
  a->ambient_changes.clear();
  site.SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  EXPECT_EQ(ambient(DISPID_AMBIENT_USERMODE).boolVal, VARIANT_FALSE);
  page.SetBackColor(std::nullopt);
  EXPECT_EQ(ambient(DISPID_AMBIENT_BACKCOLOR).lVal, static_cast<LONG>(0x80000005));
  EXPECT_EQ(a->ambient_changes,
            (std::vector<DISPID>{DISPID_AMBIENT_USERMODE, DISPID_AMBIENT_BACKCOLOR}));
  plat::web::ClosePage(&page);
}

class BrowserKeyTest : public PageSiteTest {
 protected:
  void SetUp() override {
    PageSiteTest::SetUp();
    browser_ = plat::MakeComObject<CWebBrowser>();
    browser_->SetHostWindow(host_);
    CComVariant blank(std::u16string_view(u"about:blank"));
    ASSERT_EQ(browser_->Navigate2(&blank, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_NE(browser_->Page(), nullptr);
    ASSERT_EQ(browser_->Page()->Write(plat::utf8::ToUtf16(kTwoControls)), S_OK);
  }
  void TearDown() override {
    browser_->Quit();
    browser_.Release();
    PageSiteTest::TearDown();
  }
  IOleInPlaceActiveObject* Top() { return static_cast<IOleInPlaceActiveObject*>(browser_.p); }

  CComPtr<CWebBrowser> browser_;
};

TEST_F(BrowserKeyTest, TheUIActiveControlIsOfferedEveryKeyBeforeItsWindow) {
  Document& page = *browser_->Page();
  PageControl* a = Control(page, u"a");
  PageControl* b = Control(page, u"b");
  ASSERT_TRUE(a && b);
  constexpr int kF5 = 0x74, kF6 = 0x75;

  // No UI-active control: the key goes straight to the focus window.
  SetFocus(b->Window());
  b->UIDeactivate();
  testkit::PressKeys(Top(), {kF6});
  EXPECT_TRUE(b->offered.empty());
  ASSERT_EQ(b->received.size(), 2u);
  EXPECT_EQ(b->received[0].message, static_cast<UINT>(WM_KEYDOWN));

  // The UI-active control takes F5 (never dispatched) and leaves F6 (dispatched to the
  // window with the focus after S_FALSE); characters are offered too.
  a->take_keys = {kF5};
  SetFocus(a->Window());
  ASSERT_EQ(page.UIActiveElement(), page.GetElementById(u"a"));
  testkit::PressKeys(Top(), {kF5, kF6});
  testkit::TypeKeys(Top(), u"x");
  ASSERT_EQ(a->offered.size(), 5u);
  EXPECT_EQ(a->offered[0].key, static_cast<WPARAM>(kF5));
  EXPECT_EQ(a->offered[4].message, static_cast<UINT>(WM_CHAR));
  ASSERT_EQ(a->received.size(), 4u);  // F5's key up, F6 down and up, 'x'
  EXPECT_EQ(a->received[0].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(a->received[1].key, static_cast<WPARAM>(kF6));
  EXPECT_EQ(a->received[3].key, static_cast<WPARAM>(u'x'));
}

}  // namespace

namespace {

class ValueNotes : public plat::ComObject<IPropertyNotifySink> {
 public:
  std::vector<DISPID> changed;
  HRESULT OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

std::u16string TextOfWindow(HWND window) {
  char16_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

TEST_F(BrowserKeyTest, TextAndButtonFieldsShowAsWindowsThatTypeIntoTheirElements) {
  Document& page = *browser_->Page();
  ASSERT_EQ(page.Write(u"<input id=txtName style=\"left: 20px; top: 60px; width: 200px;"
                       u" height: 24px\" value=\"Kim\">"
                       u"<input id=pw type=password left=20 top=90 width=100 height=24>"
                       u"<input id=btnOk type=button value=OK left=240 top=60 width=80 height=24>"
                       u"<input id=nowhere><input id=box type=checkbox width=10 height=10>"),
            S_OK);
  Element* name = page.GetElementById(u"txtName");
  HWND edit = name->FieldWindow();
  HWND password = page.GetElementById(u"pw")->FieldWindow();
  HWND button = page.GetElementById(u"btnOk")->FieldWindow();
  ASSERT_TRUE(edit && password && button);
  EXPECT_EQ(page.GetElementById(u"nowhere")->FieldWindow(), nullptr);  // no place
  EXPECT_EQ(page.GetElementById(u"box")->FieldWindow(), nullptr);      // not a text field
  char16_t class_name[32] = {};
  GetClassNameW(edit, class_name, 32);
  EXPECT_EQ(std::u16string(class_name), u"Edit");
  GetClassNameW(button, class_name, 32);
  EXPECT_EQ(std::u16string(class_name), u"Button");
  EXPECT_TRUE(GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(WindowPlace(edit), (RECT{20, 60, 220, 84}));
  EXPECT_EQ(WindowPlace(button), (RECT{240, 60, 320, 84}));
  EXPECT_EQ(TextOfWindow(edit), u"Kim");
  EXPECT_EQ(TextOfWindow(button), u"OK");

  auto notes = plat::MakeComObject<ValueNotes>();
  CComPtr<IDispatch> element = name->Dispatch();
  auto container = plat::ComQuery<IConnectionPointContainer>(element);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IPropertyNotifySink*>(notes.get()), &cookie), S_OK);

  // Typing through the key path (no control is UI-active) reaches the edit, and each
  // change becomes the element's value, told to its sinks.
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 3, 3);
  testkit::TypeKeys(Top(), u"!?");
  EXPECT_EQ(name->Value(), u"Kim!?");
  EXPECT_EQ(notes->changed, (std::vector<DISPID>{DISPID_ELEMENT_VALUE, DISPID_ELEMENT_VALUE}));

  // A script's put shows in the window.
  ASSERT_EQ(plat::DispatchCallByName(element, u"value", DISPATCH_PROPERTYPUT,
                                     {CComVariant(std::u16string_view(u"Lee"))}, nullptr),
            S_OK);
  EXPECT_EQ(TextOfWindow(edit), u"Lee");
  EXPECT_EQ(notes->changed.size(), 3u);
  point->Unadvise(cookie);

  // Closing the page takes the windows away.
  plat::web::ClosePage(&page);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(IsWindow(button));
}

}  // namespace

namespace {

TEST_F(PageSiteTest, AFullPageControlIsUIActiveFromTheStart) {
  plat::MessageLoop loop;
  const std::u16string clsid = plat::GuidToText(testkit::kPageControlClsid);
  ASSERT_EQ(plat::registry::WriteString(HKEY_CLASSES_ROOT, u".pgcdoc", u"Content Type",
                                        u"application/x-page-control"),
            ERROR_SUCCESS);
  ASSERT_EQ(plat::registry::WriteString(HKEY_CLASSES_ROOT,
                                        u"MIME\\Database\\Content Type\\application/x-page-control",
                                        u"CLSID", clsid),
            ERROR_SUCCESS);
  ASSERT_EQ(plat::registry::WriteString(
                HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\EnableFullPage\\.pgcdoc", u"", u"yes"),
            ERROR_SUCCESS);
  testkit::TempDir dir;
  std::ofstream(dir / "form.pgcdoc") << "any document";
  auto browser = plat::MakeComObject<CWebBrowser>();
  browser->SetHostWindow(host_);
  CComVariant url(plat::utf8::ToUtf16("file://" + (dir / "form.pgcdoc")));
  ASSERT_EQ(browser->Navigate2(&url, nullptr, nullptr, nullptr, nullptr), S_OK);
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        return browser->Page() && browser->Page()->GetElementById(u"FullPage");
      },
      std::chrono::milliseconds(10000)));
  Document& page = *browser->Page();
  PageControl* control = Control(page, u"FullPage");
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->UIActive());
  EXPECT_EQ(page.UIActiveElement(), page.GetElementById(u"FullPage"));
  EXPECT_EQ(WindowPlace(control->Window()), (RECT{0, 0, 400, 200}));
  testkit::PressKeys(static_cast<IOleInPlaceActiveObject*>(browser.p), {0x74});
  EXPECT_EQ(control->offered.size(), 2u);  // down and up
  browser->Quit();
}

}  // namespace
