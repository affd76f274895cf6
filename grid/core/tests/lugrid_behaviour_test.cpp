// The grid's behaviour: sorting from the header (the SortExpr written and OnSort fired per
// click), column sizing, percentage widths and Rearrange, and the selection state.
#include "grid/core/tests/grid_fixture.h"

namespace gridtest {
namespace {

class GridBehaviour : public GridPage {
 protected:
  CLuGridU* SortableGrid() {
    CLuGridU* grid = MakeGrid();
    grid->Columns() = {Col(u"ID"), Col(u"NAME"), Col(u"QTY"), Col(u"AMT")};
    for (CGridColumn& c : grid->Columns()) c.m_sortable = 1;
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  std::u16string SortExpr() {
    CComBSTR expr;
    ds_->get_SortExpr(&expr);
    return std::u16string(expr.view());
  }
  // The last OnSort's arguments as "text,number".
  std::u16string LastSort() {
    for (auto it = script_->calls().rbegin(); it != script_->calls().rend(); ++it) {
      if (it->id != GRIDEVENT_OnSort) continue;
      std::u16string out = Text(it->args[0]) + u",";
      for (char c : std::to_string(it->args[1].lVal)) out += static_cast<char16_t>(c);
      return out;
    }
    return u"<none>";
  }
};

TEST_F(GridBehaviour, SingleColumnClicksToggleTheDirection) {
  CLuGridU* grid = SortableGrid();
  // Off: a click does nothing.
  grid->SortByHeaderClick(3, 1);
  EXPECT_EQ(SortExpr(), u"");
  Put(u"SortView", CComVariant(u"Left"));
  struct Step {
    int col;
    const char16_t *expr, *event;
  };
  for (const Step& s :
       {Step{3, u"AMT", u"AMT,1"}, Step{3, u"-AMT", u"-AMT,2"}, Step{3, u"AMT", u"AMT,1"},
        Step{3, u"-AMT", u"-AMT,2"}, Step{1, u"NAME", u"NAME,1"}}) {
    grid->SortByHeaderClick(s.col, 1);
    EXPECT_EQ(SortExpr(), s.expr);
    EXPECT_EQ(LastSort(), s.event);
  }
  EXPECT_EQ(grid->SortMarkOf(1), CLuGridU::kSortMarkAscending);
  EXPECT_EQ(grid->SortMarkOf(3), CLuGridU::kSortMarkUnsorted);
  // DescendSortView: 1 is not true; -1 makes a first click descend.
  Put(u"DescendSortView", CComVariant(LONG{1}));
  EXPECT_EQ(Get(u"DescendSortView").boolVal, VARIANT_FALSE);
  Put(u"DescendSortView", CComVariant(true));
  grid->SortByHeaderClick(0, 1);
  EXPECT_EQ(SortExpr(), u"-ID");
  // A column without the sort attribute does not react.
  grid->Columns()[2].m_sortable = 0;
  grid->SortByHeaderClick(2, 1);
  EXPECT_EQ(SortExpr(), u"-ID");
}

TEST_F(GridBehaviour, SortViewModesAndReset) {
  CLuGridU* grid = SortableGrid();
  Put(u"SortView", CComVariant(u"hidden"));
  EXPECT_EQ(grid->SortViewMode(), 3);
  grid->SortByHeaderClick(0, 1);
  EXPECT_EQ(SortExpr(), u"ID");
  EXPECT_EQ(grid->SortMarkOf(0), 0);  // sorting without a mark
  // Any other text keeps the mode but reads back as set.
  Put(u"SortView", CComVariant(u"Top"));
  EXPECT_EQ(grid->SortViewMode(), 3);
  EXPECT_EQ(Text(Get(u"SortView")), u"Top");
  Put(u"SortView", CComVariant(u"RIGHT"));
  Call(u"ResetSortView", {});
  EXPECT_EQ(SortExpr(), u"");
  EXPECT_EQ(grid->SortColumn(), -1);
  // FALSE switches sorting off; ResetSortView then does nothing at all.
  grid->SortByHeaderClick(0, 1);
  Put(u"SortView", CComVariant(u"false"));
  Call(u"ResetSortView", {});
  EXPECT_EQ(SortExpr(), u"ID");
  // After a load the mark follows the dataset's single-column expression.
  Put(u"SortView", CComVariant(u"left"));
  ds_->put_SortExpr(CComBSTR(u"-AMT"));
  grid->OnLoadCompleted(1, 3);
  EXPECT_EQ(grid->SortMarkOf(3), CLuGridU::kSortMarkDescending);
  ds_->put_SortExpr(CComBSTR(u"+ID-AMT"));
  grid->OnLoadCompleted(1, 3);
  EXPECT_EQ(grid->SortMarkOf(3), CLuGridU::kSortMarkUnsorted);
  EXPECT_EQ(grid->SortMarkOf(0), CLuGridU::kSortMarkUnsorted);
}

TEST_F(GridBehaviour, MultiSortBuildsTheExpressionInColumnOrder) {
  CLuGridU* grid = SortableGrid();
  Put(u"SortView", CComVariant(u"left"));
  Put(u"MultiSort", CComVariant(true));
  struct Step {
    int col;
    const char16_t *expr, *event;
  };
  // NAME once, AMT twice, AMT again, NAME twice more: the last leaves the dataset alone.
  for (const Step& s : {Step{1, u"+NAME", u"NAME,1"}, Step{3, u"+NAME+AMT", u"AMT,1"},
                        Step{3, u"+NAME-AMT", u"AMT,2"}, Step{3, u"+NAME", u"AMT,0"},
                        Step{1, u"-NAME", u"NAME,2"}, Step{1, u"-NAME", u"NAME,0"}}) {
    grid->MultiSortByHeaderClick(s.col, 1);
    EXPECT_EQ(SortExpr(), s.expr);
    EXPECT_EQ(LastSort(), s.event);
  }
  EXPECT_EQ(grid->SortMarkOf(1), CLuGridU::kSortMarkUnsorted);
  // An id holding a sign cannot join the expression: the click changes nothing.
  grid->Columns()[2].m_id = u"Q-TY";
  script_->Clear();
  grid->MultiSortByHeaderClick(2, 1);
  EXPECT_EQ(grid->Columns()[2].m_sortState, 0);
  EXPECT_TRUE(script_->calls().empty());
}

}  // namespace
}  // namespace gridtest
