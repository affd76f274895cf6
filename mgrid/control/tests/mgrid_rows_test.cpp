// Rows through the grid on a bound dataset: Insert by option in flat, level and group trees,
// Delete with and without the dataset's deleted rows in view, level and group moves, the
// tree kept in agreement with the dataset's rows, the tree box under a press, and the
// current cell restored after a layout change.
#include "mgrid/control/tests/mgrid_fixture.h"

namespace mgridtest {
namespace {

std::u16string TreeLayout(std::u16string_view tree) {
  return u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'>" + std::u16string(tree) +
         u"<HEADER left='0' top='0' right='100' bottom='20'/>"
         u"<VIEW left='0' top='0' right='100' bottom='20'/></COLUMN>"
         u"<COLUMN id='name' refcolid='NAME'>"
         u"<HEADER left='100' top='0' right='200' bottom='20'/>"
         u"<VIEW left='100' top='0' right='200' bottom='20'/></COLUMN>"
         u"<COLUMN id='qty' refcolid='QTY'>"
         u"<HEADER left='200' top='0' right='260' bottom='20'/>"
         u"<VIEW left='200' top='0' right='260' bottom='20'/></COLUMN></COLUMNINFO>";
}

class MGridRows : public MGridPage {
 protected:
  void SetQty(std::vector<LONG> values) {
    for (size_t i = 0; i < values.size(); ++i)
      ds_->put_ColumnValue(static_cast<LONG>(i + 1), 3, CComVariant(values[i]));
  }
  std::u16string Code(long row) {
    CComBSTR text;
    ds_->get_ColumnString(row, 1, &text.m_str);
    return text ? std::u16string(text.view()) : u"";
  }
  long CountRow() {
    LONG n = 0;
    ds_->get_CountRow(&n);
    return n;
  }
  // Every node in pre-order as the code of its dataset row and its depth; the tree's rows
  // must be the dataset's rows 1..n in order when ordered says so.
  std::vector<std::pair<std::u16string, int>> Nodes(CLuMGridU* grid) {
    std::vector<std::pair<std::u16string, int>> out;
    CMGridRowTree& t = grid->Tree();
    for (CMGridRowNode* n = t.GetRoot()->first_child; n; n = t.NextNode(n, true)) {
      out.emplace_back(Code(n->row), n->depth);
      EXPECT_EQ(t.FindByRow(n->row), n) << "row " << n->row;
    }
    return out;
  }
  // Level tree: each node's QTY is its depth and the rows run 1..n in pre-order.
  void ExpectLevelsAgree(CLuMGridU* grid) {
    CMGridRowTree& t = grid->Tree();
    long expected = 1;
    for (CMGridRowNode* n = t.GetRoot()->first_child; n; n = t.NextNode(n, true), ++expected) {
      EXPECT_EQ(n->row, expected);
      CComVariant v;
      ds_->get_ColumnValue(n->row, 3, &v);
      EXPECT_EQ(Long(v), n->depth) << "row " << n->row;
    }
    EXPECT_EQ(expected - 1, CountRow());
  }
  void Insert(CLuMGridU* grid, long index, long option, std::u16string_view value) {
    Call(grid, u"Insert", {CComVariant(index), CComVariant(option), CComVariant(value)});
  }
  using NodeList = std::vector<std::pair<std::u16string, int>>;
};

TEST_F(MGridRows, FlatInsertByOptionAndDeleteWithDeletedRowsInView) {
  const struct {
    long index, option, row;  // row 0: nothing inserted
  } cases[] = {{2, 0, 3}, {2, 1, 2}, {4, 2, 1}, {1, 3, 6}, {1, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"")}});
    Insert(grid, c.index, c.option, u" CODE::x ,NAME::New, bad, QTY::1::2, NAME :: no");
    if (c.row == 0) {
      EXPECT_EQ(CountRow(), 5);
      continue;
    }
    EXPECT_EQ(CountRow(), 6);
    EXPECT_EQ(Code(c.row), u"x");
    CComBSTR name;
    ds_->get_ColumnString(c.row, 2, &name.m_str);
    EXPECT_EQ(name.view(), u"New");
    EXPECT_EQ(Nodes(grid).size(), 6u);
    EXPECT_EQ(grid->Tree().FindByRow(6)->row, 6);
    Call(grid, u"Delete", {CComVariant(static_cast<LONG>(c.row))});
    EXPECT_EQ(CountRow(), 5);
    EXPECT_EQ(Nodes(grid), (NodeList{{u"a", 1}, {u"b", 1}, {u"c", 1}, {u"d", 1}, {u"e", 1}}));
  }
  // Deleted rows in view: a loaded row keeps its node (shown as deleted), a new row goes.
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"")}});
  ds_->put_ViewDeletedRow(TRUE);
  Call(grid, u"Delete", {CComVariant(LONG{2})});
  EXPECT_EQ(CountRow(), 5);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 5u);
  Insert(grid, 5, 0, u"CODE::z");
  ASSERT_EQ(CountRow(), 6);
  Call(grid, u"Delete", {CComVariant(LONG{6})});
  EXPECT_EQ(CountRow(), 5);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 5u);
}

TEST_F(MGridRows, LevelTreeInsertDeleteAndMoveKeepTheTreeOnTheDataSetRows) {
  SetQty({1, 2, 2, 1, 2});  // a (b c) d (e)
  CLuMGridU* grid = Make(
      {{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"<TREE type='2' levelcolumn='QTY'/>")}});
  // Option 0 on a row with children: after its whole subtree, at its level.
  Insert(grid, 1, 0, u"CODE::n");
  EXPECT_EQ(Nodes(grid),
            (NodeList{{u"a", 1}, {u"b", 2}, {u"c", 2}, {u"n", 1}, {u"d", 1}, {u"e", 2}}));
  ExpectLevelsAgree(grid);
  // Option 4: the first child.
  Insert(grid, 4, 4, u"CODE::m");
  EXPECT_EQ(
      Nodes(grid),
      (NodeList{{u"a", 1}, {u"b", 2}, {u"c", 2}, {u"n", 1}, {u"m", 2}, {u"d", 1}, {u"e", 2}}));
  ExpectLevelsAgree(grid);
  // The grid follows the new row.
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 5);
  // Delete takes the subtree.
  Call(grid, u"Delete", {CComVariant(LONG{1})});
  EXPECT_EQ(Nodes(grid), (NodeList{{u"n", 1}, {u"m", 2}, {u"d", 1}, {u"e", 2}}));
  ExpectLevelsAgree(grid);
  // A move onto its own descendant does nothing.
  Call(grid, u"Move", {CComVariant(LONG{1}), CComVariant(LONG{2}), CComVariant(LONG{4})});
  EXPECT_EQ(CountRow(), 4);
  // A subtree moved after the target's subtree keeps its values; the levels follow.
  Call(grid, u"Move", {CComVariant(LONG{1}), CComVariant(LONG{3}), CComVariant(LONG{0})});
  EXPECT_EQ(Nodes(grid), (NodeList{{u"d", 1}, {u"e", 2}, {u"n", 1}, {u"m", 2}}));
  ExpectLevelsAgree(grid);
  // Moved as a first child: one level deeper.
  Call(grid, u"Move", {CComVariant(LONG{3}), CComVariant(LONG{2}), CComVariant(LONG{4})});
  EXPECT_EQ(Nodes(grid), (NodeList{{u"d", 1}, {u"e", 2}, {u"n", 3}, {u"m", 4}}));
  ExpectLevelsAgree(grid);
  LONG position = 0;
  ds_->get_RowPosition(&position);
  EXPECT_EQ(position, 3);
}

TEST_F(MGridRows, GroupTreeInsertMakesAGroupAtEachLevelAndDeleteRebuildsFromTheDataSet) {
  // Rows: detail, sub-total of NAME, detail, sub-total of NAME, sub-total of CODE.
  ds_->levels = {0, 2, 0, 2, 1};
  ds_->subsum = u"1:CODE, 2:NAME";
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"<TREE type='1'/>")}});
  ASSERT_EQ(grid->Tree().GetNodeCount(), 5u);
  // On a top-level group: a new group, a sub-group and one detail row; one dataset row.
  Insert(grid, 5, 0, u"CODE::e, NAME::Fresh");
  EXPECT_EQ(grid->Tree().GetNodeCount(), 8u);
  EXPECT_EQ(CountRow(), 6);
  EXPECT_EQ(ds_->reset_subsum, 1);
  CMGridRowNode* group = grid->Tree().FindByRow(5)->next;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->depth, 1);
  EXPECT_EQ(group->row, 8);
  EXPECT_EQ(group->first_child->row, 7);
  EXPECT_EQ(group->first_child->first_child->row, 6);
  // The new group's value equals its neighbour's: "!" makes it differ.
  EXPECT_EQ(Code(6), u"e!");

  // Delete goes through the dataset and the tree is built from it again.
  ds_->levels = {0, 1, 0, 0, 1};
  ds_->subsum = u"1:CODE";
  Put(grid, u"ColumnInfo", CComVariant(TreeLayout(u"<TREE type='1' />")));
  while (CountRow() > 5) ds_->DeleteRow(6);
  grid->BuildRows();
  ASSERT_EQ(Nodes(grid), (NodeList{{u"b", 1}, {u"a", 2}, {u"e", 1}, {u"c", 2}, {u"d", 2}}));
  Call(grid, u"Delete", {CComVariant(LONG{3})});
  EXPECT_EQ(CountRow(), 4);
  EXPECT_EQ(Nodes(grid), (NodeList{{u"b", 1}, {u"a", 2}, {u"e", 1}, {u"d", 2}}));
  // A group move checks every source first: a group row as source moves nothing.
  Call(grid, u"Move", {CComVariant(LONG{2}), CComVariant(LONG{3}), CComVariant(LONG{0})});
  EXPECT_EQ(Nodes(grid), (NodeList{{u"b", 1}, {u"a", 2}, {u"e", 1}, {u"d", 2}}));
  // A leaf goes after the target leaf, into its group.
  Call(grid, u"Move", {CComVariant(LONG{1}), CComVariant(LONG{3}), CComVariant(LONG{0})});
  EXPECT_EQ(CountRow(), 4);
  EXPECT_EQ(Nodes(grid), (NodeList{{u"b", 1}, {u"e", 1}, {u"d", 2}, {u"a", 2}}));
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 3);
}

TEST_F(MGridRows, TheTreeBoxIsWhereTheThumbIsDrawn) {
  SetQty({1, 2, 3, 1, 1});
  CLuMGridU* grid =
      Make({{u"DataID", u"ds"},
            {u"ColumnInfo", TreeLayout(u"<TREE type='2' levelcolumn='QTY' "
                                       u"thumbsize='9' indentwidth='5' iconsize='16'/>")}});
  CMGridRowNode* node = grid->Tree().FindByRow(2);  // depth 2, with a child
  ASSERT_EQ(node->depth, 2);
  const CMGridRowTree& t = grid->Tree();
  ASSERT_EQ(std::vector<int>({t.thumb_size, t.indent_width, t.icon_size}),
            std::vector<int>({9, 5, 16}));
  const CMGridColumn* tree = grid->FindColumn(u"code");
  RECT cell;
  ASSERT_TRUE(grid->GetCellRect(*tree, node, &cell));
  // Drawn: the thumb's middle at left + margin + t/2 + (depth - 1) * (t + icon + 2 * indent) / 2,
  // one pixel further at an even depth when t + icon is odd; the press box is the thumb with
  // two pixels around it.
  const int m = tree->view.GetMargin(0);
  const int drawn_x = cell.left + m + 4 + 1 * 17 + 1;
  const int mid = (cell.top + cell.bottom) / 2;
  for (int dx : {-6, 6}) EXPECT_TRUE(grid->HitTreeBox(drawn_x + dx, mid, *tree, node)) << dx;
  for (int dx : {-7, 7}) EXPECT_FALSE(grid->HitTreeBox(drawn_x + dx, mid, *tree, node)) << dx;
  EXPECT_TRUE(grid->HitTreeBox(drawn_x, mid + 6, *tree, node));
  EXPECT_FALSE(grid->HitTreeBox(drawn_x, mid + 7, *tree, node));
  // A leaf has no box.
  EXPECT_FALSE(grid->HitTreeBox(drawn_x + 17, mid, *tree, grid->Tree().FindByRow(3)));
}

TEST_F(MGridRows, TheCurrentColumnComesBackAfterTheLayoutChanges) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"")}});
  ds_->put_RowPosition(4);
  Put(grid, u"ColumnPosition", CComVariant(u"qty"));
  ASSERT_EQ(Text(Get(grid, u"ColumnPosition")), u"qty");
  Put(grid, u"ColumnInfo", CComVariant(TreeLayout(u"<TREE type='0'/>")));
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"qty");
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 4);
  // The screen rows hold the dataset's row.
  EXPECT_GE(grid->ScreenIndexOf(grid->Tree().FindByRow(4)), 0);
}

}  // namespace
}  // namespace mgridtest
