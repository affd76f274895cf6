// Dataset writes under a visible multi-row grid: 10k ColumnValue puts into the dataset with
// a bound grid on screen against the same puts with no grid bound (goal at most 1.5x), each
// loop turn ending with the grid's paints, which are counted (one per loop turn); and the
// grid's share without that paint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr long kRows = 10000;
constexpr long kPuts = 10000;
constexpr char16_t kLayout[] =
    u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'><HEADER left='0' top='0' right='100' "
    u"bottom='20'/><VIEW left='0' top='0' right='100' bottom='20'/></COLUMN>"
    u"<COLUMN id='qty' refcolid='QTY'><CHILD type='edit'/><HEADER left='100' top='0' right='200' "
    u"bottom='20'/><VIEW left='100' top='0' right='200' bottom='20' "
    u"bgcolor=\"@IIF(QTY &gt; 500, 'red', 'white')\"/></COLUMN></COLUMNINFO>";

long g_paints = 0;
HWND g_grid = nullptr;

LRESULT CountPaints(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && msg && msg->message == WM_PAINT && msg->hwnd == g_grid) ++g_paints;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Puts(benchmark::State& state, bool with_grid, bool time_paint) {
  RegisterLuMGridU();
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"MGridEditBenchParent";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"MGridEditBenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
  plat::web::Document document;
  plat::web::Element& e = document.AddElement(u"OBJECT", {{u"id", u"ds"}});
  auto ds = plat::MakeComObject<CLuDataSetU>();
  e.SetObject(static_cast<IDataSetU*>(ds.get()));
  ds->SetClientSite(&e.Site());
  auto& t = ds->Table();
  t.AddColumn(plat::CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
  t.AddColumn(plat::CComBSTR(u"QTY"), CDataTable::kTypeInt, CDataTable::kKindNormal, 8, 0);
  for (long i = 0; i < kRows; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "c%ld,%ld", i, i % 1000);
    const std::u16string wide(line, line + std::strlen(line));
    t.AppendRow(wide.c_str(), CDataTable::kRowNormal, 0);
  }
  plat::CComPtr<CLuMGridU> grid;
  if (with_grid) {
    plat::web::Element& g = document.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid = plat::MakeComObject<CLuMGridU>();
    g.SetObject(static_cast<IMGridU*>(grid.get()));
    grid->SetClientSite(&g.Site());
    grid->put_DataID(plat::CComBSTR(u"ds"));
    grid->put_ColumnInfo(plat::CComBSTR(kLayout));
    RECT r{0, 0, 800, 600};
    grid->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &r);
    g_grid = grid->EngineWindow();
  }
  plat::win::PumpPending();
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, CountPaints, nullptr, 0);
  g_paints = 0;
  long turns = 0;
  for (auto _ : state) {
    for (long i = 0; i < kPuts; ++i)
      ds->put_ColumnValue(i % kRows + 1, 2, plat::CComVariant(static_cast<LONG>(i + turns)));
    if (!time_paint) state.PauseTiming();
    plat::win::PumpPending();
    if (!time_paint) state.ResumeTiming();
    ++turns;
  }
  UnhookWindowsHookEx(hook);
  state.counters["paints_per_turn"] = turns ? static_cast<double>(g_paints) / turns : 0;
  state.SetItemsProcessed(state.iterations() * kPuts);
  g_grid = nullptr;
  grid.Release();
  plat::web::ClosePage(&document);
  ds.Release();
  DestroyWindow(parent);
  plat::win::PumpPending();
}

}  // namespace

BENCHMARK_CAPTURE(Puts, bare, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Puts, grid, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Puts, grid_without_paint, true, false)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.Time("Puts/bare"), grid = reporter.Time("Puts/grid");
  const double unpainted = reporter.Time("Puts/grid_without_paint");
  if (bare > 0 && grid > 0)
    std::printf("ratio 10k ColumnValue puts with a visible bound grid / without: %.2f\n",
                grid / bare);
  if (bare > 0 && unpainted > 0)
    std::printf("ratio of the same with the turn's one paint left out of the time: %.2f\n",
                unpainted / bare);
  benchmark::Shutdown();
  return 0;
}
