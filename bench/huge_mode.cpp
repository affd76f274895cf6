// Huge mode end to end against SQLite on disk: 10 million rows of ten columns are loaded from
// buffer images (parts of 100,000 rows, as a download delivers them) into the row store, then
// filtered with an expression over two cached columns, summed over a column that is not
// cached, and sorted by a cached column. SQLite does the same on a table in a file with an
// index on the sort column: inserts in one transaction, a WHERE scan, sum() and ORDER BY.
// One run each; the program prints the times, the rates, the ratios and the peak memory of
// the Huge-mode part (measured before SQLite runs).
//
//   bench_huge_mode [ROWS]   (default 10,000,000)
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/image_columns.h"
#include "dataset/table/data_table_switch.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/sys/settings.h"

namespace {

constexpr int kPartRows = 100000;
constexpr const char* kFilter = "$QTY >= 500 && $PRICE < 250";

using plexo_bench::SetNumber;
using plexo_bench::SetText;

constexpr plexo_bench::ImageColumn kColumns[] = {
    {"CODE", 1, 11}, {"NAME", 1, 21}, {"QTY", 2, 9},  {"PRICE", 4, 12}, {"DAY", 8, 9},
    {"FLAG", 12, 1}, {"BIG", 13, 19}, {"KIND", 1, 3}, {"COUNT", 2, 9},  {"TOTAL", 13, 19}};

// The values of row i, the same for both sides.
struct Row {
  std::string code, name, kind;
  int32_t qty, count;
  double price;
  int64_t big, total;
};
Row MakeRow(int64_t i, std::mt19937_64& rng) {
  Row r;
  char text[48];
  std::snprintf(text, sizeof text, "C%lld", static_cast<long long>(i));
  r.code = text;
  std::snprintf(text, sizeof text, "Name %lld", static_cast<long long>(i % 9973));
  r.name = text;
  r.kind = std::string(1, static_cast<char>('A' + i % 26));
  r.qty = static_cast<int32_t>(rng() % 1000);
  r.count = static_cast<int32_t>(i);
  r.price = static_cast<double>(rng() % 100000) / 100.0;
  r.big = static_cast<int64_t>(rng() % 1000000007);
  r.total = i * 3;
  return r;
}

// The image of rows [first, first + count).
std::vector<BYTE> MakeImage(int64_t first, int count, std::mt19937_64& rng) {
  CDataSettings settings{949};
  CDataBuffer b(&settings);
  b.BeginBuild();
  plexo_bench::DescribeColumns(b, kColumns);
  for (int k = 0; k < count; ++k) {
    const Row r = MakeRow(first + k, rng);
    b.ClearValues();
    SetText(b, "CODE", r.code);
    SetText(b, "NAME", r.name);
    SetNumber(b, "QTY", r.qty);
    SetNumber(b, "PRICE", r.price);
    SetText(b, "DAY", "20240131");
    SetText(b, "FLAG", r.qty % 2 ? "Y" : "N");
    SetNumber(b, "BIG", r.big);
    SetText(b, "KIND", r.kind);
    SetNumber(b, "COUNT", r.count);
    SetNumber(b, "TOTAL", r.total);
    b.AppendRow(2);
  }
  BYTE* image = nullptr;
  int32_t size = 0;
  b.Build(&image, &size);
  std::vector<BYTE> out(image, image + size);
  CoTaskMemFree(image);
  return out;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

struct Times {
  double load = 0, filter = 0, sum = 0, sort = 0;
  int64_t kept = 0;
  double total = 0;
};

Times RunHuge(int64_t rows, const std::string& folder) {
  plat::settings::Set("temp_folder", folder);
  Times t;
  CDataTableSwitch table;
  table.SetHuge(true);
  CRowSet& rs = table.RowSet();
  rs.Store().AddCacheColumn(u"QTY");
  rs.Store().AddCacheColumn(u"PRICE");
  std::mt19937_64 rng(7);
  for (int64_t first = 0; first < rows; first += kPartRows) {
    const int count = static_cast<int>(std::min<int64_t>(kPartRows, rows - first));
    const std::vector<BYTE> image = MakeImage(first, count, rng);
    const double t0 = Now();
    CDataSettings settings{949};
    CDataBuffer buffer(&settings);
    buffer.BeginBuild();
    if (buffer.ParsePrefixed(image.data(), static_cast<int32_t>(image.size())) < 0 ||
        !table.LoadFromImage(&buffer, 949, first == 0 ? 0 : 1, 0)) {
      std::fprintf(stderr, "huge: load failed at row %lld\n", static_cast<long long>(first));
      std::exit(1);
    }
    t.load += Now() - t0;
  }
  double t0 = Now();
  if (!rs.FinishWrite()) {
    std::fprintf(stderr, "huge: the spill file could not be completed\n");
    std::exit(1);
  }
  t.load += Now() - t0;

  std::u16string expression;
  for (const char* p = kFilter; *p; ++p) expression += static_cast<char16_t>(*p);
  rs.SetFilterExpression(expression);
  t0 = Now();
  rs.ApplyFilter();
  t.filter = Now() - t0;
  t.kept = table.CountRow();
  rs.ClearFilter();

  const int total_column = table.ColumnIndex(u"TOTAL");
  plat::CComVariant sum;
  t0 = Now();
  table.Sum(total_column, 0, table.CountRow(), &sum);
  t.sum = Now() - t0;
  t.total = sum.vt == VT_I8 ? static_cast<double>(sum.llVal) : sum.dblVal;

  plat::CComBSTR price(u"PRICE");
  table.AddIndex(price, 1);
  t0 = Now();
  if (table.Sort() != 1) std::fprintf(stderr, "huge: the sort moved nothing\n");
  t.sort = Now() - t0;
  return t;
}

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::exit(1);
  }
}

// Steps a query to its end; the number of result rows.
int64_t StepAll(sqlite3* db, const char* sql, double* first_value = nullptr) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  int64_t n = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    if (n == 0 && first_value) *first_value = sqlite3_column_double(s, 0);
    ++n;
  }
  sqlite3_finalize(s);
  return n;
}

Times RunSqlite(int64_t rows, const std::string& folder) {
  Times t;
  const std::string path = folder + "/bench.db";
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
  Exec(db,
       "CREATE TABLE t(code TEXT, name TEXT, qty INTEGER, price REAL, day TEXT, flag TEXT,"
       " big INTEGER, kind TEXT, count INTEGER, total INTEGER)");
  Exec(db, "CREATE INDEX t_price ON t(price)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  std::mt19937_64 rng(7);
  std::vector<Row> part;
  for (int64_t first = 0; first < rows; first += kPartRows) {
    const int count = static_cast<int>(std::min<int64_t>(kPartRows, rows - first));
    part.clear();
    for (int k = 0; k < count; ++k) part.push_back(MakeRow(first + k, rng));
    const double t0 = Now();
    Exec(db, "BEGIN");
    for (const Row& r : part) {
      sqlite3_bind_text(insert, 1, r.code.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, r.qty);
      sqlite3_bind_double(insert, 4, r.price);
      sqlite3_bind_text(insert, 5, "20240131", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 6, r.qty % 2 ? "Y" : "N", -1, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 7, r.big);
      sqlite3_bind_text(insert, 8, r.kind.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 9, r.count);
      sqlite3_bind_int64(insert, 10, r.total);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    Exec(db, "COMMIT");
    t.load += Now() - t0;
  }
  sqlite3_finalize(insert);
  double t0 = Now();
  t.kept = StepAll(db, "SELECT rowid FROM t WHERE qty >= 500 AND price < 250");
  t.filter = Now() - t0;
  t0 = Now();
  StepAll(db, "SELECT sum(total) FROM t", &t.total);
  t.sum = Now() - t0;
  t0 = Now();
  StepAll(db, "SELECT rowid FROM t ORDER BY price");
  t.sort = Now() - t0;
  sqlite3_close(db);
  std::remove(path.c_str());
  std::remove((path + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 10000000;
  char pattern[] = "/tmp/plexo-huge-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::string folder = pattern;

  const Times h = RunHuge(rows, folder);
  const double peak = PeakMegabytes();
  const Times s = RunSqlite(rows, folder);
  ::rmdir(folder.c_str());

  const double n = static_cast<double>(rows);
  std::printf("rows %lld, filter keeps %lld (SQLite %lld), sum %.0f (SQLite %.0f)\n",
              static_cast<long long>(rows), static_cast<long long>(h.kept),
              static_cast<long long>(s.kept), h.total, s.total);
  std::printf("%-8s %12s %12s %14s %14s %10s\n", "step", "huge s", "sqlite s", "huge rows/s",
              "sqlite rows/s", "sqlite/huge");
  auto line = [&](const char* step, double a, double b) {
    std::printf("%-8s %12.3f %12.3f %14.0f %14.0f %10.2f\n", step, a, b, n / a, n / b, b / a);
  };
  line("load", h.load, s.load);
  line("filter", h.filter, s.filter);
  line("sum", h.sum, s.sum);
  line("sort", h.sort, s.sort);
  std::printf("peak RSS of Huge mode: %.0f MB (goal <= 500 MB)\n", peak);
  std::printf("goals: load >= SQLite insert rate: %s; filter faster: %s; sort faster: %s\n",
              h.load <= s.load ? "yes" : "no", h.filter < s.filter ? "yes" : "no",
              h.sort < s.sort ? "yes" : "no");
  return 0;
}
