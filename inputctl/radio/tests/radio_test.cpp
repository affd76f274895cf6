// The radio group: the Format language, the item grid, and the control on a page with its
// buttons, selection, clicks and keys, the value dataset followed and written back before
// the posted events, its errors and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "inputctl/radio/radio_control.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/web/html_page.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;

// ---- Format and grid --------------------------------------------------------------------

TEST(RadioFormat, ItemsOfTwoOrThreeFieldsWithQuotesAndTheDisabledFlag) {
  struct Item {
    std::u16string code, text;
    bool disabled;
  };
  struct Case {
    std::u16string format;
    std::vector<Item> items;
  };
  const Case kCases[] = {
      {u"M^Male,F^Female,U^Unknown^disabled",
       {{u"M", u"Male", false}, {u"F", u"Female", false}, {u"U", u"Unknown", true}}},
      {u"1^Yes,2^No", {{u"1", u"Yes", false}, {u"2", u"No", false}}},
      {u"a^b^c^d,solo,x^y^DISABLED,z^w^other", {{u"x", u"y", true}, {u"z", u"w", false}}},
      // Quotes are stripped by the first split, so a "^" needs quotes of the other kind inside.
      {u"1^\"a,b\",\"2^x\"^two,\"'3^y'\"^three",
       {{u"1", u"a,b", false}, {u"2", u"x", false}, {u"3^y", u"three", false}}},
      {u"", {}},
      {u"k^" + std::u16string(300, u'v'), {{u"k", std::u16string(300, u'v'), false}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(
        std::string(c.format.begin(), c.format.begin() + std::min<size_t>(40, c.format.size())));
    std::vector<CRadioItem> items = ParseRadioFormat(c.format);
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].code, c.items[i].code);
      EXPECT_EQ(items[i].text, c.items[i].text);
      EXPECT_EQ(items[i].disabled, c.items[i].disabled);
    }
  }
}

TEST(RadioLayout, CellsOfEqualAndPackedGrids) {
  struct Case {
    int count, cols;
    bool packed;
    std::vector<LONG> widths;
    std::vector<RECT> cells;
  };
  const Case kCases[] = {
      // Cols 3 x 7 items over 300 x 90: 3 rows, item 6 alone in the third.
      {7,
       3,
       false,
       {22, 22, 22, 22, 22, 22, 22},
       {{0, 0, 100, 30},
        {100, 0, 200, 30},
        {200, 0, 300, 30},
        {0, 30, 100, 60},
        {100, 30, 200, 60},
        {200, 30, 300, 60},
        {0, 60, 100, 90}}},
      // Cols 2 x 1 item: one row of half-width cells.
      {1, 2, false, {22}, {{0, 0, 150, 90}}},
      // Packed: each cell as wide as its item, following from the left edge of its row.
      {3, 2, true, {52, 40, 60}, {{0, 0, 52, 45}, {52, 0, 92, 45}, {0, 45, 60, 90}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count * 10 + c.cols);
    CRadioLayout layout(c.count, c.cols, RECT{0, 0, 300, 90});
    for (int i = 0; i < c.count; ++i) {
      RECT got = layout.CellRect(i, c.widths[static_cast<size_t>(i)], c.packed);
      EXPECT_TRUE(EqualRect(&got, &c.cells[static_cast<size_t>(i)])) << "item " << i;
    }
  }
}

// ---- The control on a page ----------------------------------------------------------------

using Params = std::vector<std::pair<std::u16string, std::u16string>>;

// Records the property-change notices the group raises.
class NoticeSink : public plat::ComObject<IPropertyNotifySink> {
 public:
  std::vector<DISPID> changed;
  HRESULT OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

class RadioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuRadioU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RadioTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"RadioTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    radio_.Release();
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
    plat::win::ResetInput();
  }

  // A dataset element with string columns and rows ("a,b" lines); status per row.
  CComPtr<CLuDataSetU> AddDataSet(const char16_t* id, std::vector<const char16_t*> columns,
                                  std::vector<std::pair<const char16_t*, int16_t>> rows,
                                  int32_t kind = CDataTable::kKindNormal) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", id}});
    auto ds = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(ds.get()));
    ds->SetClientSite(&e.Site());
    auto& t = ds->Table();
    for (const char16_t* name : columns) {
      CComBSTR column(name);
      t.AddColumn(column, CDataTable::kTypeString, kind, 4000, 0);
    }
    for (auto& [line, status] : rows) t.AppendRow(line, status, 0);
    ds->put_RowPosition(1);
    return ds;
  }

  CLuRadioU* Make(const Params& params, RECT place = {0, 0, 300, 30}) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"rdo"}});
    radio_ = plat::MakeComObject<CLuRadioU>();
    e.SetObject(static_cast<IRadioU*>(radio_.get()));
    radio_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IRadioUEvents);
    CComPtr<IConnectionPoint> point;
    radio_->FindConnectionPoint(DIID__IRadioUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(radio_.get())->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(radio_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &place), S_OK);
    plat::win::PumpPending();
    return radio_.get();
  }

  std::u16string Read(const char16_t* name) {
    CComVariant out;
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IRadioU*>(radio_.get()), name,
                                       DISPATCH_PROPERTYGET, {}, &out),
              S_OK);
    VariantChangeType(&out, &out, 0, VT_BSTR);
    return std::u16string(plat::BstrView(out.bstrVal));
  }
  void Put(const char16_t* name, const CComVariant& value) {
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IRadioU*>(radio_.get()), name,
                                       DISPATCH_PROPERTYPUT, {value}, nullptr),
              S_OK);
  }

  // A left click in the middle of item k's window (from 1).
  void ClickItem(int k) {
    RECT r;
    GetWindowRect(radio_->Buttons()[static_cast<size_t>(k - 1)]->Window(), &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::win::MouseDown(p);
    plat::win::MouseUp(p);
    plat::win::PumpPending();
  }
  HRESULT Key(WPARAM vk) {
    MSG msg;
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    HRESULT hr = static_cast<IOleInPlaceActiveObject*>(radio_.get())->TranslateAccelerator(&msg);
    plat::win::PumpPending();
    return hr;
  }
  std::vector<DISPID> Events() {
    std::vector<DISPID> ids = sink_->ids();
    sink_->Clear();
    return ids;
  }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuRadioU> radio_;
  CComPtr<CLuDataSetU> dataset_items_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

const Params kSex = {{u"Format", u"M^Male,F^Female,U^Unknown^disabled"}, {u"Cols", u"3"}};

TEST_F(RadioTest, FormatItemsBecomeButtonsInTheirCellsAndTheValuesSelect) {
  CLuRadioU* radio = Make(kSex);
  ASSERT_EQ(radio->Buttons().size(), 3u);
  RECT cell;
  GetClientRect(radio->Buttons()[2]->Window(), &cell);
  EXPECT_EQ(cell.right, 100);
  EXPECT_TRUE(radio->Buttons()[2]->disabled);
  EXPECT_EQ(radio->Selected(), -1);
  EXPECT_EQ(Read(u"CodeValue"), u"");
  Put(u"CodeValue", CComVariant(u"F"));
  EXPECT_EQ(radio->Selected(), 2);
  EXPECT_EQ(Read(u"DataValue"), u"Female");
  // A text that two items share selects the later.
  Put(u"Format", CComVariant(u"1^Same,2^Other,3^Same"));
  Put(u"DataValue", CComVariant(u"Same"));
  EXPECT_EQ(radio->Selected(), 3);
  EXPECT_EQ(Read(u"CodeValue"), u"3");
  EXPECT_TRUE(Events().empty());  // script's own choices fire nothing
}

TEST_F(RadioTest, ClicksSelectOnceAndClickEveryTimeButADisabledItemSwallowsThem) {
  CLuRadioU* radio = Make(kSex);
  auto notices = plat::MakeComObject<NoticeSink>();
  radio->PropertyNotifySinks().Advise(notices.get());
  ClickItem(2);
  EXPECT_EQ(Events(), (std::vector<DISPID>{DISPID_RADIOEVT_OnSelChange, DISPID_RADIOEVT_OnClick}));
  // Without a value dataset the choice is announced as changes of DataValue and CodeValue.
  EXPECT_EQ(notices->changed,
            (std::vector<DISPID>{DISPID_RADIO_DataValue, DISPID_RADIO_CodeValue,
                                 DISPID_RADIO_DataValue, DISPID_RADIO_CodeValue}));
  EXPECT_EQ(GetFocus(), radio->Buttons()[1]->Window());
  ClickItem(2);
  EXPECT_EQ(Events(), (std::vector<DISPID>{DISPID_RADIOEVT_OnClick}));
  ClickItem(3);  // disabled
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(radio->Selected(), 2);
  EXPECT_EQ(GetFocus(), radio->Buttons()[1]->Window());
  EXPECT_EQ(Read(u"CodeValue"), u"F");
}

TEST_F(RadioTest, KeysMoveTheChoiceAndSwallowAllButTab) {
  CLuRadioU* radio = Make({{u"Format", u"a^A,b^B,c^C"}, {u"Cols", u"3"}});
  SetFocus(radio->ControlWindow());  // the first button takes the focus
  EXPECT_EQ(GetFocus(), radio->Buttons()[0]->Window());
  struct Step {
    WPARAM vk;
    HRESULT answer;
    int selected;
  };
  const Step kSteps[] = {{VK_RIGHT, S_OK, 1}, {VK_RIGHT, S_OK, 2}, {VK_DOWN, S_OK, 3},
                         {VK_RIGHT, S_OK, 3}, {VK_LEFT, S_OK, 2},  {VK_UP, S_OK, 1},
                         {VK_UP, S_OK, 1},    {VK_LEFT, S_OK, 1},  {VK_RETURN, S_OK, 1},
                         {VK_TAB, S_FALSE, 1}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.vk);
    EXPECT_EQ(Key(s.vk), s.answer);
    EXPECT_EQ(radio->Selected(), s.selected);
  }
  EXPECT_EQ(GetFocus(), radio->Buttons()[0]->Window());
  // Each move selected a new item once: OnSelChange, never OnClick.
  for (DISPID id : Events()) EXPECT_EQ(id, DISPID_RADIOEVT_OnSelChange);
}

TEST_F(RadioTest, KeysPassOverDisabledItemsAndADisabledGroupTakesNoChoice) {
  CLuRadioU* radio = Make({{u"Format", u"a^A^disabled,b^B,c^C^disabled,d^D,e^E^disabled"}});
  struct Step {
    WPARAM vk;
    int selected;
  };
  const Step kSteps[] = {{VK_RIGHT, 2}, {VK_RIGHT, 4}, {VK_RIGHT, 4}, {VK_LEFT, 2},
                         {VK_LEFT, 2},  {VK_DOWN, 4},  {VK_UP, 2}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.vk);
    Key(s.vk);
    EXPECT_EQ(radio->Selected(), s.selected);
  }
  Put(u"Enable", CComVariant(false));
  Key(VK_DOWN);
  EXPECT_EQ(radio->Selected(), 2);
}

TEST_F(RadioTest, AChoiceIsWrittenIntoTheValueRowBeforeTheEventsArrive) {
  auto values = AddDataSet(u"dsValue", {u"SEXNM", u"SEXCD"}, {{u",", CDataTable::kRowNormal}});
  CLuRadioU* radio = Make({{u"Format", u"M^Male,F^Female"},
                           {u"Cols", u"2"},
                           {u"DataID", u"dsValue"},
                           {u"DataColumn", u"SEXNM"},
                           {u"CodeColumn", u"SEXCD"}});
  std::vector<std::u16string> seen;
  sink_->SetObserver([&](const testkit::RecordingScriptSink::Call&) {
    BSTR text = nullptr, code = nullptr;
    values->get_ColumnString(1, 1, &text);
    values->get_ColumnString(1, 2, &code);
    seen.push_back(std::u16string(plat::BstrView(text)) + u"/" +
                   std::u16string(plat::BstrView(code)));
    SysFreeString(text);
    SysFreeString(code);
  });
  ClickItem(2);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Female/F", u"Female/F"}));
  // The value row follows into the group.
  CComBSTR male(u"M");
  values->put_ColumnString(1, 2, male);
  EXPECT_EQ(radio->Selected(), 1);
}

TEST_F(RadioTest, AMissingColumnIsReportedOnceAndNotTriedAgain) {
  auto values = AddDataSet(u"dsValue", {u"SEXCD"}, {{u"", CDataTable::kRowNormal}});
  CLuRadioU* radio = Make({{u"Format", u"M^Male,F^Female"}, {u"DataID", u"dsValue"}});
  Put(u"DataColumn", CComVariant(u"NOPE"));
  Put(u"CodeColumn", CComVariant(u"GONE"));
  ClickItem(1);
  EXPECT_EQ(Read(u"ErrorCode"), u"50002");
  int errors = 0;
  for (DISPID id : Events()) errors += id == DISPID_RADIOEVT_OnError;
  EXPECT_EQ(errors, 2);  // 50003 for DataColumn, then 50002 for CodeColumn
  EXPECT_NE(Read(u"ErrorMsg").find(u"CodeColumn:GONE"), std::u16string::npos);
  ClickItem(2);
  for (DISPID id : Events()) EXPECT_NE(id, DISPID_RADIOEVT_OnError);
  EXPECT_EQ(radio->Selected(), 2);
  (void)values;
}

TEST_F(RadioTest, AReadOnlyCellDisablesTheGroupOnlyWhileTheRowIsCurrent) {
  // A key column is read-only on a stored row and writable on an inserted one.
  auto values = AddDataSet(u"dsValue", {u"SEXCD"},
                           {{u"M", CDataTable::kRowNormal}, {u"F", CDataTable::kRowInserted}},
                           CDataTable::kKindKeyValue);
  CLuRadioU* radio =
      Make({{u"Format", u"M^Male,F^Female"}, {u"DataID", u"dsValue"}, {u"CodeColumn", u"SEXCD"}});
  EXPECT_EQ(radio->Selected(), 1);
  EXPECT_EQ(Read(u"Enable"), u"0");
  EXPECT_FALSE(IsWindowEnabled(radio->ControlWindow()));
  values->put_RowPosition(2);
  EXPECT_EQ(radio->Selected(), 2);
  EXPECT_EQ(Read(u"Enable"), u"-1");
  EXPECT_TRUE(IsWindowEnabled(radio->ControlWindow()));
  // Switched off by script, the group stays off on any row.
  Put(u"Enable", CComVariant(false));
  values->put_RowPosition(1);
  values->put_RowPosition(2);
  EXPECT_EQ(Read(u"Enable"), u"0");
  EXPECT_FALSE(IsWindowEnabled(radio->ControlWindow()));
}

TEST_F(RadioTest, ItemDatasetDisableRadioItemColsAndErrors) {
  dataset_items_ = AddDataSet(u"dsItems", {u"NM", u"CD", u"OFF"},
                              {{u"One,A,0", CDataTable::kRowNormal},
                               {u"Two,B,t", CDataTable::kRowNormal},
                               {u"b,C,true", CDataTable::kRowNormal}});
  CLuRadioU* radio = Make({{u"RadioDataID", u"dsItems"},
                           {u"DataRColumn", u"NM"},
                           {u"CodeRColumn", u"CD"},
                           {u"DisabledColumn", u"OFF"},
                           {u"Cols", u"3"}});
  EXPECT_EQ(radio->Buttons().size(), 3u);             // made with the window
  dataset_items_->ImportData(CComBSTR(u"Four,D,0"));  // a load: the group resets itself
  ASSERT_EQ(radio->Buttons().size(), 4u);
  dataset_items_->put_ColumnString(2, 2, CComBSTR(u"Z"));
  EXPECT_EQ(radio->Buttons()[1]->code, u"Z");
  EXPECT_EQ(radio->Items()[1].code, u"B");  // the item records keep their values
  dataset_items_->DeleteRow(4);
  ASSERT_EQ(radio->Buttons().size(), 3u);
  EXPECT_FALSE(radio->Buttons()[0]->disabled);
  EXPECT_TRUE(radio->Buttons()[1]->disabled);   // "t"
  EXPECT_FALSE(radio->Buttons()[2]->disabled);  // "true" is no flag
  CComBSTR b(u"b");
  radio->DisableRadioItem(b);  // the code "B" and the text "b"
  EXPECT_TRUE(radio->Items()[1].disabled && radio->Items()[2].disabled);
  EXPECT_TRUE(radio->Buttons()[2]->disabled);
  // A changed item text reaches its button; arguments and texts of any length are whole.
  const std::u16string long_text(1500, u'x');
  dataset_items_->put_ColumnString(1, 1, CComBSTR(long_text));
  EXPECT_EQ(radio->Buttons()[0]->text, long_text);
  radio->DisableRadioItem(CComBSTR(std::u16string(2000, u'x')));
  EXPECT_FALSE(radio->Items()[0].disabled);
  radio->Reset();
  radio->DisableRadioItem(CComBSTR(long_text));
  EXPECT_TRUE(radio->Items()[0].disabled);
  // An empty Format still replaces the dataset's items.
  Put(u"Format", CComVariant(u""));
  EXPECT_TRUE(radio->Buttons().empty());
  {
    testkit::PromptCapture prompts;
    Put(u"Cols", CComVariant(65));
    ASSERT_EQ(prompts.Count(), 1u);
    EXPECT_EQ(prompts.Records()[0].caption, u"Cols SizeOver");
  }
  EXPECT_EQ(Read(u"Cols"), u"3");
  Put(u"Format", CComVariant(u"1^Yes,2^No"));
  EXPECT_EQ(radio->Buttons().size(), 2u);
  Put(u"Cols", CComVariant(0));
  radio->Reset();
  EXPECT_TRUE(radio->Buttons().empty());
  Put(u"DataID", CComVariant(u"nowhere"));
  EXPECT_EQ(Read(u"ErrorCode"), u"50007");
  EXPECT_NE(Read(u"ErrorMsg").find(u"[RDIO-50007] "), std::u16string::npos);
  EXPECT_NE(Read(u"ErrorMsg").find(u"\nDataID=nowhere"), std::u16string::npos);
}

TEST_F(RadioTest, BagSavesWhatWasSetInItsOrder) {
  Make({{u"Cols", u"2"}, {u"Format", u"1^Yes"}, {u"AutoMargin", u"-1"}, {u"TextColor", u"red"}});
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(radio_->Save(bag.get(), TRUE, FALSE), S_OK);
  std::vector<std::u16string> names;
  for (const auto& item : bag->items()) names.push_back(item.first);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Format", u"Cols", u"TextColor"}));
}

TEST_F(RadioTest, ItemsAreDrawnWithTheirMarks) {
  CLuRadioU* radio = Make(kSex);
  Put(u"CodeValue", CComVariant(u"M"));
  Put(u"Enable", CComVariant(false));
  plat::gdi::Recording recording;
  plat::gdi::Surface surface(300, 30, plat::gdi::Backend::kRecording);
  HDC dc = surface.CreateDC();
  radio->OnDraw(dc, RECTL{0, 0, 300, 30});
  DeleteDC(dc);
  // In a disabled group the selected item's mark stays active; the others are grayed.
  std::vector<std::string> marks;
  for (const std::string& call : recording.Calls())
    if (call.rfind("DrawFrameControl", 0) == 0) marks.push_back(call.substr(call.rfind(',') + 2));
  EXPECT_EQ(marks, (std::vector<std::string>{"260)", "1028)", "260)", "260)", "260)", "260)"}));
}

}  // namespace
