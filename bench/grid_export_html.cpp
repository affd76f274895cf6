// The grid's HTML exports over real dataset controls: the HTML table file of 100k rows by 20
// columns against one buffered writer writing the same bytes (the I/O floor; goal <= 3x);
// the peak memory of exporting 1M rows by 30 columns beyond the dataset's own (goal
// <= 64 MB); one 1000-row by 50-column Excel-HTML block; and how soon a cancelled export
// stops (goal: within one 1000-row block).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/export/excel_html.h"
#include "grid/export/grid_export.h"
#include "grid/export/html_table.h"
#include "platform/com/bstr.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"

namespace {

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Heap bytes in use (the dataset's included).
double HeapMb() { return static_cast<double>(mallinfo2().uordblks) / (1 << 20); }

// A page with a dataset of `rows` rows and `cols` columns (texts, integers and decimals by
// turn), filled through a buffer image as a server reply fills it, and a grid over it.
class Page {
 public:
  Page(LONG rows, int cols) {
    static bool registered = [] {
      RegisterLuGridU();
      RegisterLuDataSetU();
      return true;
    }();
    (void)registered;
    auto source = plat::MakeComObject<CLuDataSetU>();
    auto& t = source->Table();
    std::u16string format;
    for (int c = 0; c < cols; ++c) {
      const std::u16string name = u"C" + Widen(std::to_string(c));
      const int32_t type = c % 3 == 0   ? CDataTable::kTypeString
                           : c % 3 == 1 ? CDataTable::kTypeInt
                                        : CDataTable::kTypeDecimal;
      plat::CComBSTR id(name);
      t.AddColumn(id, type, CDataTable::kKindNormal, 16, type == CDataTable::kTypeDecimal ? 2 : 0);
      format += u"<C>id=" + name + u" title=" + name + u"</C>";
    }
    std::u16string line;
    for (LONG r = 0; r < rows; ++r) {
      line.clear();
      for (int c = 0; c < cols; ++c) {
        if (c) line += u',';
        line += c % 3 == 0   ? u"Name " + Widen(std::to_string(r % 977))
                : c % 3 == 1 ? Widen(std::to_string(r % 100000))
                             : Widen(std::to_string((r % 10007) * 1.25));
      }
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
    source->put_UseChangeInfo(FALSE);
    LONG size = 0, count = 0;
    LPSTR data = nullptr;
    source->GetBuffer2(&size, &data, &count);
    source.Release();
    ds_ = plat::MakeComObject<CLuDataSetU>();
    static_cast<IDataSetUBuf*>(ds_.get())->SetBuffer2(size, data);
    CoTaskMemFree(data);
    plat::web::Element& ds_element = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_element.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&ds_element.Site());
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuGridU>();
    grid_->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid_.get()));
    grid_->put_Format(plat::CComBSTR(format));
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    gridexport::ExportState(*grid_).m_exportFont = gridexport::ExportFontOf(*grid_);
  }
  ~Page() {
    grid_.Release();
    plat::web::ClosePage(&page_);
  }
  CLuGridU& Grid() { return *grid_; }

 private:
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuGridU> grid_;
};

std::string Target(const char* name) { return plat::PrivateTempFolder() + "/" + name; }

Page& Rows100k() {
  static Page* page = new Page(100000, 20);
  return *page;
}

void BM_GridToNexcel(benchmark::State& state) {
  Page& page = Rows100k();
  const std::u16string path = plat::utf8::ToUtf16(Target("bench_export.html"));
  for (auto _ : state) {
    if (!gridexport::WriteHtmlTable(page.Grid(), path, 8, 0)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GridToNexcel)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The floor: the same bytes through one buffered writer.
void BM_BufferedWriterFloor(benchmark::State& state) {
  std::ifstream in(Target("bench_export.html"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = Target("bench_floor.html");
  for (auto _ : state) {
    FILE* out = std::fopen(path.c_str(), "wb");
    for (size_t at = 0; at < bytes.size(); at += 1 << 20) {
      std::fwrite(bytes.data() + at, 1, std::min<size_t>(1 << 20, bytes.size() - at), out);
    }
    std::fclose(out);
  }
  state.counters["mb"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_BufferedWriterFloor)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ExcelHtmlBlock(benchmark::State& state) {
  static Page* page = new Page(1000, 50);
  CLuGridU& grid = page->Grid();
  const gridexport::ColumnMap map = gridexport::BuildColumnMap(grid, 0);
  size_t size = 0;
  for (auto _ : state) {
    LONG carry = 0;
    gridexport::ExcelDocument doc;
    gridexport::BuildExcelRowBlock(grid, {u"Arial", 10}, map, {}, {0, 0, 1000, 1}, &carry, &doc);
    size = doc.html.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["doc_mb"] = static_cast<double>(size * 2) / (1 << 20);
}
BENCHMARK(BM_ExcelHtmlBlock)->Repetitions(3)->Unit(benchmark::kMillisecond);

// From raising the cancel counter to the worker's end.
void BM_CancelLatency(benchmark::State& state) {
  Page& page = Rows100k();
  const std::u16string path = plat::utf8::ToUtf16(Target("bench_cancel.html"));
  for (auto _ : state) {
    gridexport::CGridExportState& s = gridexport::ExportState(page.Grid());
    s.m_exportCancel.store(0);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      gridexport::WriteHtmlTable(page.Grid(), path, 8, 0);
      done.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto cancelled = std::chrono::steady_clock::now();
    s.m_exportCancel.fetch_add(1);
    worker.join();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count());
    s.m_exportCancel.store(0);
  }
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Repetitions(3)->Unit(benchmark::kMillisecond);

// The heap the export takes beyond the dataset's, sampled every millisecond while it runs;
// the file goes to /dev/null (written in place), so that 11 GB of HTML need no disk.
void BM_PeakMemory1M(benchmark::State& state) {
  for (auto _ : state) {
    Page page(1000000, 30);
    const double before = HeapMb();
    std::atomic<bool> done{false};
    double peak = before;
    std::thread sampler([&] {
      while (!done.load()) {
        peak = std::max(peak, HeapMb());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    if (!gridexport::WriteHtmlTable(page.Grid(), u"/dev/null", 8, 0)) {
      state.SkipWithError("export failed");
    }
    done.store(true);
    sampler.join();
    state.counters["export_peak_mb"] = peak - before;
  }
}
BENCHMARK(BM_PeakMemory1M)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const double nexcel = r.Time("BM_GridToNexcel/repeats:3");
    const double floor = r.Time("BM_BufferedWriterFloor/repeats:3");
    std::printf(
        "GridToNexcel 100k x 20 vs one buffered writer of the same bytes: %.2fx (goal <= 3)\n",
        floor ? nexcel / floor : 0);
    std::printf("GridToNexcel 1M x 30: peak memory beyond the dataset's %.1f MB (goal <= 64)\n",
                r.Counter("BM_PeakMemory1M/iterations:1", "export_peak_mb"));
    const double block = r.Time("BM_ExcelHtmlBlock/repeats:3");
    std::printf("Excel-HTML block 1000 x 50: %.1f ms, %.1f MB of document\n", block,
                r.Counter("BM_ExcelHtmlBlock/repeats:3", "doc_mb"));
    std::printf("cancel latency: %.2f ms (goal: within one 1000-row block, %.2f ms here)\n",
                r.Time("BM_CancelLatency/repeats:3/manual_time"), nexcel / 100);
    std::remove((plat::PrivateTempFolder() + "/bench_export.html").c_str());
    std::remove((plat::PrivateTempFolder() + "/bench_floor.html").c_str());
  });
}
