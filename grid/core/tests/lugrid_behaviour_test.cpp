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
  EXPECT_EQ(grid->Columns()[2].Rare().m_sortState, 0);
  EXPECT_TRUE(script_->calls().empty());
}

TEST_F(GridBehaviour, SelectionColoursByUseType) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"NAME")};
  Put(u"DataID", CComVariant(u"ds"));
  ds_->put_RowPosition(2);
  grid->SetRowMark(1, 1);
  ASSERT_EQ(grid->CurrentRow(), 1);
  // A BgColor before the Type of its tag is ignored; every tag ends its type.
  Put(u"SelectionColor",
      CComVariant(u"<S>BgColor='#ff0000' Type='CurRow' TextColor='#00ff00'</S>"
                  u"<S>Type='FocusCurRow' BgColor='#0000ff'</S><S>BgColor='#123456'</S>"));
  grid->ParseSelectionColor();
  EXPECT_EQ(Text(Get(u"SingleSelectionColor", {CComVariant(u"curROW")})),
            u"BgColor='', TextColor='#00ff00'");
  EXPECT_EQ(Text(Get(u"SingleSelectionColor", {CComVariant(u"FocusCurRow")})),
            u"BgColor='#0000ff', TextColor=''");
  EXPECT_EQ(Get(u"SingleSelectionColor", {CComVariant(u"Nope")}).vt, VT_BSTR);
  // Without the focus the CurRow pair applies: only its text colour is set.
  COLORREF back = 1, text = 2;
  grid->GetCellHighlight(1, 0, &back, &text);
  EXPECT_EQ(back, 1u);
  EXPECT_EQ(text, 0x00FF00u);
  // An unmarked row keeps the painter's colours.
  back = 1, text = 2;
  grid->GetCellHighlight(0, 0, &back, &text);
  EXPECT_EQ(text, 2u);
  // A single pair: reset, then its attributes; the block colours stay those of the text.
  CComBSTR type(u"SelRow"), value(u"BgColor='#102030'");
  grid->put_SingleSelectionColor(type, value);
  EXPECT_EQ(Text(Get(u"SingleSelectionColor", {CComVariant(u"SelRow")})),
            u"BgColor='#102030', TextColor=''");
  EXPECT_EQ(Text(Get(u"SelectionColorProp", {CComVariant(u"SelRow"), CComVariant(u"BgColor")})),
            u"#102030");
  EXPECT_EQ(Text(Get(u"SelectionColorProp", {CComVariant(u"SelRow"), CComVariant(u"Other")})), u"");
  EXPECT_EQ(grid->Selection().m_blockBackColor, 0xFF0000u);  // the last BgColor given with a type
}

TEST_F(GridBehaviour, SelectedRowsAndTheBlock) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"NAME"), Col(u"QTY")};
  struct Case {
    LONG first, last;
    std::vector<LONG> rows;
  };
  for (const Case& c : {Case{5, 3, {}}, Case{3, 5, {3, 4}}, Case{3, 6, {3, 4, 5}},
                        Case{7, -1, {3, 4, 5, 7}}, Case{7, -1, {3, 4, 5, 7, 7}}}) {
    grid->Selection().AddSelectedRows(c.first, c.last);
    EXPECT_EQ(grid->SelectedRows(), c.rows) << c.first << "," << c.last;
  }
  // SelEndRow 0 changes nothing; an unknown SelStartCol keeps the column, limited.
  Put(u"SelEndRow", CComVariant(LONG{3}));
  Put(u"SelEndRow", CComVariant(LONG{0}));
  EXPECT_EQ(Get(u"SelEndRow").lVal, 3);
  Put(u"SelStartCol", CComVariant(u"qty"));
  EXPECT_EQ(Text(Get(u"SelStartCol")), u"QTY");
  grid->Columns().pop_back();
  Put(u"SelStartCol", CComVariant(u"NOPE"));
  EXPECT_EQ(Text(Get(u"SelStartCol")), u"NAME");
  Put(u"SelStartRow", CComVariant(LONG{2}));
  EXPECT_EQ(Get(u"SelStartRow").lVal, 2);
  Call(u"ClearBlockSelect", {});
  EXPECT_EQ(Get(u"SelEndRow").lVal, 1);
  EXPECT_EQ(Text(Get(u"SelStartCol")), u"ID");
}

TEST_F(GridBehaviour, HeaderMovesInsertAndExchange) {
  CLuGridU* grid = MakeGrid();
  auto ids = [&] {
    std::u16string out;
    for (const CGridColumn& c : grid->Columns()) out += c.m_id;
    return out;
  };
  auto reset = [&] {
    grid->Columns() = {Col(u"A"), Col(u"B"), Col(u"C"), Col(u"D"), Col(u"E")};
    grid->GCells().clear();
    grid->m_headMoveBand = 1;
    grid->m_headMoveIndex = 0;
  };
  reset();
  EXPECT_EQ(grid->MoveHeaderElementBefore(u"3,c:D"), 0);
  EXPECT_EQ(ids(), u"BCADE");
  reset();
  EXPECT_EQ(grid->ExchangeHeaderElements(u"3,c:D"), 0);
  EXPECT_EQ(ids(), u"DBCAE");
  // Refused entries change nothing.
  reset();
  for (const char16_t* entry : {u"", u"1,c:x:y", u"1,c,z:x"}) {
    EXPECT_EQ(grid->MoveHeaderElementBefore(entry), 1);
  }
  EXPECT_EQ(ids(), u"ABCDE");
  // A column exchanged with a three-column G cell: the cell's columns keep their order and
  // its span follows them.
  reset();
  grid->GCells().resize(1);
  for (int i = 2; i <= 4; ++i) grid->Columns()[i].m_gCell = 0;
  grid->GCells()[0].m_firstCol = 2;
  grid->GCells()[0].m_lastCol = 4;
  EXPECT_EQ(grid->ExchangeHeaderElements(u"0,g:Grp"), 0);
  EXPECT_EQ(ids(), u"CDEBA");
  EXPECT_EQ(grid->GCells()[0].m_firstCol, 0);
  EXPECT_EQ(grid->GCells()[0].m_lastCol, 2);
  // The move list: with insert mode the element right after the moved one is left out.
  reset();
  Put(u"HeadMoveMode", CComVariant(LONG{1}));
  grid->BuildMoveTargetList(1, 0);
  EXPECT_EQ(grid->MoveTargets().size(), 3u);  // C, D, E
  Put(u"HeadMoveMode", CComVariant(LONG{2}));
  grid->BuildMoveTargetList(1, 0);
  EXPECT_EQ(grid->MoveTargets().size(), 4u);
}

TEST_F(GridBehaviour, PastedTextIsCutToItsColumn) {
  struct Case {
    const char16_t* text;
    LONG type, size, decimals;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"-12345.678", 3, 7, 2, u"-12345.67"},
      {u"12345.678", 3, 7, 2, u"12345.67"},
      {u"123456", 3, 7, 2, u"12345"},
      {u"abcdef", 1, 3, -1, u"abc"},
      {u"1234", 2, 3, -1, u"123"},
      {u"-1234", 2, 3, -1, u"-123"},
      {u"x", 6, 9, -1, u""},
      {u"x", 10, 9, -1, u""},
      {u"12.5", 3, 1, 2, u""},  // a negative limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLuGridU::ClipValueToColumn(c.text, c.type, c.size, c.decimals, u'.'), c.out)
        << plat::utf8::FromUtf16(c.text);
  }
  struct Filter {
    const char16_t *text, *filter, *out;
  };
  for (const Filter& f :
       {Filter{u"a\r\nb\r\n", u"0x0d, 0x0a", u"ab"}, Filter{u"a;b-c", u"0X3B,-,zz,0xZZ", u"abc"},
        Filter{u"abc", u"", u"abc"}}) {
    std::u16string text = f.text;
    CLuGridU::FilterDropText(&text, f.filter);
    EXPECT_EQ(text, f.out);
  }
}

TEST_F(GridBehaviour, ClipDataPastesABlockAtTheCurrentCell) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"NAME"), Col(u"FLAG"), Col(u"QTY"), Col(u"AMT")};
  grid->Columns()[2].m_editStyle = EDITSTYLE_CHECKBOX;
  grid->Columns()[3].m_visible = 0;
  Put(u"DataID", CComVariant(u"ds"));
  Put(u"Editable", CComVariant(true));
  ds_->put_RowPosition(1);
  auto cell = [&](LONG row, const char16_t* col) {
    CComBSTR text;
    ds_->get_NameString(row, CComBSTR(col), &text);
    return std::u16string(text.view());
  };
  EXPECT_EQ(Put(u"ClipData", CComVariant(u"")), S_OK);
  // Two lines of three cells from ID: FLAG (a check box) is skipped, hidden QTY stepped over,
  // and the third cell lands in AMT; a line past the last column ends there.
  CComBSTR type(u"cfTEXT");
  EXPECT_EQ(grid->put_ClipData(type, CComVariant(u"x1\tKang\tT\t9.5\tmore\ny1\tMoon\tF")), S_OK);
  EXPECT_EQ(cell(1, u"ID"), u"x1");
  EXPECT_EQ(cell(1, u"NAME"), u"Kang");
  EXPECT_EQ(cell(1, u"FLAG"), u"T");
  EXPECT_EQ(cell(1, u"AMT"), u"9.5");
  EXPECT_EQ(cell(2, u"ID"), u"y1");
  EXPECT_EQ(cell(2, u"NAME"), u"Moon");
  // Lines past the last row end the paste; other types do nothing; a non-text value fails.
  EXPECT_EQ(grid->put_ClipData(type, CComVariant(u"\n\n\n\n\nz")), S_OK);
  EXPECT_EQ(grid->put_ClipData(CComBSTR(u"cfHtml"), CComVariant(u"q")), S_OK);
  EXPECT_EQ(cell(1, u"ID"), u"x1");
  EXPECT_EQ(grid->put_ClipData(type, CComVariant(LONG{5})), E_FAIL);
  EXPECT_EQ(Text(Get(u"ClipData", {CComVariant(u"cfText")})), u"");
}

TEST_F(GridBehaviour, CopyAndPasteMessagesFireTheirRanges) {
  CLuGridU* grid = MakeGrid();
  grid->OnCopyMsg();
  ASSERT_EQ(script_->calls().size(), 1u);
  EXPECT_EQ(script_->calls()[0].args[1].vt, VT_BSTR);
  EXPECT_EQ(script_->calls()[0].args[1].bstrVal, nullptr);
  grid->Columns() = {Col(u"ID"), Col(u"NAME"), Col(u"QTY")};
  Put(u"DataID", CComVariant(u"ds"));
  Put(u"ColSelect", CComVariant(true));
  grid->Selection().m_blockStartRow = 2;
  grid->Selection().m_blockEndRow = 0;
  grid->Selection().m_blockStartCol = 9;
  grid->Selection().m_blockEndCol = 1;
  script_->Clear();
  grid->OnCopyMsg();
  // The end column is limited first; start and end put in order.
  ASSERT_EQ(script_->calls().size(), 1u);
  EXPECT_EQ(script_->calls()[0].args[0].lVal, 1);
  EXPECT_EQ(Text(script_->calls()[0].args[1]), u"NAME");
  EXPECT_EQ(script_->calls()[0].args[2].lVal, 3);
  EXPECT_EQ(Text(script_->calls()[0].args[3]), u"QTY");
  // Without ColSelect, with MultiRowSelect: all columns over the marked rows.
  Put(u"ColSelect", CComVariant(false));
  Put(u"MultiRowSelect", CComVariant(true));
  grid->SetRowMark(1, 1);
  grid->SetRowMark(2, 1);
  grid->Selection().AddSelectedRows(1, 3);
  script_->Clear();
  grid->OnCopyMsg();
  EXPECT_EQ(script_->calls()[0].args[0].lVal, 2);
  EXPECT_EQ(Text(script_->calls()[0].args[1]), u"ID");
  EXPECT_EQ(script_->calls()[0].args[2].lVal, 3);
  EXPECT_EQ(Text(script_->calls()[0].args[3]), u"QTY");
  script_->Clear();
  grid->OnPasteMsg();
  EXPECT_EQ(script_->calls()[0].id, GRIDEVENT_OnPaste);
  EXPECT_EQ(Text(script_->calls()[0].args[1]), u"ID");
}

TEST(ToolTipSettingsText, KeysValuesAndBounds) {
  ToolTipSettings s;
  ToolTipMargins m;
  LONG use = 0;
  // Commas separate pairs; a word of no meaning is skipped alone, so "use" still applies.
  ParseToolTipSettings(u"junk,use=TRUE,createtime=500,backcolor=yellow", &s, &m, &use, nullptr);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(s.createtime, 500);
  EXPECT_EQ(s.backcolor, 0x00FFFFu);
  EXPECT_EQ(s.destroytime, 3000);
  EXPECT_EQ(s.edgecolor, 0u);
  ParseToolTipSettings(u"topmargin=60;leftmargin=50;use=maybe;alt=False;header=true", &s, &m, &use,
                       nullptr);
  EXPECT_EQ(m.top, 0);
  EXPECT_EQ(m.left, 50);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(s.header, 1);
  // The tip text: blanks and quotes kept from the second reading; without a buffer skipped.
  std::u16string tip;
  ParseToolTipSettings(u"ttt=Hello World,backcolor=red", &s, &m, nullptr, &tip);
  EXPECT_EQ(tip, u"Hello World");
  EXPECT_EQ(s.backcolor, 0x0000FFu);
  ToolTipSettings other;
  ParseToolTipSettings(u"ttt=x,width=7", &other, &m, nullptr, nullptr);
  EXPECT_EQ(other.width, 7);  // "ttt" and then "x" skipped alone, one token each
}

}  // namespace
}  // namespace gridtest
