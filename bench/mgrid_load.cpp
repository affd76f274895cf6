// The multi-row grid over a loading dataset: 1M rows of 10 columns loaded through Reset (five loads each, taking turns) from
// the application-server double in OnLoadProcess chunks, with a bound, visible grid (a
// two-line layout over the ten columns) against the same load with no grid bound; and
// ApplyLayout of a 300-column layout over the loaded dataset. Prints the ratio of the bound
// load to the bare one (goal: at most 1.2) and the time of one ApplyLayout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/app_server_double.h"

namespace {

constexpr int kRows = 1000000;
constexpr char kHeader[] =
    "ID:int,NAME:str(12),CITY:str(8),QTY:int,PRICE:dec(12.2),DAY:date,"
    "CODE:str(6),NOTE:str(16),BIG:bigint,FLAG:str(1)";
constexpr const char* kColumns[] = {"ID",  "NAME", "CITY", "QTY", "PRICE",
                                    "DAY", "CODE", "NOTE", "BIG", "FLAG"};

const std::string& Reply() {
  static const std::string text = [] {
    std::string t = std::string(kHeader) + "\n";
    char line[160];
    for (int i = 0; i < kRows; ++i) {
      std::snprintf(line, sizeof line, "%d,name%d,Seoul,%d,%d.%02d,20240131,C%05d,note %d,%lld,Y\n",
                    i, i % 1000, i % 97, i % 1000, i % 100, i % 99999, i % 5000, 10000000000LL + i);
      t += line;
    }
    return t + "\nSUCC,,,,loaded\n";
  }();
  return text;
}

// A layout of n columns over the dataset's ten, five to a record line of 100-pixel cells,
// with an '@' colour on every tenth.
std::u16string Layout(int n) {
  std::string text = "<COLUMNINFO>";
  char column[512];
  for (int i = 0; i < n; ++i) {
    const int line = (i / 5) % 2, x = (i % 5) * 100 + (i / 10) * 500;
    std::snprintf(column, sizeof column,
                  "<COLUMN id='c%d' refcolid='%s'><HEADER left='%d' top='%d' right='%d' "
                  "bottom='%d' text='%s'/><VIEW left='%d' top='%d' right='%d' bottom='%d'%s/>"
                  "</COLUMN>",
                  i, kColumns[i % 10], x, line * 20, x + 100, line * 20 + 20, kColumns[i % 10], x,
                  line * 20, x + 100, line * 20 + 20,
                  i % 10 == 3 ? " bgcolor=\"@IIF(QTY &gt; 500, 'red', 'white')\"" : "");
    text += column;
  }
  return plat::utf8::ToUtf16(text + "</COLUMNINFO>");
}

class Page {
 public:
  explicit Page(const std::string& url) {
    document_.SetUrl(plat::utf8::ToUtf16(url));
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MGridBenchParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MGridBenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080,
                              nullptr, nullptr, nullptr, nullptr);
    plat::web::Element& e = document_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&e.Site());
  }
  ~Page() {
    grid_.Release();
    plat::web::ClosePage(&document_);
    ds_.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }
  CLuMGridU* AddGrid(int columns) {
    plat::web::Element& e = document_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuMGridU>();
    e.SetObject(static_cast<IMGridU*>(grid_.get()));
    grid_->SetClientSite(&e.Site());
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    grid_->put_ColumnInfo(plat::CComBSTR(Layout(columns)));
    RECT r{0, 0, 1920, 1080};
    grid_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r);
    return grid_.get();
  }
  bool Load(plat::MessageLoop& loop) {
    ds_->put_DataID(plat::CComBSTR(u"/data"));
    ds_->Reset();
    loop.PumpUntil(
        [&] {
          LONG status = 3;
          ds_->get_Status(&status);
          return status != 3;
        },
        std::chrono::minutes(5));
    LONG rows = 0;
    ds_->get_CountRow(&rows);
    return rows == kRows;
  }

 private:
  plat::web::Document document_;
  HWND parent_ = nullptr;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuMGridU> grid_;
};

void Load(benchmark::State& state, bool with_grid) {
  RegisterLuMGridU();
  testkit::AppServerDouble server;
  testkit::AppServerDouble::Reply reply;
  reply.body = Reply();
  reply.piece_size = 64 * 1024;
  server.Script("/data", reply);
  plat::MessageLoop loop;
  for (auto _ : state) {
    Page page(server.Url("/page.html"));
    CLuMGridU* grid = with_grid ? page.AddGrid(10) : nullptr;
    if (!page.Load(loop)) state.SkipWithError("the load did not give every row");
    if (grid && grid->Tree().GetNodeCount() != static_cast<size_t>(kRows))
      state.SkipWithError("the grid did not take every row");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void ApplyLayout300(benchmark::State& state) {
  RegisterLuMGridU();
  testkit::AppServerDouble server;
  testkit::AppServerDouble::Reply reply;
  reply.body = Reply();
  reply.piece_size = 64 * 1024;
  server.Script("/data", reply);
  plat::MessageLoop loop;
  Page page(server.Url("/page.html"));
  CLuMGridU* grid = page.AddGrid(300);
  if (!page.Load(loop)) state.SkipWithError("the load did not give every row");
  for (auto _ : state) grid->ApplyLayout();
  if (grid->Columns().GetCount() != 300) state.SkipWithError("the layout did not apply");
}

}  // namespace

BENCHMARK(ApplyLayout300)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  // The two loads take turns, one load a run, so that other work on the machine weighs on
  // both alike; the reporter keeps the median of the runs of one name.
  for (int rep = 0; rep < 5; ++rep) {
    for (const bool with_grid : {false, true}) {
      benchmark::RegisterBenchmark(with_grid ? "Load/grid" : "Load/bare", Load, with_grid)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.Time("Load/bare/iterations:1");
  const double grid = reporter.Time("Load/grid/iterations:1");
  if (bare > 0 && grid > 0)
    std::printf("ratio load with a bound grid / without: %.2f (goal <= 1.2)\n", grid / bare);
  const double apply = reporter.Time("ApplyLayout300/iterations:5");
  if (apply > 0) std::printf("ApplyLayout of 300 columns over 1M rows: %.1f ms\n", apply);
  benchmark::Shutdown();
  return 0;
}
