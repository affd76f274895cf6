// The multi-row grid's FitArrange over 100,000 rows x 20 columns (every cell text built from
// the dataset and measured with the column's font) against measuring the same texts with
// pango alone, one layout per text on one font. Prints the ratio (goal at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

// After the platform's headers, whose TRUE and FALSE glib's macros would replace.
// clang-format off
#include <pango/pangocairo.h>
// clang-format on

namespace {

constexpr long kRows = 100000;
constexpr int kColumns = 20;
constexpr int kCellWidth = 90, kLineHeight = 18;

// Column i shows dataset column i: even ones numbers, odd ones names.
std::string CellText(long row, int column) {
  char text[64];
  if (column % 2)
    std::snprintf(text, sizeof text, "item %ld-%d", (row * 7919) % 100003, column);
  else
    std::snprintf(text, sizeof text, "%ld", (row * 31 + column) % 1000000);
  return text;
}

std::u16string Layout() {
  std::string text = "<COLUMNINFO>";
  char column[400];
  for (int i = 0; i < kColumns; ++i) {
    const int x = i * kCellWidth;
    std::snprintf(column, sizeof column,
                  "<COLUMN id='c%d' refcolid='D%d'><HEADER left='%d' top='0' right='%d' "
                  "bottom='%d' text='C%d'/><VIEW left='%d' top='0' right='%d' bottom='%d'/>"
                  "</COLUMN>",
                  i, i, x, x + kCellWidth, kLineHeight, i, x, x + kCellWidth, kLineHeight);
    text += column;
  }
  return plat::utf8::ToUtf16(text + "</COLUMNINFO>");
}

class Page {
 public:
  Page() {
    RegisterLuMGridU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MGridFitBench";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MGridFitBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 800,
                              nullptr, nullptr, nullptr, nullptr);
    plat::web::Element& e = document_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&e.Site());
    auto& t = ds_->Table();
    for (int c = 0; c < kColumns; ++c) {
      const std::u16string name = u"D" + plat::utf8::ToUtf16(std::to_string(c));
      t.AddColumn(plat::CComBSTR(name), c % 2 ? CDataTable::kTypeString : CDataTable::kTypeInt,
                  CDataTable::kKindNormal, 24, 0);
    }
    std::string line;
    for (long r = 0; r < kRows; ++r) {
      line.clear();
      for (int c = 0; c < kColumns; ++c) {
        if (c) line += ',';
        line += CellText(r, c);
      }
      t.AppendRowA(949, line.c_str(), CDataTable::kRowNormal, 0);
    }
    plat::web::Element& g = document_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuMGridU>();
    g.SetObject(static_cast<IMGridU*>(grid_.get()));
    grid_->SetClientSite(&g.Site());
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    grid_->put_ColumnInfo(plat::CComBSTR(Layout()));
    RECT r{0, 0, 1280, 800};
    grid_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r);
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

 private:
  plat::web::Document document_;
  HWND parent_ = nullptr;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuMGridU> grid_;
};

void FitArrange(benchmark::State& state) {
  Page page;
  for (auto _ : state) page.Grid()->FitArrange();
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// The same texts measured by pango: one layout, its text replaced for each cell.
void PangoAlone(benchmark::State& state) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(kRows) * kColumns);
  for (int c = 0; c < kColumns; ++c)
    for (long r = 0; r < kRows; ++r) texts.push_back(CellText(r, c));
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* font = pango_font_description_from_string("tahoma 9");
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  for (auto _ : state) {
    int widest = 0;
    for (const std::string& t : texts) {
      pango_layout_set_text(layout, t.data(), static_cast<int>(t.size()));
      int w = 0, h = 0;
      pango_layout_get_pixel_size(layout, &w, &h);
      widest = std::max(widest, w);
    }
    benchmark::DoNotOptimize(widest);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  g_object_unref(layout);
  pango_font_description_free(font);
  g_object_unref(context);
  g_object_unref(map);
}

}  // namespace

BENCHMARK(FitArrange)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(PangoAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const double grid = r.Time("FitArrange/iterations:1/repeats:3");
    const double pango = r.Time("PangoAlone/iterations:1/repeats:3");
    if (grid > 0 && pango > 0)
      std::printf("ratio FitArrange / pango alone (100k rows x 20 columns): %.2f\n", grid / pango);
  });
}
