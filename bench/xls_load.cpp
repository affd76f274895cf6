// Reading a large .xls workbook (500k rows over eight sheets, seven columns of texts, numbers,
// dates and Booleans, written once by xlwt and kept in the build folder) into a data table
// the way the dataset's LoadExcelData does, against xlrd reading every cell of the same file
// in the same run. Prints the ratio ("x_xlrd", goal 10 or more) and both peak memories.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/table/data_table.h"
#include "formats/xls_book.h"
#include "platform/com/bstr.h"

namespace {

const std::string kBook = std::string(PLEXO_BINARY_DIR) + "/bench_500k.xls";
const std::string kScript =
    std::string(PLEXO_SOURCE_DIR) + "/formats/tests/data/make_workbooks.py";

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

bool EnsureBook() {
  struct stat st {};
  if (::stat(kBook.c_str(), &st) == 0) return true;
  std::fprintf(stderr, "writing %s with xlwt (once; about a minute)\n", kBook.c_str());
  const std::string cmd = "/usr/bin/python3 " + kScript + " --bench " + kBook;
  return std::system(cmd.c_str()) == 0;
}

void AddColumn(CDataTable& t, const char16_t* id, int type, int size, int decimals = 0) {
  plat::CComBSTR name(id);
  t.AddColumn(name, type, 0, size, decimals);
}

void BM_XlsIntoTable(benchmark::State& state) {
  if (!EnsureBook()) {
    state.SkipWithError("the benchmark workbook could not be written");
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    CDataTable table;
    AddColumn(table, u"CODE", CDataTable::kTypeString, 10);
    AddColumn(table, u"NAME", CDataTable::kTypeString, 30);
    AddColumn(table, u"QTY", CDataTable::kTypeInt, 9);
    AddColumn(table, u"PRICE", CDataTable::kTypeDecimal, 12, 4);
    AddColumn(table, u"DAY", CDataTable::kTypeDate, 8);
    AddColumn(table, u"FLAG", CDataTable::kTypeString, 2);
    AddColumn(table, u"MEMO", CDataTable::kTypeString, 60);
    CXlsBook book;
    if (!book.Load(kBook.c_str())) {
      state.SkipWithError("the workbook did not load");
      return;
    }
    for (int s = 0; s < book.GetSheetCount(); ++s) {
      CXlsSheet* sheet = book.GetSheet(s);
      for (uint32_t r = 0; r < sheet->GetRowCount(); ++r)
        table.ImportWorkbookRow(static_cast<int>(r), 0, sheet, CDataTable::kRowInserted, 0, 0, 0, 0);
    }
    rows = table.CountRow();
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_XlsIntoTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workbook reader alone: container, records and cell grids, no table.
void BM_XlsReadOnly(benchmark::State& state) {
  if (!EnsureBook()) {
    state.SkipWithError("the benchmark workbook could not be written");
    return;
  }
  for (auto _ : state) {
    CXlsBook book;
    if (!book.Load(kBook.c_str())) {
      state.SkipWithError("the workbook did not load");
      return;
    }
    benchmark::DoNotOptimize(book.GetSheetCount());
  }
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_XlsReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// xlrd over the same file in a child process: seconds and peak megabytes, or zeros.
bool XlrdRun(double* seconds, double* peak_mb) {
  const std::string cmd =
      "/usr/bin/python3 -c \"import time, resource, xlrd\n"
      "t = time.perf_counter(); b = xlrd.open_workbook('" + kBook + "'); n = 0\n"
      "for s in b.sheets():\n"
      "    for r in range(s.nrows): n += len(s.row_values(r))\n"
      "print(time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)\"";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (out == nullptr) return false;
  const int got = std::fscanf(out, "%lf %lf", seconds, peak_mb);
  return ::pclose(out) == 0 && got == 2;
}

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const double ours = r.Time("BM_XlsIntoTable/iterations:3") / 1000.0;  // milliseconds
    double xlrd_seconds = 0, xlrd_peak = 0;
    if (ours <= 0 || !XlrdRun(&xlrd_seconds, &xlrd_peak)) {
      std::printf("x_xlrd: not measured (xlrd or the workbook missing)\n");
      return;
    }
    struct stat st {};
    ::stat(kBook.c_str(), &st);
    std::printf("workbook: %.1f MB\n", static_cast<double>(st.st_size) / (1024.0 * 1024.0));
    std::printf("ours: %.3f s, peak %.0f MB; xlrd: %.3f s, peak %.0f MB\n", ours,
                PeakMegabytes(), xlrd_seconds, xlrd_peak);
    std::printf("x_xlrd: %.1f (goal 10)\n", xlrd_seconds / ours);
  });
}
