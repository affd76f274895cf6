// The row tree builds on a bound grid: the level tree's table of levels and its errors, the
// group tree from the SubsumExpr with depths per item and the dataset order kept, a column
// id holding "total" against the grand-total item, and the expand setting.
#include "mgrid/control/tests/mgrid_fixture.h"

namespace mgridtest {
namespace {

// The code column carries the TREE element; extra adds a second tree column.
std::u16string TreeLayout(std::u16string_view tree, std::u16string_view extra = {}) {
  return u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'>" + std::u16string(tree) +
         u"<HEADER left='0' top='0' right='100' bottom='20'/>"
         u"<VIEW left='0' top='0' right='100' bottom='20'/></COLUMN>"
         u"<COLUMN id='name' refcolid='NAME'>" +
         std::u16string(extra) +
         u"<HEADER left='100' top='0' right='200' bottom='20'/>"
         u"<VIEW left='100' top='0' right='200' bottom='20'/></COLUMN></COLUMNINFO>";
}

class MGridTree : public MGridPage {
 protected:
  // QTY of rows 1..n becomes the level of each row.
  void SetQty(std::vector<LONG> values) {
    for (size_t i = 0; i < values.size(); ++i)
      ds_->put_ColumnValue(static_cast<LONG>(i + 1), 3, CComVariant(values[i]));
  }
  // The visible nodes as (row, depth).
  static std::vector<std::pair<long, int>> Visible(CLuMGridU* grid) {
    std::vector<std::pair<long, int>> out;
    CMGridRowTree& t = grid->Tree();
    for (CMGridRowNode* n = t.NextVisible(t.GetRoot()); n; n = t.NextVisible(n))
      out.emplace_back(n->row, n->depth);
    return out;
  }
  std::vector<long> Errors() {
    std::vector<long> out;
    for (const auto& c : sinks_.back()->calls())
      if (c.id == MGEVENT_OnError) out.push_back(Long(c.args[0]));
    return out;
  }
  using Nodes = std::vector<std::pair<long, int>>;
};

TEST_F(MGridTree, LevelTreeTable) {
  const struct {
    std::vector<LONG> levels;
    std::u16string tree, extra;
    Nodes nodes;
    std::vector<long> errors;
  } cases[] = {
      // 1, 2, 3, 1: a chain below row 1, row 4 a second top node; row 5 back at level 2.
      {{1, 2, 3, 1, 2},
       u"<TREE type='2' levelcolumn='QTY'/>",
       u"",
       {{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 2}},
       {}},
      // A first row at level 2 stops at once: no rows.
      {{2, 1, 1, 1, 1}, u"<TREE type='2' levelcolumn='QTY'/>", u"", {}, {9}},
      // A jump of two levels stops there; the rows before it stay.
      {{1, 2, 4, 1, 1}, u"<TREE type='2' levelcolumn='QTY'/>", u"", {{1, 1}, {2, 2}}, {9}},
      {{1, 1, 1, 1, 1}, u"<TREE type='2' levelcolumn='NOPE'/>", u"", {}, {8}},
      {{1, 1, 1, 1, 1}, u"<TREE type='2' levelcolumn='QTY'/>", u"<TREE type='2'/>", {}, {5}},
      // Expand 0: only the top-level rows show.
      {{1, 2, 2, 1, 2},
       u"<TREE type='2' expand='false' levelcolumn='QTY'/>",
       u"",
       {{1, 1}, {4, 1}},
       {}},
  };
  for (const auto& c : cases) {
    SetQty(c.levels);
    CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(c.tree, c.extra)}});
    SCOPED_TRACE(plat::utf8::FromUtf16(c.tree + c.extra));
    EXPECT_EQ(Visible(grid), c.nodes);
    EXPECT_EQ(static_cast<long>(grid->ScreenRows().size()), static_cast<long>(c.nodes.size()));
    EXPECT_EQ(Errors(), c.errors);
    sinks_.back()->Clear();
  }
}

TEST_F(MGridTree, GroupTreeFromTheSubsumExpr) {
  // Rows: detail, sub-total of NAME, detail, sub-total of NAME, sub-total of CODE.
  ds_->levels = {0, 2, 0, 2, 1};
  ds_->subsum = u"1:CODE, 2:NAME";
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"<TREE type='1'/>")}});
  EXPECT_EQ(Visible(grid), (Nodes{{5, 1}, {2, 2}, {1, 3}, {4, 2}, {3, 3}}));
  EXPECT_EQ(grid->Tree().FindByRow(5)->tag, 1);  // the group column's dataset index
  EXPECT_EQ(grid->Tree().FindByRow(2)->tag, 2);
  EXPECT_EQ(grid->GroupLevels().size(), 2u);
  EXPECT_TRUE(Errors().empty());
  // The column list keeps its order after the build.
  EXPECT_EQ(grid->ColumnAt(0)->id, u"code");
  EXPECT_EQ(grid->ColumnAt(1)->id, u"name");
}

TEST_F(MGridTree, OnlyTheGrandTotalItemIsRefused) {
  ds_->levels = {0, 1, 0, 0, 1};
  // A column id holding "total" groups.
  ds_->subsum = u"1:subtotal_amt";
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"<TREE type='1'/>")}});
  EXPECT_EQ(Visible(grid), (Nodes{{2, 1}, {1, 2}, {5, 1}, {3, 2}, {4, 2}}));
  EXPECT_TRUE(Errors().empty());
  // The grand-total item, or an item without ":", refuses the build: the rows stay.
  for (const char16_t* text : {u"1:subtotal_amt, Total", u"CODE"}) {
    ds_->subsum = text;
    grid->BuildRows();
    EXPECT_EQ(Errors(), (std::vector<long>{10}));
    EXPECT_EQ(Visible(grid).size(), 5u);
    sinks_.back()->Clear();
  }
  // Expand 0: the groups start collapsed and the dataset's row moves to the first top row.
  ds_->subsum = u"1:CODE";
  ds_->put_RowPosition(4);
  grid->Tree().expand = 0;
  grid->BuildRows();
  EXPECT_EQ(Visible(grid), (Nodes{{2, 1}, {5, 1}}));
  LONG position = 0;
  ds_->get_RowPosition(&position);
  EXPECT_EQ(position, 2);
}

TEST_F(MGridTree, CollapseWithItsVetoAndTheSilentAllVariants) {
  SetQty({1, 2, 3, 1, 2});
  CLuMGridU* grid = Make(
      {{u"DataID", u"ds"}, {u"ColumnInfo", TreeLayout(u"<TREE type='2' levelcolumn='QTY'/>")}});
  ds_->put_RowPosition(3);
  ASSERT_EQ(Long(Get(grid, u"RowPosition")), 3);
  auto& sink = *sinks_.back();
  sink.Clear();
  // A vetoed collapse changes nothing and fires no OnCollapsed.
  sink.SetAnswer(MGEVENT_OnCollapsing, CComVariant(false));
  Call(grid, u"Collapse", {CComVariant(LONG{1})});
  EXPECT_EQ(Visible(grid).size(), 5u);
  EXPECT_EQ(sink.ids(), (std::vector<DISPID>{MGEVENT_OnCollapsing}));
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 3);
  // Allowed: the hidden current row moves to the collapsed node, the dataset follows.
  sink.SetAnswer(MGEVENT_OnCollapsing, CComVariant(true));
  sink.Clear();
  Call(grid, u"Collapse", {CComVariant(LONG{1})});
  EXPECT_EQ(Visible(grid), (Nodes{{1, 1}, {4, 1}, {5, 2}}));
  EXPECT_EQ(Count(sink, MGEVENT_OnCollapsed), 1u);
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 1);
  LONG position = 0;
  ds_->get_RowPosition(&position);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(grid->ScreenRows().size(), 3u);
  // Expand by row answers with OnExpanding and OnExpanded.
  sink.Clear();
  Call(grid, u"Expand", {CComVariant(LONG{1})});
  EXPECT_EQ(sink.ids(), (std::vector<DISPID>{MGEVENT_OnExpanding, MGEVENT_OnExpanded}));
  EXPECT_EQ(Visible(grid).size(), 5u);
  // The all variants fire no events.
  sink.Clear();
  Call(grid, u"CollapseAll", {});
  EXPECT_EQ(Visible(grid), (Nodes{{1, 1}, {4, 1}}));
  EXPECT_EQ(grid->ScreenRows().size(), 2u);
  Call(grid, u"ExpandAll", {});
  EXPECT_EQ(Visible(grid).size(), 5u);
  EXPECT_EQ(Count(sink, MGEVENT_OnExpanding) + Count(sink, MGEVENT_OnExpanded) +
                Count(sink, MGEVENT_OnCollapsing) + Count(sink, MGEVENT_OnCollapsed),
            0u);
}

}  // namespace
}  // namespace mgridtest
