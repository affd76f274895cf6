// The multi-row grid's spreadsheet export through the automation stand-in's direct workbook:
// GridToExcel of 100k records of 10 columns to an .xlsx file (the documents pasted chunk by
// chunk, read back into the sheet model and written by the book writer; each run's workbook is
// read back and checked, untimed), against
// libxlsxwriter writing the same cells directly (goal: at most 3 times as long); the
// automation calls per 1,000 sheet rows and the process's peak memory are printed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/export/export_run.h"
#include "platform/gdi/surface.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/office/workbook_file.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"

namespace {

namespace fs = std::filesystem;

constexpr long kRecords = 100000;
constexpr int kColumns = 10;

class BenchEngine : public CMGridEngine {
 public:
  HWND EngineWindow() const override { return nullptr; }
  plat::web::ClientSite* EngineSite() const override { return nullptr; }
  void Bind(IDataSetU* d) { dataset_ = d; }
  void Layout(std::u16string text) {
    props_.column_info = std::move(text);
    ApplyLayout();
  }
};

// The text of a cell: even columns text, odd columns numbers.
std::string CellText(long r, int c) {
  return c % 2 ? std::to_string(r * 7 + c) : "text " + std::to_string(r);
}

// Ten string and number columns on one record line of 80-pixel cells.
struct Grid {
  plat::CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  BenchEngine engine;

  Grid() {
    CDataTable& t = ds->Table();
    std::string layout = "<COLUMNINFO>";
    char text[512];
    for (int c = 0; c < kColumns; ++c) {
      const std::string id = "C" + std::to_string(c);
      t.AddColumn(plat::CComBSTR(plat::utf8::ToUtf16(id)),
                  c % 2 ? CDataTable::kTypeInt : CDataTable::kTypeString, CDataTable::kKindNormal,
                  16, 0);
      const int x = c * 80;
      std::snprintf(text, sizeof text,
                    "<COLUMN id='%s' refcolid='%s'><HEADER left='%d' top='0' right='%d' "
                    "bottom='20' text='%s'/><VIEW left='%d' top='0' right='%d' bottom='20'/>"
                    "</COLUMN>",
                    id.c_str(), id.c_str(), x, x + 80, id.c_str(), x, x + 80);
      layout += text;
    }
    std::string line;
    for (long r = 0; r < kRecords; ++r) {
      line.clear();
      for (int c = 0; c < kColumns; ++c) line += (c ? "," : "") + CellText(r, c);
      t.AppendRow(plat::utf8::ToUtf16(line).c_str(), CDataTable::kRowNormal, 0);
    }
    engine.Bind(ds.get());
    engine.Layout(plat::utf8::ToUtf16(layout + "</COLUMNINFO>"));
  }
  ~Grid() { engine.Bind(nullptr); }
};

// The records on one sheet: its 65,535 rows less the header row; the rest go on "Goods - 1".
constexpr long kSheetRecords = 65534;

// The workbook read back: both sheets' names, header cells and row counts, and the cells of the
// first, a middle and the last record of each sheet, each as its type and value. The reason
// when not.
bool Verify(const std::string& file, std::string* why) {
  plat::office::WorkbookFile book;
  if (!book.Load(plat::utf8::ToUtf16(fs::absolute(file).string()))) {
    *why = "the workbook cannot be read back";
    return false;
  }
  if (book.SheetCount() != 2 || book.SheetName(0) != u"Goods" ||
      book.SheetName(1) != u"Goods - 1") {
    *why = "the workbook does not hold the sheets \"Goods\" and \"Goods - 1\"";
    return false;
  }
  using Kind = plat::office::CellData::Kind;
  for (int sheet = 0; sheet < 2; ++sheet) {
    const long first = sheet * kSheetRecords;
    const long count = std::min(kRecords - first, kSheetRecords);
    for (int c = 0; c < kColumns; ++c) {
      const plat::office::CellData cell = book.Cell(sheet, 0, static_cast<uint32_t>(c));
      if (cell.kind != Kind::kText || cell.text != plat::utf8::ToUtf16("C" + std::to_string(c))) {
        *why = "header cell " + std::to_string(c) + " is not read back";
        return false;
      }
    }
    for (long i : {0L, count / 2, count - 1}) {
      const long r = first + i;
      for (int c = 0; c < kColumns; ++c) {
        const plat::office::CellData cell =
            book.Cell(sheet, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(c));
        const bool ok =
            c % 2 ? cell.kind == Kind::kNumber && cell.number == double(r * 7 + c)
                  : cell.kind == Kind::kText && cell.text == plat::utf8::ToUtf16(CellText(r, c));
        if (!ok) {
          *why = "record " + std::to_string(r) + " cell " + std::to_string(c) + " is not read back";
          return false;
        }
      }
    }
    if (book.Cell(sheet, static_cast<uint32_t>(count + 1), 0).kind != Kind::kEmpty) {
      *why = "a sheet holds more rows than its records";
      return false;
    }
  }
  return true;
}

// Verify in a process of its own (this program run again with "--verify FILE"), so that
// reading the workbook back leaves the peak memory printed as the export's and the pages of
// this process as they were; the child prints the reason when the check fails.
bool VerifyApart(const std::string& file, std::string* why) {
  std::fflush(nullptr);
  const char* argv[] = {"bench_mgrid_excel", "--verify", file.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(argv), environ) !=
      0) {
    *why = "the check of the workbook could not be started";
    return false;
  }
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return true;
  *why = "the workbook read back is not the grid's (see above)";
  return false;
}

// The CPU time of every thread of this process so far, in milliseconds: the export's worker
// and page thread share the work, and on a shared machine their wall time varies with the load.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

const std::string kFile = "mgrid_excel_bench.xlsx";
const std::string kDirect = "mgrid_excel_bench_direct.xlsx";

void GridToExcel100k(benchmark::State& state) {
  Grid grid;
  size_t calls = 0;
  double cpu_ms = 0;
  for (auto _ : state) {
    fs::remove(kFile);
    const double cpu_before = ProcessCpuMs();
    plat::office::ClearAutomationJournal();
    CMGridExporter exporter(grid.engine);
    exporter.GridToExcel(u"Goods", plat::utf8::ToUtf16(fs::absolute(kFile).string()),
                         kExcelSave | kExcelQuit);
    state.PauseTiming();
    cpu_ms += ProcessCpuMs() - cpu_before;
    calls = plat::office::AutomationCallCount();
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
    std::string why;
    const bool verified = VerifyApart(kFile, &why);
    state.ResumeTiming();
    if (!verified) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.counters["calls_per_1000_rows"] = static_cast<double>(calls) * 1000 / kRecords;
  state.counters["MB"] = static_cast<double>(fs::file_size(kFile)) / (1 << 20);
  state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same cells written by libxlsxwriter alone, in its constant-memory mode.
void DirectXlsx(benchmark::State& state) {
  const double cpu_before = ProcessCpuMs();
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(kDirect.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Goods");
    lxw_format* number = workbook_add_format(wb);
    format_set_num_format(number, "#,##0");
    for (int c = 0; c < kColumns; ++c) {
      worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ("C" + std::to_string(c)).c_str(),
                             nullptr);
      worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 11, nullptr);
    }
    for (long r = 0; r < kRecords; ++r) {
      worksheet_set_row(ws, static_cast<lxw_row_t>(r + 1), 15, nullptr);
      for (int c = 0; c < kColumns; ++c) {
        const std::string text = CellText(r, c);
        if (c % 2) {
          worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                 static_cast<double>(r * 7 + c), number);
        } else {
          worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                 text.c_str(), nullptr);
        }
      }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  state.counters["cpu_ms"] =
      (ProcessCpuMs() - cpu_before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(GridToExcel100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(DirectXlsx)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--verify") {
    std::string why;
    if (Verify(argv[2], &why)) return 0;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  // Windows draw on the recording backend; questions are answered OK without printing.
  plat::gdi::Recording recording;
  plat::PromptService::SetEcho(false);
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDOK; });
  plat::office::RegisterExcelAutomation();
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Time("GridToExcel100k/iterations:1/repeats:3");
  const double direct = reporter.Time("DirectXlsx/iterations:1/repeats:3");
  if (ours > 0 && direct > 0)
    std::printf("ratio GridToExcel 100k x 10 .xlsx / libxlsxwriter writing the cells: %.2f (goal 3)\n",
                ours / direct);
  const double ours_cpu = reporter.Counter("GridToExcel100k/iterations:1/repeats:3", "cpu_ms");
  const double direct_cpu = reporter.Counter("DirectXlsx/iterations:1/repeats:3", "cpu_ms");
  if (ours_cpu > 0 && direct_cpu > 0)
    std::printf("the same by the CPU time of all threads: %.2f (%.0f ms against %.0f ms)\n",
                ours_cpu / direct_cpu, ours_cpu, direct_cpu);
  std::printf("automation calls per 1,000 rows: %.0f\n",
              reporter.Counter("GridToExcel100k/iterations:1/repeats:3", "calls_per_1000_rows"));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  fs::remove(kFile);
  fs::remove(kDirect);
  benchmark::Shutdown();
  return 0;
}
