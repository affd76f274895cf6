// The grid's behaviour over real dataset controls: AutoResizeAllCol over 20 columns of 1M
// rows against pango measuring the same strings alone (goal <= 1.5x); RefreshLayout with
// MultiRowSelect and 10 marked rows on 1M rows against 10k rows (goal: ratio <= 1.2, the cost
// follows the marked rows); and Shift+End on 1M rows against the dataset's own
// MarkRows(1, 1000000) (goal <= 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/web/html_page.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

// clang-format off
#include <pango/pangocairo.h>
// clang-format on

namespace {

constexpr int kColumns = 20;
constexpr LONG kMillion = 1000000;
const char16_t* const kFields[] = {u"ID", u"NAME", u"QTY", u"CODE"};

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string RowText(LONG r) {
  return "R" + std::to_string(r) + ",Name " + std::to_string(r % 977) + "," +
         std::to_string(r % 100000) + ",C" + std::to_string(r % 313);
}

// A page with a dataset "ds" of `rows` rows and a grid of 20 columns bound to it, in a window.
class Page {
 public:
  explicit Page(LONG rows) {
    static const bool registered = [] {
      RegisterLuGridU();
      RegisterLuDataSetU();
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"BenchParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    ds_ = plat::MakeComObject<CLuDataSetU>();
    plat::web::Element& ds_element = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_element.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&ds_element.Site());
    auto& t = ds_->Table();
    for (const char16_t* name : kFields) {
      t.AddColumn(plat::CComBSTR(name), CDataTable::kTypeString, CDataTable::kKindNormal, 16, 0);
    }
    for (LONG r = 0; r < rows; ++r)
      t.AppendRow(Widen(RowText(r)).c_str(), CDataTable::kRowNormal, 0);
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuGridU>();
    grid_->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid_.get()));
    std::u16string format;
    for (int c = 0; c < kColumns; ++c) {
      format += u"<C>id=" + std::u16string(kFields[c % 4]) + u" width=40</C>";
    }
    grid_->put_Format(plat::CComBSTR(format));
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    parent_ = CreateWindowExW(0, u"BenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700,
                              nullptr, nullptr, nullptr, nullptr);
    RECT place{0, 0, 880, 680};
    window_ = grid_->CreateControlWindow(parent_, &place);
  }
  ~Page() {
    DestroyWindow(window_);
    DestroyWindow(parent_);
    grid_.Release();
    plat::web::ClosePage(&page_);
  }
  CLuGridU* Grid() { return grid_.get(); }
  CLuDataSetU* DataSet() { return ds_.get(); }
  HWND Window() const { return window_; }

 private:
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuGridU> grid_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
};

void BM_AutoResizeAllCol(benchmark::State& state) {
  Page page(kMillion);
  for (auto _ : state) page.Grid()->AutoResizeAllCol(VARIANT_TRUE);
  state.SetItemsProcessed(state.iterations() * kMillion * kColumns);
}
BENCHMARK(BM_AutoResizeAllCol)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: pango measuring the same 20M cell texts alone.
void BM_PangoMeasure(benchmark::State& state) {
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  std::vector<std::string> cells[4];
  for (LONG r = 0; r < kMillion; ++r) {
    std::string row = RowText(r);
    size_t start = 0;
    for (int f = 0; f < 4; ++f) {
      const size_t end = row.find(',', start);
      cells[f].push_back(row.substr(start, end - start));
      start = end == std::string::npos ? end : end + 1;
    }
  }
  for (auto _ : state) {
    int widest = 0;
    for (int c = 0; c < kColumns; ++c) {
      for (const std::string& text : cells[c % 4]) {
        int w = 0, h = 0;
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        pango_layout_get_pixel_size(layout, &w, &h);
        widest = std::max(widest, w);
      }
    }
    benchmark::DoNotOptimize(widest);
  }
  state.SetItemsProcessed(state.iterations() * kMillion * kColumns);
  g_object_unref(layout);
  pango_font_description_free(font);
  g_object_unref(context);
  g_object_unref(map);
}
BENCHMARK(BM_PangoMeasure)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RefreshMarked(benchmark::State& state) {
  const LONG rows = static_cast<LONG>(state.range(0));
  Page page(rows);
  page.Grid()->put_MultiRowSelect(VARIANT_TRUE);
  for (LONG r = 1; r <= 10; ++r) page.DataSet()->put_RowMark(r * (rows / 11), 1);
  for (auto _ : state) page.Grid()->RefreshLayout(FALSE);
}
BENCHMARK(BM_RefreshMarked)
    ->Arg(10000)
    ->Arg(kMillion)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void BM_ShiftEnd(benchmark::State& state) {
  Page page(kMillion);
  page.Grid()->put_MultiRowSelect(VARIANT_TRUE);
  for (auto _ : state) {
    state.PauseTiming();
    page.DataSet()->ClearAllMark();
    SendMessageW(page.Window(), WM_KEYDOWN, VK_HOME, 0);
    plat::win::SetKeyDown(VK_SHIFT, true);
    state.ResumeTiming();
    SendMessageW(page.Window(), WM_KEYDOWN, VK_END, 0);
    state.PauseTiming();
    plat::win::SetKeyDown(VK_SHIFT, false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShiftEnd)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MarkRows(benchmark::State& state) {
  Page page(kMillion);
  for (auto _ : state) {
    state.PauseTiming();
    page.DataSet()->ClearAllMark();
    state.ResumeTiming();
    page.DataSet()->MarkRows(1, kMillion);
  }
}
BENCHMARK(BM_MarkRows)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const double resize = r.Time("BM_AutoResizeAllCol/iterations:1");
    const double pango = r.Time("BM_PangoMeasure/iterations:1");
    std::printf(
        "AutoResizeAllCol, 20 columns x 1M rows, vs pango measuring alone: %.2fx "
        "(goal <= 1.5)\n",
        pango ? resize / pango : 0);
    const double small = r.Time("BM_RefreshMarked/10000/repeats:3");
    const double large = r.Time("BM_RefreshMarked/1000000/repeats:3");
    std::printf(
        "RefreshLayout, MultiRowSelect, 10 marked rows, 1M vs 10k rows: %.2fx "
        "(goal <= 1.2)\n",
        small ? large / small : 0);
    const double shift_end = r.Time("BM_ShiftEnd/iterations:3");
    const double mark = r.Time("BM_MarkRows/iterations:3");
    std::printf("Shift+End on 1M rows vs MarkRows(1, 1000000): %.2fx (goal <= 2)\n",
                mark ? shift_end / mark : 0);
  });
}
