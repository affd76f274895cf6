// The report page's text editors, and the page opened by the property frame on a report
// control of a page: loading, the paper step, the editors, the designer link and Apply.
#include "report/proppage/report_prop_page.h"

#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/prompt.h"
#include "platform/sys/registry.h"
#include "platform/web/html_page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"
#include "report/output/report_control.h"
#include "report/proppage/report_page_texts.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::win::WindowText;
using namespace report_page;

TEST(ReportPageTexts, BandSelection) {
  struct Case {
    std::u16string_view text;
    size_t rows;
    std::u16string_view rebuilt;  // the rows written again
  };
  const Case kCases[] = {
      {u"x:1,2,3", 1, u"x:1,2,3"}, {u"title:1;header:a,b,c", 2, u"title:1;header:a,b,c"},
      {u"a:1;b", 1, u"a:1"},       {u"a:1;", 1, u"a:1"},
      {u"a:", 1, u"a:"},           {u"a:b:c", 0, u""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    auto rows = ParseBandSelectionText(c.text);
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(BuildBandSelectionText(rows), c.rebuilt);
  }
  EXPECT_EQ(ParseBandSelectionText(u"x:1,2,3")[0].value2, u"2,3");
}

TEST(ReportPageTexts, SuppressColumnsAndBackground) {
  struct Case {
    std::u16string_view text;
    std::u16string_view rebuilt;
  };
  const Case kCases[] = {{u"1: PageSkip , a , b", u"1:PageSkip,a,b"},
                         {u"1:a,PageSkip,b", u"1:PageSkip,a,b"},  // the mark is one token
                         {u"1:PageSkip", u"1:PageSkip,"},
                         {u"1:PageSkip,a,b;2:c", u"1:PageSkip,a,b;2:c"},
                         {u"1:a;2", u"1:a"},
                         {u":a,b", u":a,b"}};  // a record without an index keeps its place
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(BuildSuppressColumnsText(SuppressRows(ParseSuppressColumnsText(c.text))), c.rebuilt);
  }

  EXPECT_FALSE(ParseBackgroundText(u"Type=I,Pos=Center").image.has_value());  // one comma
  CBackgroundSpec parts =
      ParseBackgroundText(u"Type = T , Pos = TopLeft , Src = Copy , FontName = Arial Black");
  EXPECT_EQ(parts.font_name, u"Arial Black");  // blanks inside a value stay
  EXPECT_EQ(BuildBackgroundText(parts), u"Type=T,Pos=TopLeft,Src=Copy,FontName=Arial Black");
  parts = ParseBackgroundText(u"Type=I,Pos=Center,Src=c:/my pictures/logo.gif,Color=#FF0000");
  EXPECT_EQ(BuildBackgroundText(parts), u"Type=I,Pos=Center,Src=c:/my pictures/logo.gif");
  parts.pos.clear();
  EXPECT_FALSE(BuildBackgroundText(parts).has_value());
  EXPECT_EQ(ReportColourText(0xFF800A), u"#0A80FF");
  EXPECT_EQ(ReportColourText(0x1000000), u"");
}

// A report designer of the same process: it records what the page sends it.
struct Designer {
  bool connected = false;
  std::u16string format;
};
Designer* designer = nullptr;

LRESULT DesignerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (designer && message == WM_DESIGNER_CONNECTED) designer->connected = true;
  if (designer && message == WM_COPYDATA) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    designer->format.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ReportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuReportU(), S_OK);
    ASSERT_EQ(RegisterLuReportUPropPage(), S_OK);
  }
  void TearDown() override {
    plat::PromptService::SetColorAnswerer(nullptr);
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  CComPtr<IReportU> Load(const std::string& params) {
    EXPECT_EQ(plat::web::ParsePageInto("<object id=master classid=\"Data.LuDataSetU.1\"><param "
                                       "name=DataID value=\"http://h/a?svc=Orders\"></object>"
                                       "<object id=detail classid=\"Data.LuDataSetU.1\"></object>"
                                       "<object id=rep classid=\"Report.LuReportU.1\">" +
                                           params + "</object>",
                                       "utf-8", &page_),
              0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return plat::ComQuery<IReportU>(page_.GetElementById(u"rep")->Object());
  }
  HWND Open(IReportU* report) {
    IUnknown* objects[] = {report};
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  static void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }
  static std::pair<int, int> Range(HWND page, int spin) {
    int low = 0, high = 0;
    SendDlgItemMessageW(page, spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                        reinterpret_cast<LPARAM>(&high));
    return {low, high};
  }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

TEST_F(ReportPageTest, LoadsPaperAndEditors) {
  auto report = Load(
      "<param name=PreviewZoom value=75><param name=PaperSize value=A4>"
      "<param name=BandSelection value=\"x:1,2,3\">"
      "<param name=SuppressColumns value=\"1:PageSkip,a,b;2:c\">"
      "<param name=Background value=\"Type=I,Pos=Center,Src=logo.gif,Color=#FF0000\">");
  HWND page = Open(report);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame_.PageTitle(0), u"Report Property");
  EXPECT_FALSE(frame_.AnyDirty());  // loading changed many fields, yet the page is clean
  EXPECT_EQ(SendDlgItemMessageW(page, kZoom, CB_GETCURSEL, 0, 0), -1);  // 75 is no entry
  EXPECT_EQ(Range(page, kMarginXSpin), (std::pair<int, int>{0, 999}));
  EXPECT_EQ(Range(page, kMarginYSpin), (std::pair<int, int>{0, 9999}));
  EXPECT_EQ(Field(page, kWidth), u"2100");  // A4 with the control's sizes 0
  EXPECT_EQ(Field(page, kLength), u"2970");
  EXPECT_EQ(Field(page, report_page::kBackgroundText), u"Type=I,Pos=Center,Src=logo.gif");
  auto* report_page = static_cast<CLuReportUPropPage*>(frame_.Page(0));
  EXPECT_EQ(report_page->SwatchColour(), 0x0000FFu);
  EXPECT_EQ(SendDlgItemMessageW(page, kMasterDataId, CB_GETCOUNT, 0, 0), 2);

  // Band: Modify without changes writes the same text back.
  HWND bands = GetDlgItem(page, kBandList);
  plat::win::ListViewClickRow(bands, 0);
  EXPECT_EQ(Field(page, kValue2), u"2,3");
  Click(page, kBandModify);
  EXPECT_EQ(Field(page, kBandSelectionText), u"x:1,2,3");

  // Suppress: add to record 1; add record 3 with the box ticked; delete row "b".
  SetDlgItemTextW(page, kIndex, u"1");
  SetDlgItemTextW(page, kColumnId, u"c");
  Click(page, kSuppressAdd);
  EXPECT_EQ(Field(page, kSuppressText), u"1:PageSkip,a,b,c;2:c");
  SetDlgItemTextW(page, kIndex, u"3");
  Click(page, kPageSkip);
  Click(page, kSuppressAdd);
  EXPECT_EQ(Field(page, kSuppressText), u"1:PageSkip,a,b,c;2:c;3:PageSkip,c");
  HWND suppress = GetDlgItem(page, kSuppressList);
  plat::win::ListViewClickRow(suppress, 1);  // row "b": a further column
  EXPECT_EQ(Field(page, kIndex), u"1");
  EXPECT_EQ(IsDlgButtonChecked(page, kPageSkip), BST_UNCHECKED);
  Click(page, kSuppressDelete);
  EXPECT_EQ(Field(page, kSuppressText), u"1:PageSkip,a,c;2:c;3:PageSkip,c");
  // Deleting a record's head row keeps its index and its page skip mark.
  plat::win::ListViewClickRow(suppress, 0);
  Click(page, kSuppressDelete);
  EXPECT_EQ(Field(page, kSuppressText), u"1:PageSkip,c;2:c;3:PageSkip,c");

  // Background: Text with a chosen colour, then back to Image.
  Click(page, kText);
  EXPECT_FALSE(GetWindowLongW(GetDlgItem(page, kFontName), GWL_STYLE) & ES_READONLY);
  plat::PromptService::SetColorAnswerer([](const plat::ColorDialogRequest&) {
    return plat::ColorDialogAnswer{true, 0xFF800A};
  });
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kSwatch, STN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(page, kSwatch)));
  EXPECT_EQ(Field(page, kColour), u"#0A80FF");
  EXPECT_EQ(Field(page, report_page::kBackgroundText),
            u"Type=T,Pos=Center,Src=logo.gif,Color=#0A80FF");
  EXPECT_TRUE(frame_.AnyDirty());

  // Apply: the datasets go in before the Format.
  SetDlgItemTextW(page, kMasterDataId, u"master");
  SendDlgItemMessageW(page, kZoom, CB_SETCURSEL, 5, 0);
  ASSERT_EQ(frame_.Apply(), S_OK);
  CComBSTR suppress_text, master;
  report->get_SuppressColumns(&suppress_text);
  report->get_MasterDataID(&master);
  EXPECT_EQ(suppress_text.view(), u"1:PageSkip,c;2:c;3:PageSkip,c");
  EXPECT_EQ(master.view(), u"master");
  LONG zoom = 0;
  report->get_PreviewZoom(&zoom);
  EXPECT_EQ(zoom, 100);

  // A second activation lists each dataset once.
  frame_.ShowPage(0);
  EXPECT_EQ(SendDlgItemMessageW(frame_.PageWindow(), kDetailDataId, CB_GETCOUNT, 0, 0), 2);
}

TEST_F(ReportPageTest, PaperStepAndDesignerExchange) {
  auto report = Load("<param name=PaperWidth value=1000>");
  HWND page = Open(report);
  // Picking A4 while the control's width is 1000 and its length 0 keeps them.
  SendDlgItemMessageW(page, kPaperSize, CB_SETCURSEL, 0, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPaperSize, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(page, kPaperSize)));
  EXPECT_EQ(Field(page, kWidth), u"1000");
  EXPECT_EQ(Field(page, kLength), u"0");
  EXPECT_EQ(Range(page, kMarginXSpin), (std::pair<int, int>{0, 2100}));
  // "User": both ranges 0 to 0.
  SendDlgItemMessageW(page, kPaperSize, CB_SETCURSEL, 17, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPaperSize, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(page, kPaperSize)));
  EXPECT_EQ(Range(page, kWidthSpin), (std::pair<int, int>{0, 0}));

  // The designer: connect, ask for the Format, send a new one; a stranger is not heard.
  static bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DesignerProc;
    wc.lpszClassName = u"TestReportDesigner";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  Designer record;
  designer = &record;
  HWND window = CreateWindowExW(0, u"TestReportDesigner", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  HWND stranger = CreateWindowExW(0, u"TestReportDesigner", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
  std::u16string format = u"<R>" + std::u16string(5000, u'x') + u"Z";
  SetDlgItemTextW(page, kFormat, format.c_str());
  SendMessageW(page, WM_DESIGNER_GETFORMAT, reinterpret_cast<WPARAM>(window), 0);
  EXPECT_TRUE(record.format.empty());  // not connected yet
  SendMessageW(page, WM_DESIGNER_CONNECT, reinterpret_cast<WPARAM>(window), 0);
  EXPECT_TRUE(record.connected);
  SendMessageW(page, WM_DESIGNER_GETFORMAT, reinterpret_cast<WPARAM>(window), 0);
  EXPECT_TRUE(record.format == format);  // whole, with its last character
  std::u16string from_stranger = u"<R>stranger";
  COPYDATASTRUCT data;
  data.cbData = static_cast<DWORD>((from_stranger.size() + 1) * 2);
  data.lpData = from_stranger.data();
  SendMessageW(page, WM_COPYDATA, reinterpret_cast<WPARAM>(stranger),
               reinterpret_cast<LPARAM>(&data));
  EXPECT_TRUE(Field(page, kFormat) == format);
  std::u16string from_designer = u"<R>designed";
  data.cbData = static_cast<DWORD>((from_designer.size() + 1) * 2);
  data.lpData = from_designer.data();
  SendMessageW(page, WM_COPYDATA, reinterpret_cast<WPARAM>(window),
               reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(Field(page, kFormat), u"<R>designed");
  designer = nullptr;
  DestroyWindow(window);
  DestroyWindow(stranger);
  // Without a designer on the machine the button only makes the designer's key.
  Click(page, kDesigner);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kDesignerKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  frame_.Cancel();  // the designed text never reaches the control
  CComBSTR stored;
  report->get_Format(&stored);
  EXPECT_EQ(stored.view(), u"");
}

}  // namespace
