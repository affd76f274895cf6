// The mouse on a bound grid: the press order (header check box, selection veto), click
// selection of cells and rows (Ctrl and the range key), the header's sort cycle read by
// exact keys, column resizing within its limits, double clicks on read-only cells and the
// tree box under a press.
#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/win/input.h"

namespace mgridtest {
namespace {

std::u16string Layout(std::u16string_view code_header = u"", std::u16string_view tree = u"",
                      std::u16string_view code_child = u"") {
  return u"<COLUMNINFO><COLUMN id='code' refcolid='CODE' index='7'>" + std::u16string(tree) +
         std::u16string(code_child) +
         u"<HEADER left='0' top='0' right='100' bottom='20' text='Code' " +
         std::u16string(code_header) +
         u"/><VIEW left='0' top='0' right='100' bottom='20'/></COLUMN>"
         u"<COLUMN id='name' refcolid='NAME'>"
         u"<HEADER left='100' top='0' right='200' bottom='20' text='Name'/>"
         u"<VIEW left='100' top='0' right='200' bottom='20'/></COLUMN>"
         u"<COLUMN id='qty' refcolid='QTY'>"
         u"<HEADER left='200' top='0' right='260' bottom='20' text='Qty'/>"
         u"<VIEW left='200' top='0' right='260' bottom='20'/></COLUMN></COLUMNINFO>";
}

class MGridMouse : public MGridPage {
 protected:
  void TearDown() override {
    plat::win::ResetInput();
    MGridPage::TearDown();
  }
  static void Press(CLuMGridU* grid, int x, int y, UINT down = WM_LBUTTONDOWN) {
    SendMessageW(grid->EngineWindow(), down, 0, MAKELPARAM(x, y));
  }
  static void Click(CLuMGridU* grid, int x, int y) {
    Press(grid, x, y);
    Press(grid, x, y, WM_LBUTTONUP);
  }
  // The middle of a column's cell in a screen row (x includes the indicator).
  static POINT CellPoint(CLuMGridU* grid, std::u16string_view colid, long row) {
    RECT r{};
    EXPECT_TRUE(grid->GetCellRect(*grid->FindColumn(colid), grid->Tree().FindByRow(row), &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static POINT HeaderPoint(CLuMGridU* grid, std::u16string_view colid) {
    const CMGridCellRect& r = grid->FindColumn(colid)->header.rect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::u16string SortExpr() {
    CComBSTR text;
    ds_->get_SortExpr(&text.m_str);
    return text ? std::u16string(text.view()) : u"";
  }
};

TEST_F(MGridMouse, PressOrderHeaderCheckAndSelectionVeto) {
  CLuMGridU* grid =
      Make({{u"DataID", u"ds"}, {u"ColumnInfo", Layout(u"check='true' align='left'")}});
  auto& sink = *sinks_.back();
  SetFocus(grid->EngineWindow());
  EXPECT_EQ(sink.ids(), (std::vector<DISPID>{MGEVENT_OnSetFocus}));
  sink.Clear();
  const CMGridCellRect& h = grid->FindColumn(u"code")->header.rect;
  Press(grid, h.left + 8, (h.top + h.bottom) / 2);
  ASSERT_EQ(sink.ids(), (std::vector<DISPID>{MGEVENT_OnHeadCheckClick}));
  EXPECT_EQ(Long(sink.calls()[0].args[0]), 7);
  EXPECT_EQ(Text(sink.calls()[0].args[1]), u"code");
  EXPECT_EQ(Long(sink.calls()[0].args[2]), 1);
  EXPECT_EQ(grid->FindColumn(u"code")->header.check_state, 1);

  // A click on a cell makes it current; the dataset's row and marks follow.
  const POINT p = CellPoint(grid, u"name", 3);
  sink.Clear();
  Click(grid, p.x, p.y);
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"name");
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 3);
  LONG position = 0;
  ds_->get_RowPosition(&position);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(sink.ids(), (std::vector<DISPID>{MGEVENT_OnSelChange, MGEVENT_OnSelChanged,
                                             MGEVENT_OnLButtonDown, MGEVENT_OnLButtonUp}));
  // A veto still fires OnLButtonDown, and nothing else changes.
  sink.SetAnswer(MGEVENT_OnSelChange, CComVariant(false));
  sink.Clear();
  const POINT q = CellPoint(grid, u"qty", 4);
  Press(grid, q.x, q.y);
  EXPECT_EQ(sink.ids(), (std::vector<DISPID>{MGEVENT_OnSelChange, MGEVENT_OnLButtonDown}));
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"name");
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 3);
}

TEST_F(MGridMouse, RowSelectionByTheIndicatorWithCtrlAndRange) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", Layout()}});
  const int x = 5;  // on the indicator
  auto y = [&](long row) { return CellPoint(grid, u"code", row).y; };
  Click(grid, x, y(2));
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"2");
  // Ctrl on the only selected row keeps it.
  plat::win::SetKeyDown(VK_CONTROL, true);
  Click(grid, x, y(2));
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"2");
  Click(grid, x, y(4));
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"2,4");
  Click(grid, x, y(2));
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"4");
  plat::win::SetKeyDown(VK_CONTROL, false);
  // The range key: from the anchor to the clicked row, backwards too.
  plat::win::SetKeyDown(VK_SHIFT, true);
  Click(grid, x, y(1));
  plat::win::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"1,2,3,4");
  std::vector<std::pair<LONG, LONG>> marks;
  for (LONG r = 1; r <= 5; ++r) {
    LONG m = 0;
    ds_->get_RowMark(r, &m);
    marks.emplace_back(r, m);
  }
  EXPECT_EQ(marks, (std::vector<std::pair<LONG, LONG>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}}));
}

TEST_F(MGridMouse, HeaderSortCyclesByExactKeys) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", Layout()}});
  const POINT h = HeaderPoint(grid, u"code");
  std::vector<std::u16string> seen;
  for (int i = 0; i < 3; ++i) {
    Click(grid, h.x, h.y);
    seen.push_back(SortExpr());
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"+CODE", u"-CODE", u"+CODE"}));
  EXPECT_EQ(grid->FindColumn(u"code")->header.GetIconState(), 1);
  EXPECT_EQ(grid->FindColumn(u"name")->header.GetIconState(), 0);
  // "+CODEX" holds no key "+CODE": the column sorts ascending.
  ds_->sort_expr = u"+CODEX, -NAME";
  Click(grid, h.x, h.y);
  ds_->sort_expr.clear();
  EXPECT_EQ(SortExpr(), u"+CODE");
  // A press released on another header sorts nothing.
  const POINT other = HeaderPoint(grid, u"name");
  Press(grid, h.x, h.y);
  Press(grid, other.x, other.y, WM_LBUTTONUP);
  EXPECT_EQ(SortExpr(), u"+CODE");
  // A level tree never sorts.
  CLuMGridU* tree = Make(
      {{u"DataID", u"ds"}, {u"ColumnInfo", Layout(u"", u"<TREE type='2' levelcolumn='QTY'/>")}});
  for (LONG r = 1; r <= 5; ++r) ds_->put_ColumnValue(r, 3, CComVariant(LONG{1}));
  Click(tree, h.x, h.y);
  EXPECT_EQ(SortExpr(), u"+CODE");
}

TEST_F(MGridMouse, ColumnsResizeWithinTheirLimits) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", Layout()}});
  const CMGridColumn* code = grid->FindColumn(u"code");
  const CMGridColumn* name = grid->FindColumn(u"name");
  const int left = code->header.rect.left, edge = code->header.rect.right, y = 10;
  Press(grid, edge - 2, y);
  ASSERT_TRUE(grid->Resizing());
  // Far to the left: the column keeps 5 pixels past its inner edge.
  SendMessageW(grid->EngineWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(left + 20, y));
  SendMessageW(grid->EngineWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(left + 1, y));
  Press(grid, left + 1, y, WM_LBUTTONUP);
  EXPECT_FALSE(grid->Resizing());
  EXPECT_GE(code->header.rect.right, left + 5);
  EXPECT_EQ(code->view.rect.right, code->header.rect.right);
  EXPECT_EQ(name->header.rect.left, code->header.rect.right);  // the next column follows

  // ResizeColumnsAt: a column left of the edge stays, one reaching it widens, one right of
  // it moves; with the fixed-only flag a scrolling column moves in every case.
  const struct {
    int edge, delta;
    bool fixed_only;
    std::vector<int> lefts, rights;
  } cases[] = {
      {150, 10, false, {16, 116, 226}, {116, 226, 286}},
      {116, -6, false, {16, 110, 210}, {110, 210, 270}},
      {300, 4, true, {20, 120, 220}, {120, 220, 280}},
  };
  for (const auto& c : cases) {
    CLuMGridU* g = Make({{u"DataID", u"ds"}, {u"ColumnInfo", Layout()}});
    g->ResizeColumnsAt(c.edge, c.delta, c.fixed_only);
    std::vector<int> lefts, rights;
    for (const char16_t* id : {u"code", u"name", u"qty"}) {
      lefts.push_back(g->FindColumn(id)->header.rect.left);
      rights.push_back(g->FindColumn(id)->header.rect.right);
    }
    SCOPED_TRACE(c.edge);
    EXPECT_EQ(lefts, c.lefts);
    EXPECT_EQ(rights, c.rights);
  }
}

TEST_F(MGridMouse, DoubleClicksAndTheTreeBox) {
  CLuMGridU* grid =
      Make({{u"DataID", u"ds"},
            {u"ColumnInfo", Layout(u"", u"", u"<CHILD type='edit' editable='false'/>")}});
  const POINT p = CellPoint(grid, u"code", 2);
  sinks_.back()->Clear();
  Press(grid, p.x, p.y, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(sinks_.back()->calls().empty());
  Put(grid, u"EnableDblClkAtNotEditable", CComVariant(LONG{1}));
  Press(grid, p.x, p.y, WM_LBUTTONDBLCLK);
  EXPECT_EQ(sinks_.back()->ids(), (std::vector<DISPID>{MGEVENT_OnLButtonDblClk}));
  EXPECT_FALSE(grid->EditShown());

  // A press on a tree box toggles its node.
  for (LONG r = 1; r <= 5; ++r)
    ds_->put_ColumnValue(r, 3, CComVariant(LONG{r == 1 || r == 4 ? 1 : 2}));
  CLuMGridU* tree = Make(
      {{u"DataID", u"ds"}, {u"ColumnInfo", Layout(u"", u"<TREE type='2' levelcolumn='QTY'/>")}});
  CMGridRowNode* node = tree->Tree().FindByRow(1);
  ASSERT_EQ(node->state, 2);
  RECT cell{};
  ASSERT_TRUE(tree->GetCellRect(*tree->FindColumn(u"code"), node, &cell));
  const int x = cell.left + tree->FindColumn(u"code")->view.GetMargin(0) + 4;
  Press(tree, x, (cell.top + cell.bottom) / 2);
  EXPECT_EQ(node->state, 3);
  EXPECT_EQ(Count(*sinks_.back(), MGEVENT_OnCollapsed), 1u);
}

}  // namespace
}  // namespace mgridtest
