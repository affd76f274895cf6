// The multi-row grid's rows at scale: on a flat grid of 1M rows against the same on 1k rows,
// RowPosition = 90% of the rows, a thumb drag to the end and one EnsureRowVisible of the last
// row (goal: each at most 3x, the cost independent of the row count); Delete of 1,000
// selected rows of 1M through the grid against the dataset's own DeleteRow of the same rows
// with no grid bound (goal at most 1.5x); ExpandAll on a level tree of 100k nodes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/com/bstr.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kFlat[] =
    u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'>"
    u"<HEADER left='0' top='0' right='100' bottom='20'/><VIEW left='0' top='0' right='100' "
    u"bottom='20'/></COLUMN><COLUMN id='lv' refcolid='LV'><HEADER left='100' top='0' "
    u"right='160' bottom='20'/><VIEW left='100' top='0' right='160' bottom='20'/></COLUMN>"
    u"</COLUMNINFO>";
constexpr char16_t kLevel[] =
    u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'><TREE type='2' levelcolumn='LV' "
    u"expand='false'/><HEADER left='0' top='0' right='100' bottom='20'/><VIEW left='0' top='0' "
    u"right='100' bottom='20'/></COLUMN></COLUMNINFO>";

// A page with a dataset of rows (CODE, LV: every tenth row level 1, the others level 2) and,
// when asked, a visible grid bound to it.
class Page {
 public:
  Page(long rows, const char16_t* layout) {
    RegisterLuMGridU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MGridRowsBenchParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MGridRowsBenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800,
                              600, nullptr, nullptr, nullptr, nullptr);
    plat::web::Element& e = document_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&e.Site());
    auto& t = ds_->Table();
    t.AddColumn(plat::CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    t.AddColumn(plat::CComBSTR(u"LV"), CDataTable::kTypeInt, CDataTable::kKindNormal, 4, 0);
    for (long i = 0; i < rows; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "r%ld,%d", i, i % 10 == 0 ? 1 : 2);
      const std::u16string wide(line, line + std::strlen(line));
      t.AppendRow(wide.c_str(), CDataTable::kRowNormal, 0);
    }
    if (!layout) return;
    plat::web::Element& g = document_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuMGridU>();
    g.SetObject(static_cast<IMGridU*>(grid_.get()));
    grid_->SetClientSite(&g.Site());
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    grid_->put_ColumnInfo(plat::CComBSTR(layout));
    RECT r{0, 0, 800, 600};
    grid_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r);
    ds_->put_RowPosition(1);
    plat::win::PumpPending();
  }
  ~Page() {
    grid_.Release();
    plat::web::ClosePage(&document_);
    ds_.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }
  CLuMGridU* Grid() { return grid_.get(); }
  CLuDataSetU* DataSet() { return ds_.get(); }

 private:
  plat::web::Document document_;
  HWND parent_ = nullptr;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuMGridU> grid_;
};

void RowPosition(benchmark::State& state) {
  const long rows = state.range(0);
  Page page(rows, kFlat);
  bool far = false;
  for (auto _ : state) {
    far = !far;
    page.Grid()->put_RowPosition(far ? rows * 9 / 10 : 1);
  }
  LONG at = 0;
  page.Grid()->get_RowPosition(&at);
  if (at != (far ? rows * 9 / 10 : 1)) state.SkipWithError("the grid did not move");
}

void ThumbToEnd(benchmark::State& state) {
  const long rows = state.range(0);
  Page page(rows, kFlat);
  CLuMGridU* grid = page.Grid();
  for (auto _ : state) {
    // What a thumb dragged to the end asks: every record at once, and back.
    grid->ScrollDown(rows, false);
    grid->ScrollUp(rows, false);
  }
}

void EnsureLastVisible(benchmark::State& state) {
  const long rows = state.range(0);
  Page page(rows, kFlat);
  CLuMGridU* grid = page.Grid();
  CMGridRowNode* last = grid->Tree().FindByRow(rows);
  CMGridRowNode* first = grid->Tree().FindByRow(1);
  for (auto _ : state) {
    grid->EnsureRowVisible(last);
    grid->EnsureRowVisible(first);
  }
}

constexpr long kDeleteRows = 1000000;
constexpr long kDeleted = 1000;

void DeleteSelected(benchmark::State& state, bool with_grid) {
  for (auto _ : state) {
    state.PauseTiming();
    Page page(kDeleteRows, with_grid ? kFlat : nullptr);
    CLuMGridU* grid = page.Grid();
    if (grid) {
      grid->SelectedRows().clear();
      for (long i = 0; i < kDeleted; ++i)
        grid->SelectedRows().push_back(grid->Tree().FindByRow(1 + i * 997));
    }
    state.ResumeTiming();
    if (grid) {
      grid->Delete(0);
    } else {
      for (long i = kDeleted - 1; i >= 0; --i) page.DataSet()->DeleteRow(1 + i * 997);
    }
    state.PauseTiming();
    LONG count = 0;
    page.DataSet()->get_CountRow(&count);
    if (count != kDeleteRows - kDeleted) state.SkipWithError("not every row went");
    if (grid && grid->Tree().GetNodeCount() != static_cast<size_t>(count))
      state.SkipWithError("the tree does not match the dataset");
    state.ResumeTiming();
  }
}

void ExpandAll(benchmark::State& state) {
  Page page(100000, kLevel);
  CLuMGridU* grid = page.Grid();
  for (auto _ : state) {
    grid->ExpandAll();
    grid->CollapseAll();
  }
  if (grid->Tree().GetNodeCount() != 100000) state.SkipWithError("the tree is not whole");
}

}  // namespace

BENCHMARK(RowPosition)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThumbToEnd)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnsureLastVisible)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DeleteSelected, bare, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(DeleteSelected, grid, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ExpandAll)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const std::string& big, const std::string& small) {
    const double a = reporter.Time(big), b = reporter.Time(small);
    if (a > 0 && b > 0) std::printf("ratio %s: %.2f\n", what, a / b);
  };
  ratio("RowPosition 1M / 1k rows", "RowPosition/1000000", "RowPosition/1000");
  ratio("thumb drag to the end 1M / 1k rows", "ThumbToEnd/1000000", "ThumbToEnd/1000");
  ratio("EnsureRowVisible 1M / 1k rows", "EnsureLastVisible/1000000", "EnsureLastVisible/1000");
  ratio("Delete of 1,000 of 1M rows through the grid / the dataset alone",
        "DeleteSelected/grid/iterations:2", "DeleteSelected/bare/iterations:2");
  const double expand = reporter.Time("ExpandAll/iterations:5");
  if (expand > 0) std::printf("ExpandAll and CollapseAll on 100k level nodes: %.1f ms\n", expand);
  benchmark::Shutdown();
  return 0;
}
