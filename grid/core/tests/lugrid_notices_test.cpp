// The grid following its dataset: a load from the application-server double with the sort
// mark taken back from SortExpr, the current row and the row marks, Redraw held off, the
// events of row inserts and deletes, and the dataset access with 0-based rows.
#include <chrono>

#include "grid/core/tests/grid_fixture.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "testing/app_server_double.h"

namespace gridtest {
namespace {

using namespace std::chrono_literals;
using GridNotices = GridPage;

TEST_F(GridNotices, ALoadFromTheServerRebindsAndTakesTheSortMark) {
  plat::MessageLoop loop;
  testkit::AppServerDouble server;
  page_.SetUrl(plat::utf8::ToUtf16(server.Url("/page.html")));
  testkit::AppServerDouble::Reply reply;
  reply.body = testkit::TextReply("ID:str(4),NAME:str(9),AMT:int", {"a,x,1", "b,y,2"});
  server.Script("/rows", reply);

  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"NAME"), Col(u"AMT")};
  ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
  EXPECT_EQ(grid->Columns()[2].m_valueIndex, kAmt);
  ds_->put_SortExpr(CComBSTR(u"-AMT"));
  ds_->put_DataID(CComBSTR(u"/rows"));
  ds_->Reset();
  EXPECT_TRUE(grid->Loading());
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        LONG status = 0;
        ds_->get_Status(&status);
        return status != 3;
      },
      10s));
  EXPECT_FALSE(grid->Loading());
  EXPECT_TRUE(grid->DataSetReady());
  EXPECT_EQ(grid->Columns()[2].m_valueIndex, 3);  // bound again to the new layout
  EXPECT_EQ(grid->SortColumn(), 2);
  EXPECT_TRUE(grid->SortDescending());
  EXPECT_EQ(grid->GetRowCount(), 2);
  // The page goes while its loop still runs, so the download's last notices find it.
  grid_.Release();
  plat::web::ClosePage(&page_);
  loop.PumpUntil([] { return false; }, 200ms);
}

TEST_F(GridNotices, SortExprNamesOneColumnExactly) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"AMT")};
  Put(u"DataID", CComVariant(u"ds"));
  struct Case {
    const char16_t* expr;
    int column;
    bool descending;
  };
  const Case cases[] = {
      {u"-AMT", 1, true},     {u"+AMT", 1, false}, {u" AMT", 1, false},
      {u"AMT", 1, false},     {u"amt", -1, false},  // case-sensitive
      {u"ID,AMT", -1, false}, {u"", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.expr));
    ds_->put_SortExpr(CComBSTR(c.expr));
    grid->OnLoadCompleted(1, 3);
    EXPECT_EQ(grid->SortColumn(), c.column);
    EXPECT_EQ(grid->SortDescending(), c.descending);
  }
}

TEST_F(GridNotices, TheCurrentRowAndItsMarkFollowTheDataset) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID")};
  Put(u"DataID", CComVariant(u"ds"));
  ds_->put_RowPosition(2);
  EXPECT_EQ(grid->CurrentRow(), 1);
  EXPECT_EQ(grid->GetRowMark(1), 1);
  EXPECT_EQ(grid->SelectedRows(), std::vector<LONG>{1});
  ds_->put_RowPosition(3);
  EXPECT_EQ(grid->GetRowMark(1), 0);
  EXPECT_EQ(grid->GetRowMark(2), 1);

  // While script holds Redraw off the grid stays; Redraw on re-reads the position.
  Put(u"Redraw", CComVariant(false));
  ds_->put_RowPosition(1);
  EXPECT_EQ(grid->CurrentRow(), 2);
  Put(u"Redraw", CComVariant(true));
  EXPECT_EQ(grid->CurrentRow(), 0);

  // A row status change leaves the current row and its mark.
  grid->OnRowStatChanged(1, 1);
  EXPECT_EQ(grid->CurrentRow(), 0);
  EXPECT_EQ(grid->GetRowMark(0), 1);
}

TEST_F(GridNotices, InsertsAndDeletesReportTheCurrentCell) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"NAME")};
  Put(u"DataID", CComVariant(u"ds"));
  ds_->put_RowPosition(1);
  Put(u"ColSelect", CComVariant(true));
  script_->Clear();
  ds_->InsertRow(1);
  ds_->DeleteRow(1);
  std::vector<DISPID> ids = script_->ids();
  EXPECT_GE(std::count(ids.begin(), ids.end(), GRIDEVENT_OnColumnPosChanged), 2);
  EXPECT_EQ(Text(script_->calls().back().args[1]), u"ID");
  EXPECT_EQ(grid->CurrentRow(), grid->GetRowPosition());  // the row position read again
}

TEST_F(GridNotices, DatasetAccessUsesZeroBasedRows) {
  CLuGridU* grid = MakeGrid();
  // Without a dataset.
  EXPECT_EQ(grid->GetRowPosition(), -1);
  EXPECT_EQ(grid->GetRowCount(), 0);
  EXPECT_EQ(grid->SetRowMark(0, 1), 1);
  EXPECT_EQ(grid->BindColumnsToDataSet(), 1);
  CComVariant avg(LONG{7});
  grid->GetAvg(kQty, 0, 2, &avg);
  EXPECT_EQ(avg.vt, VT_R8);
  EXPECT_EQ(avg.dblVal, 0.0);
  CComVariant untouched(LONG{7});
  grid->GetColumnValue(0, kName, &untouched);
  EXPECT_EQ(untouched.lVal, 7);

  Put(u"DataID", CComVariant(u"ds"));
  ds_->put_RowPosition(1);
  EXPECT_EQ(grid->GetRowPosition(), 0);
  EXPECT_EQ(grid->GetRowCount(), 3);
  CComVariant name;
  grid->GetColumnValue(0, kName, &name);
  EXPECT_EQ(Text(name), u"Kim");
  CComVariant sum;
  grid->GetSum(kQty, 0, 2, &sum);
  ASSERT_EQ(ChangeVariantType(&sum, VT_I4), S_OK);
  EXPECT_EQ(sum.lVal, 6);
  grid->GetAvg(0, 0, 2, &avg);
  EXPECT_EQ(avg.dblVal, 0.0);  // no column
  EXPECT_EQ(grid->GetRealCount(0, 2), 3);
  EXPECT_EQ(grid->SetRowPosition(2), S_OK);
  EXPECT_EQ(grid->CurrentRow(), 2);
}

TEST_F(GridNotices, RunModeComesFromTheSite) {
  CLuGridU* grid = MakeGrid();
  EXPECT_TRUE(grid->UserMode());  // every page runs its controls
  grid_element_->Site().SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  EXPECT_FALSE(grid->UserMode());  // a design tool's site
  auto lone = plat::MakeComObject<CLuGridU>();
  EXPECT_FALSE(lone->UserMode());  // no site, no answer: design mode
}

TEST_F(GridNotices, AnImageSetLoadErrorLetsTheLinkGo) {
  CLuGridU* grid = MakeGrid();
  EXPECT_EQ(grid->OnImageSetLoadError(2), S_OK);
  EXPECT_EQ(grid->OnImageSetLoadError(2), S_OK);  // nothing left to let go
  grid->OnLoadCompleted(2, 0);
  EXPECT_TRUE(grid->ImageSetReady());
}

}  // namespace
}  // namespace gridtest
