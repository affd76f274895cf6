// The tree page opened by the property frame on a tree of a page: the dataset boxes, Apply
// of what changed, the first-time fields and column picks with their companion box.
#include "listctl/proppage/tree_prop_page.h"

#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "listctl/tree/tree_control.h"
#include "platform/com/bstr.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"

namespace {

using plat::CComBSTR;
using plat::win::WindowText;
using namespace tree_page;

class TreePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuTreeU(), S_OK);
    ASSERT_EQ(RegisterLuTreeCtlUPropPg(), S_OK);
  }
  void TearDown() override {
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  CLuTreeU* Load(const std::string& params, bool datasets = true) {
    std::string html;
    if (datasets) {
      html =
          "<object id=dsOrders classid=\"Data.LuDataSetU.1\"><param name=DataID "
          "value=\"http://h/a?svc=Orders\"></object>"
          "<object id=dsCust classid=\"Data.LuDataSetU.1\"><param name=DataID "
          "value=\"http://h/a?svc=Customers\"></object>";
    }
    html += "<object id=tree classid=\"Tree.LuTreeU.1\">" + params + "</object>";
    EXPECT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return dynamic_cast<CLuTreeU*>(page_.GetElementById(u"tree")->Object());
  }
  HWND Open(CLuTreeU* tree) {
    IUnknown* objects[] = {static_cast<ITreeU*>(tree)};
    EXPECT_EQ(frame_.Open(objects), S_OK);
    return frame_.PageWindow();
  }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }
  static void Command(HWND page, int id, WORD code) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  static std::u16string Get(CLuTreeU* tree, HRESULT (ITreeU::*get)(BSTR*)) {
    CComBSTR value;
    (tree->*get)(&value);
    return std::u16string(value.view());
  }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

TEST_F(TreePageTest, DataSetBoxesAndChangeOnlyApply) {
  const std::string long_menu(300, 'm');
  CLuTreeU* tree = Load(
      "<param name=TextColumn value=NAME><param name=ImgDataID value=imgs>"
      "<param name=MenuData value=" +
      long_menu + ">");
  HWND page = Open(tree);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(frame_.PageTitle(0), u"Tree Control");
  EXPECT_FALSE(frame_.AnyDirty());
  // Both boxes list the datasets in document order; an empty DataID shows the first one.
  ASSERT_EQ(SendDlgItemMessageW(page, kDataId, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Field(page, kDataId), u"dsOrders");
  EXPECT_EQ(Field(page, kImgDataId), u"imgs");
  EXPECT_EQ(Field(page, kTextColumn), u"NAME");

  VARIANT_BOOL use_image_before = VARIANT_FALSE;
  tree->get_UseImage(&use_image_before);
  SendMessageW(GetDlgItem(page, kUseImage), BM_CLICK, 0, 0);
  EXPECT_TRUE(frame_.AnyDirty());
  SetDlgItemTextW(page, kIndentSize, u"25");
  SetDlgItemTextW(page, kItemToolTip, u"TIP");
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_FALSE(frame_.AnyDirty());
  VARIANT_BOOL use_image = VARIANT_FALSE;
  tree->get_UseImage(&use_image);
  EXPECT_EQ(use_image, use_image_before ? VARIANT_FALSE : VARIANT_TRUE);
  EXPECT_TRUE(tree->WasSet(DISPID_TREE_UseImage));
  LONG indent = 0;
  tree->get_IndentSize(&indent);
  EXPECT_EQ(indent, 25);
  EXPECT_EQ(Get(tree, &ITreeU::get_DataID), u"dsOrders");  // differs from the empty one read
  EXPECT_EQ(Get(tree, &ITreeU::get_ItemToolTip), u"TIP");
  EXPECT_EQ(Get(tree, &ITreeU::get_MenuData).size(), long_menu.size());  // read whole, kept
  for (DISPID id :
       {DISPID_TREE_HasButtons, DISPID_TREE_HasLines, DISPID_TREE_Enable, DISPID_TREE_BorderStyle,
        DISPID_TREE_TypeColumn, DISPID_TREE_ExpandLevel, DISPID_TREE_BackImage}) {
    EXPECT_FALSE(tree->WasSet(id)) << id;
  }

  // A change notice fills the main fields again, but not the item-column ones.
  CComBSTR other(u"OTHER"), tip(u"TIP2");
  tree->put_TextColumn(other);
  tree->put_ItemToolTip(tip);
  SetDlgItemTextW(page, kMenuData, u"x");
  static_cast<LuTreeCtlUPropPg*>(frame_.Page(0))->OnChanged(DISPID_TREE_TextColumn);
  EXPECT_EQ(Field(page, kTextColumn), u"OTHER");
  EXPECT_EQ(Field(page, kItemToolTip), u"TIP");
  EXPECT_FALSE(frame_.AnyDirty());
}

TEST_F(TreePageTest, PageWithoutDataSetsKeepsTheBoxes) {
  CLuTreeU* tree = Load("<param name=DataID value=ds1>", false);
  HWND page = Open(tree);
  EXPECT_EQ(SendDlgItemMessageW(page, kDataId, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Field(page, kDataId), u"ds1");
  EXPECT_EQ(Field(page, kImgDataId), u"");
  EXPECT_EQ(ContainsStringW(u"", u"abc"), 1);
  EXPECT_EQ(ContainsStringW(u"bc", u"abc"), 1);
  EXPECT_EQ(ContainsStringW(u"Bc", u"abc"), 0);
  EXPECT_EQ(ContainsStringW(u"abcd", u"abc"), 0);
}

TEST_F(TreePageTest, ColumnPickFillsTheTargetAndItsCompanion) {
  CLuTreeU* tree = Load("");
  HWND page = Open(tree);
  ColumnPick pick;
  pick.data_source = u"Customers";
  pick.columns = {u"CODE", u"LVL"};
  pick.picked = 1;
  // No target yet.
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kLevelColumn), u"");

  Command(page, kLevelColumn, EN_SETFOCUS);
  EXPECT_EQ(frame_.SendDesignToolRecord(pick), S_OK);
  EXPECT_EQ(Field(page, kLevelColumn), u"LVL");
  EXPECT_EQ(Field(page, kDataId), u"dsCust");
  EXPECT_TRUE(frame_.AnyDirty());

  // The match is exact in letter case: no dataset, but the column still goes in.
  pick.data_source = u"customers";
  pick.picked = 0;
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kLevelColumn), u"CODE");
  EXPECT_EQ(Field(page, kDataId), u"dsCust");
  // A cleared pick empties the target; an index past the list gives an empty name.
  pick.cleared = true;
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kLevelColumn), u"");

  // The picture columns pair with the image box.
  Command(page, kImgDColumn, EN_SETFOCUS);
  pick = ColumnPick();
  pick.data_source = u"Orders";
  pick.columns = {u"PIC"};
  pick.picked = 5;
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kImgDColumn), u"");
  EXPECT_EQ(Field(page, kImgDataId), u"dsOrders");
  pick.picked = 0;
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kImgDColumn), u"PIC");
  // Any other sender forgets the target.
  Command(page, kMenuData, EN_SETFOCUS);
  pick.columns = {u"Q"};
  frame_.SendDesignToolRecord(pick);
  EXPECT_EQ(Field(page, kImgDColumn), u"PIC");

  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(Get(tree, &ITreeU::get_ImgDColumn), u"PIC");
  EXPECT_EQ(Get(tree, &ITreeU::get_DataID), u"dsCust");
}

}  // namespace
