// Script methods of a bound grid: the MenuInfo popup menu through the platform's menu
// chooser (dismissal, a pick, grayed items inside and outside submenus), FitArrange's two
// passes, and the argument gates of the row and tree methods as one table.
#include <functional>

#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/menu.h"

namespace mgridtest {
namespace {

constexpr char16_t kMenu[] =
    u"<MENU><ITEM text='Copy' code='10'/><ITEM text='Separator'/>"
    u"<ITEM text='More' code='20'><ITEM text='Paste' code='21' enable='false'/>"
    u"<ITEM text='Cut' code='22'/></ITEM>"
    u"<ITEM text='Gone' code='40' enable='false'><ITEM text='Inner' code='41'/></ITEM>"
    u"<ITEM text='Off' code='30' enable='false'/><ITEM text='Zero' code='0'/></MENU>";

class MGridMethods : public MGridPage {
 protected:
  void TearDown() override {
    plat::win::SetMenuChooser(nullptr);
    MGridPage::TearDown();
  }
};

TEST_F(MGridMethods, PopupMenuReportsOnlyARealPick) {
  CLuMGridU* grid =
      Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}, {u"MenuInfo", kMenu}});
  const size_t menus_before = plat::win::LiveMenuCount();
  std::vector<plat::win::MenuItemInfo> top, more, gone;
  POINT at{};
  UINT_PTR pick = 0;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    top = r.items;
    at = r.at;
    more = plat::win::MenuItems(r.items[2].submenu);
    gone = plat::win::MenuItems(r.items[3].submenu);
    return pick;
  });
  struct Case {
    UINT_PTR pick;
    long code;  // 0: nothing fired
    std::u16string_view text;
  };
  const Case cases[] = {{0, 0, u""},        // dismissed
                        {22, 22, u"Cut"},   // inside a submenu
                        {10, 10, u"Copy"},  //
                        {21, 0, u""},       // grayed: no pick
                        {30, 0, u""}};      // grayed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    pick = c.pick;
    Sink().Clear();
    EXPECT_EQ(Call(grid, u"TrackPopupMenu", {CComVariant(LONG{5}), CComVariant(LONG{6})}), S_OK);
    std::vector<DISPID> expected;
    if (c.code) expected.push_back(MGEVENT_OnMenuSelected);
    ASSERT_EQ(Sink().ids(), expected);
    if (c.code) {
      EXPECT_EQ(Long(Sink().calls()[0].args[0]), c.code);
      EXPECT_EQ(Text(Sink().calls()[0].args[1]), c.text);
    }
    EXPECT_EQ(plat::win::LiveMenuCount(), menus_before);
  }
  POINT screen{5, 6};
  ClientToScreen(grid->EngineWindow(), &screen);
  EXPECT_EQ(at.x, screen.x);
  EXPECT_EQ(at.y, screen.y);
  ASSERT_EQ(top.size(), 6u);
  EXPECT_TRUE(top[1].flags & MF_SEPARATOR);
  EXPECT_TRUE(top[2].flags & MF_POPUP);
  EXPECT_EQ(top[2].text, u"More");
  EXPECT_TRUE(top[4].flags & MF_GRAYED);
  EXPECT_EQ(top[5].id, 0u);
  // The disabled item inside the submenu is grayed; a disabled submenu entry is looked up
  // by its code, which no command carries, so it stays as it is.
  ASSERT_EQ(more.size(), 2u);
  EXPECT_TRUE(more[0].flags & MF_GRAYED);
  EXPECT_FALSE(more[1].flags & MF_GRAYED);
  EXPECT_FALSE(top[3].flags & MF_GRAYED);
  EXPECT_EQ(gone.size(), 1u);
}

// Code reaches the header band's bottom and is fitted either way; Name's header does not and
// is only ever widened; Qty reaches the bottom again. Widths follow each other's edges.
TEST_F(MGridMethods, FitArrangeFitsBottomHeadersAndOnlyWidensTheOthers) {
  constexpr char16_t kLayout[] =
      u"<COLUMNINFO>"
      u"<COLUMN id='code' refcolid='CODE'><HEADER left='0' top='0' right='80' bottom='40'/>"
      u"<VIEW left='0' top='0' right='80' bottom='20'/></COLUMN>"
      u"<COLUMN id='name' refcolid='NAME'><HEADER left='80' top='0' right='300' bottom='20'/>"
      u"<VIEW left='80' top='0' right='300' bottom='20'/></COLUMN>"
      u"<COLUMN id='qty' refcolid='QTY'><HEADER left='300' top='0' right='310' bottom='40'/>"
      u"<VIEW left='300' top='0' right='310' bottom='20'/></COLUMN>"
      u"</COLUMNINFO>";
  ds_->put_ColumnValue(2, 3, CComVariant(LONG{123456789}));
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kLayout}});
  auto width = [&](std::u16string_view id) {
    const CMGridCellRect& r = grid->FindColumn(id)->header.rect;
    return r.right - r.left;
  };
  HDC dc = CreateCompatibleDC(nullptr);
  const int code = grid->BestFitWidth(*grid->FindColumn(u"code"), dc, false);
  const int name = grid->BestFitWidth(*grid->FindColumn(u"name"), dc, false);
  const int qty = grid->BestFitWidth(*grid->FindColumn(u"qty"), dc, false);
  DeleteDC(dc);
  ASSERT_LT(name, 220);  // Name's texts are narrower than the column
  ASSERT_NE(code, 80);
  ASSERT_GT(qty, 10);
  EXPECT_EQ(Call(grid, u"FitArrange", {}), S_OK);
  EXPECT_EQ(width(u"code"), code);
  EXPECT_EQ(width(u"name"), 220);
  EXPECT_EQ(width(u"qty"), qty);
  // The columns stay side by side from the 16-pixel indicator on.
  EXPECT_EQ(grid->FindColumn(u"code")->header.rect.left, 16);
  EXPECT_EQ(grid->FindColumn(u"name")->header.rect.left, 16 + code);
  EXPECT_EQ(grid->FindColumn(u"qty")->view.rect.left, 16 + code + 220);
  // Without a dataset nothing changes.
  CLuMGridU* unbound = Make({{u"ColumnInfo", kLayout}});
  Call(unbound, u"FitArrange", {});
  EXPECT_EQ(unbound->FindColumn(u"code")->header.rect.right, 96);
}

// The gates of the row and tree methods: what is passed on changes the dataset or the tree,
// what is refused leaves both as they were.
TEST_F(MGridMethods, ArgumentGates) {
  constexpr char16_t kLevelTree[] =
      u"<COLUMNINFO><COLUMN id='name' refcolid='NAME'>"
      u"<TREE type='2' levelcolumn='QTY' expand='true'/>"
      u"<HEADER left='0' top='0' right='100' bottom='20'/>"
      u"<VIEW left='0' top='0' right='100' bottom='20'/></COLUMN></COLUMNINFO>";
  struct Case {
    const char16_t* what;
    bool tree;
    const char16_t* method;
    std::vector<LONG> args;
    long rows;    // dataset rows after the call (3 before)
    int toggles;  // OnExpanding/OnCollapsing fired
  };
  const Case cases[] = {
      {u"Move in a flat layout", false, u"Move", {1, 2, 0}, 3, 0},
      {u"Delete(0) is passed on", false, u"Delete", {0}, 2, 0},
      {u"Delete(5) on three rows", false, u"Delete", {5}, 3, 0},
      {u"Insert(-1, 2) is passed on", false, u"Insert", {-1, 2}, 4, 0},
      {u"Insert(-1, 0) is ignored", false, u"Insert", {-1, 0}, 3, 0},
      {u"Expand on a flat layout", false, u"Expand", {1}, 3, 0},
      {u"Expand on an expanded row", true, u"Expand", {1}, 3, 0},
      {u"Collapse on an expanded row", true, u"Collapse", {1}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.what));
    ds_->Table().DeleteAllRows(1);
    for (const char16_t* line : {u"a,Apple,1", u"b,Pear,2", u"c,Plum,1"})
      ds_->Table().AppendRow(line, CDataTable::kRowNormal, 0);
    ds_->put_RowPosition(2);  // Delete(0) takes the grid's row
    CLuMGridU* grid =
        Make({{u"DataID", u"ds"}, {u"ColumnInfo", c.tree ? kLevelTree : kTwoLineLayout}});
    Sink(grids_.size() - 1).Clear();
    std::vector<CComVariant> args;
    for (LONG a : c.args) args.emplace_back(a);
    if (std::u16string_view(c.method) == u"Insert") args.emplace_back(u"");
    EXPECT_EQ(Call(grid, c.method, args), S_OK);
    LONG rows = 0;
    ds_->get_CountRow(&rows);
    EXPECT_EQ(rows, c.rows);
    auto& sink = Sink(grids_.size() - 1);
    EXPECT_EQ(
        static_cast<int>(Count(sink, MGEVENT_OnExpanding) + Count(sink, MGEVENT_OnCollapsing)),
        c.toggles);
    grid->Close(OLECLOSE_NOSAVE);  // the next case's rows are not this grid's business
  }
}

}  // namespace
}  // namespace mgridtest
