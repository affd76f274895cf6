// The order in which the dataset tells bound controls (S) and script (E) of its changes,
// the vetoes of CanRowPosChange, and the answers of script events.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "dataset/control/tests/dataset_fixture.h"
#include "platform/sys/message_loop.h"

using namespace dstest;

namespace {

struct World {
  CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  Log log;
  CComPtr<FakeBoundControl> sink = plat::MakeComObject<FakeBoundControl>(&log);
  CComPtr<testkit::RecordingScriptSink> script;

  // Rows a, b, c; the first row current.
  World() {
    AddColumns(ds.get());
    AddRows(ds.get(), {u"a,x,1", u"b,y,2", u"c,z,3"});
    ds->SetRowPos(0);
    ds->AddDataSink(sink.get(), 7);
    script = AdviseScript(ds.get(), &log);
  }
};

struct OrderCase {
  const char* name;
  std::function<void(CLuDataSetU*)> setup;
  std::function<void(CLuDataSetU*)> op;
  Log expected;
};

void Nothing(CLuDataSetU*) {}

TEST(DataSetNotify, OrderOfNotificationsPerOperation) {
  const std::string image = ImageOf({u"p,x,1", u"q,y,2"});
  const OrderCase cases[] = {
      {"buffer load",
       Nothing,
       [&](CLuDataSetU* ds) { Load(ds, image); },
       {"S OnLoadStarted", "S OnRowPosChanged(0)", "E OnLoadStarted", "E OnRowPosChanged(0)",
        "S OnLayoutChanged(3)", "E OnLayoutChanged(3)", "S OnLoadCompleted(2)",
        "S OnRowPosChanged(1)", "E OnLoadCompleted(2)", "E OnRowPosChanged(1)"}},
      {"buffer load refused",
       Nothing,
       [&](CLuDataSetU* ds) { Load(ds, image, 'B'); },
       {"S OnLoadStarted", "S OnRowPosChanged(0)", "E OnLoadStarted", "E OnRowPosChanged(0)",
        "S OnLoadCompleted(3)", "E OnLoadError"}},
      {"RowPosition",
       Nothing,
       [](CLuDataSetU* ds) { ds->put_RowPosition(3); },
       {"S CanRowPosChange(1)", "E CanRowPosChange(1)", "S OnRowPosChanged(3)",
        "E OnRowPosChanged(3)"}},
      {"RowPosition 0",
       Nothing,
       [](CLuDataSetU* ds) { ds->put_RowPosition(0); },
       {"S CanRowPosChange(1)", "E CanRowPosChange(1)", "S OnRowPosChanged(0)",
        "E OnRowPosChanged(0)"}},
      {"RowPosition beyond the rows", Nothing, [](CLuDataSetU* ds) { ds->put_RowPosition(4); }, {}},
      {"AddRow",
       Nothing,
       [](CLuDataSetU* ds) { ds->AddRow(); },
       {"S CanRowPosChange(1)", "E CanRowPosChange(1)", "S OnRowPosChanged(4)",
        "E OnRowPosChanged(4)", "S OnRowInserted(4)", "E OnRowInserted(4)"}},
      {"InsertRow",
       Nothing,
       [](CLuDataSetU* ds) { EXPECT_EQ(ds->InsertRow(2), 2); },
       {"S CanRowPosChange(1)", "E CanRowPosChange(1)", "S OnRowPosChanged(2)",
        "E OnRowPosChanged(2)", "S OnRowInserted(2)", "E OnRowInserted(2)"}},
      {"DeleteRow of the current row",
       [](CLuDataSetU* ds) { ds->SetRowPos(1); },
       [](CLuDataSetU* ds) { ds->DeleteRow(2); },
       {"S OnRowPosChanged(2)", "E OnRowPosChanged(2)", "S OnRowDeleted(2)", "E OnRowDeleted(2)"}},
      {"DeleteRow above the current row",
       [](CLuDataSetU* ds) { ds->SetRowPos(2); },
       [](CLuDataSetU* ds) { ds->DeleteRow(1); },
       {"E OnRowPosChanged(2)", "S OnRowPosChanged(2)", "S OnRowDeleted(1)", "E OnRowDeleted(1)"}},
      {"DeleteRow below the current row",
       Nothing,
       [](CLuDataSetU* ds) { ds->DeleteRow(3); },
       {"S OnRowDeleted(3)", "E OnRowDeleted(3)"}},
      {"cell change",
       Nothing,
       [](CLuDataSetU* ds) { ds->put_ColumnString(1, 2, CComBSTR(u"new")); },
       {"S OnColumnChanged(1,2)", "E OnColumnChanged(1,NAME)"}},
      {"constant change",
       [](CLuDataSetU* ds) {
         ds->Table().ClearRows();
         ds->Table().AddConstColumn(CComBSTR(u"K"), u"1");
       },
       [](CLuDataSetU* ds) { ds->put_ConstString(4, CComBSTR(u"2")); },
       {"S OnColumnChanged(0,4)", "E OnColumnChanged(0,K)"}},
      {"Sort",
       [](CLuDataSetU* ds) { ds->put_SortExpr(CComBSTR(u"-ID")); },
       [](CLuDataSetU* ds) { ds->Sort(); },
       {"S OnRowsetChanged", "S OnRowPosChanged(3)", "E OnRowsetChanged", "E OnRowPosChanged(3)"}},
      {"DeleteRow(0) with ViewDeletedRow",
       [](CLuDataSetU* ds) { ds->put_ViewDeletedRow(-1); },
       [](CLuDataSetU* ds) { ds->DeleteRow(0); },
       {"S OnRowsetChanged", "S OnRowPosChanged(1)", "E OnRowsetChanged", "E OnRowPosChanged(1)"}},
      {"DeleteRow(0)",
       Nothing,
       [](CLuDataSetU* ds) { ds->DeleteRow(0); },
       {"S OnRowsetChanged", "S OnRowPosChanged(0)", "E OnRowsetChanged", "E OnRowPosChanged(0)"}},
      {"UndoAll",
       [](CLuDataSetU* ds) { ds->put_ColumnString(2, 2, CComBSTR(u"new")); },
       [](CLuDataSetU* ds) { ds->UndoAll(); },
       {"S OnRowsetChanged", "S OnColumnChanged(1,0)", "E OnRowsetChanged",
        "E OnColumnChanged(1,All)"}},
      {"UndoMarked",
       [](CLuDataSetU* ds) {
         ds->put_ColumnString(2, 2, CComBSTR(u"new"));
         ds->Table().SetRowMark(1, 1);
       },
       [](CLuDataSetU* ds) { ds->UndoMarked(); },
       {"S OnRowsetChanged", "S OnColumnChanged(1,0)", "E OnRowsetChanged",
        "E OnColumnChanged(1,All)"}},
      {"Undo of a changed row",
       [](CLuDataSetU* ds) { ds->put_ColumnString(2, 2, CComBSTR(u"n")); },
       [](CLuDataSetU* ds) { ds->Undo(2); },
       {"S OnColumnChanged(2,0)", "E OnColumnChanged(2,All)"}},
      {"ClearData",
       Nothing,
       [](CLuDataSetU* ds) { ds->ClearData(); },
       {"S OnRowsetChanged", "S OnRowPosChanged(0)", "E OnRowsetChanged", "E OnRowPosChanged(0)"}},
      {"DeleteAll",
       Nothing,
       [](CLuDataSetU* ds) { ds->DeleteAll(); },
       {"S OnRowsetChanged", "S OnRowPosChanged(0)", "E OnRowsetChanged", "E OnRowPosChanged(0)"}},
      {"DeleteAll with ViewDeletedRow",
       [](CLuDataSetU* ds) { ds->put_ViewDeletedRow(-1); },
       [](CLuDataSetU* ds) { ds->DeleteAll(); },
       {"S OnRowsetChanged", "S OnColumnChanged(1,0)", "E OnRowsetChanged",
        "E OnColumnChanged(1,All)"}},
      {"DeleteMarked",
       [](CLuDataSetU* ds) { ds->Table().SetRowMark(1, 1); },
       [](CLuDataSetU* ds) { ds->DeleteMarked(); },
       {"S OnRowsetChanged", "S OnRowPosChanged(1)", "E OnRowsetChanged", "E OnRowPosChanged(1)"}},
      {"ResetStatus keeps the row",
       [](CLuDataSetU* ds) { ds->put_ColumnString(2, 2, CComBSTR(u"n")); },
       [](CLuDataSetU* ds) { ds->ResetStatus(); },
       {"S OnRowsetChanged", "E OnRowsetChanged"}},
      {"ClearAll",
       Nothing,
       [](CLuDataSetU* ds) { ds->ClearAll(); },
       {"S OnLayoutChanged(0)", "E OnLayoutChanged(0)", "S OnRowsetChanged", "E OnRowsetChanged"}},
      {"MarkAll", Nothing, [](CLuDataSetU* ds) { ds->MarkAll(); }, {"S OnRowsetChanged"}},
      {"MarkRows", Nothing, [](CLuDataSetU* ds) { ds->MarkRows(3, 2); }, {"S OnRowsetChanged"}},
      {"ClearAllMark",
       [](CLuDataSetU* ds) { ds->Table().SetRowMark(0, 1); },
       [](CLuDataSetU* ds) { ds->ClearAllMark(); },
       {"S OnRowsetChanged"}},
      {"RowMark",
       Nothing,
       [](CLuDataSetU* ds) { ds->put_RowMark(2, 1); },
       {"S OnRowStatChanged(2)"}},
      {"RowMark unchanged", Nothing, [](CLuDataSetU* ds) { ds->put_RowMark(2, 0); }, {}},
      {"ImportData from no row",
       [](CLuDataSetU* ds) { ds->SetRowPos(-1); },
       [](CLuDataSetU* ds) { ds->ImportData(CComBSTR(u"d,w,4")); },
       {"S OnRowsetChanged", "S OnRowPosChanged(1)", "E OnRowsetChanged", "E OnRowPosChanged(1)"}},
      {"ImportData keeping the row",
       Nothing,
       [](CLuDataSetU* ds) { ds->ImportData(CComBSTR(u"d,w,4")); },
       {"S OnRowsetChanged", "E OnRowsetChanged"}},
      {"Filter",
       [](CLuDataSetU* ds) { ds->put_UseFilter(-1); },
       [](CLuDataSetU* ds) { ds->Filter(); },
       {"E OnFilter(3)", "E OnFilter(2)", "E OnFilter(1)"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.setup(w.ds.get());
    w.log.clear();
    c.op(w.ds.get());
    EXPECT_EQ(w.log, c.expected);
  }
}

TEST(DataSetNotify, FilterMovesRowsByTheScriptAnswer) {
  World w;
  w.ds->put_UseFilter(-1);
  // Row 2 is set aside; the current row (1) stays current.
  w.script->SetHandler(
      DISPID_DataSetEvent_OnFilter, [&](const testkit::RecordingScriptSink::Call& c) {
        w.script->SetAnswer(DISPID_DataSetEvent_OnFilter, CComVariant(c.args[0].lVal != 2));
      });
  w.log.clear();
  w.ds->Filter();
  EXPECT_EQ(w.log, (Log{"E OnFilter(3)", "E OnFilter(2)", "E OnFilter(1)", "S OnRowsetChanged",
                        "S OnRowPosChanged(1)", "E OnRowsetChanged", "E OnRowPosChanged(1)"}));
  LONG rows = 0, filtered = 0;
  w.ds->get_CountRow(&rows);
  w.ds->get_CountFiltered(&filtered);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(Cell(w.ds.get(), -1, 1), u"b");
}

TEST(DataSetNotify, SinkVetoStopsTheMoveBeforeScriptIsAsked) {
  World w;
  Log log2;
  auto second = plat::MakeComObject<FakeBoundControl>(&w.log, "T");
  w.ds->AddDataSink(second.get(), 8);
  w.sink->allow = false;
  w.log.clear();
  w.ds->put_RowPosition(2);
  EXPECT_EQ(w.log, (Log{"S CanRowPosChange(1)"}));
  LONG pos = 0;
  w.ds->get_RowPosition(&pos);
  EXPECT_EQ(pos, 1);

  // AddRow stops before any row is added.
  w.log.clear();
  w.ds->AddRow();
  LONG rows = 0;
  w.ds->get_CountRow(&rows);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(w.log, (Log{"S CanRowPosChange(1)"}));
}

TEST(DataSetNotify, ScriptAnswersOfCanRowPosChange) {
  struct Case {
    const char* name;
    std::vector<CComVariant> answers;  // one per script sink
    bool moves;
  };
  const Case cases[] = {
      {"no handler answer", {CComVariant()}, true},
      {"FALSE", {CComVariant(false)}, false},
      {"TRUE", {CComVariant(true)}, true},
      {"last sink wins (TRUE)", {CComVariant(false), CComVariant(true)}, true},
      {"last sink wins (FALSE)", {CComVariant(true), CComVariant(false)}, false},
      {"low 16 bits zero", {CComVariant(LONG{0x10000})}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = plat::MakeComObject<CLuDataSetU>();
    AddColumns(ds.get());
    AddRows(ds.get(), {u"a,x,1", u"b,y,2"});
    ds->SetRowPos(0);
    Log log;
    std::vector<CComPtr<testkit::RecordingScriptSink>> sinks;
    for (const CComVariant& answer : c.answers) {
      sinks.push_back(AdviseScript(ds.get(), &log));
      sinks.back()->SetAnswer(DISPID_DataSetEvent_CanRowPosChange, answer);
    }
    ds->put_RowPosition(2);
    LONG pos = 0;
    ds->get_RowPosition(&pos);
    EXPECT_EQ(pos, c.moves ? 2 : 1);
  }
  // Without any script sink the move is allowed.
  auto ds = plat::MakeComObject<CLuDataSetU>();
  AddColumns(ds.get());
  AddRows(ds.get(), {u"a,x,1", u"b,y,2"});
  ds->put_RowPosition(2);
  LONG pos = 0;
  ds->get_RowPosition(&pos);
  EXPECT_EQ(pos, 2);
}

TEST(DataSetNotify, SinkRegistration) {
  World w;
  // Twice with different component ids: one entry, at the end, with the second id.
  auto other = plat::MakeComObject<FakeBoundControl>(&w.log, "T");
  w.ds->AddDataSink(other.get(), 1);
  w.ds->AddDataSink(w.sink.get(), 9);
  ASSERT_EQ(w.ds->Sinks().size(), 2u);
  EXPECT_EQ(w.ds->Sinks().at(1).sink.get(), static_cast<IDataSetUNotify*>(w.sink.get()));
  EXPECT_EQ(w.ds->Sinks().at(1).com_id, 9u);
  w.log.clear();
  w.ds->MarkAll();
  EXPECT_EQ(w.log, (Log{"T OnRowsetChanged", "S OnRowsetChanged"}));

  // An object without the notify interface is refused and changes nothing.
  auto not_a_sink = plat::MakeComObject<testkit::RecordingScriptSink>(IID_NULL);
  EXPECT_EQ(w.ds->AddDataSink(not_a_sink.get(), 3), E_FAIL);
  EXPECT_EQ(w.ds->AddDataSink(nullptr, 3), E_FAIL);
  EXPECT_EQ(w.ds->Sinks().size(), 2u);
  EXPECT_EQ(w.ds->RemoveDataSink(not_a_sink.get()), E_FAIL);

  // Removing an unregistered sink answers S_OK.
  auto stranger = plat::MakeComObject<FakeBoundControl>(nullptr);
  EXPECT_EQ(w.ds->RemoveDataSink(stranger.get()), S_OK);
  EXPECT_EQ(w.ds->RemoveDataSink(other.get()), S_OK);
  EXPECT_EQ(w.ds->Sinks().size(), 1u);
}

TEST(DataSetNotify, SinkThatUnregistersDuringABroadcastDoesNotMakeOthersMissIt) {
  World w;
  auto second = plat::MakeComObject<FakeBoundControl>(&w.log, "T");
  w.ds->AddDataSink(second.get(), 2);
  CLuDataSetU* ds = w.ds.get();
  FakeBoundControl* first = w.sink.get();
  w.sink->hook = [ds, first](const std::string& line) {
    if (line == "S OnRowsetChanged") ds->RemoveDataSink(first);
  };
  w.log.clear();
  w.ds->MarkAll();
  EXPECT_EQ(w.log, (Log{"S OnRowsetChanged", "T OnRowsetChanged"}));
}

TEST(DataSetNotify, SinksRemovedDuringABroadcastLiveUntilItEndsAndAreSkipped) {
  World w;
  auto second = plat::MakeComObject<FakeBoundControl>(&w.log, "T");
  auto third = plat::MakeComObject<FakeBoundControl>(&w.log, "U");
  w.ds->AddDataSink(second.get(), 2);
  w.ds->AddDataSink(third.get(), 3);
  CLuDataSetU* ds = w.ds.get();
  FakeBoundControl* t = second.get();
  FakeBoundControl* u = third.get();
  // The list holds the only references: T, while it is called, removes U and then itself.
  second->hook = [ds, t, u](const std::string& line) {
    if (line != "T OnRowsetChanged") return;
    ds->RemoveDataSink(u);
    ds->RemoveDataSink(t);
  };
  second.Release();
  third.Release();
  w.log.clear();
  w.ds->MarkAll();
  EXPECT_EQ(w.log, (Log{"S OnRowsetChanged", "T OnRowsetChanged"}));
  EXPECT_EQ(w.ds->Sinks().size(), 1u);
  w.log.clear();
  w.ds->ClearAllMark();
  EXPECT_EQ(w.log, (Log{"S OnRowsetChanged"}));
}

TEST(DataSetNotify, HandlerThatMovesThePositionSuppressesTheGuardedNotice) {
  World w;
  w.ds->put_SortExpr(CComBSTR(u"-ID"));
  CLuDataSetU* ds = w.ds.get();
  w.sink->hook = [ds](const std::string& line) {
    if (line == "S OnRowsetChanged") ds->SetRowPos(1);
  };
  w.log.clear();
  w.ds->Sort();
  EXPECT_EQ(w.log, (Log{"S OnRowsetChanged", "E OnRowsetChanged", "E OnRowPosChanged(2)"}));
}

TEST(DataSetNotify, ScriptEventsFromAnotherThreadArePostedToThePageThread) {
  plat::MessageLoop loop;
  World w;
  std::thread worker([&] { w.ds->Events().OnLoadError(); });
  worker.join();
  EXPECT_TRUE(w.log.empty());
  loop.RunPending();
  EXPECT_EQ(w.log, (Log{"E OnLoadError"}));
}

}  // namespace
