// The transaction page's KeyValue and Parameters texts, and the page opened by the property
// frame on a transaction control of a page.
#include "transaction/proppage/tr_prop_page.h"

#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"
#include "transaction/proppage/key_value_text.h"
#include "transaction/tr_control.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::win::WindowText;
using namespace tr_page;

TEST(KeyValueText, WritingReadingAndJoining) {
  const std::vector<KeyValueEntry> two = {
      {u"ServiceA", {{u"I", u"inRs", u"dsIn"}, {u"O", u"outRs", u"dsOut"}}},
      {u"ServiceB", {{u"I", u"rs", u"ds"}}}};
  EXPECT_EQ(WriteKeyValueText(two), u"ServiceA(I:inRs=dsIn, O:outRs=dsOut), ServiceB(I:rs=ds)");
  EXPECT_EQ(SeparateKeyValue(u"ServiceA(I:inRs=dsIn, O:outRs=dsOut), ServiceB(I:rs=ds)"), two);

  struct Case {
    std::u16string_view text;
    std::u16string_view page_writes;  // the page's rewriting of its reading
    bool listed;                      // the control reads that rewriting as the text
  };
  const Case kCases[] = {
      {u"A=ds1,B=ds2", u"A(I:input1=ds1), B(I:input1=ds2)", true},
      {u"S(I:a=b,O:c=d)", u"S(I:a=b, O:c=d)", true},
      // A lower-case direction: the page would read an output, the control refuses it.
      {u"S(i:rs=ds)", u"S(O:rs=ds)", false},
      // Unbalanced parentheses: the page reads nothing.
      {u"S(I:a=b", u"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(WriteKeyValueText(SeparateKeyValue(c.text)), c.page_writes);
    EXPECT_EQ(PageReadsKeyValueLikeControl(c.text, u"quarn_dataid4"), c.listed);
  }

  // A pair for an existing service joins it, inputs before outputs; two separate entries of
  // one name both take it; a new service goes to the end.
  std::vector<KeyValueRow> rows = KeyValueRows(SeparateKeyValue(u"S(O:o=1), T(I:t=2), S(I:i=3)"));
  auto joined = JoinKeyValueList(rows, KeyValueRow{u"S", {u"I", u"n", u"4"}});
  EXPECT_EQ(WriteKeyValueText(joined), u"S(I:n=4, O:o=1), T(I:t=2), S(I:i=3, I:n=4)");
  joined = JoinKeyValueList(rows, KeyValueRow{u"U", {u"O", u"u", u"5"}});
  EXPECT_EQ(WriteKeyValueText(joined), u"S(O:o=1), T(I:t=2), S(I:i=3), U(O:u=5)");

  // Parentheses out of place are dropped, so the page's text reads back as it wrote it.
  const std::u16string odd = WriteKeyValueText(SeparateKeyValue(u"A(I:a=b)(B(I:c=d))"));
  EXPECT_EQ(odd, u"A(I:a=b), (O:c=d)");
  EXPECT_EQ(WriteKeyValueText(SeparateKeyValue(odd)), odd);

  auto params = SeparateParameters(u" a = 1 ,b=2,c=");
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0], (std::pair<std::u16string, std::u16string>{u"a", u"1"}));
  EXPECT_EQ(WriteParametersText(params), u"a=1,b=2,c=");
}

class TrPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuLogicalTRU(), S_OK);
    ASSERT_EQ(RegisterLuLogicalTRUPropPage(), S_OK);
  }
  void TearDown() override {
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  CComPtr<ILogicalTrU> Load(const std::string& params) {
    EXPECT_EQ(plat::web::ParsePageInto("<object id=zeta classid=\"Data.LuDataSetU.1\"></object>"
                                       "<object id=alpha classid=\"Data.LuDataSetU.1\"></object>"
                                       "<object id=tr classid=\"Transaction.LuLogicalTRU.1\">" +
                                           params + "</object>",
                                       "utf-8", &page_),
              0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return plat::ComQuery<ILogicalTrU>(page_.GetElementById(u"tr")->Object());
  }
  HWND Open(ILogicalTrU* tr) {
    IUnknown* objects[] = {tr};
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  static void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }
  static std::u16string Get(ILogicalTrU* tr, HRESULT (ILogicalTrU::*get)(BSTR*)) {
    CComBSTR value;
    (tr->*get)(&value);
    return std::u16string(value.view());
  }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

TEST_F(TrPageTest, OpensEditsTheListsAndApplies) {
  auto tr = Load(
      "<param name=ServerIP value=\"srv:8080\"><param name=KeyName value=quarn_dataid4>"
      "<param name=KeyValue value=\"A=ds1,B=ds2\"><param name=Parameters value=\"a=1,b=2\">");
  HWND page = Open(tr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame_.PageClsid(0), CLSID_LuLogicalTRUPropPage);
  EXPECT_EQ(frame_.PageTitle(0), u"TR Property");
  EXPECT_EQ(Field(page, kServerIp), u"srv:8080");
  HWND kv = GetDlgItem(page, kKeyValueList);
  ASSERT_EQ(plat::win::ListViewRowCount(kv), 2);
  EXPECT_EQ(plat::win::ListViewCellText(kv, 1, 0), u"B");
  EXPECT_EQ(plat::win::ListViewCellText(kv, 1, 2), u"input1");
  EXPECT_EQ(plat::win::ListViewRowCount(GetDlgItem(page, kParametersList)), 2);
  // The dataset combo lists the ids sorted; its text is the first in document order.
  EXPECT_EQ(SendDlgItemMessageW(page, kDataSetId, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Field(page, kDataSetId), u"zeta");
  EXPECT_FALSE(frame_.AnyDirty());

  // Add an output pair to A, then an input pair: the input moves before the output.
  SetDlgItemTextW(page, kServiceName, u"A");
  SetDlgItemTextW(page, kRecordSetId, u"res");
  SetDlgItemTextW(page, kDataSetId, u"alpha");
  Click(page, kOutput);
  Click(page, kKeyValueAdd);
  Click(page, kInput);
  SetDlgItemTextW(page, kRecordSetId, u"in2");
  Click(page, kKeyValueAdd);
  EXPECT_EQ(Field(page, kKeyValueText),
            u"A(I:input1=ds1, I:in2=alpha, O:res=alpha), B(I:input1=ds2)");
  // Modify row 3 (B's pair) into a pair of A: it moves into A's inputs.
  plat::win::ListViewClickRow(kv, 3);
  EXPECT_EQ(Field(page, kServiceName), u"B");
  SetDlgItemTextW(page, kServiceName, u"A");
  Click(page, kKeyValueModify);
  EXPECT_EQ(Field(page, kKeyValueText), u"A(I:input1=ds1, I:in2=alpha, I:input1=ds2, O:res=alpha)");
  // Parameters: a name with an empty value is written with its "=".
  SetDlgItemTextW(page, kInputVariable, u"c");
  SetDlgItemTextW(page, kInputValue, u"");
  Click(page, kParametersAdd);
  plat::win::ListViewClickRow(GetDlgItem(page, kParametersList), 0);
  Click(page, kParametersDelete);
  EXPECT_EQ(Field(page, kParametersText), u"b=2,c=");

  Click(page, kSsl);
  SendDlgItemMessageW(page, kStatusReset, CB_SETCURSEL, 2, 0);
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get(tr, &ILogicalTrU::get_KeyValue),
            u"A(I:input1=ds1, I:in2=alpha, I:input1=ds2, O:res=alpha)");
  EXPECT_EQ(Get(tr, &ILogicalTrU::get_Parameters), u"b=2,c=");
  SHORT reset = 0;
  tr->get_StatusResetType(&reset);
  EXPECT_EQ(reset, 2);
  VARIANT_BOOL ssl = VARIANT_FALSE;
  tr->get_SSLFlag(&ssl);
  EXPECT_EQ(ssl, VARIANT_TRUE);

  // Deleting every key-value row empties the text.
  for (int i = 0; i < 4; ++i) {
    plat::win::ListViewClickRow(kv, 0);
    Click(page, kKeyValueDelete);
  }
  EXPECT_EQ(Field(page, kKeyValueText), u"");
}

TEST_F(TrPageTest, KeepsWhatItWouldRewriteAndAnUnknownKeyName) {
  auto tr = Load(
      "<param name=KeyName value=custom_key>"
      "<param name=KeyValue value=\"Svc(i:rs=ds)\">");
  HWND page = Open(tr);
  // The lower-case direction is not listed as an output: the text stays as written.
  EXPECT_EQ(plat::win::ListViewRowCount(GetDlgItem(page, kKeyValueList)), 0);
  EXPECT_EQ(Field(page, kKeyValueText), u"Svc(i:rs=ds)");
  SetDlgItemTextW(page, kAction, u"/app/do");
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get(tr, &ILogicalTrU::get_KeyValue), u"Svc(i:rs=ds)");
  EXPECT_EQ(Get(tr, &ILogicalTrU::get_KeyName), u"custom_key");  // never changed unasked
  EXPECT_EQ(Get(tr, &ILogicalTrU::get_Action), u"/app/do");
}

TEST_F(TrPageTest, ServiceDescriptionFillsTheFields) {
  auto tr = Load("");
  HWND page = Open(tr);
  plat::win::ServiceDescription service;
  service.service_name = u"Find";
  service.server_address = u"/host:80/";
  service.action_mode = 1;
  service.context_path = u"/app/";
  service.module = u"Order";
  service.recordset_ids = {u"rsIn", u"rsOut"};
  service.direction_flags = {1, 0};
  service.current_pair = 1;
  service.first_variables = {u"v1", u"v2"};
  service.current_variable = 1;
  EXPECT_EQ(frame_.SendDesignToolRecord(service), S_OK);
  EXPECT_EQ(Field(page, kServerIp), u"host:80");
  EXPECT_EQ(Field(page, kAction), u"/app/Order.Find");
  EXPECT_EQ(Field(page, kServiceName), u"Find");
  EXPECT_EQ(Field(page, kRecordSetId), u"rsOut");
  EXPECT_EQ(IsDlgButtonChecked(page, kOutput), BST_CHECKED);
  EXPECT_EQ(Field(page, kInputVariable), u"v2");
  service.service_name = u"list.jsp";
  frame_.SendDesignToolRecord(service);
  EXPECT_EQ(Field(page, kAction), u"/app/Order/list.jsp");
}

}  // namespace
