// The multi-row grid's paint: a 1920 x 1080 grid of 30 columns on two record lines and 40
// visible records, on the raster and the recording backends. Prints the ratio of a paint
// over 1M rows to one over 100 rows (goal at most 1.1), of a paint with ten '@' attributes
// (one a GFSUM colour over every row) to the plain one (goal at most 1.3), the raster
// paint's time (goal under 16 ms) and its ratio to drawing the same fills, lines and texts
// straight through the drawing layer (goal at most 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kColumns = 30, kPerLine = 15, kCellWidth = 128, kLineHeight = 13;

std::u16string Layout(bool expressions) {
  std::string text = "<COLUMNINFO>";
  char column[512];
  for (int i = 0; i < kColumns; ++i) {
    const int line = i / kPerLine, x = (i % kPerLine) * kCellWidth;
    std::string extra;
    if (expressions && i % 3 == 0) {
      extra = i == 0 ? " bgcolor=\"@IIF(GFSUM(N0) &gt; 0, 'white', 'red')\""
                     : " color=\"@IIF(N0 &gt; 500, 'red', 'black')\"";
    }
    std::snprintf(column, sizeof column,
                  "<COLUMN id='c%d' refcolid='%s%d'><HEADER left='%d' top='%d' right='%d' "
                  "bottom='%d' text='C%d' align='centercenter'/><VIEW left='%d' top='%d' "
                  "right='%d' bottom='%d' topmargin='0' bottommargin='0'%s/></COLUMN>",
                  i, i % 2 ? "S" : "N", i % 2, x, line * kLineHeight, x + kCellWidth,
                  (line + 1) * kLineHeight, i, x, line * kLineHeight, x + kCellWidth,
                  (line + 1) * kLineHeight, extra.c_str());
    text += column;
  }
  return plat::utf8::ToUtf16(text + "</COLUMNINFO>");
}

class Page {
 public:
  Page(long rows, bool expressions) {
    RegisterLuMGridU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MGridPaintBench";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MGridPaintBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                              kHeight, nullptr, nullptr, nullptr, nullptr);
    plat::web::Element& e = document_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&e.Site());
    auto& t = ds_->Table();
    t.AddColumn(plat::CComBSTR(u"N0"), CDataTable::kTypeInt, CDataTable::kKindNormal, 8, 0);
    t.AddColumn(plat::CComBSTR(u"S1"), CDataTable::kTypeString, CDataTable::kKindNormal, 16, 0);
    char line[64];
    for (long r = 0; r < rows; ++r) {
      std::snprintf(line, sizeof line, "%ld,name %ld", r % 1000, r);
      t.AppendRowA(949, line, CDataTable::kRowNormal, 0);
    }
    plat::web::Element& g = document_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuMGridU>();
    g.SetObject(static_cast<IMGridU*>(grid_.get()));
    grid_->SetClientSite(&g.Site());
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    grid_->put_ColumnInfo(plat::CComBSTR(Layout(expressions)));
    RECT r{0, 0, kWidth, kHeight};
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

 private:
  plat::web::Document document_;
  HWND parent_ = nullptr;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuMGridU> grid_;
};

// A memory DC over a bitmap of the grid's size on the backend.
class Target {
 public:
  explicit Target(bool recording) {
    if (recording) recording_ = std::make_unique<plat::gdi::Recording>();
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kWidth, kHeight);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Target() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  void Clear() {
    if (recording_) recording_->Clear();
  }

 private:
  std::unique_ptr<plat::gdi::Recording> recording_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

void PaintGrid(benchmark::State& state, long rows, bool expressions, bool recording) {
  Page page(rows, expressions);
  Target target(recording);
  if (page.Grid()->ScreenRows().size() < 40) state.SkipWithError("fewer than 40 records shown");
  page.Grid()->Paint(target.dc());  // the first paint fills the aggregates' cache
  for (auto _ : state) {
    page.Grid()->Paint(target.dc());
    target.Clear();
  }
}

// The same fills, outlines and texts drawn straight through the drawing layer.
void Direct(benchmark::State& state, bool recording) {
  Target target(recording);
  HDC dc = target.dc();
  std::vector<std::u16string> texts;
  for (int i = 0; i < 41 * kColumns; ++i)
    texts.push_back(u"name " + std::u16string(1, u'0' + i % 10));
  LOGFONTW lf{};
  lf.lfHeight = -12;
  const std::u16string face = u"tahoma";
  face.copy(lf.lfFaceName, face.size());
  for (auto _ : state) {
    HBRUSH back = CreateSolidBrush(0xFFFFFF);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, back);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x808080);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int row = 0; row < 41; ++row) {
      for (int c = 0; c < kColumns; ++c) {
        const int x = (c % kPerLine) * kCellWidth + 16;
        const int y = row * 2 * kLineHeight + (c / kPerLine) * kLineHeight;
        RECT r{x, y, x + kCellWidth, y + kLineHeight};
        FillRect(dc, &r, back);
        const POINT p[5] = {{x - 1, y - 1},
                            {r.right - 1, y - 1},
                            {r.right - 1, r.bottom - 1},
                            {x - 1, r.bottom - 1},
                            {x - 1, y - 1}};
        Polyline(dc, p, 5);
        const std::u16string& t = texts[row * kColumns + c];
        SIZE size;
        GetTextExtentPoint32W(dc, t.data(), static_cast<int>(t.size()), &size);
        ExtTextOutW(dc, x + 3, y, ETO_CLIPPED, &r, t.data(), static_cast<UINT>(t.size()), nullptr);
      }
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_font);
    DeleteObject(pen);
    DeleteObject(font);
    DeleteObject(back);
    target.Clear();
  }
}

}  // namespace

BENCHMARK_CAPTURE(PaintGrid, raster_100, 100, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintGrid, raster_1M, 1000000, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintGrid, raster_1M_expr, 1000000, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintGrid, recording_100, 100, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintGrid, recording_1M, 1000000, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, raster, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Direct, recording, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto t = [&](const char* name) { return reporter.Time(name); };
  auto ratio = [](const char* what, double a, double b) {
    if (a > 0 && b > 0) std::printf("ratio %s: %.2f\n", what, a / b);
  };
  ratio("raster 1M rows / 100 rows", t("PaintGrid/raster_1M"), t("PaintGrid/raster_100"));
  ratio("recording 1M rows / 100 rows", t("PaintGrid/recording_1M"), t("PaintGrid/recording_100"));
  ratio("ten '@' attributes / plain (1M rows)", t("PaintGrid/raster_1M_expr"),
        t("PaintGrid/raster_1M"));
  ratio("grid paint / direct drawing (raster)", t("PaintGrid/raster_100"), t("Direct/raster"));
  ratio("grid paint / direct drawing (recording)", t("PaintGrid/recording_100"),
        t("Direct/recording"));
  if (t("PaintGrid/raster_100") > 0)
    std::printf("raster paint: %.1f ms\n", t("PaintGrid/raster_100"));
  benchmark::Shutdown();
  return 0;
}
