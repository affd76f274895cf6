// Field expressions of the report: a footer sum(amount * 2) over 100,000 rows against
// SQLite's SELECT SUM(amount*2) over the same values (through platform/db), a 10-token item
// expression on every row, compiled once, against reading the same column alone, and the
// cold compile per evaluation beside the cached one. Beside them, a band of five item texts
// a row and an expression over a column of number texts, each against the tree walk alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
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
    t.AddColumn(plat::CComBSTR(u"code"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    for (int i = 0; i < kRows; ++i) {
      const std::string line =
          std::to_string(i % 97) + "," + std::to_string(Amount(i)) + "," + std::to_string(i % 31);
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

// The item texts of a band, each asked for at every row.
constexpr std::u16string_view kBandExprs[] = {u"qty * 2", u"amount / 4", u"qty + amount",
                                              u"amount * 1.5 - 1", u"qty > 50"};

template <bool kTree>
void BandExprs(benchmark::State& state) {
  IDataSetU* ds = DataSet();
  CRepExprCache cache;
  CRepVariant check;
  cache.Get(kBandExprs[0]).Evaluate(ds, nullptr, 5, 0, &check);
  if (check.vt != VT_I4 || check.lVal != 10) state.SkipWithError("qty * 2 is not 10");
  for (auto _ : state) {
    for (LONG row = 0; row < kRows; ++row) {
      for (std::u16string_view text : kBandExprs) {
        CRepVariant v;
        if (kTree) {
          cache.Get(text).EvaluateTree(ds, nullptr, row, 0, &v);
        } else {
          cache.Get(text).Evaluate(ds, nullptr, row, 0, &v);
        }
        benchmark::DoNotOptimize(v.lVal);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * std::size(kBandExprs));
}
void BM_BandExprs(benchmark::State& state) { BandExprs<false>(state); }
void BM_BandExprsTree(benchmark::State& state) { BandExprs<true>(state); }

// A column of number texts: the program reads a text and hands the row to the tree walk.
template <bool kTree>
void TextColumnExpr(benchmark::State& state) {
  IDataSetU* ds = DataSet();
  const CRepExpr expr(u"code * 2 + 1");
  CRepVariant check;
  expr.Evaluate(ds, nullptr, 5, 0, &check);
  if (check.vt != VT_I4 || check.lVal != 11) state.SkipWithError("code * 2 + 1 is not 11");
  for (auto _ : state) {
    for (LONG row = 0; row < kRows; ++row) {
      CRepVariant v;
      if (kTree) {
        expr.EvaluateTree(ds, nullptr, row, 0, &v);
      } else {
        expr.Evaluate(ds, nullptr, row, 0, &v);
      }
      benchmark::DoNotOptimize(v.lVal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_TextColumnExpr(benchmark::State& state) { TextColumnExpr<false>(state); }
void BM_TextColumnExprTree(benchmark::State& state) { TextColumnExpr<true>(state); }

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
BENCHMARK(BM_BandExprs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandExprsTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextColumnExpr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextColumnExprTree)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const char* kPairs[][3] = {
      {"BM_FooterSum", "BM_SqliteSum", "goal <= 10"},
      {"BM_ItemExprCached", "BM_ColumnValue", "goal <= 3"},
      {"BM_ItemExprCold", "BM_ItemExprCached", "cold compile per evaluation"},
      {"BM_BandExprs", "BM_BandExprsTree", "five texts a row, program against tree walk"},
      {"BM_TextColumnExpr", "BM_TextColumnExprTree", "text cells handed back to the tree walk"},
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
