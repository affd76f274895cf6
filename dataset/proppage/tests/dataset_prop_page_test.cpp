// The dataset page's texts, and the page opened by the property frame on a dataset of a page.
#include "dataset/proppage/dataset_prop_page.h"

#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "dataset/proppage/dataset_expr_text.h"
#include "platform/com/bstr.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::win::WindowText;
using namespace dataset_page;

TEST(DataSetExprText, ReadAndWrittenBackUnchanged) {
  DataSetUrl url;
  const std::u16string_view data_id = u"http://host:8080/app/agent?quarn_dataid4=SVC01&a=1&b=two";
  ASSERT_TRUE(ParseDataSetUrl(data_id, &url));
  EXPECT_EQ(url.server, u"http://host:8080");
  EXPECT_EQ(url.agent, u"app/agent");
  EXPECT_EQ(url.key, 0);
  EXPECT_EQ(url.service_id, u"SVC01");
  ASSERT_EQ(url.variables.size(), 2u);
  EXPECT_EQ(ComposeDataSetUrl(url), data_id);
  url.service_id.clear();
  EXPECT_FALSE(ComposeDataSetUrl(url).has_value());  // a missing part leaves DataID alone
  EXPECT_FALSE(ParseDataSetUrl(u"http://host/a?x=1", &url));
  // The first marker counts, also when a later value holds the other form.
  ASSERT_TRUE(ParseDataSetUrl(u"http://h/a?quarn_dataid=S&v=x?quarn_dataid4y", &url));
  EXPECT_EQ(url.key, 1);
  EXPECT_EQ(ComposeDataSetUrl(url), u"http://h/a?quarn_dataid=S&v=x?quarn_dataid4y");

  GroupExpr group;
  ASSERT_TRUE(ParseGroupExpr(u"y1:y2,grp,x1", &group));
  EXPECT_EQ(group.y_columns, (std::vector<std::u16string>{u"y1", u"y2"}));
  EXPECT_EQ(ComposeGroupExpr(group), u"y1:y2,grp,x1");
  EXPECT_FALSE(ParseGroupExpr(u"a,b", &group));

  std::vector<SortKey> keys;
  ASSERT_TRUE(ParseSortExpr(u" +colA  -colB\r\n", &keys));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[1].descending);
  EXPECT_EQ(ComposeSortExpr(keys), u"+colA-colB");  // the blanks are gone
  EXPECT_FALSE(ParseSortExpr(u"colA", &keys));

  struct Case {
    std::u16string_view text;
    bool total;
    size_t levels;
    std::u16string_view first_level;
  };
  const Case kCases[] = {
      {u"TOTAL,1:colA:colB,colC", true, 2, u"1"},
      {u"total", true, 0, u""},
      {u"2:colA,10000:colB", false, 2, u"2"},  // 10000 is no level: the entry is all columns
      {u"x:colA", false, 1, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    SubsumExpr expr = ParseSubsumExpr(c.text);
    EXPECT_EQ(expr.total, c.total);
    ASSERT_EQ(expr.levels.size(), c.levels);
    if (c.levels) {
      EXPECT_EQ(expr.levels[0].level, c.first_level);
    }
  }
  EXPECT_EQ(ParseSubsumExpr(u"2:colA,10000:colB").levels[1].columns, u"10000:colB");
  EXPECT_EQ(ComposeSubsumExpr(ParseSubsumExpr(u"Total,1:colA:colB,colC")),
            u"total,1:colA:colB,colC");
}

class DataSetPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetUPropPage(), S_OK);
  }
  void TearDown() override {
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  CComPtr<IDataSetU> Load(const std::string& params) {
    EXPECT_EQ(plat::web::ParsePageInto("<object id=src classid=\"Data.LuDataSetU.1\"></object>"
                                       "<object id=ds classid=\"Data.LuDataSetU.1\">" +
                                           params + "</object>",
                                       "utf-8", &page_),
              0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return plat::ComQuery<IDataSetU>(page_.GetElementById(u"ds")->Object());
  }
  HWND Open(IDataSetU* dataset) {
    IUnknown* objects[] = {dataset};
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  static void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

TEST_F(DataSetPageTest, OpensParsesEditsAndApplies) {
  auto ds = Load("");
  // Set as a designer's page holds them (nothing loads).
  ds->put_DataID(CComBSTR(u"http://h/agent?quarn_dataid4=S1&v1=a&v2=b"));
  ds->put_SortExpr(CComBSTR(u"+colA -colB"));
  ds->put_SubsumExpr(CComBSTR(u"TOTAL,1:colA"));
  ds->put_GroupExpr(CComBSTR(u"y1,g,x1:x2"));
  ds->put_UseFilter(TRUE);
  HWND page = Open(ds);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame_.PageClsid(0), CLSID_LuDataSetUPropPage);
  EXPECT_EQ(frame_.PageTitle(0), u"&General");
  EXPECT_EQ(Field(page, kServer), u"http://h");
  EXPECT_EQ(Field(page, kAgent), u"agent");
  EXPECT_EQ(Field(page, kServiceId), u"S1");
  EXPECT_EQ(plat::win::ListViewRowCount(GetDlgItem(page, kVariableList)), 2);
  EXPECT_EQ(plat::win::ListViewRowCount(GetDlgItem(page, kSortList)), 2);
  EXPECT_EQ(plat::win::ListViewCellText(GetDlgItem(page, kSortList), 1, 0), u"Descending");
  EXPECT_EQ(IsDlgButtonChecked(page, kTotal), BST_CHECKED);
  EXPECT_EQ(plat::win::ListViewRowCount(GetDlgItem(page, kXList)), 2);
  EXPECT_EQ(IsDlgButtonChecked(page, kUseFilter), BST_CHECKED);
  // The URL fields are enabled, the logical ones not.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kServer)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kDataIdList)));
  EXPECT_FALSE(frame_.AnyDirty());

  // Add with an empty sort column does nothing; a full key is appended and written.
  SetDlgItemTextW(page, kSortColumn, u"");
  Click(page, kSortAdd);
  EXPECT_EQ(Field(page, kSortExprText), u"+colA -colB");
  SendDlgItemMessageW(page, kSortType, CB_SETCURSEL, 1, 0);
  SetDlgItemTextW(page, kSortColumn, u"colC");
  Click(page, kSortAdd);
  EXPECT_EQ(Field(page, kSortExprText), u"+colA-colB-colC");
  // A changed service id composes the DataID.
  SetDlgItemTextW(page, kServiceId, u"S2");
  EXPECT_EQ(Field(page, kDataIdText), u"http://h/agent?quarn_dataid4=S2&v1=a&v2=b");
  // A modified variable row.
  plat::win::ListViewClickRow(GetDlgItem(page, kVariableList), 1);
  EXPECT_EQ(Field(page, kVariableId), u"v2");
  SetDlgItemTextW(page, kVariable, u"c");
  Click(page, kVariableModify);
  EXPECT_EQ(Field(page, kDataIdText), u"http://h/agent?quarn_dataid4=S2&v1=a&v2=c");
  Click(page, kReadOnly);
  EXPECT_TRUE(frame_.AnyDirty());
  ASSERT_EQ(frame_.Apply(), S_OK);
  CComBSTR data_id, sort;
  ds->get_DataID(&data_id);
  ds->get_SortExpr(&sort);
  EXPECT_EQ(data_id.view(), u"http://h/agent?quarn_dataid4=S2&v1=a&v2=c");
  EXPECT_EQ(sort.view(), u"+colA-colB-colC");
  BOOL read_only = FALSE;
  ds->get_ReadOnly(&read_only);
  EXPECT_TRUE(read_only);
  EXPECT_FALSE(frame_.AnyDirty());
}

TEST_F(DataSetPageTest, LogicalDataIdAndPickedNames) {
  auto ds = Load("");
  HWND page = Open(ds);
  // Ticking Logical with an empty dataset choice leaves the DataID empty; choosing one sets it.
  Click(page, kLogical);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kDataIdList)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kServer)));
  EXPECT_EQ(Field(page, kDataIdText), u"");
  EXPECT_EQ(SendDlgItemMessageW(page, kDataIdList, CB_GETCOUNT, 0, 0), 2);
  SendDlgItemMessageW(page, kDataIdList, CB_SETCURSEL, 0, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kDataIdList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(page, kDataIdList)));
  EXPECT_EQ(Field(page, kDataIdText), u"src");
  Click(page, kLogical);

  // A picked service: the focused field takes the name, the agent the service path.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kSortColumn, EN_SETFOCUS),
               reinterpret_cast<LPARAM>(GetDlgItem(page, kSortColumn)));
  DataSetPick pick;
  pick.kind = 1;
  pick.host = u"/srv:80";
  pick.first_segment = u"app";
  pick.second_segment = u"Order";
  pick.file_name = u"Find";
  pick.first_names = {u"colX"};
  pick.chosen = 0;
  EXPECT_EQ(frame_.SendDesignToolRecord(pick), S_OK);
  EXPECT_EQ(Field(page, kSortColumn), u"colX");
  EXPECT_EQ(Field(page, kAgent), u"app/Order.Find");
  EXPECT_EQ(Field(page, kServer), u"http://srv:80");
  EXPECT_EQ(Field(page, kDataIdText), u"http://srv:80/app/Order.Find?quarn_dataid4=Find");
  pick.file_name = u"list.jsp";
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kAgent), u"app/Order/list.jsp");
}

}  // namespace
