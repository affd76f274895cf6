// The binder and image set pages opened by the property frame on controls of a page: what
// they show, what editing does to their fields, and what Apply writes into the control.
#include <gtest/gtest.h>

#include "datactl/binder/binder_control.h"
#include "datactl/imageset/image_set_control.h"
#include "datactl/proppage/binder_prop_page.h"
#include "datactl/proppage/image_set_prop_page.h"
#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/prompt.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"

namespace {

using plat::CComBSTR;
using plat::win::WindowText;

class DataCtlPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuBinderU(), S_OK);
    ASSERT_EQ(RegisterLuImageSetU(), S_OK);
    ASSERT_EQ(RegisterLuBinderUProp(), S_OK);
    ASSERT_EQ(RegisterLuImageSetUProp(), S_OK);
  }
  void TearDown() override {
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  IUnknown* Load(const std::string& html, const char16_t* id) {
    EXPECT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    EXPECT_EQ(report.objects_failed, 0u);
    return page_.GetElementById(id)->Object();
  }
  // An image set on a page being designed (no loads), with the DataID.
  IUnknown* DesignedImageSet(const char16_t* data_id) {
    IUnknown* images = Load("<object id=img classid=\"ImageData.LuImageSetU.1\"></object>", u"img");
    page_.GetElementById(u"img")->Site().SetAmbientProperty(DISPID_AMBIENT_USERMODE,
                                                            plat::CComVariant(false));
    plat::ComQuery<IImageSetU>(images)->put_DataID(CComBSTR(data_id));
    return images;
  }
  HWND Open(IUnknown* control) {
    IUnknown* objects[] = {control};
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  static void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  static void Type(HWND page, int id, const char16_t* text) { SetDlgItemTextW(page, id, text); }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

constexpr char kBinderPage[] =
    "<object id=ds classid=\"Data.LuDataSetU.1\"></object>"
    "<object id=ds2 classid=\"Data.LuDataSetU.1\"></object>"
    "<input id=txtName><select id=selKind></select><div id=notBindable></div>"
    "<object id=b classid=\"Binder.LuBinderU.1\"><param name=DataID value=ds>"
    "<param name=BindInfo value=\"<C>Col=NAME Ctrl=txtName Param=value</C>&#13;&#10;"
    "<C>Col=KIND obj=selKind val=value</C>\"></object>";

TEST_F(DataCtlPagesTest, BinderPageShowsEditsAndAppliesTheTable) {
  using namespace binder_page;
  IUnknown* binder_unknown = Load(kBinderPage, u"b");
  auto binder = plat::ComQuery<IBinderU>(binder_unknown);
  HWND page = Open(binder_unknown);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame_.PageClsid(0), CLSID_LuBinderUProp);
  EXPECT_EQ(frame_.PageTitle(0), u"Bind Property");

  // Opening: DataID, the page's datasets and bindable elements, the table and row 0.
  EXPECT_EQ(Field(page, kDataId), u"ds");
  EXPECT_EQ(SendDlgItemMessageW(page, kDataId, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessageW(page, kControlId, CB_GETCOUNT, 0, 0), 2);
  HWND list = GetDlgItem(page, kList);
  ASSERT_EQ(plat::win::ListViewRowCount(list), 2);
  EXPECT_EQ(plat::win::ListViewCellText(list, 0, 1), u"txtName");
  EXPECT_EQ(plat::win::ListViewCellText(list, 1, 0), u"KIND");  // as the control reads it
  EXPECT_EQ(Field(page, kColumn), u"NAME");
  EXPECT_FALSE(frame_.AnyDirty());

  // Add with an empty Param does nothing; a full one appends a row and rewrites the text,
  // keeping the record the page does not write itself as it was.
  Type(page, kColumn, u"QTY");
  Type(page, kControlId, u"q");
  Type(page, kParam, u"");
  Click(page, kAdd);
  EXPECT_EQ(plat::win::ListViewRowCount(list), 2);
  Type(page, kParam, u"value");
  Click(page, kDisable);
  Click(page, kAdd);
  EXPECT_EQ(Field(page, kBindInfo),
            u"<C>Col=NAME Ctrl=txtName Param=value</C>\r\n<C>Col=KIND obj=selKind val=value</C>\r\n"
            u"<C>Col=QTY Ctrl=q Param=value Disable=disabled</C>");
  EXPECT_TRUE(frame_.AnyDirty());

  // Modify: ticked boxes set their cells, unticked ones leave them.
  plat::win::ListViewClickRow(list, 2);
  Click(page, kDisable);  // now unticked
  Click(page, kReadOnly);
  Click(page, kModify);
  EXPECT_EQ(plat::win::ListViewCellText(list, 2, 5), u"disabled");
  EXPECT_EQ(plat::win::ListViewCellText(list, 2, 7), u"TRUE");

  // Delete the first row, then apply: the binder holds the page's text.
  plat::win::ListViewClickRow(list, 0);
  Click(page, kDelete);
  Type(page, kDataId, u"ds2");
  Click(page, kActiveBind);
  EXPECT_EQ(frame_.Apply(), S_OK);
  CComBSTR info, data_id;
  binder->get_BindInfo(&info);
  binder->get_DataID(&data_id);
  EXPECT_EQ(info.view(),
            u"<C>Col=KIND obj=selKind val=value</C>\r\n"
            u"<C>Col=QTY Ctrl=q Param=value Disable=disabled ReadOnly</C>");
  EXPECT_EQ(data_id.view(), u"ds2");
  EXPECT_FALSE(frame_.AnyDirty());
}

TEST_F(DataCtlPagesTest, BinderPageKeepsALongTextAndCancelWritesNothing) {
  IUnknown* binder_unknown = Load(kBinderPage, u"b");
  auto binder = plat::ComQuery<IBinderU>(binder_unknown);
  // Over 10,240 characters in a few long records.
  std::u16string long_info;
  for (int i = 0; long_info.size() <= 12000; ++i) {
    if (i) long_info += u"\r\n";
    long_info += u"<C>Col=C" + std::u16string(1, static_cast<char16_t>(u'a' + i)) +
                 u" Ctrl=txtName Param=value Action=" + std::u16string(2000, u'x') + u"</C>";
  }
  binder->put_BindInfo(CComBSTR(long_info.c_str()));
  HWND page = Open(binder_unknown);
  EXPECT_TRUE(Field(page, binder_page::kBindInfo) == long_info);
  Type(page, binder_page::kDataId, u"ds2");
  frame_.Cancel();
  CComBSTR data_id;
  binder->get_DataID(&data_id);
  EXPECT_EQ(data_id.view(), u"ds");

  page = Open(binder_unknown);
  Click(page, binder_page::kActiveBind);
  ASSERT_EQ(frame_.Ok(), S_OK);
  CComBSTR info;
  binder->get_BindInfo(&info);
  EXPECT_TRUE(info.view() == long_info);
}

TEST_F(DataCtlPagesTest, ImageSetPageSplitsRebuildsAndApplies) {
  using namespace image_set_page;
  IUnknown* images_unknown =
      DesignedImageSet(u"http://h:8080/svc/agent?quarn_dataid=IMG01&kind=a&size=2");
  auto images = plat::ComQuery<IImageSetU>(images_unknown);
  images->put_CacheLoad(TRUE);
  HWND page = Open(images_unknown);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame_.PageClsid(0), CLSID_LuImageSetUProp);
  EXPECT_EQ(Field(page, kServer), u"http://h:8080");
  EXPECT_EQ(Field(page, kAgent), u"svc/agent");
  EXPECT_EQ(SendDlgItemMessageW(page, kParameter, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Field(page, kServiceId), u"IMG01");
  EXPECT_EQ(Field(page, kVariableId), u"kind");
  EXPECT_EQ(Field(page, kDataId), u"http://h:8080/svc/agent?quarn_dataid=IMG01&kind=a&size=2");
  EXPECT_EQ(IsDlgButtonChecked(page, kCacheLoad), BST_CHECKED);
  EXPECT_FALSE(frame_.AnyDirty());

  // Clearing the service id leaves the DataID; a value with "&" is written encoded.
  Type(page, kServiceId, u"");
  EXPECT_EQ(Field(page, kDataId), u"http://h:8080/svc/agent?quarn_dataid=IMG01&kind=a&size=2");
  Type(page, kServiceId, u"IMG02");
  plat::win::ListViewClickRow(GetDlgItem(page, kList), 1);
  EXPECT_EQ(Field(page, kVariable), u"2");
  Type(page, kVariable, u"");
  Click(page, kModify);  // an empty value keeps the row's value
  Type(page, kVariableId, u"q");
  Type(page, kVariable, u"a&b");
  Click(page, kAdd);
  EXPECT_EQ(Field(page, kDataId),
            u"http://h:8080/svc/agent?quarn_dataid=IMG02&kind=a&size=2&q=a%26b");

  // A design tool's pick fills the builder.
  ImageSetServicePick pick;
  pick.server = u"other";
  pick.agent = u"/web/agent/";
  pick.service = u"IMG03";
  EXPECT_EQ(frame_.SendDesignToolRecord(pick), S_OK);
  EXPECT_EQ(Field(page, kDataId),
            u"http://other/web/agent?quarn_dataid=IMG03&kind=a&size=2&q=a%26b");

  Click(page, kSyncLoad);
  ASSERT_EQ(frame_.Apply(), S_OK);
  CComBSTR data_id;
  images->get_DataID(&data_id);
  EXPECT_EQ(data_id.view(), u"http://other/web/agent?quarn_dataid=IMG03&kind=a&size=2&q=a%26b");
  BOOL sync = FALSE;
  images->get_SyncLoad(&sync);
  EXPECT_TRUE(sync);
}

TEST_F(DataCtlPagesTest, ImageSetPageKeepsADataIdItCannotSplit) {
  IUnknown* images_unknown = DesignedImageSet(u"http://h/a?quarn_dataid4=S&x=1=2");
  HWND page = Open(images_unknown);
  EXPECT_EQ(Field(page, image_set_page::kDataId), u"http://h/a?quarn_dataid4=S&x=1=2");
  EXPECT_EQ(Field(page, image_set_page::kServiceId), u"S");
}

}  // namespace
