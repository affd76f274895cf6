// Printing a report as a PDF print job: 1,000 A4 pages of 50 text items each on the default
// printer (300 dpi), against cairo's PDF surface with pango drawing the same texts at the
// same places directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/report_pages.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/surface.h"
#include "platform/print/printing.h"
#include "platform/sys/settings.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"

// clang-format off
#include <cairo-pdf.h>
#include <pango/pangocairo.h>
// clang-format on

namespace {

using namespace report_bench;

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / "plexo-bench-print";
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

void BM_ReportPrint(benchmark::State& state) {
  Report report;
  plat::settings::ScopedSetting folder("print_folder", Folder());
  for (auto _ : state) {
    plat::print::SetNextJobFile(Folder() + "/report.pdf");
    report.rep->from_page = 1;
    report.rep->to_page = kPages;
    benchmark::DoNotOptimize(report.rep->Print());
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.counters["pdf_bytes"] = static_cast<double>(
      std::filesystem::file_size(std::filesystem::path(Folder()) / "report.pdf"));
}

void BM_CairoPdf(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < kItems; ++i) texts.push_back(ItemText(i));
  const double pt = 72 / 254.0;  // points per 0.1 mm
  const std::string path = Folder() + "/direct.pdf";
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 2100 * pt, 2970 * pt);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("arial,Sans");
    pango_font_description_set_absolute_size(font, 33 * pt * 0.8 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < kItems; ++i) {
        cairo_move_to(cr, ((i % 2) * 1000 + 50 + 3) * pt, ((i / 2) * 100 + 50 + 48) * pt);
        pango_layout_set_text(layout, texts[static_cast<size_t>(i)].c_str(), -1);
        pango_cairo_show_layout(cr, layout);
      }
      cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}

BENCHMARK(BM_ReportPrint)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CairoPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double report = r.Time("BM_ReportPrint/iterations:1/repeats:3");
  const double direct = r.Time("BM_CairoPdf/iterations:1/repeats:3");
  if (report > 0 && direct > 0)
    std::printf(
        "ratio report print job / cairo PDF with pango directly: %.2f (goal <= 3); "
        "job file %.0f bytes\n",
        report / direct, r.Counter("BM_ReportPrint/iterations:1/repeats:3", "pdf_bytes"));
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
