// The report control on a page: made by ProgID with its PARAMs, binding real dataset
// controls, its properties by name and dispid with their defaults and put rules, the
// property bag, errors with OnError, the page code page, page objects, and the checks every
// output makes first (the usable flag, an empty definition, a running output).
#include "report/output/report_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/variant_type.h"
#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/com/property_bag.h"
#include "platform/print/printing.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/container.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/loopback_server.h"
#include "testing/run_program.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

const std::string kData = PLEXO_TEST_DATA;

class ReportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuReportU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
  }
  void TearDown() override { plat::web::ClosePage(&page_); }

  // Builds the page, makes its controls by ProgID and loads the datasets named in `data`
  // (id, XML file) through their XML import.
  void Build(const std::string& html,
             std::vector<std::pair<std::u16string, std::string>> data = {}) {
    ASSERT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    for (auto& [id, file] : data) {
      CComPtr<IDataSetU> ds = plat::ComQuery<IDataSetU>(page_.GetElementById(id)->Object());
      ASSERT_TRUE(ds);
      const std::string path = kData + "/" + file;
      ASSERT_EQ(ds->ImportXML(CComBSTR(std::u16string(path.begin(), path.end())), CComBSTR(u""), 0),
                S_OK);
      auto* control = static_cast<CLuDataSetU*>(ds.get());
      ASSERT_TRUE(loop_.PumpUntil([&] { return !control->Importing(); }, std::chrono::seconds(20)));
    }
  }
  CLuReportU* Report(std::u16string_view id = u"rep") {
    CComPtr<IReportU> report = plat::ComQuery<IReportU>(page_.GetElementById(id)->Object());
    return static_cast<CLuReportU*>(report.get());
  }
  CComPtr<testkit::RecordingScriptSink> Advise(CLuReportU* report) {
    auto sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IReportUEvents);
    CComPtr<IConnectionPoint> point;
    report->FindConnectionPoint(DIID__IReportUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    return sink;
  }
  static std::u16string Msg(CLuReportU* r) {
    CComBSTR msg;
    r->get_ErrorMsg(&msg);
    return std::u16string(msg.view());
  }
  static LONG Code(CLuReportU* r) {
    LONG code = 0;
    r->get_ErrorCode(&code);
    return code;
  }

  plat::MessageLoop loop_;
  plat::web::Document page_;
};

std::string ReportObject(const std::string& params) {
  return "<object id=rep classid=\"Report.LuReportU.1\">" + params + "</object>";
}

std::string DataObject(const std::string& id) {
  return "<object id=" + id + " classid=\"Data.LuDataSetU.1\"></object>";
}

constexpr char kFormat[] =
    "&lt;B&gt;id=title, bottom=100 &lt;T&gt;id='Sales'&lt;/T&gt;&lt;/B&gt;"
    "&lt;B&gt;id=default, bottom=50 &lt;C&gt;id=item&lt;/C&gt;&lt;/B&gt;";

TEST_F(ReportPage, LoadsItsParamsBindsAndParsesOnce) {
  Build(DataObject("detail") + DataObject("head") +
            ReportObject("<param name=DetailDataID value=detail>"
                         "<param name=MasterDataID value=HEAD>"
                         "<param name=Format value=\"" +
                         std::string(kFormat) +
                         "\">"
                         "<param name=NumberOfCopy value=0><param name=RecCount value=25>"),
        {{u"detail", "sales.xml"}, {u"head", "head.xml"}});
  CLuReportU* r = Report();
  ASSERT_TRUE(r);
  EXPECT_EQ(Code(r), 0);
  EXPECT_TRUE(r->Usable());
  EXPECT_EQ(r->Definition().m_Items.GetCount(), 4);
  EXPECT_EQ(r->Definition().m_Main.m_pDetailData.get(),
            plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object()).get());
  EXPECT_TRUE(r->Definition().m_Main.m_pMasterData);
  LONG copies = 0, rec_count = 0;
  r->get_NumberOfCopy(&copies);
  r->get_RecCount(&rec_count);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(rec_count, 25);
  // A Background PARAM is read as it is stored; an empty text keeps what was read.
  EXPECT_EQ(r->BackgroundSettings().kind, kBackgroundNone);
  r->put_Background(CComBSTR(u"Type=T, Src=Draft, FontSize=30"));
  r->put_Background(CComBSTR(u""));
  EXPECT_EQ(r->BackgroundSettings().kind, kBackgroundText);
  EXPECT_EQ(r->BackgroundSettings().height, 100);
  // Found through the class registry under both ProgIDs.
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Report.LuReportU", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_LuReportU);
}

TEST_F(ReportPage, AReportBeforeItsDatasetRecoversAtItsFirstOutput) {
  // The report comes first: its load-time parse misses the dataset.
  Build(ReportObject("<param name=DetailDataID value=detail>"
                     "<param name=Format value=\"" +
                     std::string(kFormat) + "\">") +
            DataObject("detail"),
        {{u"detail", "sales.xml"}});
  CLuReportU* r = Report();
  EXPECT_EQ(Code(r), 50007);
  EXPECT_EQ(Msg(r).rfind(u"[REPT-50007] ", 0), 0u);
  EXPECT_NE(Msg(r).find(u"\nDetailDataID"), std::u16string::npos);
  EXPECT_FALSE(r->Usable());
  auto sink = Advise(r);
  // The output binds and parses again and goes on without an error: the preview opens
  // (and is closed at once).
  plat::win::SetIdleHandler([r] {
    HWND dialog = r->PreviewDialog().Window();
    if (dialog) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPreviewIdExit, BN_CLICKED), 0);
    return dialog != nullptr;
  });
  EXPECT_EQ(r->Preview(), S_OK);
  plat::win::SetIdleHandler(nullptr);
  for (const auto& call : sink->calls()) EXPECT_NE(call.id, DISPID_ReportEvent_OnError);
  EXPECT_FALSE(sink->calls().empty());  // the preview's closing events
  EXPECT_TRUE(r->Usable());
  EXPECT_EQ(r->Definition().m_Items.GetCount(), 4);
  // A dataset that is still missing reports the parse's error again, once.
  r->put_DetailDataID(CComBSTR(u"gone"));
  r->put_Format(CComBSTR(u"<B>id=title</B>"));
  sink->Clear();
  EXPECT_EQ(r->Print(), S_OK);
  EXPECT_EQ(sink->ids(), std::vector<DISPID>{DISPID_ReportEvent_OnError});
  EXPECT_EQ(Code(r), 50007);
}

TEST_F(ReportPage, DefaultsAndPutRules) {
  Build(DataObject("detail") + ReportObject(""));
  CLuReportU* r = Report();
  CComPtr<IDispatch> disp = plat::ComQuery<IDispatch>(static_cast<IReportU*>(r));
  auto get = [&](const char16_t* name) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none{};
    CComVariant out;
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr),
              S_OK);
    if (out.vt != VT_BSTR) ChangeVariantType(&out, VT_BSTR);
    return out.vt == VT_BSTR ? std::u16string(plat::BstrView(out.bstrVal)) : std::u16string(u"?");
  };
  auto put = [&](const char16_t* name, CComVariant value) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    EXPECT_EQ(
        disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
  };
  struct Case {
    const char16_t* name;
    std::u16string_view initial;
    CComVariant value;
    std::u16string_view after;
  };
  const Case kCases[] = {
      {u"Landscape", u"-1", CComVariant(false), u"0"},
      {u"PaperSize", u"A4", CComVariant(u"b5"), u"b5"},
      {u"MargineX", u"50", CComVariant(SHORT{20}), u"20"},
      {u"MargineY", u"50", CComVariant(SHORT{70}), u"70"},
      {u"PreviewZoom", u"100", CComVariant(LONG{150}), u"150"},
      {u"NumberOfCopy", u"1", CComVariant(LONG{0}), u"1"},
      {u"RecCount", u"-1", CComVariant(LONG{0}), u"-1"},
      {u"PreviewOption", u"0", CComVariant(LONG{3}), u"3"},
      {u"BandColumn", u"band", CComVariant(u"kind"), u"kind"},
      {u"PrintMargine", u"-1", CComVariant(LONG{1}), u"0"},
      {u"PrintSetupDlgFlag", u"0", CComVariant(true), u"-1"},
      {u"BandSizeCheckingMode", u"0", CComVariant(true), u"-1"},
      {u"NullRecordFlag", u"0", CComVariant(true), u"-1"},
      {u"AllowBandOversize", u"0", CComVariant(true), u"-1"},
      {u"PaperWidth", u"0", CComVariant(SHORT{1500}), u"1500"},
      {u"PaperLength", u"0", CComVariant(SHORT{800}), u"800"},
      {u"EnglishUI", u"0", CComVariant(true), u"-1"},
      {u"Transparent", u"0", CComVariant(true), u"-1"},
      {u"ErrorCode", u"0", CComVariant(), u"0"},
      {u"TotalPage", u"0", CComVariant(), u"0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(get(c.name), c.initial);
    if (c.value.vt == VT_EMPTY) continue;
    put(c.name, c.value);
    EXPECT_EQ(get(c.name), c.after);
  }
  const CRepInfo& main = r->Definition().m_Main;
  EXPECT_EQ(main.GetOrientation(), 1);
  EXPECT_EQ(main.GetPaperCode(), 13);
  EXPECT_EQ(main.m_MargineX, 20);
  EXPECT_EQ(main.m_NullRecFlag, 1);
  // Every member answers by name with its dispid.
  for (const auto& member : CLuReportU::DispMembers()) {
    DISPID id = 0;
    std::u16string name(member.name);
    LPOLESTR names[] = {name.data()};
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, member.dispid);
  }
  EXPECT_EQ(CLuReportU::DispMembers().size(), 45u);
}

TEST_F(ReportPage, SavesWhatWasChangedAndWhatDiffersFromItsDefault) {
  Build(ReportObject(""));
  CLuReportU* r = Report();
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  EXPECT_EQ(static_cast<IPersistPropertyBag*>(r)->Save(bag.get(), TRUE, TRUE), S_OK);
  EXPECT_TRUE(bag->items().empty());  // an untouched control saves nothing

  r->put_Landscape(VARIANT_TRUE);  // the default: not marked
  r->put_MargineX(50);             // the default: not marked
  r->put_BandColumn(CComBSTR(u"band"));
  r->put_Landscape(VARIANT_FALSE);  // marked
  r->put_PaperWidth(1200);          // marked whatever the value
  r->put_RecCount(12);              // differs from its default
  r->put_PrinterName(CComBSTR(u"Office"));
  r->put_BandSizeCheckingMode(VARIANT_TRUE);
  r->put_NumberOfCopy(1);  // the default
  bag = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(r)->Save(bag.get(), TRUE, TRUE);
  std::vector<std::u16string> names;
  for (const auto& [name, value] : bag->items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Landscape", u"PaperWidth", u"RecCount",
                                                u"PrinterName", u"BandSizeCheckingMode"}));
  EXPECT_EQ(bag->Find(u"Landscape")->vt, VT_BOOL);
  EXPECT_EQ(bag->Find(u"Landscape")->boolVal, VARIANT_FALSE);
  EXPECT_EQ(bag->Find(u"PaperWidth")->vt, VT_I2);
  EXPECT_EQ(bag->Find(u"RecCount")->vt, VT_I4);

  // What was saved loads into a new control.
  auto copy = plat::MakeComObject<CLuReportU>();
  EXPECT_EQ(static_cast<IPersistPropertyBag*>(copy.get())->Load(bag.get(), nullptr), S_OK);
  LONG rec_count = 0;
  SHORT width = 0;
  VARIANT_BOOL landscape = VARIANT_TRUE;
  copy->get_RecCount(&rec_count);
  copy->get_PaperWidth(&width);
  copy->get_Landscape(&landscape);
  EXPECT_EQ((std::array{rec_count, LONG{width}, LONG{landscape}}), (std::array{12, 1200, 0}));
}

TEST_F(ReportPage, ErrorsFireOnErrorOnceWithBothPropertiesSet) {
  Build("<meta name=err_lang charset=ks_c_5601-1987>" + ReportObject(""));
  CLuReportU* r = Report();
  auto sink = Advise(r);
  LONG code_seen = 0;
  std::u16string msg_seen;
  sink->SetHandler(DISPID_ReportEvent_OnError, [&](const auto&) {
    code_seen = Code(r);
    msg_seen = Msg(r);
  });
  r->Preview();  // an empty Format
  EXPECT_EQ(sink->ids(), std::vector<DISPID>{DISPID_ReportEvent_OnError});
  EXPECT_EQ(code_seen, 50064);
  EXPECT_EQ(msg_seen.rfind(u"[REPT-50064] ", 0), 0u);
  EXPECT_GT(msg_seen.size(), 13u);  // the Korean catalogue's text follows the prefix

  // A detail longer than the room left is cut: the message keeps within its buffer.
  r->put_Format(CComBSTR(u"<B>id=title</B><" + std::u16string(5000, u'x') + u">"));
  EXPECT_EQ(Code(r), 50034);
  EXPECT_EQ(Msg(r).size(), static_cast<size_t>(kErrorTextLimit - 1));
  EXPECT_NE(Msg(r).find(u"\n<xxx"), std::u16string::npos);

  // GetBuffer of an empty definition: 50064, S_OK, the outputs untouched.
  r->put_Format(CComBSTR(u""));
  LONG size = 77;
  LPSTR buffer = reinterpret_cast<LPSTR>(&size);
  sink->Clear();
  EXPECT_EQ(r->GetBuffer(&size, &buffer), S_OK);
  EXPECT_EQ(size, 77);
  EXPECT_EQ(buffer, reinterpret_cast<LPSTR>(&size));
  EXPECT_EQ(Code(r), 50064);
  EXPECT_EQ(sink->ids(), std::vector<DISPID>{DISPID_ReportEvent_OnError});
}

TEST_F(ReportPage, WhileAnOutputRunsTheDefinitionAndItsDatasetsStay) {
  Build(DataObject("detail") + DataObject("other") +
            ReportObject("<param name=DetailDataID value=detail>"
                         "<param name=Format value=\"" +
                         std::string(kFormat) + "\">"),
        {{u"detail", "sales.xml"}});
  CLuReportU* r = Report();
  ASSERT_EQ(r->Definition().m_Items.GetCount(), 4);
  {
    CLuReportU::BusyScope busy(r);
    r->put_Format(CComBSTR(u"<B>id=title</B>"));
    EXPECT_EQ(Code(r), kErrReportBusy);
    EXPECT_EQ(Msg(r).rfind(u"[REPT-50090] \uBCF4\uACE0\uC11C", 0), 0u);  // the Korean text
    r->put_DetailDataID(CComBSTR(u"other"));
    r->Preview();
    EXPECT_EQ(r->Definition().m_Items.GetCount(), 4);
    EXPECT_EQ(r->Definition().m_Main.DetailDataID, u"detail");
  }
  r->put_Format(CComBSTR(u"<B>id=title</B>"));
  EXPECT_EQ(r->Definition().m_Items.GetCount(), 1);
}

TEST_F(ReportPage, DataIdsBindAtOnceUnlessEqualInLetterCase) {
  Build(DataObject("detail") + DataObject("other") + ReportObject(""));
  CLuReportU* r = Report();
  CRepInfo& main = r->Definition().m_Main;
  r->put_DetailDataID(CComBSTR(u"detail"));
  IDataSetU* first = main.m_pDetailData.get();
  ASSERT_TRUE(first);
  main.m_pDetailData.Release();  // a rebind would bring it back
  r->put_DetailDataID(CComBSTR(u"DETAIL"));
  EXPECT_FALSE(main.m_pDetailData);
  EXPECT_EQ(main.DetailDataID, u"detail");
  r->put_DetailDataID(CComBSTR(u"other"));
  EXPECT_TRUE(main.m_pDetailData);
  EXPECT_NE(main.m_pDetailData.get(), first);
  // Clearing the id lets the dataset go.
  r->put_DetailDataID(CComBSTR(u""));
  EXPECT_FALSE(main.m_pDetailData);
  BSTR untouched = reinterpret_cast<BSTR>(&main);
  r->get_DetailDataID(&untouched);
  EXPECT_EQ(untouched, reinterpret_cast<BSTR>(&main));
}

TEST_F(ReportPage, PageObjectsAndTheAmbientCodePage) {
  Build(DataObject("chart") + "<div id=pic></div>" + DataObject("pic") + DataObject("chart2") +
        ReportObject(""));
  CLuReportU* r = Report();
  EXPECT_EQ(r->PageCodePage(), 65001u);
  EXPECT_EQ(r->FindPageObject(u"CHART").get(),
            plat::ComQuery<IDispatch>(page_.Item(0)->Object()).get());
  EXPECT_FALSE(r->FindPageObject(u"chart2x"));
  EXPECT_FALSE(r->FindPageObject(u"chart2").get() == r->FindPageObject(u"chart").get());
  EXPECT_FALSE(r->FindPageObject(u"char"));  // a prefix is no match
  // The DIV with the id is passed by for the OBJECT after it.
  EXPECT_TRUE(r->FindPageObject(u"pic"));

  struct Case {
    std::optional<ULONG> ambient;
    UINT page_code_page;
  };
  const Case kCases[] = {{51949, 949}, {50949, 949}, {932, 932}, {std::nullopt, 0}};
  for (const Case& c : kCases) {
    plat::web::ClientSite site(&page_);
    if (c.ambient) site.SetAmbientCodePage(*c.ambient);
    auto report = plat::MakeComObject<CLuReportU>();
    report->SetClientSite(&site);
    EXPECT_EQ(report->PageCodePage(), c.page_code_page);
    report->SetClientSite(nullptr);
  }

  // A container that is no HTML document: datasets and page objects by item name.
  auto ds = plat::MakeComObject<CLuDataSetU>();
  plat::web::SimpleObjectContainer items(true);
  items.Add(u"d1", static_cast<IDataSetU*>(ds.get()));
  plat::web::ClientSite site;
  site.SetObjectContainer(&items);
  auto report = plat::MakeComObject<CLuReportU>();
  report->SetClientSite(&site);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"DetailDataID", CComVariant(u"d1"));
  static_cast<IPersistPropertyBag*>(report.get())->Load(bag.get(), nullptr);
  EXPECT_EQ(report->IsInHtmlDocument(), 0);
  EXPECT_EQ(report->Definition().m_Main.m_pDetailData.get(), static_cast<IDataSetU*>(ds.get()));
  EXPECT_TRUE(report->FindPageObject(u"d1"));
  EXPECT_FALSE(report->FindPageObject(u"D1"));  // item names compare exactly
  report->SetClientSite(nullptr);
}

}  // namespace

namespace {

TEST_F(ReportPage, TotalPageLaysTheReportOut) {
  Build(DataObject("detail") +
            ReportObject("<param name=DetailDataID value=detail>"
                         "<param name=RecCount value=2>"
                         "<param name=Format value=\"&lt;B&gt;id=default, bottom=50&lt;/B&gt;\">"),
        {{u"detail", "sales.xml"}});
  CLuReportU* r = Report();
  LONG pages = 0;
  EXPECT_EQ(r->get_TotalPage(&pages), S_OK);
  EXPECT_EQ(pages, 2);  // three rows, two a page
  EXPECT_EQ(Code(r), 0);
  ASSERT_TRUE(r->Renderer());
  EXPECT_EQ(r->Renderer()->MeasureState().saved_rows, (std::vector<LONG>{1, 3}));
  // A new definition lets the renderer of the old one go.
  r->put_Format(CComBSTR(u"<B>id=default, bottom=3000</B>"));
  EXPECT_FALSE(r->Renderer());
  EXPECT_EQ(r->get_TotalPage(&pages), S_OK);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(Code(r), 50057);
}

}  // namespace

namespace {

using plat::settings::ScopedSetting;

// A report of three pages (one row each) over the sales rows, printed into a folder of its own.
class PrintTest : public ReportPage {
 protected:
  void SetUp() override {
    ReportPage::SetUp();
    Build(DataObject("detail") +
              ReportObject("<param name=DetailDataID value=detail><param name=RecCount value=1>"
                           "<param name=Landscape value=false>"
                           "<param name=Format value=\"&lt;B&gt;id=default, bottom=50"
                           "&lt;C&gt;id=item&lt;/C&gt;&lt;/B&gt;\">"),
          {{u"detail", "sales.xml"}});
    report_ = Report();
    sink_ = Advise(report_);
  }
  void TearDown() override {
    plat::print::SetPrintDialogAnswerer(nullptr);
    plat::print::SetPrintDialogFailure(0);
    ReportPage::TearDown();
  }
  // The pages and the page size of the last job, by pdfinfo; "" when there is none.
  std::string LastJob() {
    const std::string file = plat::print::LastJobFile();
    if (file.rfind(dir_.path(), 0) != 0) return "";
    auto info = testkit::RunProgram("pdfinfo", file, dir_);
    std::string out;
    for (const char* key : {"Pages:", "Page size:"}) {
      const size_t at = info.out.find(key);
      if (at != std::string::npos) out += info.out.substr(at, info.out.find('\n', at) - at) + "\n";
    }
    std::remove(file.c_str());
    return out;
  }
  size_t Completed() {
    size_t n = 0;
    for (const auto& call : sink_->calls()) n += call.id == DISPID_ReportEvent_OnPrintCompleted;
    return n;
  }

  testkit::TempDir dir_;
  ScopedSetting folder_{"print_folder", dir_.path()};
  ScopedSetting printers_{"printers", "PDF:96:9:0;Wide:96:8:0"};
  CLuReportU* report_ = nullptr;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

TEST_F(PrintTest, PrintsOnTheDefaultPrinterWithCopies) {
  report_->put_NumberOfCopy(2);
  EXPECT_EQ(report_->Print(), S_OK);
  EXPECT_EQ(Code(report_), 0);
  EXPECT_EQ(LastJob(), "Pages:           6\nPage size:       595.5 x 842.25 pts (A4)\n");
  EXPECT_EQ(Completed(), 1u);
}

TEST_F(PrintTest, UserPaperOnTheDefaultPrinter) {
  report_->put_PaperSize(CComBSTR(u"User"));
  report_->put_PaperWidth(1000);
  report_->put_PaperLength(1500);
  // The printer keeps its own paper unless UserPaperSPrint is set.
  report_->Print();
  EXPECT_NE(LastJob().find("(A4)"), std::string::npos);
  report_->put_UserPaperSPrint(VARIANT_TRUE);
  report_->Print();
  EXPECT_NE(LastJob().find("283.5 x 425.25 pts"), std::string::npos);
}

TEST_F(PrintTest, ThePrintDialogChoosesPrinterRangeAndCopies) {
  report_->put_PrintSetupDlgFlag(VARIANT_TRUE);
  // A headless run cancels the dialog: nothing printed, nothing reported.
  report_->Print();
  EXPECT_EQ(LastJob(), "");
  EXPECT_EQ(Code(report_), 0);
  EXPECT_EQ(Completed(), 0u);
  WORD max_page = 0;
  plat::print::SetPrintDialogAnswerer([&](PRINTDLGW& pd) {
    max_page = pd.nMaxPage;
    pd.hDevNames = u"Wide";
    pd.nFromPage = 2;
    pd.nToPage = 3;
    pd.nCopies = 2;
    pd.Flags &= ~PD_COLLATE;
    return true;
  });
  report_->Print();
  EXPECT_EQ(max_page, 3);
  // Pages 2 and 3 twice each on the dialog's A3 printer (the report's A4 portrait paper).
  EXPECT_EQ(LastJob(), "Pages:           4\nPage size:       595.5 x 842.25 pts (A4)\n");
  EXPECT_EQ(Completed(), 1u);
  // A dialog that fails reports 50031 with its code.
  plat::print::SetPrintDialogFailure(0x1005);
  report_->Print();
  EXPECT_EQ(Code(report_), kErrPrintDialog);
  EXPECT_NE(Msg(report_).find(u"System Error Code=4101"), std::u16string::npos);
}

TEST_F(PrintTest, PrinterByNameNoPrinterAndCancel) {
  // A printer name that is no printer shows the dialog instead (cancelled here).
  bool asked = false;
  plat::print::SetPrintDialogAnswerer([&](PRINTDLGW&) {
    asked = true;
    return false;
  });
  report_->put_PrinterName(CComBSTR(u"Nowhere"));
  report_->Print();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Code(report_), 0);
  report_->put_PrinterName(CComBSTR(u"Wide"));
  report_->Print();
  EXPECT_NE(LastJob().find("Pages:           3"), std::string::npos);
  // Without a default printer: 609, no job.
  {
    report_->put_PrinterName(CComBSTR(u""));
    ScopedSetting none("default_printer", "");
    report_->Print();
    EXPECT_EQ(Code(report_), kErrPrinter);
    EXPECT_EQ(LastJob(), "");
  }
  // Cancel pressed in the job's cancel window while the pages print: no file, no
  // OnPrintCompleted; a new definition put meanwhile is refused as busy.
  const size_t before = Completed();
  std::u16string caption;
  loop_.Post([&] {
    report_->put_Format(CComBSTR(u"<B>id=default</B>"));
    HWND window = report_->PrintCancelWindow();
    ASSERT_TRUE(window && IsWindowVisible(window));
    // Its window menu's Close is greyed.
    EXPECT_TRUE(GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    WCHAR text[64] = {};
    GetWindowTextW(window, text, 64);
    caption = text;
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
  });
  report_->Print();
  EXPECT_EQ(caption, u"QuarnWebReport");
  EXPECT_FALSE(report_->PrintCancelWindow());
  EXPECT_EQ(Code(report_), kErrReportBusy);
  EXPECT_EQ(LastJob(), "");
  EXPECT_EQ(Completed(), before);
  EXPECT_EQ(report_->Definition().m_Items.GetCount(), 2);
}

}  // namespace

namespace {

// A 4 x 4 BMP.
std::string SmallBmp() {
  std::string b(54 + 4 * 12, '\x80');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(6, 0, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 4, 4);
  put(22, 4, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(30, 0, 4);
  return b;
}

// Pictures fetched before the job prints: files of a local page, a missing one (50070), and
// local files refused to a page that is not local.
TEST_F(PrintTest, PicturesAreFetchedBeforeThePrint) {
  const std::string picture = dir_ / "logo.bmp";
  {
    std::ofstream out(picture, std::ios::binary);
    out << SmallBmp();
  }
  const std::u16string format =
      u"<B>id=default, bottom=100<C>id=item</C>"
      u"<I>id='file://" +
      std::u16string(picture.begin(), picture.end()) +
      u"', left=500, right=600, bottom=100</I>"
      u"<I>id='file:///nowhere/missing.bmp', left=600, right=700, bottom=100</I>"
      u"<I>id='@logo', left=700, right=800, bottom=100</I></B>";
  report_->put_Format(CComBSTR(format));
  ASSERT_EQ(Code(report_), 0);
  report_->Print();
  // The downloads run on the page's loop; the control is busy until the job has printed.
  EXPECT_EQ(report_->PendingOutput(), CLuReportU::Output::kPrint);
  report_->put_Format(CComBSTR(u"<B>id=default</B>"));
  EXPECT_EQ(Code(report_), kErrReportBusy);
  ASSERT_TRUE(loop_.PumpUntil([&] { return report_->PendingOutput() == CLuReportU::Output::kNone; },
                              std::chrono::seconds(20)));
  EXPECT_EQ(Completed(), 1u);
  EXPECT_NE(LastJob().find("Pages:           3"), std::string::npos);
  const CRepImageList& images = report_->Images();
  ASSERT_EQ(images.GetCount(), 3);
  ASSERT_TRUE(images.GetData(0));
  EXPECT_EQ(images.GetData(0)->size(), SmallBmp().size());
  EXPECT_EQ(images.GetState(1), 2);
  EXPECT_FALSE(images.GetData(1));
  EXPECT_EQ(Code(report_), kErrImageMissing);
  EXPECT_NE(Msg(report_).find(u"REPORT::FILEDOWN"), std::u16string::npos);
  // A page from the web reads no local file into its report.
  page_.SetUrl(u"http://example.test/page.html");
  report_->Print();
  ASSERT_TRUE(loop_.PumpUntil([&] { return report_->PendingOutput() == CLuReportU::Output::kNone; },
                              std::chrono::seconds(20)));
  EXPECT_FALSE(report_->Images().GetData(0));
  EXPECT_EQ(Completed(), 2u);
}

// A relative picture path resolves against the page, as the page's own relative URLs do
// (not against the current folder); a picture that brings nothing is kept with the URL it was read
// from and why (the file's open error, or an empty file), beside the 50070 the control reports.
TEST_F(PrintTest, RelativePicturesResolveAgainstThePage) {
  std::filesystem::create_directories(dir_ / "pics");
  {
    std::ofstream out(dir_ / "pics/logo.bmp", std::ios::binary);
    out << SmallBmp();
  }
  std::ofstream(dir_ / "pics/empty.bmp").close();
  const std::string folder = dir_ / "pics";
  page_.SetUrl(u"file://" + std::u16string(folder.begin(), folder.end()) + u"/page.html");
  struct Case {
    std::u16string_view source;
    bool arrives;
    std::u16string_view cause;  // the start of the cause kept for a picture that did not
  };
  const Case kCases[] = {
      {u"./logo.bmp", true, u""},
      {u"../pics/logo.bmp", true, u""},
      {u"./missing.bmp", false, u"cannot open "},
      {u"./empty.bmp", false, u"it is empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.source.begin(), c.source.end()));
    report_->put_Format(CComBSTR(u"<B>id=default, bottom=100<C>id=item</C><I>id='" +
                                 std::u16string(c.source) +
                                 u"', left=500, right=600, bottom=100</I></B>"));
    report_->Print();
    ASSERT_TRUE(
        loop_.PumpUntil([&] { return report_->PendingOutput() == CLuReportU::Output::kNone; },
                        std::chrono::seconds(20)));
    const std::vector<uint8_t>* data = report_->Images().GetData(0);
    if (c.arrives) {
      ASSERT_TRUE(data);
      EXPECT_EQ(data->size(), SmallBmp().size());
      EXPECT_TRUE(report_->ImageFailures().empty());
      continue;
    }
    EXPECT_FALSE(data && !data->empty());
    EXPECT_EQ(Code(report_), kErrImageMissing);
    ASSERT_EQ(report_->ImageFailures().size(), 1u);
    const CLuReportU::ImageFailure& failure = report_->ImageFailures()[0];
    EXPECT_EQ(failure.source, c.source);
    const std::u16string file = u"file://" + std::u16string(folder.begin(), folder.end()) +
                                std::u16string(c.source.substr(1));
    EXPECT_EQ(failure.url, file);
    EXPECT_EQ(failure.cause.rfind(c.cause, 0), 0u)
        << std::string(failure.cause.begin(), failure.cause.end());
  }
}

}  // namespace

namespace {

// Pictures over http from the page's server: each exact source once (sources that differ in
// case are two), an empty body reports 50070, an answer that breaks off reports 50017, and
// the print goes on with what arrived.
// The other outputs fetch their pictures too: TotalPage (busy until they are in), the
// preview (which opens once they are in) and the RTF export, which waits for them before
// it records the pages (the picture is in the page's metafile as a stretched DIB).
TEST_F(PrintTest, PicturesForTheOtherOutputs) {
  const std::string picture = dir_ / "logo.bmp";
  {
    std::ofstream out(picture, std::ios::binary);
    out << SmallBmp();
  }
  report_->put_Format(CComBSTR(u"<B>id=default, bottom=100<C>id=item</C><I>id='file://" +
                               std::u16string(picture.begin(), picture.end()) +
                               u"', left=500, right=600, bottom=100</I></B>"));
  LONG pages = 0;
  report_->get_TotalPage(&pages);
  EXPECT_EQ(pages, 3);
  EXPECT_TRUE(report_->Busy());
  ASSERT_TRUE(loop_.PumpUntil([&] { return !report_->Busy(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(report_->Images().GetData(0));

  bool arrived = false;
  plat::win::SetIdleHandler([&] {
    HWND dialog = report_->PreviewDialog().Window();
    if (!dialog) return false;
    arrived = report_->Images().GetData(0) != nullptr;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPreviewIdExit, BN_CLICKED), 0);
    return true;
  });
  report_->Preview();
  ASSERT_TRUE(loop_.PumpUntil([&] { return report_->PendingOutput() == CLuReportU::Output::kNone; },
                              std::chrono::seconds(20)));
  plat::win::SetIdleHandler(nullptr);
  EXPECT_TRUE(arrived);

  LONG size = 0;
  LPSTR text = nullptr;
  ASSERT_EQ(report_->GetBuffer(&size, &text), S_OK);
  ASSERT_TRUE(text);
  std::string rtf(text, static_cast<size_t>(size));
  CoTaskMemFree(text);
  std::erase(rtf, '\r');
  std::erase(rtf, '\n');
  // META_STRETCHDIB (0x0F43) with SRCCOPY (0x00CC0020) as its first parameter.
  EXPECT_NE(rtf.find("430f2000cc00"), std::string::npos);
  EXPECT_FALSE(report_->Busy());
}

TEST_F(PrintTest, PicturesOverHttp) {
  testkit::LoopbackServer server;
  const std::string bmp = SmallBmp();
  for (int i = 0; i < 3; ++i) {
    testkit::LoopbackServer::Reply reply;
    reply.handler = [bmp](int socket, const std::string& request) {
      std::string answer;
      if (request.rfind("GET /a.bmp ", 0) == 0)
        answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bmp.size()) +
                 "\r\nConnection: close\r\n\r\n" + bmp;
      else if (request.rfind("GET /A.bmp ", 0) == 0)
        answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      else
        answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                 bmp.substr(0, 10);
      (void)!::write(socket, answer.data(), answer.size());
    };
    server.AddReply(std::move(reply));
  }
  page_.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
  auto item = [&](const std::string& path, int left) {
    return "<I>id='" + server.Url(path) + "', left=" + std::to_string(left) +
           ", right=" + std::to_string(left + 100) + ", bottom=100</I>";
  };
  // A page object's picture among them sends the http ones the per-picture way too.
  const std::string format = "<B>id=default, bottom=100<C>id=item</C>" + item("/a.bmp", 300) +
                             item("/a.bmp", 400) + item("/A.bmp", 500) + item("/b.bmp", 600) +
                             "<I>id='@logo', left=700, right=800, bottom=100</I></B>";
  report_->put_Format(CComBSTR(plat::utf8::ToUtf16(format)));
  ASSERT_EQ(Code(report_), 0);
  sink_->Clear();
  report_->Print();
  ASSERT_TRUE(loop_.PumpUntil([&] { return report_->PendingOutput() == CLuReportU::Output::kNone; },
                              std::chrono::seconds(20)));
  const CRepImageList& images = report_->Images();
  ASSERT_EQ(images.GetCount(), 4);
  ASSERT_TRUE(images.GetData(0));
  EXPECT_EQ(images.GetData(0)->size(), bmp.size());
  EXPECT_FALSE(images.GetData(1));
  ASSERT_TRUE(images.GetData(2));
  EXPECT_EQ(images.GetData(2)->size(), 10u);
  EXPECT_EQ(server.Requests().size(), 3u);
  size_t errors = 0;
  for (const auto& call : sink_->calls()) errors += call.id == DISPID_ReportEvent_OnError;
  EXPECT_EQ(errors, 2u);
  EXPECT_EQ(Completed(), 1u);
  EXPECT_NE(LastJob().find("Pages:           3"), std::string::npos);
}

}  // namespace

namespace {

// Pictures all on the web: dialog 103 is modal while a worker fetches them one after another
// in list order (each exact source once, accepting any type); an answer other than 200 and
// one that breaks off leave their entry without bytes and report nothing, and the print goes
// on once the worker has ended. Cancel waits for the picture being fetched and fetches no
// more.
TEST_F(PrintTest, PicturesAllOnTheWebComeThroughTheWorker) {
  testkit::LoopbackServer server;
  const std::string bmp = SmallBmp();
  for (int i = 0; i < 3; ++i) {
    testkit::LoopbackServer::Reply reply;
    reply.handler = [bmp](int socket, const std::string& request) {
      std::string answer;
      if (request.rfind("GET /a.bmp ", 0) == 0)
        answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bmp.size()) +
                 "\r\nConnection: close\r\n\r\n" + bmp;
      else if (request.rfind("GET /b.bmp ", 0) == 0)
        answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\nno!";
      else
        answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                 bmp.substr(0, 10);
      (void)!::write(socket, answer.data(), answer.size());
    };
    server.AddReply(std::move(reply));
  }
  page_.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
  auto item = [&](const std::string& path, int left) {
    return "<I>id='" + server.Url(path) + "', left=" + std::to_string(left) +
           ", right=" + std::to_string(left + 100) + ", bottom=100</I>";
  };
  report_->put_Format(CComBSTR(plat::utf8::ToUtf16(
      "<B>id=default, bottom=100<C>id=item</C>" + item("/a.bmp", 300) + item("/b.bmp", 400) +
      item("/a.bmp", 500) + item("/c.bmp", 600) + "</B>")));
  ASSERT_EQ(Code(report_), 0);
  sink_->Clear();
  bool modal = false;
  loop_.Post([&] {
    HWND window = report_->ImageProgressWindow();
    modal = window && IsWindowVisible(window);  // while Print waits in the dialog
  });
  report_->Print();
  EXPECT_TRUE(modal);
  EXPECT_EQ(report_->PendingOutput(), CLuReportU::Output::kNone);
  EXPECT_FALSE(report_->ImageProgressWindow());
  const CRepImageList& images = report_->Images();
  ASSERT_EQ(images.GetCount(), 3);
  ASSERT_TRUE(images.GetData(0));
  EXPECT_EQ(*images.GetData(0), std::vector<uint8_t>(bmp.begin(), bmp.end()));
  EXPECT_FALSE(images.GetData(1));
  EXPECT_FALSE(images.GetData(2));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const char* kOrder[] = {"GET /a.bmp ", "GET /b.bmp ", "GET /c.bmp "};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].rfind(kOrder[i], 0), 0u) << requests[i];
    EXPECT_NE(requests[i].find("\r\nAccept: */*\r\n"), std::string::npos);
  }
  for (const auto& call : sink_->calls()) EXPECT_NE(call.id, DISPID_ReportEvent_OnError);
  EXPECT_EQ(Completed(), 1u);
  EXPECT_NE(LastJob().find("Pages:           3"), std::string::npos);
  EXPECT_FALSE(report_->Busy());

  // Cancel while the first of two pictures is on its way.
  testkit::LoopbackServer slow_server;
  testkit::LoopbackServer::Reply slow;
  slow.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", std::chrono::milliseconds(300)},
                 {"BM", {}}};
  slow_server.AddReply(std::move(slow));
  report_->put_Format(CComBSTR(plat::utf8::ToUtf16(
      "<B>id=default, bottom=100<C>id=item</C><I>id='" + slow_server.Url("/1.bmp") +
      "', left=300, right=400, bottom=100</I><I>id='" + slow_server.Url("/2.bmp") +
      "', left=400, right=500, bottom=100</I></B>")));
  ASSERT_EQ(Code(report_), 0);
  loop_.Post([&] {
    HWND window = report_->ImageProgressWindow();
    ASSERT_TRUE(window);
    // Cancelled once the first picture was asked for (the wait is only a bound on a fault).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (slow_server.Requests().empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
  });
  report_->Print();
  EXPECT_EQ(slow_server.Requests().size(), 1u);
  ASSERT_TRUE(report_->Images().GetData(0));
  EXPECT_EQ(report_->Images().GetData(0)->size(), 2u);
  EXPECT_FALSE(report_->Images().GetData(1));
  EXPECT_EQ(Completed(), 2u);
  EXPECT_FALSE(report_->Busy());
}

}  // namespace

namespace {

// The progress window of the downloads: up while a picture is on its way, its Cancel lets the
// print go on at once with what arrived.
TEST_F(PrintTest, CancelInTheProgressWindowPrintsWithWhatArrived) {
  testkit::LoopbackServer server;
  testkit::LoopbackServer::Reply slow;
  slow.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nBM", {}}};
  slow.hold = std::chrono::seconds(1);
  server.AddReply(std::move(slow));
  page_.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
  // A page object's picture beside the http one: the per-picture way, under the window.
  report_->put_Format(CComBSTR(plat::utf8::ToUtf16(
      "<B>id=default, bottom=100<C>id=item</C><I>id='" + server.Url("/slow.bmp") +
      "', left=300, right=400, bottom=100</I><I>id='@logo', left=400, right=500, "
      "bottom=100</I></B>")));
  ASSERT_EQ(Code(report_), 0);
  std::u16string text;
  loop_.Post([&] {
    HWND window = report_->ImageProgressWindow();
    ASSERT_TRUE(window && IsWindowVisible(window));
    EXPECT_TRUE(GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    WCHAR buffer[64] = {};
    GetWindowTextW(window, buffer, 64);
    text = buffer;
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
  });
  report_->Print();
  ASSERT_TRUE(loop_.PumpUntil([&] { return report_->PendingOutput() == CLuReportU::Output::kNone; },
                              std::chrono::seconds(5)));
  EXPECT_EQ(text, u"Report");
  EXPECT_FALSE(report_->ImageProgressWindow());
  EXPECT_EQ(Completed(), 1u);
  EXPECT_NE(LastJob().find("Pages:           3"), std::string::npos);
  EXPECT_FALSE(report_->Busy());
  // The aborted download hears its binding stop while the page's loop runs.
  EXPECT_TRUE(
      loop_.PumpUntil([&] { return report_->DownloadsStopped(); }, std::chrono::seconds(10)));
}

}  // namespace
