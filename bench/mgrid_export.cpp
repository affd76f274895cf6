// The multi-row grid's HTML file export: GridToHtml of 100k records of 20 columns (two lines
// of ten) into a file, against writing as many bytes through one buffered writer (goal: at
// most 1.5); 1M and 100k records of a SUPPRESS column whose equal runs are 1, 100 and 100k
// records long, written to the null device (goal: 1M at most 11 times 100k, linear); the
// file's write calls (one per buffered block, not per piece); and how many records the page
// thread still reads after Cancel (at most one chunk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/export/export_run.h"
#include "mgrid/export/export_text.h"
#include "platform/gdi/surface.h"
#include "platform/sys/output_file.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

namespace fs = std::filesystem;

// Rows whose level read can cancel the running export from the page thread.
class BenchDataSet : public CLuDataSetU {
 public:
  long cancel_at = 0;
  long read_after_cancel = -1;
  HRESULT get_RowLevel(LONG row, LONG* value) override {
    if (read_after_cancel >= 0) ++read_after_cancel;
    if (cancel_at && row == cancel_at) {
      cancel_at = 0;
      read_after_cancel = 0;
      if (HWND dialog = FindWindowW(nullptr, u"GridToHtml"))
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    *value = 0;
    return S_OK;
  }
};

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

// Twenty string and number columns, ten to a record line of 60-pixel cells.
struct Grid {
  plat::CComPtr<BenchDataSet> ds = plat::MakeComObject<BenchDataSet>();
  BenchEngine engine;

  Grid(long rows, int columns, long run) {
    CDataTable& t = ds->Table();
    std::string layout = "<COLUMNINFO>";
    char text[512];
    for (int c = 0; c < columns; ++c) {
      char id_text[16];
      std::snprintf(id_text, sizeof id_text, "C%d", c);
      const std::string id = id_text;
      t.AddColumn(plat::CComBSTR(plat::utf8::ToUtf16(id)),
                  c % 2 ? CDataTable::kTypeInt : CDataTable::kTypeString, CDataTable::kKindNormal,
                  16, 0);
      const int x = (c % 10) * 60, y = (c / 10) * 20;
      std::snprintf(text, sizeof text,
                    "<COLUMN id='%s' refcolid='%s'><HEADER left='%d' top='%d' right='%d' "
                    "bottom='%d' text='%s'/><VIEW left='%d' top='%d' right='%d' bottom='%d'/>%s"
                    "</COLUMN>",
                    id.c_str(), id.c_str(), x, y, x + 60, y + 20, id.c_str(), x, y, x + 60, y + 20,
                    c == 0 && run > 0 ? "<SUPPRESS><REFCOLID>C0</REFCOLID></SUPPRESS>" : "");
      layout += text;
    }
    std::string line;
    char value[32];
    for (long r = 0; r < rows; ++r) {
      line.clear();
      for (int c = 0; c < columns; ++c) {
        if (c == 0 && run > 0)
          std::snprintf(value, sizeof value, "%sk%ld", c ? "," : "", r / run);
        else if (c % 2)
          std::snprintf(value, sizeof value, "%s%ld", c ? "," : "", r * 7 + c);
        else
          std::snprintf(value, sizeof value, "%stext %ld", c ? "," : "", r);
        line += value;
      }
      t.AppendRow(plat::utf8::ToUtf16(line).c_str(), CDataTable::kRowNormal, 0);
    }
    engine.Bind(ds.get());
    engine.Layout(plat::utf8::ToUtf16(layout + "</COLUMNINFO>"));
  }
  ~Grid() { engine.Bind(nullptr); }
};

// The output of the runs that measure generation only: a link named .html to the null
// device, which the output helper writes in place.
const std::string& NullTarget() {
  static const std::string path = [] {
    const std::string p =
        (fs::temp_directory_path() / ("mgrid_export_bench_" + std::to_string(getpid()) + ".html"))
            .string();
    fs::remove(p);
    fs::create_symlink("/dev/null", p);
    return p;
  }();
  return path;
}

const std::string kFile = "mgrid_export_bench.html";
size_t file_bytes = 0;

void Html100k(benchmark::State& state) {
  Grid grid(100000, 20, 0);
  size_t writes = 0;
  for (auto _ : state) {
    fs::remove(kFile);
    CMGridExporter exporter(grid.engine);
    exporter.GridToHtml(plat::utf8::ToUtf16(fs::absolute(kFile).string()), kHtmlNoOpen);
    writes = exporter.LastWriteCalls();
    file_bytes = fs::file_size(kFile);
  }
  fs::remove(kFile);
  state.counters["MB"] = static_cast<double>(file_bytes) / (1 << 20);
  state.counters["write_calls"] = static_cast<double>(writes);
  state.SetItemsProcessed(state.iterations() * 100000);
}

// As many bytes, in the export's block size, through the same buffered writer and file.
void BufferedWrite(benchmark::State& state) {
  const std::u16string piece(511, u'x');
  for (auto _ : state) {
    plat::OutputFile file;
    std::string error;
    if (!file.Open(kFile, &error)) state.SkipWithError(error.c_str());
    MGridExportOut out([&](std::string_view b) { return file.Write(b, &error); });
    for (size_t n = 0; n < file_bytes; n += piece.size() * 2) out.Put(piece);
    out.Flush();
    file.Commit(&error);
  }
  fs::remove(kFile);
}

void Suppress(benchmark::State& state) {
  const long rows = state.range(0), run = state.range(1);
  Grid grid(rows, 2, run);
  for (auto _ : state) {
    CMGridExporter exporter(grid.engine);
    exporter.GridToHtml(plat::utf8::ToUtf16(NullTarget()), kHtmlNoOpen);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void CancelLatency(benchmark::State& state) {
  Grid grid(100000, 2, 0);
  long after = 0;
  for (auto _ : state) {
    grid.ds->cancel_at = 50000;
    grid.ds->read_after_cancel = -1;
    CMGridExporter exporter(grid.engine);
    exporter.GridToHtml(plat::utf8::ToUtf16(NullTarget()), kHtmlNoOpen);
    after = grid.ds->read_after_cancel;
  }
  state.counters["records_after_cancel"] = static_cast<double>(after);
}

}  // namespace

BENCHMARK(Html100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BufferedWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(Suppress)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 100})
    ->Args({1000000, 100})
    ->Args({100000, 100000})
    ->Args({1000000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(CancelLatency)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  // Windows draw on the recording backend; the replace question of the null target is
  // answered OK without printing.
  plat::gdi::Recording recording;
  plat::PromptService::SetEcho(false);
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDOK; });
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double html = reporter.Time("Html100k/iterations:1/repeats:3");
  const double write = reporter.Time("BufferedWrite/iterations:1/repeats:3");
  if (html > 0 && write > 0)
    std::printf("ratio GridToHtml 100k x 20 / buffered write of as many bytes: %.2f (goal 1.5)\n",
                html / write);
  for (long run : {1L, 100L, 100000L}) {
    const std::string a = "Suppress/100000/" + std::to_string(run) + "/iterations:1/repeats:3";
    const std::string b = "Suppress/1000000/" + std::to_string(run) + "/iterations:1/repeats:3";
    const double small = reporter.Time(a), large = reporter.Time(b);
    if (small > 0 && large > 0)
      std::printf("ratio 1M / 100k records, SUPPRESS runs of %ld: %.2f (goal 11)\n", run,
                  large / small);
  }
  fs::remove(NullTarget());
  benchmark::Shutdown();
  return 0;
}
