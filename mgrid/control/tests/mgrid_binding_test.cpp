// The grid bound to the landed dataset: the event answer rules on RowPosition, row marks
// and the dataset's current row without echo, two grids moving each other, the load
// notices, inserted and deleted rows, and the image set dropped after a load error.
#include "datactl/imageset/image_set_control.h"
#include "mgrid/control/tests/mgrid_fixture.h"

namespace mgridtest {
namespace {

using MGridBinding = MGridPage;

// A grid over "ds" in row mode with row 1 selected.
class MGridBound : public MGridPage {
 protected:
  CLuMGridU* MakeBound() {
    CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
    ds_->put_RowPosition(1);
    EXPECT_EQ(Long(Get(grid, u"RowPosition")), 1);
    ds_->positions.clear();
    ds_->marks.clear();
    return grid;
  }
};

TEST_F(MGridBound, OnSelChangeAnswersDecideTheMove) {
  CLuMGridU* grid = MakeBound();
  struct Case {
    CComVariant answer;
    bool moves;
  };
  const Case cases[] = {
      {CComVariant(), true},          // a handler that answers nothing
      {CComVariant(LONG{0}), true},   // an integer 0 is no veto
      {CComVariant(u"false"), true},  // nor a text
      {CComVariant(false), false},    // only a boolean false
      {CComVariant(true), true},
  };
  long row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(row);
    Sink().SetAnswer(MGEVENT_OnSelChange, c.answer);
    const long target = row == 5 ? 1 : row + 1;
    Put(grid, u"RowPosition", CComVariant(LONG(target)));
    if (c.moves) row = target;
    EXPECT_EQ(Long(Get(grid, u"RowPosition")), row);
    LONG position = 0;
    ds_->get_RowPosition(&position);
    EXPECT_EQ(position, row);
  }
  // Out of range and unchanged rows are ignored without an event.
  Sink().Clear();
  Put(grid, u"RowPosition", CComVariant(LONG{0}));
  Put(grid, u"RowPosition", CComVariant(LONG{6}));
  Put(grid, u"RowPosition", CComVariant(LONG(row)));
  EXPECT_TRUE(Sink().calls().empty());
}

TEST_F(MGridBound, TheLastOfTwoSinksDecides) {
  CLuMGridU* grid = MakeBound();
  auto second = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IMGridUEvents);
  CComPtr<IConnectionPoint> point;
  grid->FindConnectionPoint(DIID__IMGridUEvents, &point);
  DWORD cookie = 0;
  point->Advise(static_cast<IDispatch*>(second.get()), &cookie);
  Sink().SetAnswer(MGEVENT_OnSelChange, CComVariant(false));
  Put(grid, u"RowPosition", CComVariant(LONG{2}));
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 2);  // the second answered nothing
  EXPECT_EQ(Count(Sink(), MGEVENT_OnSelChange), 1u);
  EXPECT_EQ(Count(*second, MGEVENT_OnSelChange), 1u);
  second->SetAnswer(MGEVENT_OnSelChange, CComVariant(false));
  Sink().SetAnswer(MGEVENT_OnSelChange, CComVariant(true));
  Put(grid, u"RowPosition", CComVariant(LONG{3}));
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 2);
  point->Unadvise(cookie);
}

TEST_F(MGridBound, RowMarksAndTheDatasetFollowTheSelection) {
  CLuMGridU* grid = MakeBound();
  Put(grid, u"RowPosition", CComVariant(LONG{4}));
  EXPECT_EQ(ds_->marks, (std::vector<std::pair<LONG, LONG>>{{1, 0}, {4, 1}}));
  EXPECT_EQ(ds_->positions, (std::vector<LONG>{4}));
  // Events in order, with the row-mode column id "".
  std::vector<DISPID> ids;
  for (const auto& c : Sink().calls()) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<DISPID>{MGEVENT_OnSelChange, MGEVENT_OnSelChanged}));
  EXPECT_EQ(Text(Sink().calls()[0].args[0]), u"");
  EXPECT_EQ(Long(Sink().calls()[0].args[1]), 4);
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"4");

  // A column makes the grid's cell mode; "" returns to row mode.
  Put(grid, u"ColumnPosition", CComVariant(u"nope"));
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"");
  Put(grid, u"ColumnPosition", CComVariant(u"qty"));
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"qty");
  EXPECT_TRUE(grid->CellMode());
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"4");
  Put(grid, u"RowPosition", CComVariant(LONG{2}));
  EXPECT_EQ(Text(Sink().calls().back().args[0]), u"qty");
  Put(grid, u"ColumnPosition", CComVariant(u""));
  EXPECT_FALSE(grid->CellMode());
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 2);

  // Row mode lists its rows ascending whatever the order of selection.
  auto& selected = grid->SelectedRows();
  selected = {grid->Tree().FindByRow(5), grid->Tree().FindByRow(2), grid->Tree().FindByRow(3)};
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"2,3,5");
  selected.clear();
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"");
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), -1);
}

TEST_F(MGridBinding, TwoGridsOnOneDatasetMoveEachOtherWithoutEcho) {
  CLuMGridU* a = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  CLuMGridU* b = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  ds_->put_RowPosition(1);
  ASSERT_EQ(Long(Get(a, u"RowPosition")), 1);
  ASSERT_EQ(Long(Get(b, u"RowPosition")), 1);
  Sink(0).Clear();
  Sink(1).Clear();
  ds_->positions.clear();
  Put(a, u"RowPosition", CComVariant(LONG{3}));
  EXPECT_EQ(Long(Get(b, u"RowPosition")), 3);
  EXPECT_EQ(ds_->positions, (std::vector<LONG>{3}));  // only a's put, nothing echoed back
  EXPECT_EQ(Count(Sink(0), MGEVENT_OnSelChange), 1u);
  EXPECT_EQ(Count(Sink(1), MGEVENT_OnSelChange), 0u);  // b follows without asking script
  Put(b, u"RowPosition", CComVariant(LONG{5}));
  EXPECT_EQ(Long(Get(a, u"RowPosition")), 5);
  EXPECT_TRUE(a->SuppressingNotices() == false && b->SuppressingNotices() == false);
}

TEST_F(MGridBinding, LoadNoticesApplyTheLayoutButALayoutChangeDuringALoadIsIgnored) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kWideLayout}});
  EXPECT_TRUE(AppliesLayout(grid, [&] { grid->OnLoadStarted(kMGridDataSetCookie); }));
  EXPECT_TRUE(grid->Loading());
  EXPECT_FALSE(AppliesLayout(grid, [&] {
    grid->OnRowPosChanged(kMGridDataSetCookie, 0);
    grid->OnLayoutChanged(kMGridDataSetCookie, 3);
  }));
  grid->OnLoadProcess(kMGridDataSetCookie, 5);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 5u);
  EXPECT_TRUE(AppliesLayout(grid, [&] { grid->OnLoadCompleted(kMGridDataSetCookie, 5); }));
  EXPECT_FALSE(grid->Loading());
  EXPECT_TRUE(AppliesLayout(grid, [&] { grid->OnLayoutChanged(kMGridDataSetCookie, 3); }));
  BOOL change = 0;
  EXPECT_EQ(grid->CanRowPosChange(kMGridDataSetCookie, 2, &change), S_OK);
  EXPECT_EQ(change, -1);
}

TEST_F(MGridBinding, ALoadsLastRowsJoinTheRowsItsNoticesGave) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  // The dataset's rows go and come back as a load's would, told by the notices below.
  auto& table = ds_->Table();
  table.ClearRows();
  grid->OnLoadStarted(kMGridDataSetCookie);
  ASSERT_EQ(grid->Tree().GetNodeCount(), 0u);
  for (const char16_t* line : {u"a,Apple,3", u"b,Pear,12", u"c,Plum,1", u"d,Fig,20", u"e,Kiwi,7"})
    table.AppendRow(line, CDataTable::kRowNormal, 0);
  grid->OnLoadProcess(kMGridDataSetCookie, 3);
  ASSERT_EQ(grid->Tree().GetNodeCount(), 3u);
  CMGridRowNode* first = grid->Tree().FindByRow(1);
  grid->OnLoadCompleted(kMGridDataSetCookie, 5);  // rows 4 and 5 came with the end
  CMGridRowTree& tree = grid->Tree();
  EXPECT_EQ(tree.GetNodeCount(), 5u);
  EXPECT_EQ(tree.FindByRow(1), first);  // kept, not built again
  std::vector<long> rows;
  for (CMGridRowNode* n = tree.NextVisible(tree.GetRoot()); n; n = tree.NextVisible(n))
    rows.push_back(n->row);
  EXPECT_EQ(rows, (std::vector<long>{1, 2, 3, 4, 5}));
  ASSERT_FALSE(grid->ScreenRows().empty());
  EXPECT_EQ(grid->ScreenRows().front(), first);
}

TEST_F(MGridBinding, ImportedRowsReachTheGridInTheDatasetsOrder) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  ASSERT_EQ(ds_->ImportData(CComBSTR(u"f,Lime,2\ng,Date,9")), S_OK);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 7u);
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 1);
  EXPECT_EQ(Text(Get(grid, u"GetText",
                     {CComVariant(u"qty"), CComVariant(LONG{7}), CComVariant(LONG{3})})),
            u"18");
}

TEST_F(MGridBound, DeletingRowsKeepsTheFlatTreeAndTheLastOneEmptiesEverything) {
  CLuMGridU* grid = MakeBound();
  Put(grid, u"RowPosition", CComVariant(LONG{5}));
  ASSERT_EQ(ds_->DeleteRow(5), S_OK);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 4u);
  LONG position = 0;
  ds_->get_RowPosition(&position);
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), position);
  ds_->InsertRow(2);  // answers the new row
  EXPECT_EQ(grid->Tree().GetNodeCount(), 5u);
  for (LONG row = 5; row >= 1; --row) ds_->DeleteRow(row);
  LONG rows = -1;
  ds_->get_CountRow(&rows);
  ASSERT_EQ(rows, 0);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 0u);
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), -1);
  EXPECT_TRUE(grid->ScreenRows().empty());
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"");
}

TEST_F(MGridBinding, ADataIDThatIsNoDatasetLeavesTheGridUnbound) {
  CLuMGridU* grid = Make({{u"DataID", u"grid0"}});
  EXPECT_EQ(grid->DataSet(), nullptr);
  EXPECT_EQ(Count(Sink(), MGEVENT_OnError), 0u);
  Put(grid, u"DataID", CComVariant(u"DS"));  // ids fold A to Z
  EXPECT_EQ(grid->DataSet(), static_cast<IDataSetU*>(ds_.get()));
  Put(grid, u"RowPosition", CComVariant(LONG{2}));  // no selection yet: nothing to move
  Put(grid, u"DataID", CComVariant(u""));
  EXPECT_EQ(grid->DataSet(), nullptr);
}

TEST_F(MGridBinding, AnImageSetLoadErrorDropsTheImageSetButKeepsTheLink) {
  ASSERT_EQ(RegisterLuImageSetU(), S_OK);
  plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"img"}});
  auto images = plat::MakeComObject<CLuImageSetU>();
  e.SetObject(static_cast<IImageSetU*>(images.get()));
  images->SetClientSite(&e.Site());
  CLuMGridU* grid = Make({{u"ImageDataID", u"img"}});
  ASSERT_EQ(grid->ImageSet(), static_cast<IImageSetU*>(images.get()));
  grid->OnLoadStarted(kMGridImageSetCookie);
  EXPECT_TRUE(grid->Loading());
  grid->OnImageSetLoadError(kMGridImageSetCookie);
  EXPECT_EQ(grid->ImageSet(), nullptr);
  EXPECT_FALSE(grid->Loading());
  Put(grid, u"ImageDataID", CComVariant(u""));
  Put(grid, u"ImageDataID", CComVariant(u"IMG"));
  EXPECT_EQ(grid->ImageSet(), static_cast<IImageSetU*>(images.get()));
}

}  // namespace
}  // namespace mgridtest
