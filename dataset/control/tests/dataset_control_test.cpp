// The dataset control object: construction defaults, property puts and their save flags,
// the property bag, DataID and the error text, the extension members and script access.
#include "dataset/control/dataset_control.h"

#include <gtest/gtest.h>

#include "dataset/control/dataset_load.h"
#include "dataset/control/tests/dataset_fixture.h"
#include "platform/com/class_registry.h"
#include "testing/prompt_capture.h"

using namespace dstest;

namespace {

// A load path that only counts the load requests.
class CountingLoadPath : public IDataSetLoadPath {
 public:
  explicit CountingLoadPath(int* resets) : resets_(resets) {}
  HRESULT Reset() override {
    ++*resets_;
    return S_OK;
  }
  HRESULT Append() override { return S_OK; }
  HRESULT ResetSubsum() override { return S_OK; }
  HRESULT SetDataHeader(BSTR) override { return S_OK; }
  void AbortDownload(bool) override {}
  bool Loading() const override { return false; }

 private:
  int* resets_;
};

std::vector<std::string> Names(const plat::PropertyBag& bag) {
  std::vector<std::string> out;
  for (const auto& item : bag.items()) out.push_back(Narrow(item.first));
  return out;
}

TEST(DataSetControl, DefaultsOfAPageWithoutParams) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  BOOL b = 0;
  LONG l = 0;
  ds->get_UseUpdate(&b);
  EXPECT_EQ(b, TRUE);
  ds->get_UseChangeInfo(&b);
  EXPECT_EQ(b, TRUE);
  ds->get_TimeOut(&l);
  EXPECT_EQ(l, 120000);
  ds->get_ReadyState(&l);
  EXPECT_EQ(l, 4);
  ds->get_Status(&l);
  EXPECT_EQ(l, 0);
  ds->get_RowPosition(&l);
  EXPECT_EQ(l, 0);
  ds->get_UUIDKeyType(&l);
  EXPECT_EQ(l, 1);
  CComBSTR text;
  ds->get_ExtProp(CComBSTR(u"SaveData"), nullptr, &text);
  EXPECT_EQ(text.view(), u"F");

  // Nothing was put: the property-bag save writes nothing.
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ds->Save(bag.get(), TRUE, FALSE);
  EXPECT_TRUE(bag->items().empty());
}

TEST(DataSetControl, SaveFlagsAreSetByPutsAndNeverCleared) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->put_UseUpdate(TRUE);  // the default: not marked
  ds->put_UseChangeInfo(FALSE);
  ds->put_UseChangeInfo(TRUE);  // stays marked
  ds->put_ReadOnly(-1);
  ds->put_ReadOnly(0);  // stays marked
  ds->put_SortExpr(CComBSTR(u"-QTY"));
  ds->put_Protocol(2);
  ds->put_SyncLoad(0);    // FALSE: not marked
  ds->put_TimeOut(5000);  // never saved
  ds->put_SecurityID(CComBSTR(u""));
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ds->Save(bag.get(), TRUE, FALSE);
  EXPECT_EQ(Names(*bag),
            (std::vector<std::string>{"Protocol", "SortExpr", "ReadOnly", "UseChangeInfo"}));
  EXPECT_EQ(bag->Find(u"UseChangeInfo")->vt, VT_BOOL);
  EXPECT_EQ(bag->Find(u"UseChangeInfo")->boolVal, VARIANT_TRUE);
  EXPECT_EQ(bag->Find(u"Protocol")->vt, VT_I2);
}

TEST(DataSetControl, PutRulesOfSmallProperties) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  LONG l = 0;
  ds->put_TimeOut(0);
  ds->put_TimeOut(-5);
  ds->get_TimeOut(&l);
  EXPECT_EQ(l, 120000);
  BOOL b = 0;
  ds->put_RunTimeCheck(-1);
  ds->get_RunTimeCheck(&b);
  EXPECT_EQ(b, 1);
  ds->put_SizeOverCheck(7);
  ds->get_SizeOverCheck(&b);
  EXPECT_EQ(b, 0);
  CComBSTR name;
  ds->put_Name(nullptr);
  ds->get_Name(&name);
  ASSERT_NE(name.m_str, nullptr);
  EXPECT_EQ(name.view(), u"");
}

TEST(DataSetControl, PropertyBagLoadAppliesParamsAndResetsOnce) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  int resets = 0;
  ds->SetLoadPath(std::make_unique<CountingLoadPath>(&resets));
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"DataID", CComVariant(u"http://127.0.0.1/data"));
  bag->Set(u"readonly", CComVariant(u"-1"));
  bag->Set(u"RUNTIMECHECK", CComVariant(true));
  bag->Set(u"TimeOut", CComVariant(u"3000"));
  ASSERT_EQ(ds->Load(bag.get(), nullptr), S_OK);
  EXPECT_EQ(resets, 1);
  CComBSTR id;
  ds->get_DataID(&id);
  EXPECT_EQ(id.view(), u"http://127.0.0.1/data");
  BOOL b = 0;
  ds->get_ReadOnly(&b);
  EXPECT_NE(b, 0);
  ds->get_RunTimeCheck(&b);
  EXPECT_EQ(b, 1);
  LONG l = 0;
  ds->get_TimeOut(&l);
  EXPECT_EQ(l, 3000);
  ds->get_Status(&l);
  EXPECT_EQ(l, 1);
}

TEST(DataSetControl, DataIdTooLongIsReportedAndLeftEmpty) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  Log log;
  auto script = AdviseScript(ds.get(), &log);
  ds->put_DataID(CComBSTR(u"first"));
  std::u16string long_id(2084, u'a');
  ds->put_DataID(CComBSTR(long_id));
  LONG code = 0;
  ds->get_ErrorCode(&code);
  EXPECT_EQ(code, 50082);
  CComBSTR msg, id;
  ds->get_ErrorMsg(&msg);
  EXPECT_EQ(Narrow(msg.view()).rfind("[DSET-50082] ", 0), 0u) << Narrow(msg.view());
  ds->get_DataID(&id);
  EXPECT_EQ(id.view(), u"");
  EXPECT_EQ(log, (Log{"E OnLoadError"}));

  // 2083 characters are accepted.
  ds->put_DataID(CComBSTR(std::u16string(2083, u'b')));
  ds->get_DataID(&id);
  EXPECT_EQ(id.Length(), 2083u);
}

TEST(DataSetControl, ErrorTextHasPrefixMessageAndDetail) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->ReportError(50025, u"RowIndex=3,ColumnID=QTY", true);
  CComBSTR msg;
  ds->get_ErrorMsg(&msg);
  const std::string text = Narrow(msg.view());
  EXPECT_EQ(text.rfind("[DSET-50025] ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("[DSET-50025] \nRowIndex=3,ColumnID=QTY").size());
  EXPECT_EQ(text.substr(text.size() - 24), "\nRowIndex=3,ColumnID=QTY");
  ds->ReportError(50014);
  ds->get_ErrorMsg(&msg);
  EXPECT_EQ(Narrow(msg.view()).find('\n'), std::string::npos);
}

TEST(DataSetControl, LogicalPutClearsTableAndSetsSaveFlag) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  AddColumns(ds.get());
  AddRows(ds.get(), {u"a,x,1"});
  ds->put_RowPosition(1);
  ds->put_Logical(-1);
  LONG l = 0;
  ds->get_CountColumn(&l);
  EXPECT_EQ(l, 0);
  ds->get_RowPosition(&l);
  EXPECT_EQ(l, 0);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ds->Save(bag.get(), TRUE, FALSE);
  EXPECT_EQ(Names(*bag), (std::vector<std::string>{"Logical"}));
  ds->put_Logical(0);
}

TEST(DataSetControl, SecurityIdWithoutSecurityControlShowsTheInitMessage) {
  testkit::PromptCapture prompts;
  auto ds = plat::MakeComObject<CLuDataSetU>();
  ds->put_SecurityID(CComBSTR(u"sec1"));
  ASSERT_EQ(plat::PromptService::Records().size(), 1u);
  EXPECT_EQ(plat::PromptService::Records()[0].text, u"Failed to init QuarnSecurity !");
  EXPECT_EQ(plat::PromptService::Records()[0].caption, u"QuarnDataset");
  ds->put_SecurityID(CComBSTR(u"sec1"));  // unchanged: nothing
  EXPECT_EQ(plat::PromptService::Records().size(), 1u);
}

TEST(DataSetControl, DoImportDataParsesTheRange) {
  struct Case {
    const char16_t* method;
    std::vector<std::u16string> ids;  // rows after the import, in order
  };
  const Case cases[] = {
      {u"ImportData(2)", {u"z", u"b", u"c"}},
      {u"ImportData(2,1)", {u"z", u"b"}},
      {u"importdata( 1 , 2 , 1 )", {u"a", u"b", u"z"}},
      {u"ImportData(0)", {u"z"}},    // a range that starts at 0 imports nothing
      {u"ImportData(1,0)", {u"z"}},  // a number below 1 cancels the call
      {u"ImportData", {u"z"}},       // no parentheses: nothing
      {u"ImportData(9)", {u"z"}},    // beyond the lines: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.method));
    auto ds = plat::MakeComObject<CLuDataSetU>();
    AddColumns(ds.get());
    AddRows(ds.get(), {u"z,zz,0"});
    ds->Do(CComBSTR(c.method), CComBSTR(u"a,x,1\nb,y,2\nc,z,3"));
    LONG rows = 0;
    ds->get_CountRow(&rows);
    std::vector<std::u16string> ids;
    for (LONG r = 1; r <= rows; ++r) ids.push_back(Cell(ds.get(), r, 1));
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(DataSetControl, DoImportDataWithTooLongNameShowsTheLengthMessage) {
  testkit::PromptCapture prompts;
  auto ds = plat::MakeComObject<CLuDataSetU>();
  AddColumns(ds.get());
  std::u16string name = u"ImportData(1)" + std::u16string(60, u' ');
  ds->Do(CComBSTR(name), CComBSTR(u"a,x,1"));
  LONG rows = 0;
  ds->get_CountRow(&rows);
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(plat::PromptService::Records().size(), 1u);
  EXPECT_EQ(plat::PromptService::Records()[0].caption, u"ImportData SizeOver");
}

TEST(DataSetControl, ImportDataSkipsEmptyLinesAndMarksRowsInserted) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  AddColumns(ds.get());
  ds->ImportData(CComBSTR(u"a,x,1\n\nb,\"y,q\",2"));
  LONG rows = 0, status = 0;
  ds->get_CountRow(&rows);
  ASSERT_EQ(rows, 2);
  ds->get_SysStatus(2, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Cell(ds.get(), 2, 2), u"y,q");
  ds->get_Status(&status);
  EXPECT_EQ(status, 4);
}

TEST(DataSetControl, ExtPropSettingsAndRowMarkList) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  AddColumns(ds.get());
  AddRows(ds.get(), {u"a,x,1", u"b,y,2", u"c,z,3"});
  ds->put_RowMark(1, 1);
  ds->put_RowMark(3, 1);
  CComBSTR text;
  ds->get_ExtProp(CComBSTR(u"rowmarklist"), CComBSTR(u"Marked"), &text);
  EXPECT_EQ(text.view(), u"1,3");
  ds->get_ExtProp(CComBSTR(u"RowMarkList"), CComBSTR(u"NotMarked"), &text);
  EXPECT_EQ(text.view(), u"2");
  // The same marks at once, 1-based, in a block the caller frees; none gives no block.
  auto marks = plat::ComQuery<IDataSetUMarks>(static_cast<IDataSetU*>(ds.get()));
  ASSERT_TRUE(marks);
  LONG count = 0;
  LONG* rows = nullptr;
  ASSERT_EQ(marks->GetMarkedRows(&count, &rows), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[1], 3);
  CoTaskMemFree(rows);
  ds->ClearAllMark();
  ASSERT_EQ(marks->GetMarkedRows(&count, &rows), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(ds->put_ExtProp(CComBSTR(u"SaveData"), nullptr, nullptr), S_FALSE);
  ds->put_ExtProp(CComBSTR(u"SaveData"), nullptr, CComBSTR(u"t"));
  ds->get_ExtProp(CComBSTR(u"SaveData"), nullptr, &text);
  EXPECT_EQ(text.view(), u"T");
  ds->get_ExtProp(CComBSTR(u"FilteredRowCount"), nullptr, &text);
  EXPECT_EQ(text.view(), u"0");
}

TEST(DataSetControl, EncodeString) {
  EXPECT_EQ(CLuDataSetU::EncodeText(u"a b&c"), u"a+b%26c");
  EXPECT_EQ(CLuDataSetU::EncodeText(u"+?x"), u"%2b%3fx");
  // Longer than the old 3072-character work buffer: encoded whole.
  std::u16string long_text(2000, u'&');
  EXPECT_EQ(CLuDataSetU::EncodeText(long_text).size(), 6000u);
}

TEST(DataSetControl, ScriptReachesMembersThroughIDispatch) {
  ASSERT_EQ(RegisterLuDataSetU(), S_OK);
  CComPtr<IDispatch> disp;
  ASSERT_EQ(plat::CreateInstanceByProgID(u"Data.LuDataSetU.1", IID_IDispatch,
                                         reinterpret_cast<void**>(&disp)),
            S_OK);
  CComPtr<IDataSetU> ds = plat::ComQuery<IDataSetU>(disp);
  ASSERT_TRUE(ds);
  CComVariant result;
  ASSERT_EQ(plat::DispatchCallByName(disp, u"DataID", DISPATCH_PROPERTYPUT,
                                     {CComVariant(u"http://x/y")}, nullptr),
            S_OK);
  ASSERT_EQ(plat::DispatchCallByName(disp, u"dataid", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(plat::BstrView(result.bstrVal), u"http://x/y");
  result = CComVariant();
  ASSERT_EQ(plat::DispatchCall(disp, DISPID_IDataSetU_UseUpdate, DISPATCH_PROPERTYGET, {}, &result),
            S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  result = CComVariant();
  plat::DispatchCallByName(disp, u"RunTimeCheck", DISPATCH_PROPERTYPUT, {CComVariant(true)},
                           nullptr);
  plat::DispatchCallByName(disp, u"RunTimeCheck", DISPATCH_PROPERTYGET, {}, &result);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  result = CComVariant();
  plat::DispatchCallByName(disp, u"ExtProp", DISPATCH_PROPERTYGET,
                           {CComVariant(u"SaveData"), CComVariant(u"")}, &result);
  EXPECT_EQ(plat::BstrView(result.bstrVal), u"F");
  CComPtr<IDataSetUBuf> buf = plat::ComQuery<IDataSetUBuf>(disp);
  EXPECT_TRUE(buf);
  EXPECT_FALSE(plat::ComQuery<IDataSetUNotify>(disp));
}

TEST(DataSetControl, HostCodePageFromTheSite) {
  struct Case {
    ULONG ambient;
    LONG error;
  };
  const Case cases[] = {{949, 0}, {51949, 0}, {65001, 0}, {50001, 50080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ambient);
    auto ds = plat::MakeComObject<CLuDataSetU>();
    plat::web::ClientSite site;
    site.SetAmbientCodePage(c.ambient);
    ds->SetClientSite(&site);
    LONG error = 0;
    ds->get_ErrorCode(&error);
    EXPECT_EQ(error, c.error);
    if (c.ambient == 65001) {
      EXPECT_EQ(ds->DataCodePage(), 65001);
    } else {
      EXPECT_EQ(ds->DataCodePage(), -1);
    }
    if (c.ambient == 51949) {
      EXPECT_EQ(ds->PageCodePage(), 949u);
    }
    ds->SetClientSite(nullptr);
  }
}

}  // namespace
