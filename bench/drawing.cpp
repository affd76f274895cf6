// The drawing layer against cairo and pango called directly, on 1920 x 1080 surfaces:
// filling a surface and blitting it to another, and drawing 10,000 text runs. Each case
// repeats five times; the ratios printed at the end are of the medians (layer / direct),
// the layer's overhead.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"

// clang-format off
#include <pango/pangocairo.h>
// clang-format on

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRuns = 10000;
constexpr int kRepetitions = 5;
const char16_t kText[] = u"Invoice 2024-0042 total 1,234,567";

void BM_LayerFillBlit(benchmark::State& state) {
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRaster);
  HDC screen = surface.CreateDC();
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP back = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  SelectObject(memory, back);
  HBRUSH brush = CreateSolidBrush(RGB(10, 120, 200));
  RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    FillRect(memory, &all, brush);
    BitBlt(screen, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
  }
  state.SetItemsProcessed(state.iterations());
  DeleteDC(memory);
  DeleteDC(screen);
  DeleteObject(back);
  DeleteObject(brush);
}

void BM_CairoFillBlit(benchmark::State& state) {
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  for (auto _ : state) {
    cairo_t* fill = cairo_create(back);
    cairo_set_antialias(fill, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(fill, 200 / 255.0, 120 / 255.0, 10 / 255.0);
    cairo_rectangle(fill, 0, 0, kWidth, kHeight);
    cairo_fill(fill);
    cairo_destroy(fill);
    cairo_t* blit = cairo_create(screen);
    cairo_set_operator(blit, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(blit, back, 0, 0);
    cairo_paint(blit);
    cairo_destroy(blit);
    cairo_surface_flush(screen);
  }
  state.SetItemsProcessed(state.iterations());
  cairo_surface_destroy(back);
  cairo_surface_destroy(screen);
}

void BM_LayerText(benchmark::State& state) {
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRaster);
  HDC dc = surface.CreateDC();
  LOGFONTW lf;
  lf.lfHeight = -14;
  std::u16string face = u"DejaVu Sans";
  face.copy(lf.lfFaceName, face.size());
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int length = static_cast<int>(std::char_traits<char16_t>::length(kText));
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) TextOutW(dc, (i * 37) % 1600, (i * 17) % 1060, kText, length);
  }
  state.SetItemsProcessed(state.iterations() * kRuns);
  DeleteDC(dc);
  DeleteObject(font);
}

void BM_PangoText(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
  const char* text = "Invoice 2024-0042 total 1,234,567";
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      cairo_t* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 0, 0, 0);
      PangoLayout* layout = pango_layout_new(context);
      pango_layout_set_font_description(layout, font);
      pango_layout_set_text(layout, text, -1);
      cairo_move_to(cr, (i * 37) % 1600, (i * 17) % 1060);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
      cairo_destroy(cr);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRuns);
  pango_font_description_free(font);
  g_object_unref(context);
  g_object_unref(map);
  cairo_surface_destroy(surface);
}

BENCHMARK(BM_LayerFillBlit)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFillBlit)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerText)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoText)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  auto ratio = [&](const char* what, const std::string& layer, const std::string& direct) {
    const std::string suffix = "/repeats:" + std::to_string(kRepetitions) + "_median";
    double a = r.Time(layer + suffix), b = r.Time(direct + suffix);
    if (a > 0 && b > 0) std::printf("%-34s %.2fx (layer / direct, medians)\n", what, a / b);
  };
  ratio("fill and blit 1920x1080", "BM_LayerFillBlit", "BM_CairoFillBlit");
  ratio("10,000 text runs", "BM_LayerText", "BM_PangoText");
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
