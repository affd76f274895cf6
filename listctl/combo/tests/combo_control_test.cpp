// The combo box on a page: its member table against the published one, the defaults, the
// bag's load order and the save of what was set, the BOOL storage rules and keyword tables,
// Enable and Enable2, the error report of a missing dataset, the peer binding, and the
// selection, value, dataset sync, lookups and list editing with the events they fire.
#include "listctl/combo/combo_control.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/sys/settings.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;

// Counts the property-change notices of one dispid; RequestEdit answers what the test says.
class NoticeSink : public plat::ComObject<IPropertyNotifySink> {
 public:
  std::vector<std::pair<char, DISPID>> log;  // 'R' request, 'C' changed
  HRESULT refuse = S_OK;
  HRESULT OnChanged(DISPID id) override {
    log.push_back({'C', id});
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID id) override {
    log.push_back({'R', id});
    return refuse;
  }
};

class ComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuComboU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ComboTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"ComboTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  // The dataset "ds": CODE, NAME, AREA; rows 01 North n, 02 South s, 03 East e.
  void AddDataSet() {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    dataset_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(dataset_.get()));
    dataset_->SetClientSite(&e.Site());
    auto& t = dataset_->Table();
    for (const char16_t* name : {u"CODE", u"NAME", u"AREA"}) {
      CComBSTR id(name);
      t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    }
    for (const char16_t* line : {u"01,North,n", u"02,South,s", u"03,East,e"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
  }

  // The combo "cbo" loaded with the PARAMs, activated in the parent unless told not to.
  CLuComboU* Make(std::vector<std::pair<std::u16string, std::u16string>> params,
                  bool activate = true) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"cbo"}});
    combo_ = plat::MakeComObject<CLuComboU>();
    e.SetObject(static_cast<IComboU*>(combo_.get()));
    combo_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IComboUEvents);
    CComPtr<IConnectionPoint> point;
    combo_->FindConnectionPoint(DIID__IComboUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    notices_ = plat::MakeComObject<NoticeSink>();
    combo_->PropertyNotifySinks().Advise(notices_.get());
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(combo_.get())->Load(bag.get(), nullptr), S_OK);
    if (activate) Activate();
    return combo_.get();
  }
  void Activate() {
    RECT r{0, 0, 200, 22};
    EXPECT_EQ(combo_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
    plat::win::PumpPending();
  }

  CComVariant Get(const char16_t* name, std::vector<CComVariant> args = {}) {
    CComVariant out;
    std::vector<VARIANT> raw(args.begin(), args.end());
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IComboU*>(combo_.get()), name,
                                       DISPATCH_PROPERTYGET | DISPATCH_METHOD, raw, &out),
              S_OK)
        << std::string(name, name + std::char_traits<char16_t>::length(name));
    return out;
  }
  HRESULT Put(const char16_t* name, const CComVariant& value) {
    return plat::DispatchCallByName(static_cast<IComboU*>(combo_.get()), name, DISPATCH_PROPERTYPUT,
                                    {value}, nullptr);
  }
  HRESULT Call(const char16_t* name, std::vector<CComVariant> args) {
    CComVariant out;
    std::vector<VARIANT> raw(args.begin(), args.end());
    return plat::DispatchCallByName(static_cast<IComboU*>(combo_.get()), name, DISPATCH_METHOD, raw,
                                    &out);
  }
  std::u16string Text(const char16_t* name, std::vector<CComVariant> args = {}) {
    CComVariant v = Get(name, std::move(args));
    return v.vt == VT_BSTR ? std::u16string(plat::BstrView(v.bstrVal)) : u"<not text>";
  }
  LONG Number(const char16_t* name) {
    CComVariant v = Get(name);
    VariantChangeType(&v, &v, 0, VT_I4);
    return v.lVal;
  }
  std::u16string FieldText() {
    plat::win::PumpPending();
    std::u16string text(256, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(combo_->FieldWindow(), text.data(), 256)));
    return text;
  }
  std::vector<std::u16string> ListEntries() {
    std::vector<std::u16string> out;
    HWND list = combo_->MainList();
    LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      std::u16string text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, u'\0');
      text.resize(static_cast<size_t>(
          SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      out.push_back(text);
    }
    return out;
  }
  LONG Row() {
    LONG row = 0;
    dataset_->get_RowPosition(&row);
    return row;
  }
  int Count(DISPID event) {
    int n = 0;
    for (DISPID id : sink_->ids()) n += id == event;
    return n;
  }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuDataSetU> dataset_;
  CComPtr<CLuComboU> combo_;
  CComPtr<testkit::RecordingScriptSink> sink_;
  CComPtr<NoticeSink> notices_;
};

using Params = std::vector<std::pair<std::u16string, std::u16string>>;
const Params kAreaParams = {{u"CBDataColumns", u"CODE,NAME"},
                            {u"ListExprFormat", u"CODE,NAME"},
                            {u"CBData", u"01^North,02^South,03^East"},
                            {u"BindColumn", u"CODE"}};

// ---- Surface ----------------------------------------------------------------------------

TEST(ComboMembersTest, EveryMemberAnswersByNameAndDispid) {
  // The published interface: names and dispids.
  const std::map<std::u16string_view, DISPID> kPublished = {{u"BindColumn", 1},
                                                            {u"BindColVal", 2},
                                                            {u"ComboDataID", 6},
                                                            {u"CBData", 8},
                                                            {u"DisableBackColor", 9},
                                                            {u"Enable", -514},
                                                            {u"Index", 14},
                                                            {u"InheritColor", 16},
                                                            {u"SyncComboData", 18},
                                                            {u"FontName", 12},
                                                            {u"FontSize", 13},
                                                            {u"Text", -517},
                                                            {u"UpperCase", 24},
                                                            {u"Version", 700},
                                                            {u"ErrorCode", 10},
                                                            {u"ErrorMsg", 11},
                                                            {u"ComboStyle", 7},
                                                            {u"IndexOfColumn", 15},
                                                            {u"ValueOfIndex", 20},
                                                            {u"ValueByColumn", 21},
                                                            {u"DeleteData", 52},
                                                            {u"AddData", 50},
                                                            {u"ClearData", 53},
                                                            {u"ResetData", 54},
                                                            {u"Focus", 55},
                                                            {u"InsertData", 51},
                                                            {u"SetFont", 56},
                                                            {u"ShowList", 61},
                                                            {u"SearchColumn", 4},
                                                            {u"SortColumn", 5},
                                                            {u"Sort", 17},
                                                            {u"CBDataColumns", 3},
                                                            {u"EditExprFormat", 22},
                                                            {u"ListExprFormat", 23},
                                                            {u"MaxLength", 25},
                                                            {u"WantSelChgEvent", 26},
                                                            {u"HasListGridVertLine", 57},
                                                            {u"HasListGridHorizLine", 58},
                                                            {u"ListCount", 27},
                                                            {u"ShowSearchCol", 28},
                                                            {u"DefaultString", 29},
                                                            {u"Cursor", 30},
                                                            {u"Enable2", 31},
                                                            {u"XPStyle", 32},
                                                            {u"GetItemCount", 59},
                                                            {u"Language", 33},
                                                            {u"SearchSelection", 60},
                                                            {u"ShowHeader", 62},
                                                            {u"HeaderBackColor", 63},
                                                            {u"HeaderTextColor", 64},
                                                            {u"HeaderAlign", 65},
                                                            {u"HeaderFontName", 66},
                                                            {u"HeaderFontSize", 67},
                                                            {u"HeaderHeight", 68},
                                                            {u"HasHeaderHLine", 69},
                                                            {u"HeaderBorderStyle", 70},
                                                            {u"HeaderColumnName", 71},
                                                            {u"Edit", 72},
                                                            {u"UseNPKCrypt", 34}};
  auto combo = plat::MakeComObject<CLuComboU>();
  EXPECT_EQ(CLuComboU::Members().size(), kPublished.size());
  for (const auto& m : CLuComboU::Members()) {
    SCOPED_TRACE(std::string(m.member.name.begin(), m.member.name.end()));
    auto it = kPublished.find(m.member.name);
    ASSERT_NE(it, kPublished.end());
    EXPECT_EQ(m.member.dispid, it->second);
    std::u16string lower(m.member.name);
    for (auto& c : lower) c = c >= u'A' && c <= u'Z' ? c + 32 : c;
    LPOLESTR names[] = {lower.data()};
    DISPID id = 0;
    EXPECT_EQ(combo->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, it->second);
  }
  // The persisted map: the extent first, then the load order.
  auto map = combo->PropertyMap();
  ASSERT_GE(map.size(), 5u);
  EXPECT_EQ(std::u16string_view(map[0].name), u"_cx");
  EXPECT_EQ(std::u16string_view(map[2].name), u"BindColumn");
  EXPECT_EQ(std::u16string_view(map[3].name), u"ComboDataID");
  EXPECT_EQ(std::u16string_view(map[4].name), u"ComboStyle");
  EXPECT_EQ(std::u16string_view(map.back().name), u"UseNPKCrypt");
  EXPECT_EQ(map.size(), 2u + 41u);
}

TEST_F(ComboTest, DefaultsWithoutParams) {
  Make({}, false);
  EXPECT_EQ(Number(u"ComboStyle"), 3);
  EXPECT_EQ(Number(u"Index"), -1);
  EXPECT_EQ(Number(u"ListCount"), -1);
  EXPECT_EQ(Number(u"Language"), -1);
  EXPECT_EQ(Number(u"HeaderHeight"), 30);
  EXPECT_EQ(Number(u"HeaderAlign"), 1);
  EXPECT_EQ(Number(u"UpperCase"), 0);
  EXPECT_EQ(Get(u"FontSize").fltVal, 9.0f);
  EXPECT_EQ(Get(u"Enable").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(u"SyncComboData").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(u"SearchSelection").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(u"HasListGridVertLine").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(u"WantSelChgEvent").boolVal, VARIANT_FALSE);
  EXPECT_EQ(Text(u"Edit"), u"normal");
  EXPECT_EQ(Text(u"Cursor"), u"Default");
  EXPECT_EQ(Text(u"FontName"), u"Arial");
  EXPECT_EQ(Number(u"ErrorCode"), 0);
  EXPECT_EQ(Text(u"Version"), PLEXO_MODULE_VERSION);  // the module's file version
}

TEST_F(ComboTest, BagLoadAppliesInOrderAndSaveWritesWhatWasSet) {
  AddDataSet();
  // Index is loaded before the list exists, so it is only stored; Language -1 is loaded
  // but never counts as set.
  Make({{u"Index", u"1"},
        {u"Language", u"-1"},
        {u"ComboDataID", u"ds"},
        {u"Edit", u"NUMERIC"},
        {u"ListExprFormat", u"CODE,NAME"},
        {u"Sort", u"0"},
        {u"ListCount", u"7"}},
       false);
  EXPECT_EQ(combo_->StoredIndex(), 1);
  EXPECT_EQ(combo_->ItemDataSet(), dataset_.get());
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(combo_->Save(bag.get(), TRUE, FALSE), S_OK);
  std::vector<std::u16string> names;
  for (const auto& [name, value] : bag->items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Index", u"Sort", u"ListExprFormat",
                                                u"ComboDataID", u"Edit"}));
  EXPECT_EQ(bag->Find(u"Edit")->vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(bag->Find(u"Edit")->bstrVal), u"numeric");
  EXPECT_EQ(bag->Find(u"Index")->vt, VT_I4);
  EXPECT_EQ(bag->Find(u"Sort")->vt, VT_BOOL);
  EXPECT_EQ(combo_->Save(nullptr, TRUE, FALSE), E_POINTER);

  Put(u"Language", CComVariant(LONG{2}));
  bag = plat::MakeComObject<plat::PropertyBag>();
  combo_->Save(bag.get(), TRUE, FALSE);
  ASSERT_NE(bag->Find(u"Language"), nullptr);
}

TEST_F(ComboTest, BoolStorageRulesAndKeywordTables) {
  Make({}, false);
  struct Case {
    const char16_t* name;
    SHORT written;
    SHORT read;
  };
  const Case kCases[] = {
      {u"WantSelChgEvent", -1, -1},
      {u"WantSelChgEvent", 1, 0},  // only -1 counts
      {u"ShowHeader", 1, 0},
      {u"HasHeaderHLine", -1, -1},
      {u"SearchSelection", 2, -1},
      {u"XPStyle", -1, 0},  // no visual styles on this system: stays FALSE
      {u"Enable", 1, 1},    // stored raw
      {u"Sort", 5, 5},
      {u"SyncComboData", 0, 0},
      {u"InheritColor", -1, -1},
      {u"UseNPKCrypt", 3, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) + " " +
                 std::to_string(c.written));
    ASSERT_EQ(Put(c.name, CComVariant(c.written)), S_OK);
    CComVariant v = Get(c.name);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, c.read);
  }
  const std::pair<const char16_t*, const char16_t*> kEdit[] = {{u"Alpha", u"alpha"},
                                                               {u"numeric", u"numeric"},
                                                               {u"NATIVE", u"native"},
                                                               {u"other", u"normal"}};
  for (auto [written, read] : kEdit) {
    Put(u"Edit", CComVariant(written));
    EXPECT_EQ(Text(u"Edit"), read);
  }
  const std::pair<const char16_t*, const char16_t*> kCursor[] = {
      {u"HAND", u"Hand"},         {u"ibeam", u"IBeam"}, {u"arrow", u"Arrow"},
      {u"Starting", u"Starting"}, {u"no", u"No"},       {u"pointer", u"Default"}};
  for (auto [written, read] : kCursor) {
    Put(u"Cursor", CComVariant(written));
    EXPECT_EQ(Text(u"Cursor"), read);
  }
  Put(u"MaxLength", CComVariant(LONG{-5}));
  EXPECT_EQ(Number(u"MaxLength"), 0);
  EXPECT_FALSE(combo_->WasSet(DISPID_COMBO_MaxLength));  // unchanged: nothing happens
}

TEST_F(ComboTest, ATallExtentBecomesTheListHeight) {
  Make({}, false);
  SIZEL size{plat::PixelsToHimetric(150), plat::PixelsToHimetric(200)};
  ASSERT_EQ(combo_->SetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(combo_->ListHeight(), 200);
  SIZEL now{};
  combo_->GetExtent(DVASPECT_CONTENT, &now);
  const LONG height = plat::HimetricToPixels(now.cy);
  EXPECT_GT(height, 8);  // the field font's text height and 8
  EXPECT_LT(height, 40);
  EXPECT_EQ(plat::HimetricToPixels(now.cx), 150);
  size = {plat::PixelsToHimetric(150), plat::PixelsToHimetric(25)};
  combo_->SetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(combo_->ListHeight(), 200);  // 30 pixels or less leave the list alone
}

TEST_F(ComboTest, TheFieldFontIsTheContainersUntilOneIsChosen) {
  Make(kAreaParams);
  LOGFONTW lf;
  ASSERT_NE(combo_->FieldFont(), nullptr);
  ASSERT_EQ(GetObjectW(combo_->FieldFont(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_NE(std::u16string_view(lf.lfFaceName), u"Courier");
  EXPECT_GT(combo_->ItemHeight(), 3);
  Put(u"FontName", CComVariant(u"Courier"));
  Put(u"FontSize", CComVariant(12.0f));
  ASSERT_EQ(GetObjectW(combo_->FieldFont(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::u16string_view(lf.lfFaceName), u"Courier");
  EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
}

TEST_F(ComboTest, CombosOfOneFontShareItsObjectUntilTheLastLetsGo) {
  CComPtr<CLuComboU> first(Make(kAreaParams));
  const HFONT shared = first->FieldFont();
  CLuComboU* second = Make(kAreaParams);
  ASSERT_NE(second, first.get());
  EXPECT_EQ(second->FieldFont(), shared);
  EXPECT_EQ(second->ItemHeight(), first->ItemHeight());
  // A font chosen for one combo leaves the other's as it was.
  Put(u"FontName", CComVariant(u"Courier"));
  EXPECT_NE(second->FieldFont(), shared);
  EXPECT_EQ(first->FieldFont(), shared);
  LOGFONTW lf;
  EXPECT_EQ(GetObjectW(shared, sizeof lf, &lf), static_cast<int>(sizeof lf));
  // The last holder's field going away deletes the font; the other's stays.
  const HFONT chosen = second->FieldFont();
  EXPECT_EQ(first->Close(OLECLOSE_NOSAVE), S_OK);
  plat::win::PumpPending();
  EXPECT_EQ(GetObjectW(shared, 0, nullptr), 0);
  EXPECT_EQ(GetObjectW(chosen, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::u16string_view(lf.lfFaceName), u"Courier");
}

TEST_F(ComboTest, TooLongTextKeepsTheOldValueAfterTheSizeOverBox) {
  testkit::PromptCapture prompts;
  Make({}, false);
  EXPECT_EQ(Put(u"FontName", CComVariant(u"Courier")), S_OK);
  EXPECT_EQ(Put(u"FontName", CComVariant(std::u16string(33, u'x'))), S_OK);
  EXPECT_EQ(Text(u"FontName"), u"Courier");
  auto records = plat::PromptService::Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().caption, u"FontName SizeOver");
}

TEST_F(ComboTest, Enable2LocksEnableAndLeavesTheControlWindowEnabled) {
  Make(kAreaParams);
  EXPECT_TRUE(IsWindowEnabled(combo_->FieldWindow()));
  notices_->log.clear();
  Put(u"Enable2", CComVariant(false));
  EXPECT_TRUE(IsWindowEnabled(combo_->ControlWindow()));
  EXPECT_FALSE(IsWindowEnabled(combo_->FieldWindow()));
  EXPECT_EQ(notices_->log, (std::vector<std::pair<char, DISPID>>{{'C', DISPID_COMBO_Enable}}));
  Put(u"Enable", CComVariant(true));  // ignored
  EXPECT_FALSE(IsWindowEnabled(combo_->FieldWindow()));
  EXPECT_EQ(Get(u"Enable2").boolVal, VARIANT_FALSE);

  combo_.Release();
  plat::web::ClosePage(&page_);
  Make(kAreaParams);
  Put(u"Enable", CComVariant(false));  // without the lock both go
  EXPECT_FALSE(IsWindowEnabled(combo_->ControlWindow()));
  EXPECT_FALSE(IsWindowEnabled(combo_->FieldWindow()));
}

TEST_F(ComboTest, MissingDataSetIsReportedWithItsId) {
  Make({{u"ComboDataID", u"x"}}, false);
  EXPECT_EQ(Number(u"ErrorCode"), kComboErrorNoDataSet);
  CMsgResource messages;
  std::u16string expected =
      ControlErrorText(messages, "COMB", kComboErrorNoDataSet, combo_->MessageCodePage()) +
      u"\nComboDataID=x";
  EXPECT_EQ(Text(u"ErrorMsg"), expected);
  EXPECT_TRUE(Text(u"ErrorMsg").starts_with(u"[COMB-50008] "));
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnError), 1);
}

// ---- Peer binding -----------------------------------------------------------------------

TEST_F(ComboTest, BindingIdsAndRebinding) {
  EXPECT_EQ(kComboItemBinding.com_id, 4u);
  EXPECT_EQ(kComboItemBinding.cookie, 1);
  EXPECT_EQ(kTreeNodeBinding.com_id, 7u);
  EXPECT_EQ(kTreeNodeBinding.cookie, 1);
  EXPECT_EQ(kTreePictureCookie, 2);
  EXPECT_EQ(kRadioItemBinding.com_id, 4u);
  EXPECT_EQ(kRadioItemBinding.cookie, 1);
  EXPECT_EQ(kRadioValueBinding.com_id, 4u);
  EXPECT_EQ(kRadioValueBinding.cookie, 2);

  AddDataSet();
  Make({{u"ComboDataID", u"DS"}, {u"ListExprFormat", u"CODE,NAME"}});
  ASSERT_EQ(dataset_->Sinks().size(), 1u);
  EXPECT_EQ(dataset_->Sinks().at(0).com_id, 4u);
  EXPECT_EQ(ListEntries(), (std::vector<std::u16string>{u"01", u"02", u"03"}));
  Put(u"ComboDataID", CComVariant(u"ds"));  // the same id again: removed and added
  EXPECT_EQ(dataset_->Sinks().size(), 1u);

  // An empty id unbinds and reports; the items stay until the next build.
  Put(u"ComboDataID", CComVariant(u""));
  EXPECT_EQ(dataset_->Sinks().size(), 0u);
  EXPECT_EQ(combo_->ItemDataSet(), nullptr);
  EXPECT_EQ(Number(u"ErrorCode"), kComboErrorNoDataSet);
  EXPECT_TRUE(Text(u"ErrorMsg").ends_with(u"\nComboDataID="));
  EXPECT_EQ(ListEntries().size(), 3u);
  // Notices after the control let go are not its business.
  combo_->Close(OLECLOSE_NOSAVE);
  EXPECT_EQ(dataset_->Sinks().size(), 0u);
}

// ---- Selection and value ----------------------------------------------------------------

TEST_F(ComboTest, MultiColumnComboShowsItsEntryAndValue) {
  Params params = kAreaParams;
  params.push_back({u"Index", u"2"});
  Make(params);
  EXPECT_EQ(ListEntries(), (std::vector<std::u16string>{u"01", u"02", u"03"}));
  EXPECT_EQ(Number(u"Index"), 2);
  EXPECT_EQ(Text(u"BindColVal"), u"03");
  EXPECT_EQ(FieldText(), u"03");
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange), 0);  // the field setup fires none
  // The list's width: the display columns share the control's.
  EXPECT_EQ(combo_->ListWidth(), 200);

  // Writing the value selects its item.
  Put(u"BindColVal", CComVariant(u"01"));
  EXPECT_EQ(Number(u"Index"), 0);
  EXPECT_EQ(FieldText(), u"01");
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange), 1);
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange2), 1);

  // A value no item has selects nothing; the field shows DefaultString.
  Put(u"DefaultString", CComVariant(u"(none)"));
  Put(u"BindColVal", CComVariant(u"99"));
  EXPECT_EQ(Number(u"Index"), -1);
  EXPECT_EQ(FieldText(), u"(none)");
  EXPECT_EQ(Text(u"BindColVal"), u"");
}

TEST_F(ComboTest, ReselectingCommitsAgainWithoutSelChange) {
  Make(kAreaParams);
  Put(u"Index", CComVariant(LONG{1}));
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange), 1);
  notices_->log.clear();
  Put(u"Index", CComVariant(LONG{1}));
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange), 1);
  // ... but BindColVal is announced again.
  EXPECT_EQ(notices_->log, (std::vector<std::pair<char, DISPID>>{{'R', DISPID_COMBO_BindColVal},
                                                                 {'C', DISPID_COMBO_BindColVal}}));
  // A sink that refuses the edit gets no change notice.
  notices_->log.clear();
  notices_->refuse = S_FALSE;
  Put(u"Index", CComVariant(LONG{2}));
  EXPECT_EQ(notices_->log, (std::vector<std::pair<char, DISPID>>{{'R', DISPID_COMBO_BindColVal}}));
}

TEST_F(ComboTest, SelectionFollowsTheDataSetRowAndMovesIt) {
  AddDataSet();
  dataset_->put_RowPosition(2);
  Make({{u"ComboDataID", u"ds"}, {u"ListExprFormat", u"CODE,NAME"}, {u"BindColumn", u"NAME"}});
  // Field setup: the current row's item.
  EXPECT_EQ(Number(u"Index"), 1);
  combo_->OnLoadCompleted(1, 3);  // the items are ready
  EXPECT_EQ(Number(u"Index"), -1);
  dataset_->put_RowPosition(3);
  EXPECT_EQ(Number(u"Index"), 2);
  EXPECT_EQ(Text(u"BindColVal"), u"East");

  // The control moves the row; the next rowset notice is its echo and is skipped once.
  Put(u"Index", CComVariant(LONG{0}));
  EXPECT_EQ(Row(), 1);
  EXPECT_TRUE(combo_->RowMoveEcho());
  dataset_->Sinks().Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  EXPECT_FALSE(combo_->RowMoveEcho());
  EXPECT_EQ(Number(u"Index"), 0);  // not rebuilt
  dataset_->Sinks().Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  EXPECT_EQ(combo_->StoredIndex(), -1);  // the second rebuilds

  // SyncComboData FALSE: the row stays.
  dataset_->put_RowPosition(2);
  Put(u"SyncComboData", CComVariant(false));
  Put(u"Index", CComVariant(LONG{2}));
  EXPECT_EQ(Row(), 2);
}

TEST_F(ComboTest, NothingCommitsWhileTheDataSetReloads) {
  AddDataSet();
  Make({{u"ComboDataID", u"ds"}, {u"ListExprFormat", u"CODE,NAME"}});
  combo_->OnLoadCompleted(1, 3);
  sink_->Clear();
  EXPECT_EQ(dataset_->Sinks().Broadcast([](IDataSetUNotify* s) { return s->OnLoadStarted(); }),
            E_NOTIMPL);
  Put(u"Index", CComVariant(LONG{1}));
  EXPECT_EQ(FieldText(), u"02");  // the field follows
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange), 0);
  EXPECT_EQ(Row(), 0);
  EXPECT_EQ(combo_->StoredIndex(), 1);
  // With WantSelChgEvent the commit happens anyway.
  Put(u"WantSelChgEvent", CComVariant(true));
  Put(u"Index", CComVariant(LONG{2}));
  EXPECT_EQ(Count(DISPID_COMBOEVT_OnSelChange), 1);
  EXPECT_EQ(Row(), 3);
}

TEST_F(ComboTest, DataSetNoticesRebuildTheItems) {
  AddDataSet();
  Make({{u"ComboDataID", u"ds"}, {u"ListExprFormat", u"CODE"}});
  combo_->OnLoadCompleted(1, 3);
  dataset_->Table().AppendRow(u"04,West,w", CDataTable::kRowNormal, 0);
  dataset_->Sinks().Broadcast([](IDataSetUNotify* s) { return s->OnRowInserted(4); });
  EXPECT_EQ(ListEntries().size(), 4u);
  dataset_->put_ColumnString(1, 1, CComBSTR(u"00"));
  EXPECT_EQ(ListEntries().front(), u"00");
  BOOL allow = 0;
  EXPECT_EQ(combo_->CanRowPosChange(1, 1, &allow), E_NOTIMPL);
  EXPECT_EQ(allow, -1);
}

// A row inserted into or deleted from the item dataset changes the one entry of the sorted
// list it touches; the list then reads as a full refill leaves it (its top shown, nothing
// selected). A list given an entry past the control since, or a change of more than one
// entry, is refilled.
TEST_F(ComboTest, ARowNoticeChangesOnlyItsEntry) {
  AddDataSet();
  Make({{u"ComboDataID", u"ds"},
        {u"ListExprFormat", u"NAME,CODE"},
        {u"SortColumn", u"NAME"},
        {u"Sort", u"true"}});
  combo_->OnLoadCompleted(1, 3);
  ASSERT_EQ(ListEntries(), (std::vector<std::u16string>{u"East", u"North", u"South"}));
  HWND list = combo_->MainList();
  auto& t = dataset_->Table();
  enum Change { kAppend, kDelete, kAppendTwo, kAddData };
  struct Case {
    const char* name;
    Change change;
    std::u16string line;  // the row appended
    int row;              // the 0-based row deleted
    bool in_place;
  };
  const Case kCases[] = {
      {"a row between two", kAppend, u"04,Middle,m", 0, true},
      {"a row equal to one", kAppend, u"05,North,n", 0, true},
      {"a row after the last", kAppend, u"06,Zulu,z", 0, true},
      {"a row deleted", kDelete, u"", 1, true},
      {"two rows at once", kAppendTwo, u"07,Alpha,a", 0, false},
      {"a row after the list changed", kAddData, u"08,Kilo,k", 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SendMessageW(list, LB_SETTOPINDEX, 1, 0);
    if (c.change == kAddData) SendMessageW(list, LB_INSERTSTRING, 0, LPARAM(u"extra"));
    if (c.change == kDelete) {
      t.DeleteRow(c.row, 1);  // moved out of the rows
    } else {
      t.AppendRow(c.line.c_str(), CDataTable::kRowNormal, 0);
      if (c.change == kAppendTwo) t.AppendRow(u"09,Bravo,b", CDataTable::kRowNormal, 0);
    }
    plat::win::MessageLog log;
    const LONG rows = static_cast<LONG>(t.CountRow());
    if (c.change == kDelete) {
      dataset_->Sinks().Broadcast([&](IDataSetUNotify* s) { return s->OnRowDeleted(c.row + 1); });
    } else {
      dataset_->Sinks().Broadcast([&](IDataSetUNotify* s) { return s->OnRowInserted(rows); });
    }
    const std::vector<UINT> sent = log.Messages(list);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), UINT{LB_RESETCONTENT}), c.in_place ? 0 : 1);
    const std::vector<std::u16string> after = ListEntries();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    combo_->OnLoadCompleted(1, rows);  // a full refill
    EXPECT_EQ(after, ListEntries());
  }
  EXPECT_EQ(ListEntries(), (std::vector<std::u16string>{u"Alpha", u"Bravo", u"East", u"Kilo",
                                                        u"Middle", u"North", u"North", u"Zulu"}));
}

TEST_F(ComboTest, LookupsOverTextAndDataSetItems) {
  Make({{u"CBDataColumns", u"CODE,NAME,CODE"},
        {u"ListExprFormat", u"CODE,NAME"},
        {u"CBData", u"01^North^A,02^South^B"}});
  LONG p = -2;
  EXPECT_EQ(Get(u"IndexOfColumn", {CComVariant(u"name"), CComVariant(u"South")}).lVal, 1);
  (void)p;
  EXPECT_EQ(Get(u"IndexOfColumn", {CComVariant(u"NAME"), CComVariant(u"south")}).lVal, -1);
  EXPECT_EQ(Text(u"ValueOfIndex", {CComVariant(u"CODE"), CComVariant(LONG{1})}), u"02");  // first
  // ValueByColumn takes the last column of a name.
  EXPECT_EQ(
      Text(u"ValueByColumn", {CComVariant(u"NAME"), CComVariant(u"South"), CComVariant(u"CODE")}),
      u"B");
  EXPECT_EQ(Get(u"ValueOfIndex", {CComVariant(u"CODE"), CComVariant(LONG{5})}).bstrVal, nullptr);

  combo_.Release();
  plat::web::ClosePage(&page_);
  AddDataSet();
  Make({{u"ComboDataID", u"ds"}, {u"ListExprFormat", u"NAME"}});
  // NAME is a display column; AREA is read from the rows.
  EXPECT_EQ(Get(u"IndexOfColumn", {CComVariant(u"NAME"), CComVariant(u"East")}).lVal, 2);
  EXPECT_EQ(Get(u"IndexOfColumn", {CComVariant(u"AREA"), CComVariant(u"s")}).lVal, 1);
  EXPECT_EQ(Text(u"ValueOfIndex", {CComVariant(u"AREA"), CComVariant(LONG{0})}), u"n");
  EXPECT_EQ(
      Text(u"ValueByColumn", {CComVariant(u"CODE"), CComVariant(u"03"), CComVariant(u"NAME")}),
      u"East");
}

// ---- List editing -----------------------------------------------------------------------

TEST_F(ComboTest, ListEditingChangesNothingWhenItFails) {
  Make({{u"CBDataColumns", u"CODE,NAME,AREA"},
        {u"ListExprFormat", u"CODE,NAME"},
        {u"CBData", u"01^North^n,02^South^s"}});
  EXPECT_EQ(Call(u"AddData", {CComVariant(u"03^East")}), E_FAIL);  // two of three fields
  EXPECT_EQ(combo_->Items().LoadList().size(), 2u);
  EXPECT_EQ(Call(u"AddData", {CComVariant(u"03 ^ East ^ e")}), S_OK);
  EXPECT_EQ(ListEntries(), (std::vector<std::u16string>{u"01", u"02", u"03"}));
  // A position beyond the list adds nothing.
  EXPECT_EQ(Call(u"InsertData", {CComVariant(LONG{9}), CComVariant(u"04^West^w")}), S_FALSE);
  EXPECT_EQ(combo_->Items().LoadList().size(), 3u);
  EXPECT_EQ(Call(u"InsertData", {CComVariant(LONG{0}), CComVariant(u"00^Mid^m")}), S_OK);
  EXPECT_EQ(ListEntries().front(), u"00");
  EXPECT_EQ(Call(u"DeleteData", {CComVariant(LONG{7})}), S_OK);  // beyond: nothing
  EXPECT_EQ(ListEntries().size(), 4u);
  EXPECT_EQ(Call(u"DeleteData", {CComVariant(LONG{1})}), S_OK);
  EXPECT_EQ(ListEntries(), (std::vector<std::u16string>{u"00", u"02", u"03"}));
  EXPECT_EQ(Call(u"ClearData", {}), S_OK);
  EXPECT_TRUE(ListEntries().empty());
  EXPECT_EQ(Text(u"CBData"), u"01^North^n,02^South^s");
  EXPECT_EQ(Call(u"ResetData", {}), S_OK);
  EXPECT_EQ(ListEntries().size(), 2u);
}

TEST_F(ComboTest, ListEditingLeavesDataSetItemsAlone) {
  AddDataSet();
  Make({{u"ComboDataID", u"ds"},
        {u"ListExprFormat", u"CODE"},
        {u"CBDataColumns", u"CODE"},
        {u"CBData", u"x"}});
  combo_->OnLoadCompleted(1, 3);
  EXPECT_EQ(Call(u"AddData", {CComVariant(u"09")}), S_OK);
  EXPECT_EQ(ListEntries().size(), 3u);
  // Without the field there is nowhere to add to.
  combo_.Release();
  plat::web::ClosePage(&page_);
  Make({{u"CBDataColumns", u"CODE,NAME"}, {u"ListExprFormat", u"CODE,NAME"}, {u"CBData", u"1^a"}},
       false);
  EXPECT_EQ(Call(u"AddData", {CComVariant(u"2^b")}), E_FAIL);
  EXPECT_TRUE(combo_->Items().LoadList().empty());
}

TEST_F(ComboTest, KeyboardProtectionWithoutTheDriverDisablesTheControl) {
  plat::settings::ScopedSetting folder("npkcrypt_dir", "/nonexistent/npkcrypt");
  Make({{u"UseNPKCrypt", u"-1"},
        {u"CBDataColumns", u"C,N"},
        {u"ListExprFormat", u"C,N"},
        {u"CBData", u"1^a"}});
  EXPECT_EQ(Number(u"ErrorCode"), kComboErrorKeyCrypt);
  EXPECT_TRUE(Text(u"ErrorMsg").find(u"\nNPK_ERROR=") != std::u16string::npos);
  EXPECT_FALSE(IsWindowEnabled(combo_->FieldWindow()));
  EXPECT_FALSE(IsWindowEnabled(combo_->ControlWindow()));
  EXPECT_EQ(Get(u"Enable").boolVal, VARIANT_FALSE);
}

#ifdef NPK_DOUBLE
TEST_F(ComboTest, KeyboardProtectionRegistersTheFieldWithTheDriver) {
  namespace fs = std::filesystem;
  testkit::TempDir dir;
  const fs::path folder(dir.path());
  fs::copy_file(NPK_DOUBLE, folder / "libnpkcrypt.so.2010.10.6.1");
  fs::create_symlink("libnpkcrypt.so.2010.10.6.1", folder / "libnpkcrypt.so");
  plat::settings::ScopedSetting setting("npkcrypt_dir", folder.string());
  void* library = dlopen((folder / "libnpkcrypt.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  reinterpret_cast<void (*)(int)>(dlsym(library, "NPKDouble_Reset"))(7);
  Make({{u"UseNPKCrypt", u"-1"},
        {u"ComboStyle", u"2"},
        {u"CBDataColumns", u"C,N"},
        {u"ListExprFormat", u"C,N"},
        {u"CBData", u"1^a"}});
  EXPECT_EQ(Number(u"ErrorCode"), 0);
  EXPECT_TRUE(IsWindowEnabled(combo_->FieldWindow()));
  std::string log = reinterpret_cast<const char* (*)()>(dlsym(library, "NPKDouble_Log"))();
  const std::string edit = std::to_string(reinterpret_cast<unsigned long>(combo_->EditWindow()));
  EXPECT_NE(log.find("RegCryptMsg(7," + edit + ",2118);"), std::string::npos) << log;
  plat::web::ClosePage(&page_);  // the field goes, the driver closes
  combo_.Release();
  dlclose(library);
}
#endif

}  // namespace
