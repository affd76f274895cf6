// Reading a large .xls workbook (500k rows over eight sheets, seven columns of texts, numbers,
// dates and Booleans, written once by xlwt and kept in the build folder) into a data table
// the way the dataset's LoadExcelData does, against xlrd reading every cell of the same file
// in the same run. Prints the ratio ("x_xlrd", goal 10 or more) and both peak memories. The
// filled table is checked cell by cell before anything is timed.
// The same rows as an .xlsx package (written once by openpyxl) against openpyxl reading it
// in its read-only mode ("x_openpyxl").
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/office/xls_book.h"
#include "platform/text/code_page.h"

namespace {

const std::string kBook = std::string(PLEXO_BINARY_DIR) + "/bench_500k.xls";
const std::string kPackage = std::string(PLEXO_BINARY_DIR) + "/bench_500k.xlsx";
const std::string kScript =
    std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/make_workbooks.py";
const std::string kPackageScript =
    std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/make_xlsx.py";

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

bool EnsureFile(const std::string& path, const std::string& script) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  std::fprintf(stderr, "writing %s (once; a minute or two)\n", path.c_str());
  const std::string cmd = "/usr/bin/python3 " + script + " --bench " + path;
  return std::system(cmd.c_str()) == 0;
}

void AddColumn(CDataTable& t, const char16_t* id, int type, int size, int decimals = 0) {
  plat::CComBSTR name(id);
  t.AddColumn(name, type, 0, size, decimals);
}

// Fills a table with the benchmark's columns from every sheet of the workbook; false when the
// workbook does not load.
bool Fill(CDataTable& table, const std::string& path) {
  AddColumn(table, u"CODE", CDataTable::kTypeString, 10);
  AddColumn(table, u"NAME", CDataTable::kTypeString, 30);
  AddColumn(table, u"QTY", CDataTable::kTypeInt, 9);
  AddColumn(table, u"PRICE", CDataTable::kTypeDecimal, 12, 4);
  AddColumn(table, u"DAY", CDataTable::kTypeDate, 8);
  AddColumn(table, u"FLAG", CDataTable::kTypeString, 2);
  AddColumn(table, u"MEMO", CDataTable::kTypeString, 60);
  CXlsBook book;
  if (!book.Load(path.c_str())) return false;
  for (int s = 0; s < book.GetSheetCount(); ++s)
    table.ImportWorkbookRows(0, 0, book.GetSheet(s), CDataTable::kRowInserted, 0, 0, 0, 0);
  return true;
}

std::string CellText(CDataTable& table, int row, int column) {
  BSTR text = nullptr;
  table.GetString(row, column, &text);
  std::string out = plat::text::FromUtf16(plat::BstrView(text), CP_UTF8);
  SysFreeString(text);
  return out;
}

// Every cell of a filled table against the rows the workbook script wrote (row i: "C%07d",
// "Customer name %d" of i % 977, i % 1000, 12.25 + i % 100 + i / 1e6 (as the double it is),
// the day 2023-03-15 plus i % 365, the Boolean i % 2 == 0, and the memo of i % 50). Empty when
// every cell holds what it should; else the first cell that does not.
std::string CheckFilled(CDataTable& table) {
  const int rows = table.CountRow();
  if (rows != 500000) return "rows " + std::to_string(rows);
  using namespace std::chrono;
  const sys_days first_day = year{2023} / March / 15;
  char buffer[96];
  for (int i = 0; i < rows; ++i) {
    const year_month_day day{first_day + days{i % 365}};
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    const std::string date = buffer;
    std::snprintf(buffer, sizeof buffer, "C%07d", i);
    const std::string want[] = {buffer,
                                "Customer name " + std::to_string(i % 977),
                                std::to_string(i % 1000),
                                "",
                                date,
                                i % 2 == 0 ? "1" : "0",
                                "A memo of moderate length for the row " + std::to_string(i % 50)};
    for (int c = 0; c < 7; ++c) {
      if (c == 3) {
        VARIANT v;
        VariantInit(&v);
        table.GetValue(i, c, &v);
        // A number the workbook stores as hundredths reads back as their count times 0.01,
        // which may differ from the written double in its last place.
        const double price = 12.25 + i % 100 + i / 1e6;
        const bool same = v.vt == VT_R8 && std::fabs(v.dblVal - price) <= 1e-12 * price;
        VariantClear(&v);
        if (!same) return "row " + std::to_string(i) + " PRICE";
        continue;
      }
      const std::string got = CellText(table, i, c);
      if (got != want[c])
        return "row " + std::to_string(i) + " column " + std::to_string(c) + ": \"" + got +
               "\" for \"" + want[c] + "\"";
    }
  }
  return {};
}

void IntoTable(benchmark::State& state, const std::string& path, const std::string& script) {
  if (!EnsureFile(path, script)) {
    state.SkipWithError("the benchmark workbook could not be written");
    return;
  }
  {
    // One fill, checked cell by cell, before any is timed (it also leaves the file in the
    // page cache, where xlrd and openpyxl read it too).
    CDataTable table;
    if (!Fill(table, path)) {
      state.SkipWithError("the workbook did not load");
      return;
    }
    const std::string wrong = CheckFilled(table);
    if (!wrong.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), wrong.c_str());
      state.SkipWithError("the filled table is not the workbook's");
      return;
    }
  }
  int64_t rows = 0;
  for (auto _ : state) {
    CDataTable table;
    if (!Fill(table, path)) {
      state.SkipWithError("the workbook did not load");
      return;
    }
    rows = table.CountRow();
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = PeakMegabytes();
}
void BM_XlsIntoTable(benchmark::State& state) { IntoTable(state, kBook, kScript); }
void BM_XlsxIntoTable(benchmark::State& state) { IntoTable(state, kPackage, kPackageScript); }
BENCHMARK(BM_XlsIntoTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxIntoTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workbook reader alone: container or package, records or parts, cell grids, no table.
void ReadOnly(benchmark::State& state, const std::string& path, const std::string& script) {
  if (!EnsureFile(path, script)) {
    state.SkipWithError("the benchmark workbook could not be written");
    return;
  }
  for (auto _ : state) {
    CXlsBook book;
    if (!book.Load(path.c_str())) {
      state.SkipWithError("the workbook did not load");
      return;
    }
    benchmark::DoNotOptimize(book.GetSheetCount());
  }
  state.counters["peak_MB"] = PeakMegabytes();
}
void BM_XlsReadOnly(benchmark::State& state) { ReadOnly(state, kBook, kScript); }
void BM_XlsxReadOnly(benchmark::State& state) { ReadOnly(state, kPackage, kPackageScript); }
BENCHMARK(BM_XlsReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// A Python reader over the same file in a child process: seconds and peak megabytes.
bool PythonRun(const std::string& body, double* seconds, double* peak_mb) {
  const std::string cmd =
      "/usr/bin/python3 -W ignore -c \"import time, resource, xlrd, openpyxl\n"
      "t = time.perf_counter(); n = 0\n" +
      body +
      "print(time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)\"";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (out == nullptr) return false;
  const int got = std::fscanf(out, "%lf %lf", seconds, peak_mb);
  return ::pclose(out) == 0 && got == 2;
}

bool XlrdRun(double* seconds, double* peak_mb) {
  return PythonRun("b = xlrd.open_workbook('" + kBook +
                       "')\n"
                       "for s in b.sheets():\n"
                       "    for r in range(s.nrows): n += len(s.row_values(r))\n",
                   seconds, peak_mb);
}

bool OpenpyxlRun(double* seconds, double* peak_mb) {
  return PythonRun("b = openpyxl.load_workbook('" + kPackage +
                       "', read_only=True, data_only=True)\n"
                       "for s in b.worksheets:\n"
                       "    for row in s.iter_rows(values_only=True): n += len(row)\n",
                   seconds, peak_mb);
}

// Prints one comparison line, or why it was not measured.
void Compare(const char* label, const std::string& path, double ours_ms,
             bool (*run)(double*, double*), double goal) {
  double seconds = 0, peak = 0;
  if (ours_ms <= 0 || !run(&seconds, &peak)) {
    std::printf("x_%s: not measured (the reader or the workbook missing)\n", label);
    return;
  }
  struct stat st {};
  ::stat(path.c_str(), &st);
  const double ours = ours_ms / 1000.0;
  std::printf("%s: %.1f MB; ours: %.3f s, peak %.0f MB; %s: %.3f s, peak %.0f MB\n", path.c_str(),
              static_cast<double>(st.st_size) / (1024.0 * 1024.0), ours, PeakMegabytes(), label,
              seconds, peak);
  std::printf("x_%s: %.1f (goal %.0f)\n", label, seconds / ours, goal);
}

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    Compare("xlrd", kBook, r.Time("BM_XlsIntoTable/iterations:3"), XlrdRun, 10);
    Compare("openpyxl", kPackage, r.Time("BM_XlsxIntoTable/iterations:3"), OpenpyxlRun, 10);
  });
}
