// A logical dataset rebuilt as the pivot of its source: columns, rows, the notices of the
// rebuild, and the rebuilds that the source's notices start.
#include <gtest/gtest.h>

#include "dataset/control/tests/dataset_fixture.h"

using namespace dstest;

namespace {

struct PivotPage {
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  CComPtr<CLuDataSetU> source = Add(u"src");
  CComPtr<CLuDataSetU> pivot = Add(u"pivot");
  Log log;
  CComPtr<testkit::RecordingScriptSink> script;

  explicit PivotPage(std::u16string_view group_expr) {
    auto& t = source->Table();
    t.AddConstColumn(CComBSTR(u"K"), u"k0");
    t.AddColumn(CComBSTR(u"DEPT"), CDataTable::kTypeString, 0, 10, 0);
    t.AddColumn(CComBSTR(u"QTR"), CDataTable::kTypeString, 0, 4, 0);
    t.AddColumn(CComBSTR(u"AMT"), CDataTable::kTypeDecimal, 0, 12, 2);
    pivot->put_Logical(-1);
    pivot->put_GroupExpr(CComBSTR(group_expr));
    pivot->put_DataID(CComBSTR(u"src"));
    script = AdviseScript(pivot.get(), &log);
  }
  CComPtr<CLuDataSetU> Add(std::u16string_view id) {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    document.AddElement(u"OBJECT", {{u"id", id}}).SetObject(static_cast<IDataSetU*>(ds.get()));
    ds->SetClientSite(&site);
    return ds;
  }
  void Rows(std::initializer_list<const char16_t*> lines) { AddRows(source.get(), lines); }
  // "id[:type]" per column, then one "a|b|c" line per row.
  std::vector<std::string> Dump() {
    std::vector<std::string> out;
    LONG columns = 0, rows = 0;
    pivot->get_CountColumn(&columns);
    pivot->get_CountRow(&rows);
    std::string head;
    for (LONG c = 1; c <= columns; ++c) {
      CComBSTR id;
      LONG kind = 0, type = 0;
      pivot->get_ColumnID(c, &id);
      pivot->get_ColumnProp(c, &kind);
      pivot->get_ColumnType(c, &type);
      head += (c > 1 ? " " : "") + Narrow(id.view());
      if (kind == CDataTable::kKindConstant) {
        CComBSTR value;
        pivot->get_ConstString(c, &value);
        head += "=" + Narrow(value.view());
      } else {
        head += ":" + std::to_string(type);
      }
    }
    out.push_back(head);
    for (LONG r = 1; r <= rows; ++r) {
      std::string line;
      for (LONG c = 1; c <= columns; ++c)
        line += (c > 1 ? "|" : "") + Narrow(Cell(pivot.get(), r, c));
      out.push_back(line);
    }
    return out;
  }
};

TEST(DataSetLogical, PivotOfTheSource) {
  PivotPage p(u"DEPT, QTR, AMT");
  p.Rows({u"A,Q2,20", u"A,Q1,10", u"B,Q1,5"});
  ASSERT_EQ(p.pivot->Reset(), S_OK);
  EXPECT_EQ(p.Dump(),
            (std::vector<std::string>{"K=k0 xkeyname_1=Q1 xkeyname_2=Q2 DEPT:1 AMT_1:3 AMT_2:3",
                                      "k0|Q1|Q2|A|10|20", "k0|Q1|Q2|B|5|0"}));
  EXPECT_EQ(p.log, (Log{"E OnLoadStarted", "E OnRowPosChanged(0)", "E OnLayoutChanged(6)",
                        "E OnLoadCompleted(2)", "E OnRowPosChanged(1)"}));
  LONG status = 0, status_row = 0, level = -1;
  p.pivot->get_Status(&status);
  p.pivot->get_RowStatus(1, &status_row);
  p.pivot->get_RowLevel(1, &level);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(status_row, 4);
  EXPECT_EQ(level, 0);
}

TEST(DataSetLogical, RowsFollowRunsOfEqualKeys) {
  struct Case {
    const char* name;
    std::u16string_view expr;
    std::initializer_list<const char16_t*> rows;
    std::vector<std::string> dump;
  };
  const Case cases[] = {
      {"unsorted keys",
       u"DEPT,QTR,AMT",
       {u"A,Q1,1", u"B,Q1,2", u"A,Q1,3"},
       {"K=k0 xkeyname_1=Q1 DEPT:1 AMT_1:3", "k0|Q1|A|1", "k0|Q1|B|2", "k0|Q1|A|3"}},
      {"leading empty keys write nothing",
       u"DEPT,QTR,AMT",
       {u",Q1,1", u"A,Q1,2"},
       {"K=k0 xkeyname_1=Q1 DEPT:1 AMT_1:3", "k0|Q1|A|2"}},
      {"later row of a group value wins",
       u"DEPT,QTR,AMT",
       {u"A,Q1,1", u"A,Q1,2"},
       {"K=k0 xkeyname_1=Q1 DEPT:1 AMT_1:3", "k0|Q1|A|2"}},
      {"only empty group texts", u"DEPT,QTR,AMT", {u"A,,1"}, {"K=k0"}},
      {"no group column", u"DEPT,NOPE,AMT", {u"A,Q1,1"}, {"K=k0"}},
      {"two parts", u"DEPT,QTR", {u"A,Q1,1"}, {"K=k0"}},
      {"missing key and value",
       u"DEPT:X,QTR,AMT:Y",
       {u"A,Q1,1"},
       {"K=k0 xkeyname_1=Q1 DEPT:1 X:1 AMT_1:3", "k0|Q1|A||1"}},
      {"constant key has no column",
       u"K:DEPT,QTR,AMT",
       {u"A,Q1,1"},
       {"K=k0 xkeyname_1=Q1 DEPT:1 AMT_1:3", "k0|Q1|A|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PivotPage p(c.expr);
    p.Rows(c.rows);
    p.pivot->Reset();
    EXPECT_EQ(p.Dump(), c.dump);
    EXPECT_EQ(p.log.back().rfind("E OnLoadCompleted", 0) == 0 ||
                  p.log.back().rfind("E OnRowPosChanged(1)", 0) == 0,
              true);
  }
}

TEST(DataSetLogical, SortAndSubtotalsAfterTheRebuild) {
  PivotPage p(u"DEPT,QTR,AMT");
  p.pivot->put_SortExpr(CComBSTR(u"-DEPT"));
  p.pivot->put_SubsumExpr(CComBSTR(u"total"));
  p.Rows({u"A,Q1,1", u"B,Q1,2", u"B,Q2,4"});
  p.pivot->Reset();
  EXPECT_EQ(p.Dump(),
            (std::vector<std::string>{"K=k0 xkeyname_1=Q1 xkeyname_2=Q2 DEPT:1 AMT_1:3 AMT_2:3",
                                      "k0|Q1|Q2|B|2|4", "k0|Q1|Q2|A|1|0", "k0|Q1|Q2||3|4"}));
}

TEST(DataSetLogical, SourceNoticesStartARebuild) {
  PivotPage p(u"DEPT,QTR,AMT");
  p.Rows({u"A,Q1,1"});
  auto started = [&] { return std::count(p.log.begin(), p.log.end(), "E OnLoadStarted"); };
  // A completed load of the source rebuilds the pivot once; a changed row set again.
  ASSERT_EQ(Load(p.source.get(), ImageOf({u"1,x,1"})), S_OK);
  EXPECT_EQ(started(), 1);
  EXPECT_EQ(p.Dump(), (std::vector<std::string>{""}));  // DEPT is gone from the source
  p.source->ClearData();
  EXPECT_EQ(started(), 2);
}

}  // namespace
