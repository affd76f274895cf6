// The grid's general and column pages opened by the property frame on a grid of a page.
#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "grid/core/lugrid_control.h"
#include "grid/proppage/grid_column_page.h"
#include "grid/proppage/grid_general_page.h"
#include "grid/proppage/grid_props.h"
#include "platform/sys/prompt.h"
#include "platform/web/html_page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/property_frame.h"
#include "platform/win/window.h"

namespace {

using plat::CComPtr;
using plat::win::WindowText;

class GridPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    ASSERT_EQ(RegisterLuGridU(), S_OK);
    ASSERT_EQ(RegisterLuGridUPropertyPg(), S_OK);
    ASSERT_EQ(RegisterLuGridUColumnPropPg(), S_OK);
  }
  void TearDown() override {
    plat::PromptService::SetColorAnswerer(nullptr);
    frame_.Close();
    plat::web::ClosePage(&page_);
    plat::win::PumpPending();
  }
  CComPtr<IDispatch> Load(const std::string& params) {
    EXPECT_EQ(plat::web::ParsePageInto("<object id=ds1 classid=\"Data.LuDataSetU.1\"><param "
                                       "name=DataID value=\"http://h/a?svc=Orders\"></object>"
                                       "<object id=ds2 classid=\"Data.LuDataSetU.1\"></object>"
                                       "<object id=grid classid=\"Grid.LuGridU.1\">" +
                                           params + "</object>",
                                       "utf-8", &page_),
              0);
    plat::web::PageBuildReport report;
    plat::web::CreatePageObjects(&page_, 65001, &report);
    return plat::ComQuery<IGridU>(page_.GetElementById(u"grid")->Object());
  }
  void Open(IDispatch* grid) {
    IUnknown* objects[] = {grid};
    ASSERT_EQ(frame_.Open(objects), S_OK);
    ASSERT_EQ(frame_.PageCount(), 2u);
  }
  LuGridUColumnPropPg* ColumnPage() {
    EXPECT_EQ(frame_.ShowPage(1), S_OK);
    return static_cast<LuGridUColumnPropPg*>(frame_.Page(1));
  }
  static void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  static std::u16string Field(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }

  plat::web::Document page_;
  plat::win::PropertyFrame frame_;
};

TEST_F(GridPagesTest, GeneralPageLoadsChoosesAColourAndApplies) {
  using namespace grid_general_page;
  auto grid = Load(
      "<param name=BorderStyle value=3><param name=RowHeight value=22>"
      "<param name=HeadLineColor value=\"#ff0000\"><param name=Language value=1>"
      "<param name=ColSizing value=true>");
  Open(grid);
  EXPECT_EQ(frame_.PageClsid(0), CLSID_LuGridUPropertyPg);
  EXPECT_EQ(frame_.PageClsid(1), CLSID_LuGridUColumnPropPg);
  EXPECT_EQ(frame_.PageTitle(0), u"&Grid Control Property");
  HWND page = frame_.PageWindow();
  EXPECT_EQ(SendDlgItemMessageW(page, kBorderStyle, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Field(page, kRowHeight), u"22");
  EXPECT_EQ(SendDlgItemMessageW(page, kLanguage, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(IsDlgButtonChecked(page, kColSizing), BST_CHECKED);
  EXPECT_EQ(Field(page, kHeadLineColor), u"#ff0000");
  auto* general = static_cast<LuGridUPropertyPg*>(frame_.Page(0));
  EXPECT_EQ(general->HeadLineColour(), 0x0000FFu);
  EXPECT_FALSE(frame_.AnyDirty());

  // A colour chosen for a swatch is written as "#rrggbb" into the edit beside it.
  plat::PromptService::SetColorAnswerer([](const plat::ColorDialogRequest& request) {
    EXPECT_EQ(request.flags & CC_FULLOPEN, CC_FULLOPEN);
    return plat::ColorDialogAnswer{true, 0x0A0B0C};
  });
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kLineSwatch, STN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(page, kLineSwatch)));
  EXPECT_EQ(Field(page, kLineColor), u"#0c0b0a");
  EXPECT_TRUE(frame_.AnyDirty());

  // A list without a selection leaves its property alone.
  SendDlgItemMessageW(page, kLanguage, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Click(page, kColSizing);
  SetDlgItemTextW(page, kIndWidth, u"30");
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(grid_props::GetText(grid, u"LineColor"), u"#0c0b0a");
  EXPECT_EQ(grid_props::GetLong(grid, u"Language"), 1);
  EXPECT_EQ(grid_props::GetLong(grid, u"IndWidth"), 30);
  EXPECT_FALSE(grid_props::GetBool(grid, u"ColSizing"));
  EXPECT_EQ(grid_props::GetLong(grid, u"BorderStyle"), 3);
}

TEST_F(GridPagesTest, ColumnPageKeepsFormatAndDataIdUntilEdited) {
  using namespace grid_column_page;
  auto grid = Load(
      "<param name=DataID value=elsewhere>"
      "<param name=Format value=\"<G> name=Total <C> name=Sales id=amt width=100 editlimit=5</C> "
      "</G>\">");
  Open(grid);
  LuGridUColumnPropPg* columns = ColumnPage();
  HWND page = frame_.PageWindow();
  // The grid's DataID names no dataset of the page: the first is shown, but not written.
  EXPECT_EQ(Field(page, kDataId), u"ds1");
  // Editing the name without Modify changes nothing.
  CColumnTree& tree = columns->Tree();
  const auto group = tree.Children(tree.Root())[0];
  tree.Select(tree.Children(group)[0]);
  EXPECT_EQ(Field(page, kName), u"Sales");
  SetDlgItemTextW(page, kName, u"Changed");
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kEditable, BN_CLICKED), 0);  // a change to apply
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(grid_props::GetText(grid, u"Format"),
            u" <G> Name=Total <C> Name=Sales ID=amt Width=100 editlimit=5 </C> </G>");
  EXPECT_EQ(grid_props::GetText(grid, u"DataID"), u"elsewhere");

  // Modify takes the controls into the record and relabels it.
  Click(page, kModify);
  EXPECT_EQ(tree.Text(tree.Selection()), u"<C> Name=Changed ID=amt");
  // A design tool's service picks the dataset whose DataID holds the service name.
  plat::win::ServiceDescription service;
  service.service_name = u"Orders";
  service.first_variables = {u"ORDER_NO"};
  service.current_variable = 0;
  EXPECT_EQ(frame_.SendDesignToolRecord(service), S_OK);
  EXPECT_EQ(Field(page, kId), u"ORDER_NO");
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(
      grid_props::GetText(grid, u"Format"),
      u" <G> Name=Total <C> Name=Changed ID=amt HeadAlign=Center Width=100 editlimit=5 </C> </G>");
  EXPECT_EQ(grid_props::GetText(grid, u"DataID"), u"ds1");
}

TEST_F(GridPagesTest, ColumnPagePlacementAndTreeEditing) {
  using namespace grid_column_page;
  auto grid =
      Load("<param name=Format value=\"<C>id=c</C><G>name=g<R></R></G><X>name=x</X><R></R>\">");
  Open(grid);
  LuGridUColumnPropPg* columns = ColumnPage();
  HWND page = frame_.PageWindow();
  CColumnTree& tree = columns->Tree();
  const auto root = tree.Root();
  const auto top = tree.Children(root);
  ASSERT_EQ(top.size(), 4u);
  const auto g_r = tree.Children(top[1])[0];
  // Placement: parent (root, C, G, R under G, X, root-level R) by child kind C FC F G FG X FX R.
  struct Case {
    CColumnTree::Item parent;
    const char* allowed;
  };
  const Case kCases[] = {{root, "11111111"}, {top[0], "00000000"}, {top[1], "11100001"},
                         {g_r, "11100000"},  {top[2], "11111001"}, {top[3], "11111110"}};
  for (const Case& c : kCases) {
    for (int kind = 0; kind < 8; ++kind) {
      SCOPED_TRACE(testing::Message() << "parent " << c.parent << " kind " << kind);
      EXPECT_EQ(columns->PlacementAllowed(c.parent, kind), c.allowed[kind] == '1');
    }
  }

  // Add with the root selected does nothing; Child appends a top-level record.
  tree.Select(root);
  SetDlgItemTextW(page, kId, u"n1");
  Click(page, kAdd);
  EXPECT_EQ(tree.Children(root).size(), 4u);
  SetDlgItemTextW(page, kId, u"n1");
  Click(page, kChild);
  ASSERT_EQ(tree.Children(root).size(), 5u);
  EXPECT_EQ(tree.Text(tree.Children(root)[4]), u"<C> Name=Column Id=n1");
  // Add next to a top-level record appends at the end of the top level.
  tree.Select(top[0]);
  SetDlgItemTextW(page, kId, u"n2");
  Click(page, kAdd);
  EXPECT_EQ(tree.Text(tree.Children(root)[5]), u"<C> Name=Column Id=n2");
  // A column takes no child; Up on the first record and Down on the last keep the order.
  tree.Select(top[0]);
  Click(page, kChild);
  EXPECT_TRUE(tree.Children(tree.Selection()).empty());
  Click(page, kUp);
  EXPECT_EQ(tree.Text(tree.Children(root)[0]), u"<C> name= id=c");
  Click(page, kDown);  // c moves after g, keeping its subtree and node
  EXPECT_EQ(tree.Text(tree.Children(root)[1]), u"<C> name= id=c");
  tree.Select(tree.Children(root)[0]);  // g with its R
  Click(page, kDown);
  EXPECT_EQ(tree.Children(tree.Children(root)[1]).size(), 1u);
  // Deleting the group removes what it holds.
  Click(page, kDelete);
  // With Editable off, the edit-related controls are disabled on a column.
  tree.Select(tree.Children(root)[0]);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kEditStyle)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kWidth)));
  ASSERT_EQ(frame_.Apply(), S_OK);
  EXPECT_EQ(grid_props::GetText(grid, u"Format"),
            u" <C> ID=c </C> <X> Name=x </X> <R> </R> <C> Name=Column ID=n1 HeadAlign=Center "
            u"Width=100 </C>"
            u" <C> Name=Column ID=n2 HeadAlign=Center Width=100 </C>");
}

}  // namespace
