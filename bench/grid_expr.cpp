// The grid's attribute expressions over a real dataset control of 1M rows, filled through
// IDataSetUBuf::SetBuffer2 from a buffer image: {price*qty} evaluated for every row against
// a plain loop reading the same two columns through IDataSetU::get_ColumnValue (goal <= 2x),
// and {price*qty+a}, walked token by token, against a loop reading three columns;
// {sum(a*b)} against that loop and SQLite's SELECT sum(a*b) over the same rows in memory
// (goal <= 2x the loop, faster than SQLite); and the parse of a Format of 1,000 columns with
// 500 distinct expressions and a 100-key crosstab against one twice that size (goal <= 2.2),
// under the page host's allocator settings.
#include "grid/expr/grid_expr.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/format/format_parser.h"
#include "platform/com/bstr.h"
#include "support/large_block.h"

namespace {

constexpr LONG kRows = 1000000;
constexpr LONG kPrice = 1, kQty = 2, kA = 3, kB = 4;

plat::CComPtr<CLuDataSetU> MakeRows() {
  auto source = plat::MakeComObject<CLuDataSetU>();
  auto& t = source->Table();
  for (const char16_t* name : {u"price", u"qty", u"a", u"b"}) {
    plat::CComBSTR id(name);
    t.AddColumn(id, CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
  }
  for (LONG r = 0; r < kRows; ++r) {
    const std::string line = std::to_string(r % 1000) + "," + std::to_string(r % 7) + "," +
                             std::to_string(r % 100) + "," + std::to_string(r % 13);
    t.AppendRow(std::u16string(line.begin(), line.end()).c_str(), CDataTable::kRowNormal, 0);
  }
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &rows);
  auto target = plat::MakeComObject<CLuDataSetU>();
  static_cast<IDataSetUBuf*>(target.get())->SetBuffer2(size, data);
  CoTaskMemFree(data);
  return target;
}

IDataSetU* Rows() {
  static plat::CComPtr<CLuDataSetU> rows = MakeRows();
  return rows.get();
}

// An expression over every row of the bound dataset; {price*qty} is one operator between two
// columns, {price*qty+a} is walked token by token. Each is checked before timing against the
// values the rows were made from.
void RowExpression(benchmark::State& state, const char16_t* text, bool plus_a) {
  IDataSetU* ds = Rows();
  CGridExpr expr(text);
  expr.Bind(ds);  // as the grid binds its expressions to its dataset
  plat::CComVariant out;
  for (LONG r : {0, 1, 6, 999, 1234, kRows - 1}) {
    expr.Evaluate(ds, nullptr, r, 0, 0, &out, 0);
    const LONG expected = (r % 1000) * (r % 7) + (plus_a ? r % 100 : 0);
    if (out.vt != VT_I4 || out.lVal != expected) {
      state.SkipWithError("the expression does not give the rows' values");
      return;
    }
  }
  long long check = 0;
  for (auto _ : state) {
    for (LONG r = 0; r < kRows; ++r) {
      expr.Evaluate(ds, nullptr, r, 0, 0, &out, 0);
      check += out.lVal;
    }
  }
  benchmark::DoNotOptimize(check);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RowExpression(benchmark::State& state) { RowExpression(state, u"{price*qty}", false); }
BENCHMARK(BM_RowExpression)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_RowWalk(benchmark::State& state) { RowExpression(state, u"{price*qty+a}", true); }
BENCHMARK(BM_RowWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Reads the columns of every row through get_ColumnValue (third: 0 for none) and sums
// first * second + third.
long long LoopProducts(IDataSetU* ds, LONG first, LONG second, LONG third = 0) {
  long long total = 0;
  plat::CComVariant x, y, z;
  for (LONG r = 1; r <= kRows; ++r) {
    VariantClear(&x);
    VariantClear(&y);
    ds->get_ColumnValue(r, first, &x);
    ds->get_ColumnValue(r, second, &y);
    total += static_cast<long long>(x.lVal) * y.lVal;
    if (third > 0) {
      VariantClear(&z);
      ds->get_ColumnValue(r, third, &z);
      total += z.lVal;
    }
  }
  return total;
}

void BM_RowLoop(benchmark::State& state) {
  IDataSetU* ds = Rows();
  for (auto _ : state) benchmark::DoNotOptimize(LoopProducts(ds, kPrice, kQty));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_RowLoopThree(benchmark::State& state) {
  IDataSetU* ds = Rows();
  for (auto _ : state) benchmark::DoNotOptimize(LoopProducts(ds, kPrice, kQty, kA));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowLoopThree)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SumExpression(benchmark::State& state) {
  IDataSetU* ds = Rows();
  CGridExpr expr(u"{sum(a*b)}");
  expr.Bind(ds);
  plat::CComVariant out;
  for (auto _ : state) {
    expr.Evaluate(ds, nullptr, 0, 0, 0, &out, 0);
    benchmark::DoNotOptimize(out.lVal);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SumExpression)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SumLoop(benchmark::State& state) {
  IDataSetU* ds = Rows();
  for (auto _ : state) benchmark::DoNotOptimize(LoopProducts(ds, kA, kB));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SumLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SumSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t(a INTEGER, b INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
  for (LONG r = 0; r < kRows; ++r) {
    sqlite3_bind_int(insert, 1, r % 100);
    sqlite3_bind_int(insert, 2, r % 13);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* sum = nullptr;
  sqlite3_prepare_v2(db, "SELECT sum(a*b) FROM t", -1, &sum, nullptr);
  for (auto _ : state) {
    sqlite3_step(sum);
    benchmark::DoNotOptimize(sqlite3_column_int64(sum, 0));
    sqlite3_reset(sum);
  }
  sqlite3_finalize(sum);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SumSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// A dataset whose 100 key columns the crosstab block reads.
plat::CComPtr<CLuDataSetU> KeyColumns() {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  for (int k = 1; k <= 100; ++k) {
    const std::string name = "xkeyname_" + std::to_string(k);
    plat::CComBSTR id(std::u16string(name.begin(), name.end()));
    ds->Table().AddColumn(id, CDataTable::kTypeString, CDataTable::kKindNormal, 10, 0);
  }
  return ds;
}

// scale 1: 900 plain columns with 500 distinct expressions, and a crosstab block of one
// column repeated for 100 keys (1,000 columns); scale 2 doubles all of it (two blocks).
std::u16string FormatText(int scale) {
  std::string s;
  const int plain = 900 * scale;
  for (int c = 0; c < plain; ++c) {
    s += "<C>id=C" + std::to_string(c) + " title='Column " + std::to_string(c) + "' width=80";
    s += " value={q" + std::to_string(c % (500 * scale)) + " * 2 + p}";
    s += " bgcolor=@warn align=right</C>";
  }
  for (int b = 0; b < scale; ++b) {
    s += "<R><C>id=AMT" + std::to_string(b) + "_$$ title=$xkeyname_$$ value={AMT_$$ * " +
         std::to_string(b + 2) + "}</C></R>";
  }
  return std::u16string(s.begin(), s.end());
}

void BM_ParseFormat(benchmark::State& state) {
  // Parsed under the page host's allocator settings, as a grid on a page parses its Format:
  // otherwise each parse's columns would start on pages trimmed back after the last one's,
  // and the line would measure the system's first touch of them instead of the parse.
  support::KeepHeapWhole();
  static plat::CComPtr<CLuDataSetU> keys = KeyColumns();
  const int scale = static_cast<int>(state.range(0));
  const std::u16string text = FormatText(scale);
  {
    // Checked before timing: every plain column, and the block once per key.
    CColumnModel model;
    ParseColumnFormat(text, keys.get(), &model);
    const auto& c = model.m_columns;
    const size_t expected = static_cast<size_t>(1000 * scale);
    if (c.size() != expected || c[900 * static_cast<size_t>(scale)].m_id != u"AMT0_1" ||
        c.back().m_title != u"xkeyname_100" || c.front().m_valueKind != SOURCE_EXPR) {
      state.SkipWithError("the Format parse does not give its columns");
      return;
    }
  }
  size_t columns = 0;
  for (auto _ : state) {
    // Another text parsed first, untimed: the parser keeps the last text it cut into items,
    // and each timed parse is to cut its text anew, as the first grid with a Format does.
    state.PauseTiming();
    {
      CColumnModel other;
      ParseColumnFormat(u"<C>id=x</C>", nullptr, &other);
    }
    state.ResumeTiming();
    CColumnModel model;
    ParseColumnFormat(text, keys.get(), &model);
    columns = model.m_columns.size();
  }
  state.counters["columns"] = static_cast<double>(columns);
}
BENCHMARK(BM_ParseFormat)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const double row = r.Time("BM_RowExpression/iterations:1/repeats:3");
    const double loop = r.Time("BM_RowLoop/iterations:1/repeats:3");
    const double walk = r.Time("BM_RowWalk/iterations:1/repeats:3");
    const double loop_three = r.Time("BM_RowLoopThree/iterations:1/repeats:3");
    const double sum = r.Time("BM_SumExpression/iterations:1/repeats:3");
    const double sum_loop = r.Time("BM_SumLoop/iterations:1/repeats:3");
    const double sqlite = r.Time("BM_SumSqlite/iterations:1/repeats:3");
    // The parse is single-threaded: its CPU time is its cost, the waits for a core are not.
    const double one = r.CpuTime("BM_ParseFormat/1/repeats:3");
    const double two = r.CpuTime("BM_ParseFormat/2/repeats:3");
    std::printf("{price*qty} per row vs the loop:   %.2fx (goal <= 2)\n", loop ? row / loop : 0);
    std::printf("{price*qty+a} per row vs the loop: %.2fx (goal <= 2)\n",
                loop_three ? walk / loop_three : 0);
    std::printf("{sum(a*b)} vs the loop:            %.2fx (goal <= 2)\n",
                sum_loop ? sum / sum_loop : 0);
    std::printf("{sum(a*b)} vs SQLite sum(a*b):     %.2fx (goal < 1)\n", sqlite ? sum / sqlite : 0);
    std::printf("Format parse, twice the size:      %.2fx (goal <= 2.2)\n", one ? two / one : 0);
  });
}
