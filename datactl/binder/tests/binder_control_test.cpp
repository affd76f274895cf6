// The binder on a page: a dataset control and plain form elements built by the page host,
// or test objects that log what the binder does to them. The round trip without echo, the
// check box and decimal texts, enabling and disabling by write status, persistence of what
// the page set, and the end of every binding when the page goes.
#include "datactl/binder/binder_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/com/property_bag.h"
#include "platform/web/html_page.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Document;
using plat::web::Element;

// A dataset whose write status a test can force (any column, any row); -99 leaves it alone.
class ForcedDataSet : public CLuDataSetU {
 public:
  LONG forced = -99;
  HRESULT get_RWStatus(LONG row, LONG col, LONG* value) override {
    if (forced == -99) return CLuDataSetU::get_RWStatus(row, col, value);
    *value = forced;
    return S_OK;
  }
};

// A control with a text property "text", an integer "count", the names the binder acts
// through ("Enable", "Disable" methods; "enabled" and "maxLength" properties; "Refresh"),
// and "disabled"/"focus". It logs every call; a put tells its sinks, as page objects do.
// SetQuietly changes the text as a user would without the object telling anyone.
class LogField : public plat::ComObject<plat::DispatchImpl<LogField>, IConnectionPointContainer> {
 public:
  std::vector<std::string> log;
  std::u16string text;
  LONG count = 0;
  bool enabled = true;
  bool disabled = false;

  LogField() : notify_(points_.Add<IPropertyNotifySink>(IID_IPropertyNotifySink, this)) {}
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }
  size_t Sinks() { return notify_->sinks().size(); }
  void Tell(DISPID id) {
    notify_->sinks().Fire([id](IPropertyNotifySink* s) { s->OnChanged(id); });
  }

  HRESULT get_text(BSTR* out) {
    *out = plat::AllocBstr(text);
    return S_OK;
  }
  HRESULT put_text(BSTR value) {
    text = plat::BstrView(value);
    log.push_back("text=" + std::string(text.begin(), text.end()));
    Tell(1);
    return S_OK;
  }
  HRESULT get_count(LONG* out) {
    *out = count;
    return S_OK;
  }
  HRESULT put_count(LONG value) {
    count = value;
    log.push_back("count=" + std::to_string(value));
    Tell(2);
    return S_OK;
  }
  HRESULT Enable() {
    log.push_back("Enable()");
    return S_OK;
  }
  HRESULT Disable() {
    log.push_back("Disable()");
    return S_OK;
  }
  HRESULT get_enabled(SHORT* out) {
    *out = enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_enabled(SHORT value) {
    enabled = value != 0;
    log.push_back(std::string("enabled=") + (enabled ? "true" : "false"));
    return S_OK;
  }
  HRESULT get_maxLength(LONG* out) {
    *out = 0;
    return S_OK;
  }
  HRESULT put_maxLength(LONG value) {
    log.push_back("maxLength=" + std::to_string(value));
    return S_OK;
  }
  HRESULT Refresh() {
    log.push_back("Refresh()");
    return S_OK;
  }
  HRESULT get_disabled(SHORT* out) {
    *out = disabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_disabled(SHORT value) {
    disabled = value != 0;
    log.push_back(std::string("disabled=") + (disabled ? "true" : "false"));
    Tell(5);
    return S_OK;
  }
  HRESULT focus() {
    log.push_back("focus()");
    return S_OK;
  }

  static std::span<const plat::DispMember<LogField>> DispMembers() {
    using S = LogField;
    using namespace plat::disp;
    static const std::array<plat::DispMember<S>, 9> kMembers = {{
        {u"text", 1, kProp, Prop<&S::get_text, &S::put_text>},
        {u"count", 2, kProp, Prop<&S::get_count, &S::put_count>},
        {u"Enable", 3, kMethod, Method<&S::Enable>},
        {u"Disable", 4, kMethod, Method<&S::Disable>},
        {u"disabled", 5, kProp, Prop<&S::get_disabled, &S::put_disabled, true>},
        {u"focus", 6, kMethod, Method<&S::focus>},
        {u"enabled", 7, kProp, Prop<&S::get_enabled, &S::put_enabled, true>},
        {u"maxLength", 8, kProp, Prop<&S::get_maxLength, &S::put_maxLength>},
        {u"Refresh", 9, kMethod, Method<&S::Refresh>},
    }};
    return kMembers;
  }

 private:
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IPropertyNotifySink>* notify_;
};

class BinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuBinderU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
  }
  void TearDown() override { plat::web::ClosePage(&page_); }

  // The page: the dataset "ds" (columns ID, NAME, QTY, FLAG, AMT with 2 decimals), then the
  // page's other elements.
  void BuildPage(const std::string& html) {
    ASSERT_EQ(plat::web::ParsePageInto(
                  "<object id=ds classid=\"Data.LuDataSetU.1\"></object>" + html, "utf-8", &page_),
              0);
    Element* ds_element = page_.GetElementById(u"ds");
    dataset_ = plat::MakeComObject<ForcedDataSet>();
    ds_element->Site().SetAmbientCodePage(65001);
    ds_element->SetObject(static_cast<IDataSetU*>(dataset_.get()));
    dataset_->SetClientSite(&ds_element->Site());
    auto& t = dataset_->Table();
    for (auto [name, type, size, dec] : {std::tuple{u"ID", CDataTable::kTypeString, 10, 0},
                                         {u"NAME", CDataTable::kTypeString, 20, 0},
                                         {u"QTY", CDataTable::kTypeInt, 10, 0},
                                         {u"FLAG", CDataTable::kTypeString, 5, 0},
                                         {u"AMT", CDataTable::kTypeDecimal, 12, 2}}) {
      CComBSTR id(name);
      t.AddColumn(id, type, CDataTable::kKindNormal, size, dec);
    }
    for (const char16_t* line : {u"a,Kim,1,T,12.345", u"b,Lee,2,F,3"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
    dataset_->put_RowPosition(1);
  }

  // A binder on the page with DataID "ds" and the BindInfo, loaded as the page loads it.
  CComPtr<CLuBinderU> Bind(std::u16string_view bind_info) {
    Element& element = page_.AddElement(u"OBJECT", {{u"id", u"binder"}});
    auto binder = plat::MakeComObject<CLuBinderU>();
    binder->SetClientSite(&element.Site());
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    bag->Set(u"DataID", CComVariant(u"ds"));
    bag->Set(u"BindInfo", CComVariant(bind_info));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(binder.get())->Load(bag.get(), nullptr), S_OK);
    element.SetObject(static_cast<IBinderU*>(binder.get()));
    return binder;
  }

  std::u16string Cell(LONG row, LONG col) {
    CComBSTR s;
    dataset_->get_ColumnString(row, col, &s);
    return std::u16string(s.view());
  }
  LogField* AddField(const char16_t* id) {
    auto field = plat::MakeComObject<LogField>();
    page_.AddElement(u"OBJECT", {{u"id", id}}).SetObject(static_cast<IDispatch*>(field.get()));
    return field.get();
  }

  Document page_;
  CComPtr<ForcedDataSet> dataset_;
};

constexpr LONG kName = 2, kQty = 3, kFlag = 4, kAmt = 5;

TEST_F(BinderTest, RoundTripWithoutEcho) {
  BuildPage("<input id=txtName><input id=txtQty>");
  auto binder = Bind(
      u"<C>Col=NAME Ctrl=txtName Param=value</C>\r\n"
      u"<S>col=QTY obj=txtQty val=value</S>");
  Element* name = page_.GetElementById(u"txtName");
  Element* qty = page_.GetElementById(u"txtQty");
  EXPECT_EQ(name->Value(), u"Kim");
  EXPECT_EQ(qty->Value(), u"1");

  dataset_->put_RowPosition(2);
  EXPECT_EQ(name->Value(), u"Lee");
  EXPECT_EQ(qty->Value(), u"2");

  // Count what reaches the element from now on.
  class Count : public plat::ComObject<IPropertyNotifySink> {
   public:
    int changes = 0;
    HRESULT OnChanged(DISPID) override {
      ++changes;
      return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
  };
  auto count = plat::MakeComObject<Count>();
  auto point_of = [](Element* e) {
    CComPtr<IConnectionPoint> point;
    plat::ComQuery<IConnectionPointContainer>(e->Dispatch())
        ->FindConnectionPoint(IID_IPropertyNotifySink, &point);
    return point;
  };
  DWORD cookie = 0;
  point_of(name)->Advise(static_cast<IPropertyNotifySink*>(count.get()), &cookie);

  name->SetValue(u"Park");  // the user's edit is written into the current row
  EXPECT_EQ(Cell(2, kName), u"Park");
  EXPECT_EQ(count->changes, 1);  // the dataset's column notice did not push it back
  EXPECT_EQ(name->Value(), u"Park");

  qty->SetValue(u"9");  // "S": shown only, never written
  EXPECT_EQ(Cell(2, kQty), u"2");

  // Script writes the cell: the element shows it.
  dataset_->put_ColumnString(2, kName, CComBSTR(u"Choi"));
  EXPECT_EQ(name->Value(), u"Choi");
  point_of(name)->Unadvise(cookie);
}

TEST_F(BinderTest, APageBindsThroughItsParams) {
  BuildPage(
      "<input id=txtName>"
      "<object id=bind classid=\"clsid:2F98EA90-EAE1-4AB5-AE89-DA073D824589\">"
      "<param name=DataID value=ds>"
      "<param name=BindInfo value=\"&lt;C&gt;Col=NAME Ctrl=txtName Param=value&lt;/C&gt;\">"
      "</object>");
  plat::web::PageBuildReport report;
  plat::web::CreatePageObjects(&page_, 65001, &report);
  EXPECT_EQ(report.objects, 1u);
  EXPECT_EQ(page_.GetElementById(u"txtName")->Value(), u"Kim");
  page_.GetElementById(u"txtName")->SetValue(u"Han");
  EXPECT_EQ(Cell(1, kName), u"Han");
}

TEST_F(BinderTest, ChangesNotToldAreWrittenBeforeTheRowMoves) {
  BuildPage("");
  LogField* field = AddField(u"fld");
  auto binder = Bind(u"<C>Col=NAME Ctrl=fld Param=text</C>");
  EXPECT_EQ(field->text, u"Kim");
  field->text = u"Quiet";  // changed without a notice
  dataset_->put_RowPosition(2);
  EXPECT_EQ(Cell(1, kName), u"Quiet");
  EXPECT_EQ(field->text, u"Lee");
  // Rows present but none current: the object is emptied, and what it tells then is
  // written nowhere (row 0 is no row).
  dataset_->put_RowPosition(0);
  EXPECT_EQ(field->text, u"");
  field->text = u"Lost";
  field->Tell(1);
  EXPECT_EQ(Cell(1, kName), u"Quiet");
  EXPECT_EQ(Cell(2, kName), u"Lee");
}

TEST_F(BinderTest, CheckBoxTexts) {
  BuildPage("<input id=chk type=checkbox>");
  struct Case {
    const char16_t* bind_info;
    LONG col;
    const char16_t* cell;
    bool shown;
    const char16_t* written;  // after the user toggles the box; the cell's text when nothing
  };
  const Case kCases[] = {
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"T", true, u"F"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"true", true, u"F"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"t", true, u"F"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"false", false, u"T"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"F", false, u"T"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"1", false, u"T"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked</C>", kFlag, u"x", false, u"x"},  // writes nothing
      {u"<C>Col=FLAG Ctrl=chk Param=checked NumericForCheckBox=true</C>", kFlag, u"1", true, u"0"},
      {u"<C>Col=FLAG Ctrl=chk Param=checked NumericForCheckBox=true</C>", kFlag, u"T", false, u"1"},
      {u"<C>Col=QTY Ctrl=chk Param=checked</C>", kQty, u"1", true, u"0"},
      {u"<C>Col=QTY Ctrl=chk Param=checked</C>", kQty, u"0", false, u"1"},
  };
  Element* chk = page_.GetElementById(u"chk");
  for (const auto& c : kCases) {
    const std::u16string trace = std::u16string(c.bind_info) + u" / " + c.cell;
    SCOPED_TRACE(std::string(trace.begin(), trace.end()));
    dataset_->put_ColumnString(1, c.col, CComBSTR(c.cell));
    auto binder = Bind(c.bind_info);
    EXPECT_EQ(chk->Checked(), c.shown);
    chk->SetChecked(!chk->Checked());
    EXPECT_EQ(Cell(1, c.col), c.written);
    binder->Close(OLECLOSE_NOSAVE);
  }
}

TEST_F(BinderTest, DecimalsShownThroughViewNumFormat) {
  BuildPage("<input id=amt>");
  auto binder = Bind(u"<S>Col=AMT Ctrl=amt Param=value</S>");
  Element* amt = page_.GetElementById(u"amt");
  const std::u16string own = Cell(1, kAmt);
  EXPECT_EQ(amt->Value(), own);
  binder->put_ViewNumFormat(VARIANT_TRUE);
  EXPECT_EQ(amt->Value(), u"12.34");  // cut to the column's 2 decimals
  binder->put_ViewNumFormat(VARIANT_FALSE);
  EXPECT_EQ(amt->Value(), own);
}

TEST_F(BinderTest, EnableAndDisableByWriteStatus) {
  BuildPage("");
  LogField* enable_only = AddField(u"e");
  LogField* disable_only = AddField(u"d");
  LogField* both = AddField(u"b");
  LogField* limited = AddField(u"l");
  auto binder = Bind(
      u"<C>Col=NAME Ctrl=e Param=text Enable=enabled</C>"
      u"<C>Col=NAME Ctrl=d Param=text Disable=disabled</C>"
      u"<C>Col=NAME Ctrl=b Param=text Enable=Enable Disable=Disable</C>"
      u"<C>Col=NAME Ctrl=l Param=text Limit=maxLength Action=Refresh ReadOnly "
      u"Disable=disabled</C>");
  using Log = std::vector<std::string>;
  EXPECT_EQ(enable_only->log, (Log{"text=Kim", "enabled=true"}));
  EXPECT_EQ(disable_only->log, (Log{"text=Kim", "disabled=false"}));
  EXPECT_EQ(both->log, (Log{"text=Kim", "Enable()"}));
  // Read only: shown, disabled, given the column size and its action.
  EXPECT_EQ(limited->log, (Log{"text=Kim", "disabled=true", "maxLength=20", "Refresh()"}));

  for (LogField* f : {enable_only, disable_only, both, limited}) f->log.clear();
  binder->ShowRow(0);  // the same state again: only the pair of methods is called again
  EXPECT_EQ(enable_only->log, Log{});
  EXPECT_EQ(disable_only->log, Log{});
  EXPECT_EQ(both->log, Log{"Enable()"});

  for (LogField* f : {enable_only, disable_only, both}) f->log.clear();
  dataset_->forced = 0;
  binder->ShowRow(0);
  EXPECT_EQ(enable_only->log, Log{"enabled=false"});
  EXPECT_EQ(disable_only->log, Log{"disabled=true"});
  EXPECT_EQ(both->log, Log{"Disable()"});

  // A write status other than 0 or 1 leaves every state as it was.
  for (LogField* f : {enable_only, disable_only, both}) f->log.clear();
  dataset_->forced = 2;
  binder->ShowRow(0);
  EXPECT_EQ(enable_only->log, Log{});
  EXPECT_EQ(disable_only->log, Log{});
  EXPECT_EQ(both->log, Log{});

  // Read-only entries are never written.
  dataset_->forced = -99;
  limited->text = u"changed";
  limited->Tell(1);
  EXPECT_EQ(Cell(1, kName), u"Kim");

  // No row to show: emptied and disabled (once the state says enabled).
  binder->ShowRow(0);
  for (LogField* f : {enable_only, disable_only, both}) f->log.clear();
  dataset_->put_RowPosition(0);
  auto has = [](const Log& log, const char* item) {
    return std::find(log.begin(), log.end(), item) != log.end();
  };
  for (LogField* f : {enable_only, disable_only, both}) EXPECT_TRUE(has(f->log, "text="));
  EXPECT_TRUE(has(enable_only->log, "enabled=false"));
  EXPECT_TRUE(has(disable_only->log, "disabled=true"));
  EXPECT_TRUE(has(both->log, "Disable()"));
}

TEST_F(BinderTest, DisabledChangeDuringAPushMovesTheFocus) {
  BuildPage("");
  LogField* field = AddField(u"f");
  // Putting "disabled" (its own Param) tells the binder while it pushes: no commit, but the
  // disabled state changed, so the object gets the focus.
  auto binder = Bind(u"<C>Col=FLAG Ctrl=f Param=disabled</C>");
  EXPECT_EQ(field->log, (std::vector<std::string>{"disabled=true", "focus()"}));
  EXPECT_EQ(Cell(1, kFlag), u"T");
}

TEST_F(BinderTest, PropertiesAndWhatASaveWrites) {
  BuildPage("<input id=a><input id=b>");
  auto binder = Bind(u"<C>Col=NAME Ctrl=a Param=value</C>");
  // Only what the page gave is saved: ActiveBind stayed true, ViewNumFormat never goes.
  binder->put_ViewNumFormat(VARIANT_TRUE);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(static_cast<IPersistPropertyBag*>(binder.get())->Save(bag.get(), TRUE, TRUE), S_OK);
  ASSERT_EQ(bag->items().size(), 2u);
  EXPECT_EQ(bag->items()[0].first, u"DataID");
  EXPECT_EQ(bag->items()[1].first, u"BindInfo");

  // ActiveBind off stops both directions; on again shows the current row at once.
  binder->put_ActiveBind(VARIANT_FALSE);
  Element* a = page_.GetElementById(u"a");
  a->SetValue(u"typed");
  EXPECT_EQ(Cell(1, kName), u"Kim");
  dataset_->put_ColumnString(1, kName, CComBSTR(u"Moon"));
  EXPECT_EQ(a->Value(), u"typed");
  binder->put_ActiveBind(VARIANT_TRUE);
  EXPECT_EQ(a->Value(), u"Moon");
  bag = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(binder.get())->Save(bag.get(), TRUE, TRUE);
  ASSERT_EQ(bag->items().size(), 3u);
  EXPECT_EQ(bag->items()[0].first, u"ActiveBind");

  // The same BindInfo again does nothing, not even a new walk of the page.
  ASSERT_EQ(binder->put_BindInfo(CComBSTR(u"<C>Col=NAME Ctrl=a Param=value</C>")), S_OK);
  page_.GetElementById(u"b")->SetAttribute(u"id", u"a2");
  EXPECT_EQ(binder->Entries()[0]->object, a->Dispatch());
  // The same DataID in another case does nothing either.
  const size_t sinks_before = binder->Entries().size();
  ASSERT_EQ(binder->put_DataID(CComBSTR(u"DS")), S_OK);
  CComBSTR id;
  binder->get_DataID(&id);
  EXPECT_EQ(id.view(), u"ds");
  EXPECT_EQ(binder->Entries().size(), sinks_before);

  // Script reaches the properties by name; Version is the module's.
  CComVariant version;
  ASSERT_EQ(plat::DispatchCallByName(static_cast<IBinderU*>(binder.get()), u"Version",
                                     DISPATCH_PROPERTYGET, {}, &version),
            S_OK);
  EXPECT_EQ(plat::BstrView(version.bstrVal), PLEXO_MODULE_VERSION);
}

TEST_F(BinderTest, TwoElementsOfOneIdAndTheEndOfEveryBinding) {
  BuildPage("");
  LogField* first = AddField(u"twin");
  LogField* second = AddField(u"twin");
  auto binder = Bind(u"<C>Col=NAME Ctrl=twin Param=text</C>");
  // Bound to the last of them; the first is let go, connection and all.
  EXPECT_EQ(first->Sinks(), 0u);
  EXPECT_EQ(second->Sinks(), 1u);
  EXPECT_EQ(second->text, u"Kim");

  // The page closing ends every binding: no sink left on the object, none on the dataset.
  binder->Close(OLECLOSE_NOSAVE);
  EXPECT_EQ(second->Sinks(), 0u);
  second->text = u"after";
  second->Tell(1);
  dataset_->put_RowPosition(2);
  EXPECT_EQ(Cell(1, kName), u"Kim");
  EXPECT_EQ(second->text, u"after");
}

TEST_F(BinderTest, NoDatasetEmptiesAndDisables) {
  BuildPage("<input id=a value=old>");
  Element& element = page_.AddElement(u"OBJECT", {{u"id", u"binder"}});
  auto binder = plat::MakeComObject<CLuBinderU>();
  binder->SetClientSite(&element.Site());
  binder->put_DataID(CComBSTR(u"nowhere"));
  binder->put_BindInfo(CComBSTR(u"<C>Col=NAME Ctrl=a Param=value Disable=disabled</C>"));
  Element* a = page_.GetElementById(u"a");
  EXPECT_EQ(a->Value(), u"");
  EXPECT_TRUE(a->Disabled());
  a->SetValue(u"typed");  // nowhere to write, nothing happens
  binder->Close(OLECLOSE_NOSAVE);
}

}  // namespace
