// Sorting and summing the dataset's data table against plain baselines on the same data:
// std::stable_sort of a vector of structs on the same keys, SQLite's ORDER BY over an
// in-memory table (when built with SQLite), and a plain loop over the doubles for Sum. The
// final lines print the table's time over each baseline's, and what one row costs.
//
// Memory: a row is one record of the table's row size (12-byte header plus each cell at its
// declared size: a STRING(n) cell takes (n / 2) * 4 + 4 bytes whatever it holds), plus the
// allocator's overhead and one pointer in the row list. For the table below (STRING(20),
// INT, DECIMAL, STRING(50), DATE) that is 12 + 44 + 4 + 8 + 104 + 20 = 192 bytes of record;
// glibc's malloc makes it 208 and the list pointer 216: about 216 MB per million rows, of
// which the texts actually stored ("C" and two letters, 21 characters) use under a third.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

#ifdef PLEXO_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kRows = 1000000;

struct Source {
  int32_t qty;
  std::u16string code;  // few distinct values: many equal keys
  double amount;
};

std::vector<Source> MakeSource() {
  std::mt19937 rng(12345);
  std::vector<Source> rows(kRows);
  for (auto& r : rows) {
    r.qty = static_cast<int32_t>(rng() % 1000);
    r.code = std::u16string(u"C") + std::u16string(1, static_cast<char16_t>(u'A' + rng() % 26)) +
             std::u16string(1, static_cast<char16_t>(u'a' + rng() % 26));
    r.amount = static_cast<double>(rng() % 1000000) / 100.0;
  }
  return rows;
}

const std::vector<Source>& SourceRows() {
  static const std::vector<Source> rows = MakeSource();
  return rows;
}

// The table under test, with access to its row order so that every iteration sorts the
// same shuffled rows.
class BenchTable : public CDataTable {
 public:
  BenchTable() {
    AddCol(u"code", kTypeString, 20);
    AddCol(u"qty", kTypeInt, 0);
    AddCol(u"amount", kTypeDecimal, 12, 2);
    AddCol(u"name", kTypeString, 50);
    AddCol(u"day", kTypeDate, 0);
    const auto& src = SourceRows();
    for (int i = 0; i < kRows; ++i) {
      AppendRow(nullptr, kRowNormal, 0);
      WriteCellText(rows_[i], 0, src[i].code.c_str());
      WriteCellInt(rows_[i], 1, src[i].qty);
      WriteCellDouble(rows_[i], 2, src[i].amount);
      WriteCellText(rows_[i], 3, u"payload text of a row");
      WriteCellText(rows_[i], 4, u"20240101");
    }
    original_ = rows_;
  }
  void RestoreOrder() { rows_ = original_; }
  void SortBy(std::initializer_list<std::pair<const char16_t*, int>> keys) {
    ClearIndex();
    for (const auto& [id, direction] : keys) {
      plat::CComBSTR name(id);
      AddIndex(name, direction);
    }
  }
  size_t BytesPerRow() {
    return malloc_usable_size(rows_.empty() ? nullptr : rows_[0]) + sizeof(size_t) + sizeof(BYTE*);
  }

 private:
  void AddCol(const char16_t* id, int type, int size, int decimals = 0) {
    plat::CComBSTR name(id);
    AddColumn(name, type, kKindNormal, size, decimals);
  }
  RowList original_;
};

BenchTable& Table() {
  static BenchTable* table = new BenchTable();
  return *table;
}

void SortTable(benchmark::State& state,
               std::initializer_list<std::pair<const char16_t*, int>> keys) {
  BenchTable& t = Table();
  t.SortBy(keys);
  for (auto _ : state) {
    state.PauseTiming();
    t.RestoreOrder();
    state.ResumeTiming();
    benchmark::DoNotOptimize(t.Sort());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["bytes_per_row"] = static_cast<double>(t.BytesPerRow());
}

void BM_TableSortOneKey(benchmark::State& state) { SortTable(state, {{u"qty", 1}}); }
void BM_TableSortThreeKeys(benchmark::State& state) {
  SortTable(state, {{u"code", 1}, {u"qty", -1}, {u"amount", 1}});
}

// The same keys on plain structs: what the comparisons cost without the table around them.
void StableSortStructs(benchmark::State& state, bool three) {
  const auto& src = SourceRows();
  std::vector<const Source*> order;
  for (const auto& r : src) order.push_back(&r);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<const Source*> rows = order;
    state.ResumeTiming();
    std::stable_sort(rows.begin(), rows.end(), [three](const Source* a, const Source* b) {
      if (!three) return a->qty < b->qty;
      if (int c = a->code.compare(b->code)) return c < 0;
      if (a->qty != b->qty) return a->qty > b->qty;
      return a->amount < b->amount;
    });
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StableSortOneKey(benchmark::State& state) { StableSortStructs(state, false); }
void BM_StableSortThreeKeys(benchmark::State& state) { StableSortStructs(state, true); }

#ifdef PLEXO_HAVE_SQLITE
sqlite3* Database() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    sqlite3_exec(d, "CREATE TABLE t(code TEXT, qty INTEGER, amount REAL)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO t VALUES(?,?,?)", -1, &insert, nullptr);
    for (const auto& r : SourceRows()) {
      sqlite3_bind_text16(insert, 1, r.code.data(), static_cast<int>(r.code.size() * 2),
                          SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, r.qty);
      sqlite3_bind_double(insert, 3, r.amount);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

void SqliteOrderBy(benchmark::State& state, const char* sql) {
  sqlite3* db = Database();
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
    int64_t n = 0;
    while (sqlite3_step(select) == SQLITE_ROW) n += sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteOrderByOneKey(benchmark::State& state) {
  SqliteOrderBy(state, "SELECT rowid FROM t ORDER BY qty");
}
void BM_SqliteOrderByThreeKeys(benchmark::State& state) {
  SqliteOrderBy(state, "SELECT rowid FROM t ORDER BY code, qty DESC, amount");
}
#endif

void BM_TableSum(benchmark::State& state) {
  BenchTable& t = Table();
  t.RestoreOrder();
  plat::CComVariant v;
  for (auto _ : state) {
    t.Sum(2, 0, kRows, &v);
    benchmark::DoNotOptimize(v.dblVal);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainLoopSum(benchmark::State& state) {
  std::vector<double> amounts;
  for (const auto& r : SourceRows()) amounts.push_back(r.amount);
  for (auto _ : state) {
    double total = 0;
    for (double a : amounts) total += a;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_TableSortOneKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOneKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSortThreeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortThreeKeys)->Unit(benchmark::kMillisecond);
#ifdef PLEXO_HAVE_SQLITE
BENCHMARK(BM_SqliteOrderByOneKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteOrderByThreeKeys)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_TableSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopSum)->Unit(benchmark::kMillisecond);

// Keeps each run's time so that the ratios can be printed at the end.
void PrintRatios(const plexo_bench::RatioReporter& r) {
  const char* kPairs[][2] = {
      {"BM_TableSortOneKey", "BM_StableSortOneKey"},
      {"BM_TableSortThreeKeys", "BM_StableSortThreeKeys"},
      {"BM_TableSortOneKey", "BM_SqliteOrderByOneKey"},
      {"BM_TableSortThreeKeys", "BM_SqliteOrderByThreeKeys"},
      {"BM_TableSum", "BM_PlainLoopSum"},
  };
  for (const auto& pair : kPairs) {
    const double a = r.Time(pair[0]);
    const double b = r.Time(pair[1]);
    if (a <= 0 || b <= 0) continue;
    std::printf("ratio %s / %s: %.2f\n", pair[0], pair[1], a / b);
  }
  std::printf("table row: %d bytes of record, %zu bytes with allocator and list pointer\n",
              Table().RowSize(), Table().BytesPerRow());
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
