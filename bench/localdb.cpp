// The local database control against SQLite itself. GetData reads ROWS rows of ten columns
// (three integers, two reals, four texts, a date) into its reply of data frames; SQLite's
// own SELECT steps the same rows and reads every value. TRData applies INSERTS inserted rows
// from a request body in one transaction; SQLite's own loop runs one prepared INSERT with
// the same values in one transaction. The program prints both ratios.
//
//   bench_localdb [--rows=ROWS] [--inserts=INSERTS]   (defaults 1,000,000 and 100,000)
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "formats/request_body.h"
#include "datactl/localdb/local_db_control.h"
#include "platform/com/bstr.h"
#include "platform/sys/settings.h"

namespace {

int64_t g_rows = 1000000;
int64_t g_inserts = 100000;
std::string g_folder;

constexpr const char* kCreate =
    "create table t(a integer, b integer, c integer, d double, e double, f varchar(20), "
    "g varchar(20), h varchar(40), i varchar(8), day date)";

std::string DbPath(const char* name) { return g_folder + "/" + name; }

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "bench_localdb: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Fill(const char* name, int64_t rows) {
  sqlite3* db = nullptr;
  sqlite3_open(DbPath(name).c_str(), &db);
  Exec(db, "drop table if exists t");
  Exec(db, kCreate);
  Exec(db, "begin");
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?,?,?,?,?,?,?,?,?,?)", -1, &s, nullptr);
  for (int64_t r = 0; r < rows; ++r) {
    sqlite3_bind_int64(s, 1, r);
    sqlite3_bind_int64(s, 2, r % 1000);
    sqlite3_bind_int64(s, 3, r * 7 % 100003);
    sqlite3_bind_double(s, 4, r * 0.25);
    sqlite3_bind_double(s, 5, r % 977 / 3.0);
    const std::string f = "code" + std::to_string(r);
    sqlite3_bind_text(s, 6, f.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 7, "kind", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 8, "a somewhat longer name of an item", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 9, r % 2 ? "Y" : "N", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 10, "2024-01-31", -1, SQLITE_STATIC);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  Exec(db, "commit");
  sqlite3_close(db);
}

void BM_GetData(benchmark::State& state) {
  auto control = plat::MakeComObject<CLocalDBU>();
  control->put_DSN(plat::CComBSTR(u"read.db"));
  control->put_SelectSQL(plat::CComBSTR(u"select * from t"));
  int64_t bytes = 0;
  for (auto _ : state) {
    LPSTR reply = nullptr;
    LONG size = 0;
    control->GetData(&reply, &size, plat::CComBSTR(u""));
    LONG code = 0;
    control->get_ErrorCode(&code);
    if (code != 0) state.SkipWithError("GetData failed");
    bytes = size;
    CoTaskMemFree(reply);
  }
  state.SetItemsProcessed(state.iterations() * g_rows);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_SqliteSelect(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(DbPath("read.db").c_str(), &db);
  for (auto _ : state) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select * from t", -1, &s, nullptr);
    int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < 10; ++c) {
        if (c < 3) sum += sqlite3_column_int64(s, c);
        else if (c < 5) sum += static_cast<int64_t>(sqlite3_column_double(s, c));
        else sum += sqlite3_column_bytes(s, c) + (sqlite3_column_text(s, c) ? 1 : 0);
      }
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * g_rows);
}

// The request body of INSERTS inserted rows of the table's shape.
std::string InsertBody() {
  std::string image_body(40, '\0');
  std::memcpy(image_body.data(), "ds", 2);
  auto be = [](std::string* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<char>(v >> s));
  };
  std::vector<std::string> rows;
  uint32_t values = 0;
  for (int64_t r = 0; r < g_inserts; ++r) {
    std::string row;
    be(&row, 2);
    const std::string texts[] = {std::to_string(r * 0.25), "code" + std::to_string(r), "kind",
                                 "a somewhat longer name of an item", r % 2 ? "Y" : "N",
                                 "20240131"};
    uint32_t offset = 0;
    std::string data;
    for (int c = 0; c < 10; ++c) {
      be(&row, offset);
      if (c < 3) {
        be(&data, static_cast<uint32_t>(r + c));
        offset += 4;
      } else {
        const std::string& t = texts[c == 3 ? 0 : c == 4 ? 0 : c - 4];
        data += t;
        data.push_back('\0');
        offset += static_cast<uint32_t>(t.size() + 1);
      }
    }
    rows.push_back(row + data);
    values += static_cast<uint32_t>(rows.back().size());
  }
  for (uint32_t v : {0u, 0xFFFFFFFFu, 0u, 0u, values, values}) be(&image_body, v);
  be(&image_body, static_cast<uint32_t>(rows.size()));
  be(&image_body, static_cast<uint32_t>(rows.size()));
  be(&image_body, 10);
  be(&image_body, 0);
  const struct { const char* name; uint32_t type, size; } columns[] = {
      {"a", 2, 4}, {"b", 2, 4}, {"c", 2, 4}, {"d", 4, 17}, {"e", 4, 17}, {"f", 1, 20},
      {"g", 1, 20}, {"h", 1, 40}, {"i", 1, 8}, {"day", 8, 9}};
  for (const auto& c : columns) {
    std::string record(40, '\0');
    std::memcpy(record.data(), c.name, std::strlen(c.name));
    for (uint32_t v : {0u, 0u, c.type, 0u, c.size, 0u}) be(&record, v);
    image_body += record;
  }
  uint32_t offset = 0;
  for (const std::string& row : rows) {
    be(&image_body, offset);
    be(&image_body, static_cast<uint32_t>(row.size()));
    offset += static_cast<uint32_t>(row.size());
  }
  for (const std::string& row : rows) image_body += row;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%10zu", image_body.size());
  const std::string image = std::string("\xFFG") + digits + "\xFF" + image_body;
  auto part = [](const std::string& name, const std::string& value) {
    char length[16];
    std::snprintf(length, sizeof length, "%010zu", value.size() + 1);
    return "--" + std::string(formats::kRequestBoundary) + "\r\nContent-Disposition: form-data;name=\"" +
           name + "\"\r\n\r\n\xFF" + length + "\xFF" + value + "\r\n";
  };
  return part("control", "Save(I:T=ds)") +
         part("dataset", std::string("E0000000010\xFF") + "0000000000\xFF" + "0000000001" + image) +
         "--" + std::string(formats::kRequestBoundary) + "--\r\n";
}

void BM_TRData(benchmark::State& state) {
  const std::string body = InsertBody();
  auto control = plat::MakeComObject<CLocalDBU>();
  control->put_DSN(plat::CComBSTR(u"write.db"));
  control->put_InsertSQL(plat::CComBSTR(
      u"insert into t values (:a, :b, :c, :d, :e, :f, :g, :h, :i, :day)"));
  for (auto _ : state) {
    state.PauseTiming();
    Fill("write.db", 0);
    state.ResumeTiming();
    BYTE* reply = nullptr;
    LONG size = 0;
    control->TRData(reinterpret_cast<const BYTE*>(body.data()), static_cast<LONG>(body.size()),
                    &reply, &size);
    LONG code = 0;
    control->get_ErrorCode(&code);
    if (code != 0) state.SkipWithError("TRData failed");
    CoTaskMemFree(reply);
  }
  state.SetItemsProcessed(state.iterations() * g_inserts);
}

void BM_SqliteInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Fill("write.db", 0);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(DbPath("write.db").c_str(), &db);
    Exec(db, "begin");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?,?,?,?,?,?,?,?,?,?)", -1, &s, nullptr);
    for (int64_t r = 0; r < g_inserts; ++r) {
      for (int c = 0; c < 3; ++c) sqlite3_bind_int(s, c + 1, static_cast<int>(r + c));
      sqlite3_bind_double(s, 4, r * 0.25);
      sqlite3_bind_double(s, 5, r * 0.25);
      const std::string f = "code" + std::to_string(r);
      sqlite3_bind_text(s, 6, f.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 7, "kind", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 8, "a somewhat longer name of an item", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 9, r % 2 ? "Y" : "N", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 10, "2024-01-31", -1, SQLITE_STATIC);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec(db, "commit");
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * g_inserts);
}

BENCHMARK(BM_GetData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteSelect)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TRData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rows=", 7) == 0) {
      g_rows = std::atoll(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--inserts=", 10) == 0) {
      g_inserts = std::atoll(argv[i] + 10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  char pattern[] = "/tmp/plexo-bench-localdb-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_folder = pattern;
  plat::settings::Set(plat::db::kFolderSetting, g_folder);
  Fill("read.db", g_rows);
  int count = static_cast<int>(rest.size());
  const int status = plexo_bench::RunAndPrint(count, rest.data(), [](const plexo_bench::RatioReporter& r) {
    const double get = r.Rate("BM_GetData"), select = r.Rate("BM_SqliteSelect");
    const double tr = r.Rate("BM_TRData"), insert = r.Rate("BM_SqliteInsert");
    if (get > 0 && select > 0) {
      std::printf("GetData of %lld rows: %.2f of SQLite's own SELECT (goal >= 0.5)\n",
                  static_cast<long long>(g_rows), get / select);
    }
    if (tr > 0 && insert > 0) {
      std::printf("TRData of %lld inserts: %.2f of a bare prepared INSERT loop\n",
                  static_cast<long long>(g_inserts), tr / insert);
    }
  });
  std::filesystem::remove_all(g_folder);
  return status;
}
