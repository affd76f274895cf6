// The grid's paint of a 40-row by 30-column viewport over real dataset controls: on the
// recording backend over 100 rows and over 1M rows, the two grids painted in turn in one
// process (goal: ratio <= 1.1), plain, with five
// expression columns, with lookup columns over a 10k-row lookup dataset, with suppressed
// repeats and over a Huge-mode dataset; summary rows over 1M rows scrolled one row at a time
// (goal: no dataset aggregate call per step after the first paint); and the raster backend
// painting the viewport against pango drawing the texts of that paint directly, at the same
// places in the same font (goal <= 2x). Both raster sides are checked for ink in every text's
// cell before they are timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/gdi/surface.h"
#include "platform/web/html_page.h"

// clang-format off
#include <pango/pangocairo.h>
// clang-format on

namespace {

constexpr int kViewRows = 40;
constexpr int kViewCols = 30;
constexpr int kColWidth = 40;
constexpr int kWidth = 16 + kViewCols * kColWidth + 4;
constexpr int kHeight = 20 + kViewRows * 20 + 4;
constexpr LONG kLookupRows = 10000;

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A dataset control of `rows` rows (ID, NAME, QTY, AMT, CODE, GRP), filled through a buffer
// image as a server reply would fill it.
plat::CComPtr<CLuDataSetU> MakeRows(LONG rows, bool lookup, bool huge = false) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  auto& t = source->Table();
  if (lookup) {
    for (const char16_t* name : {u"CODE", u"TEXT"}) {
      plat::CComBSTR id(name);
      t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindNormal, 12, 0);
    }
    for (LONG r = 0; r < rows; ++r) {
      std::string line("C");
      line += std::to_string(r);
      line += ",Item ";
      line += std::to_string(r);
      t.AppendRow(Widen(line).c_str(), CDataTable::kRowNormal, 0);
    }
  } else {
    struct Column {
      const char16_t* name;
      int32_t type, size, dec;
    };
    for (const Column& c : {Column{u"ID", CDataTable::kTypeString, 10, 0},
                            Column{u"NAME", CDataTable::kTypeString, 20, 0},
                            Column{u"QTY", CDataTable::kTypeInt, 10, 0},
                            Column{u"AMT", CDataTable::kTypeDecimal, 12, 2},
                            Column{u"CODE", CDataTable::kTypeString, 12, 0},
                            Column{u"GRP", CDataTable::kTypeString, 12, 0}}) {
      plat::CComBSTR id(c.name);
      t.AddColumn(id, c.type, CDataTable::kKindNormal, c.size, c.dec);
    }
    for (LONG r = 0; r < rows; ++r) {
      std::string line("R");
      for (const std::string& part :
           {std::to_string(r), std::string(",Name "), std::to_string(r % 977), std::string(","),
            std::to_string(r % 1000), std::string(","), std::to_string((r % 10007) * 1.25),
            std::string(",C"), std::to_string(r % kLookupRows), std::string(",G"),
            std::to_string(r / 10)}) {
        line += part;
      }
      t.AppendRow(Widen(line).c_str(), CDataTable::kRowNormal, 0);
    }
  }
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, count = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &count);
  auto target = plat::MakeComObject<CLuDataSetU>();
  if (huge) target->SetRecordType(u"Huge", u"");  // rows kept in the spill store
  static_cast<IDataSetUBuf*>(target.get())->SetBuffer2(size, data);
  CoTaskMemFree(data);
  return target;
}

enum Kind { kPlain, kExpressions, kLookups, kSuppress, kHuge, kSummary };

std::u16string FormatOf(Kind kind) {
  const char16_t* fields[] = {u"ID", u"NAME", u"QTY", u"AMT", u"CODE", u"GRP"};
  std::u16string format;
  for (int c = 0; c < kViewCols; ++c) {
    std::u16string column = u"<C>id=" + std::u16string(fields[c % 6]) + u" width=40";
    if (kind == kExpressions && c < 5) column += u" value={QTY*AMT+" + Widen(std::to_string(c)) + u"}";
    if (kind == kLookups && c % 6 == 4) column += u" editstyle=lookup data='lk:CODE:TEXT'";
    if (kind == kSuppress && c % 6 == 5) column += u" suppress=1";
    if (kind == kSummary && (c % 6 == 2 || c % 6 == 3)) column += u" sum=@sum";
    format += column + u"</C>";
  }
  return format;
}

// A page with the dataset "ds", the lookup dataset "lk" and a grid bound to "ds".
class Page {
 public:
  Page(LONG rows, Kind kind) {
    static bool registered = [] {
      RegisterLuGridU();
      RegisterLuDataSetU();
      return true;
    }();
    (void)registered;
    ds_ = MakeRows(rows, false, kind == kHuge);
    Place(ds_.get(), u"ds");
    if (kind == kLookups) {
      lk_ = MakeRows(kLookupRows, true);
      Place(lk_.get(), u"lk");
    }
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuGridU>();
    grid_->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid_.get()));
    grid_->put_Format(plat::CComBSTR(FormatOf(kind)));
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    grid_->put_BorderStyle(0);
    if (kind == kSummary) grid_->put_ViewSummary(1);
  }
  ~Page() {
    grid_.Release();
    plat::web::ClosePage(&page_);
  }
  void Paint(plat::gdi::Surface& surface) {
    HDC dc = surface.CreateDC();
    RECTL bounds{0, 0, kWidth, kHeight};
    grid_->OnDraw(dc, bounds);
    ReleaseDC(nullptr, dc);
  }
  CLuGridU* Grid() { return grid_.get(); }

 private:
  void Place(CLuDataSetU* ds, const char16_t* id) {
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", id}});
    element.SetObject(static_cast<IDataSetU*>(ds));
    ds->SetClientSite(&element.Site());
  }
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> ds_, lk_;
  plat::CComPtr<CLuGridU> grid_;
};

// One text the grid draws: what, into which rectangle, with which DrawTextW format.
struct CellText {
  std::string utf8;
  RECT rect;
  UINT format;
};

// Lays the grid out, scrolls it to the middle of its rows and answers the texts of its
// paint there, read from the recording of DrawTextW calls.
std::vector<CellText> ScrolledTexts(Page& page, LONG rows) {
  plat::gdi::Recording recording;
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRecording);
  page.Paint(surface);  // the first paint lays the grid out
  page.Grid()->ScrollRows(rows / 2, TRUE, TRUE);
  recording.Clear();
  page.Paint(surface);
  std::vector<CellText> texts;
  for (const std::string& call : recording.Calls()) {
    if (call.rfind("DrawTextW(", 0) != 0) continue;
    // DrawTextW(dcN, "text", (l,t,r,b), format)
    size_t at = call.find('"');
    if (at == std::string::npos) continue;
    CellText t{};
    for (++at; at < call.size() && call[at] != '"'; ++at) {
      if (call[at] != '\\') {
        t.utf8 += call[at];
      } else if (call[at + 1] == 'x') {
        t.utf8 += static_cast<char>(std::stoi(call.substr(at + 2, 2), nullptr, 16));
        at += 3;
      } else {
        t.utf8 += call[++at];
      }
    }
    int l = 0, top = 0, r = 0, b = 0;
    unsigned format = 0;
    if (std::sscanf(call.c_str() + at + 1, ", (%d,%d,%d,%d), %u", &l, &top, &r, &b, &format) != 5) {
      continue;
    }
    t.rect = RECT{l, top, r, b};
    t.format = format;
    if (!t.utf8.empty()) texts.push_back(std::move(t));
  }
  return texts;
}

// Whether a paint scrolled to the middle of `rows` rows drew a screen of cell texts (repeats
// of the suppressed sixth of the columns left out), the ID cell of a row within a screen of
// the middle among them.
bool PaintedMiddle(Page& page, LONG rows) {
  const std::vector<CellText> texts = ScrolledTexts(page, rows);
  if (texts.size() < static_cast<size_t>(kViewRows * kViewCols * 5 / 6)) return false;
  for (const CellText& t : texts) {
    if (t.utf8.size() < 2 || t.utf8[0] != 'R') continue;
    const long r = std::strtol(t.utf8.c_str() + 1, nullptr, 10);
    if (r >= rows / 2 - kViewRows && r < rows / 2 + kViewRows) return true;
  }
  return false;
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double WallMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The viewport over 100 rows and over 1M rows, painted in turn in one process: on a shared
// machine the load changes from one second to the next, so two sizes timed one after the
// other (seconds apart, with the large dataset's build between them) differ by the load of
// the moment more than by their work. Each iteration paints both grids, in alternating
// order, and each paint is timed on its own; the counters are the medians per paint of the
// wall time and of the thread's CPU time.
void BM_Paint(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  constexpr LONG kSmall = 100, kLarge = 1000000;
  Page small(kSmall, kind), large(kLarge, kind);
  if (!PaintedMiddle(small, kSmall) || !PaintedMiddle(large, kLarge)) {
    state.SkipWithError("a viewport paint did not draw its rows");
    return;
  }
  plat::gdi::Recording recording;
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRecording);
  std::vector<double> wall[2], cpu[2];
  auto timed = [&](Page& page, int which) {
    recording.Clear();
    const double w0 = WallMs(), c0 = ThreadCpuMs();
    page.Paint(surface);
    cpu[which].push_back(ThreadCpuMs() - c0);
    wall[which].push_back(WallMs() - w0);
  };
  bool small_first = true;
  for (auto _ : state) {
    if (small_first) {
      timed(small, 0);
      timed(large, 1);
    } else {
      timed(large, 1);
      timed(small, 0);
    }
    small_first = !small_first;
  }
  state.counters["small_ms"] = plexo_bench::Median(wall[0]);
  state.counters["large_ms"] = plexo_bench::Median(wall[1]);
  state.counters["small_cpu_ms"] = plexo_bench::Median(cpu[0]);
  state.counters["large_cpu_ms"] = plexo_bench::Median(cpu[1]);
  state.SetItemsProcessed(state.iterations() * 2 * kViewRows * kViewCols);
}
BENCHMARK(BM_Paint)
    ->ArgNames({"kind"})
    ->DenseRange(kPlain, kHuge)
    ->Iterations(200)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// Summary rows over 1M rows: one row scrolled and the viewport painted, per step.
void BM_SummaryScroll(benchmark::State& state) {
  Page page(1000000, kSummary);
  plat::gdi::Recording recording;
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRecording);
  page.Paint(surface);
  auto* view = static_cast<CGridView*>(page.Grid()->View());
  const long before = view->AggregateCalls();
  long steps = 0;
  for (auto _ : state) {
    recording.Clear();
    page.Grid()->ScrollRows(1, TRUE, TRUE);
    page.Paint(surface);
    ++steps;
  }
  state.counters["sum_calls_per_step"] =
      steps ? static_cast<double>(view->AggregateCalls() - before) / steps : 0;
}
BENCHMARK(BM_SummaryScroll)->Iterations(200)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Whether every text's rectangle holds a pixel darker than the light cell backgrounds: the
// check that a paint drew its texts (those of cells wholly inside the picture). `dark(x, y)`
// tells whether a pixel is dark.
template <class Dark>
bool InkInEveryText(const std::vector<CellText>& texts, Dark dark) {
  for (const CellText& t : texts) {
    if (t.rect.left < 0 || t.rect.top < 0 || t.rect.right > kWidth || t.rect.bottom > kHeight) {
      continue;
    }
    bool ink = false;
    for (LONG y = t.rect.top; y < t.rect.bottom && !ink; ++y) {
      for (LONG x = t.rect.left; x < t.rect.right && !ink; ++x) ink = dark(x, y);
    }
    if (!ink) return false;
  }
  return !texts.empty();
}

bool Dark(unsigned r, unsigned g, unsigned b) { return r + g + b < 3 * 128; }

void BM_RasterViewport(benchmark::State& state) {
  Page page(100000, kPlain);
  const std::vector<CellText> texts = ScrolledTexts(page, 100000);
  plat::gdi::Surface surface(kWidth, kHeight, plat::gdi::Backend::kRaster);
  page.Paint(surface);
  HDC reader = surface.CreateDC();
  const bool drawn = InkInEveryText(texts, [&](LONG x, LONG y) {
    const COLORREF p = GetPixel(reader, x, y);
    return Dark(GetRValue(p), GetGValue(p), GetBValue(p));
  });
  ReleaseDC(nullptr, reader);
  if (texts.size() < kViewRows * kViewCols || !drawn) {
    state.SkipWithError("the grid's raster paint did not draw its texts");
    return;
  }
  for (auto _ : state) page.Paint(surface);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_RasterViewport)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The same texts drawn with pango directly into one surface, each at its cell's place and
// clipped to its cell, in the font the grid's raster text uses (the face standing for the
// grid's default face, sized to a 16-pixel cell, Korean language, grey anti-aliasing without
// hinting at 96 dpi): the drawing floor.
void BM_PangoViewport(benchmark::State& state) {
  Page page(100000, kPlain);
  const std::vector<CellText> texts = ScrolledTexts(page, 100000);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 96);
  PangoLanguage* korean = pango_language_from_string("ko");
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK KR,Sans");
  pango_font_description_set_absolute_size(font, 100 * PANGO_SCALE);
  PangoFontMetrics* probe = pango_context_get_metrics(context, font, korean);
  const double probe_height =
      (pango_font_metrics_get_ascent(probe) + pango_font_metrics_get_descent(probe)) /
      double(PANGO_SCALE);
  pango_font_metrics_unref(probe);
  pango_font_description_set_absolute_size(font, 16.0 * 100 / probe_height * PANGO_SCALE);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_language_new(korean));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  auto draw = [&] {
    for (const CellText& t : texts) {
      PangoLayout* layout = pango_layout_new(context);
      pango_layout_set_font_description(layout, font);
      pango_layout_set_attributes(layout, attrs);
      pango_layout_set_text(layout, t.utf8.c_str(), -1);
      int width = 0, height = 0;
      pango_layout_get_size(layout, &width, &height);
      const double w = width / double(PANGO_SCALE), h = height / double(PANGO_SCALE);
      double x = t.rect.left;
      if (t.format & DT_RIGHT) x = t.rect.right - w;
      if (t.format & DT_CENTER) x = (t.rect.left + t.rect.right - w) / 2;
      cairo_save(cr);
      cairo_rectangle(cr, t.rect.left, t.rect.top, t.rect.right - t.rect.left,
                      t.rect.bottom - t.rect.top);
      cairo_clip(cr);
      cairo_move_to(cr, x, (t.rect.top + t.rect.bottom - h) / 2);
      pango_cairo_show_layout(cr, layout);
      cairo_restore(cr);
      g_object_unref(layout);
    }
    cairo_surface_flush(surface);
  };
  draw();
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  if (!InkInEveryText(texts, [&](LONG x, LONG y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * stride + x];
        return Dark((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      })) {
    state.SkipWithError("pango did not draw the texts");
  } else {
    for (auto _ : state) draw();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  cairo_destroy(cr);
  pango_attr_list_unref(attrs);
  pango_font_description_free(font);
  g_object_unref(context);
  g_object_unref(map);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PangoViewport)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const char* names[] = {"plain", "expressions", "lookups", "suppression", "Huge mode"};
    for (int kind = 0; kind < 5; ++kind) {
      const std::string name = "BM_Paint/kind:" + std::to_string(kind) + "/iterations:200/repeats:3";
      const double small = r.Counter(name, "small_ms");
      const double large = r.Counter(name, "large_ms");
      const double small_cpu = r.Counter(name, "small_cpu_ms");
      const double large_cpu = r.Counter(name, "large_cpu_ms");
      std::printf("viewport paint, 1M rows vs 100 rows, %-12s %.2fx wall, %.2fx CPU (goal <= 1.1)\n",
                  names[kind], small ? large / small : 0, small_cpu ? large_cpu / small_cpu : 0);
    }
    std::printf("summary rows: dataset aggregate calls per scroll step: %.2f (goal 0), %.3f ms "
                "per step\n",
                r.Counter("BM_SummaryScroll/iterations:200/repeats:3", "sum_calls_per_step"),
                r.Time("BM_SummaryScroll/iterations:200/repeats:3"));
    const double raster = r.Time("BM_RasterViewport/repeats:3");
    const double pango = r.Time("BM_PangoViewport/repeats:3");
    const double raster_cpu = r.CpuTime("BM_RasterViewport/repeats:3");
    const double pango_cpu = r.CpuTime("BM_PangoViewport/repeats:3");
    std::printf("raster viewport vs pango drawing the texts: %.2fx wall, %.2fx CPU (goal <= 2)\n",
                pango ? raster / pango : 0, pango_cpu ? raster_cpu / pango_cpu : 0);
  });
}
