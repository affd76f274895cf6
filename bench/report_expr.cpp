// Field expressions of the report: a footer sum(amount * 2) over 100,000 rows against
// SQLite's SELECT SUM(amount*2) over the same values (through platform/db), a 10-token item
// expression on every row, compiled once, against reading the same column alone, and the
// cold compile per evaluation beside the cached one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"
#include "report/engine/rep_expr.h"

namespace {

constexpr int kRows = 100000;
// A view, as the renderer passes its item texts: the loop measures no length count.
constexpr std::u16string_view kItemExpr = u"qty * 2 + amount / 4 - 1 > 0";

double Amount(int i) { return (i % 1000) / 4.0; }

CLuDataSetU* DataSet() {
  static plat::CComPtr<CLuDataSetU> ds = [] {
    auto d = plat::MakeComObject<CLuDataSetU>();
    auto& t = d->Table();
    t.AddColumn(plat::CComBSTR(u"qty"), CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
    t.AddColumn(plat::CComBSTR(u"amount"), CDataTable::kTypeDecimal, CDataTable::kKindNormal, 12,
                2);
    for (int i = 0; i < kRows; ++i) {
      const std::string line = std::to_string(i % 97) + "," + std::to_string(Amount(i));
      t.AppendRow(std::u16string(line.begin(), line.end()).c_str(), CDataTable::kRowNormal, 0);
    }
    return d;
  }();
  return ds.get();
}

struct Sqlite {
  plat::db::Connection connection;
  std::string dir;
  std::string path;
  Sqlite() {
    char folder[] = "/tmp/plexo-bench-report-XXXXXX";
    if (mkdtemp(folder)) dir = folder;
    plat::settings::Set(plat::db::kFolderSetting, dir);
    path = dir + "/sum.db";
    if (FAILED(connection.Open(u"Data Source=sum.db", u"", u"")))
      std::fprintf(stderr, "the database could not be opened\n");
    Run(u"CREATE TABLE t (amount REAL)");
    connection.BeginTrans();
    plat::db::Command insert;
    insert.putref_ActiveConnection(connection);
    insert.put_CommandText(u"INSERT INTO t VALUES (?)");
    for (int i = 0; i < kRows; ++i) {
      insert.ClearParameters();
      plat::db::Parameter p;
      p.type = plat::db::adDouble;
      p.value = plat::CComVariant(Amount(i));
      insert.AppendParameter(std::move(p));
      std::unique_ptr<plat::db::Recordset> none;
      insert.Execute(&none);
    }
    connection.CommitTrans();
  }
  ~Sqlite() {
    connection.Close();
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  void Run(std::u16string sql) {
    plat::db::Command c;
    c.putref_ActiveConnection(connection);
    c.put_CommandText(std::move(sql));
    std::unique_ptr<plat::db::Recordset> none;
    c.Execute(&none);
  }
};

void BM_FooterSum(benchmark::State& state) {
  IDataSetU* ds = DataSet();
  const CRepExpr expr(u"sum(amount * 2)");
  for (auto _ : state) {
    CRepVariant v;
    expr.Evaluate(ds, nullptr, 0, 0, &v);
    benchmark::DoNotOptimize(v.dblVal);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteSum(benchmark::State& state) {
  static Sqlite db;
  plat::db::Command sum;
  sum.putref_ActiveConnection(db.connection);
  sum.put_CommandText(u"SELECT SUM(amount*2) FROM t");
  for (auto _ : state) {
    std::unique_ptr<plat::db::Recordset> result;
    sum.Execute(&result);
    benchmark::DoNotOptimize(result.get());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ItemExprCached(benchmark::State& state) {
  IDataSetU* ds = DataSet();
  CRepExprCache cache;
  for (auto _ : state) {
    for (LONG row = 0; row < kRows; ++row) {
      CRepVariant v;
      cache.Get(kItemExpr).Evaluate(ds, nullptr, row, 0, &v);
      benchmark::DoNotOptimize(v.lVal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ItemExprCold(benchmark::State& state) {
  IDataSetU* ds = DataSet();
  for (auto _ : state) {
    for (LONG row = 0; row < kRows; ++row) {
      CRepVariant v;
      CRepExpr(kItemExpr).Evaluate(ds, nullptr, row, 0, &v);
      benchmark::DoNotOptimize(v.lVal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ColumnValue(benchmark::State& state) {
  IDataSetU* ds = DataSet();
  for (auto _ : state) {
    for (LONG row = 1; row <= kRows; ++row) {
      plat::CComVariant v;
      ds->get_ColumnValue(row, 2, &v);
      benchmark::DoNotOptimize(v.dblVal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_FooterSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemExprCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemExprCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnValue)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const char* kPairs[][3] = {
      {"BM_FooterSum", "BM_SqliteSum", "goal <= 10"},
      {"BM_ItemExprCached", "BM_ColumnValue", "goal <= 3"},
      {"BM_ItemExprCold", "BM_ItemExprCached", "cold compile per evaluation"},
  };
  for (const auto& pair : kPairs) {
    const double a = r.Time(pair[0]);
    const double b = r.Time(pair[1]);
    if (a <= 0 || b <= 0) continue;
    std::printf("ratio %s / %s: %.2f (%s)\n", pair[0], pair[1], a / b, pair[2]);
  }
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
