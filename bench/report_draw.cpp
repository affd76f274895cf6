// Drawing report pages on the raster backend: 1,000 A4 pages of 50 text items each (a font
// made, checked for its charset and deleted per item, as the report does), against pango and
// cairo drawing the same strings at the same places directly; and the fontconfig look-ups per
// page once the first page has been drawn (goal 0: the face answers are cached).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/report_pages.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/surface.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"

// clang-format off
#include <pango/pangocairo.h>
// clang-format on

namespace {

using namespace report_bench;

void BM_ReportPages(benchmark::State& state) {
  Report report;
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRaster);
  HDC dc = surface.CreateDC();
  SetMapMode(dc, MM_LOMETRIC);
  report.Draw(dc, 0);  // the first page resolves the fonts
  uint64_t queries = 0;
  for (auto _ : state) {
    const uint64_t before = plat::gdi::FontQueryCount();
    for (LONG p = 0; p < kPages; ++p) report.Draw(dc, p);
    queries += plat::gdi::FontQueryCount() - before;
  }
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * kPages);
  state.counters["font_queries_per_page"] =
      static_cast<double>(queries) / (static_cast<double>(state.iterations()) * kPages);
}

void BM_PangoPages(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("arial,Sans");
  pango_font_description_set_absolute_size(font, 33 * 96 / 254.0 * 0.8 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  std::vector<std::string> texts;
  for (int i = 0; i < kItems; ++i) texts.push_back(ItemText(i));
  const double scale = 96 / 254.0;
  for (auto _ : state) {
    for (int p = 0; p < kPages; ++p) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      for (int i = 0; i < kItems; ++i) {
        const double x = ((i % 2) * 1000 + 50 + 3) * scale;
        const double y = ((i / 2) * 100 + 50 + 48) * scale;
        cairo_save(cr);
        cairo_rectangle(cr, x, y - 4, 950 * scale, 100 * scale);
        cairo_clip(cr);
        pango_layout_set_text(layout, texts[static_cast<size_t>(i)].c_str(), -1);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
      }
    }
    cairo_surface_flush(surface);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(state.iterations() * kPages);
}

BENCHMARK(BM_ReportPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PangoPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double report = r.Time("BM_ReportPages/iterations:1/repeats:3");
  const double pango = r.Time("BM_PangoPages/iterations:1/repeats:3");
  if (report > 0 && pango > 0)
    std::printf("ratio report pages / pango and cairo directly: %.2f (goal <= 3)\n",
                report / pango);
  std::printf("fontconfig look-ups per page after the first: %.3f (goal 0)\n",
              r.Counter("BM_ReportPages/iterations:1/repeats:3", "font_queries_per_page"));
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
