// The multi-row grid's ColumnInfo: preparation, reading and compilation of a 300-column
// layout with 1,500 '@' values against libxml2 parsing the same text alone (goal <= 4x),
// and the 3,000-column layout against ten times the 300-column one (goal <= 12x: linear).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "mgrid/expr/expr_compiler.h"
#include "mgrid/layout/layout_readers.h"
#include "platform/xml/xml_document.h"

namespace {

std::u16string Layout(int columns) {
  // Written through a buffer: g++ 12 warns falsely on long chains of string appends.
  std::u16string text = u"<COLUMNINFO>\n";
  char buffer[1024];
  for (int i = 0; i < columns; ++i) {
    const int x = i * 80, r = i * 80 + 80;
    int n = std::snprintf(
        buffer, sizeof buffer,
        "  <COLUMN id=\"C%d\" refcolid=\"C%d\">\n"
        "    <HEADER left=\"%d\" top=\"0\" right=\"%d\" bottom=\"20\" text=\"Column C%d\""
        " bgcolor=\"@IIF(C0 &gt; 10, 'red', 'white')\"/>\n"
        "    <VIEW left=\"%d\" top=\"0\" right=\"%d\" bottom=\"20\""
        " color=\"@IIF(C%d &lt; 0, 'red', 'black')\" fontstyle=\"@IIF(C%d &gt; 100, 'bold', "
        "'none')\""
        " displayformat=\"@IIF(C%d &gt; 0, '#,###.00', '###')\">\n"
        "      <TEXT>@STR(C%d, 10, 2)</TEXT>\n    </VIEW>\n  </COLUMN>\n",
        i, i, x, r, i, x, r, i, i, i, i);
    for (int k = 0; k < n && k < static_cast<int>(sizeof buffer); ++k)
      text += static_cast<char16_t>(buffer[k]);
  }
  text += u"</COLUMNINFO>\n";
  return text;
}

class BenchHost : public CMGridLayoutHost {
 public:
  explicit BenchHost(int columns) {
    char buffer[32];
    for (int i = 0; i < columns; ++i) {
      int n = std::snprintf(buffer, sizeof buffer, "C%d", i);
      compiler.AddColumnName(std::u16string(buffer, buffer + n));
    }
  }
  CMGridExprCompiler compiler;
  CMGridExprHost expr_host;
  std::vector<std::unique_ptr<CMGridExpr>> expressions;
  CMGridExpr* CompileExpression(std::u16string_view text) override {
    auto e = std::make_unique<CMGridExpr>(&expr_host);
    XExprParserException errors;
    if (!compiler.Compile(text, e.get(), &errors)) return nullptr;
    expressions.push_back(std::move(e));
    return expressions.back().get();
  }
  bool FindDataSet(std::u16string_view, IDataSetU** out) override {
    *out = nullptr;
    return false;
  }
  HBITMAP DownloadImage(std::u16string_view) override { return nullptr; }
  void FireError(long) override {}
  void ApplyWindowBorder(int) override {}
  HBITMAP GetPicture(int) override { return nullptr; }
  void ApplyBackgroundMode() override {}
  void BindSuppressColumns() override {}
  void LoadImageColumns() override {}
  void OffsetColumns(int) override {}
  void BuildRows() override {}
  void UpdateScrollBars(int) override {}
  void RebuildRowList() override {}
  void ScrollLeftStop() override {}
  void ScrollRightStop() override {}
  void UpdateFixedColumns() override {}
  void ScrollColumnIntoView() override {}
  void Redraw(const RECT*) override {}
};

void BM_ReadLayout(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  std::u16string text = Layout(columns);
  for (auto _ : state) {
    BenchHost host(columns);
    CMGridColumnList list;
    CMGridRowTree tree;
    if (!ParseColumnInfo(text, &list, &tree, &host) ||
        host.expressions.size() != size_t(columns) * 5)
      state.SkipWithError("layout not read");
    benchmark::DoNotOptimize(list.GetCount());
  }
}

void BM_ParseOnly(benchmark::State& state) {
  std::u16string text = Layout(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    plat::xml::Document doc;
    plat::xml::ParseError error;
    benchmark::DoNotOptimize(doc.ParseText(text, u"", &error));
  }
}

BENCHMARK(BM_ReadLayout)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  double read300 = r.Time("BM_ReadLayout/300"), parse300 = r.Time("BM_ParseOnly/300");
  double read3000 = r.Time("BM_ReadLayout/3000");
  if (read300 > 0 && parse300 > 0)
    std::printf(
        "ratio read 300 columns (1,500 '@' values) / libxml2 parse alone: %.2f (goal <= 4)\n",
        read300 / parse300);
  if (read300 > 0 && read3000 > 0)
    std::printf("ratio read 3,000 columns / 300 columns: %.2f (goal <= 12)\n", read3000 / read300);
  double parse3000 = r.Time("BM_ParseOnly/3000");
  if (parse300 > 0 && parse3000 > 0)
    std::printf("ratio libxml2 parse alone, 3,000 columns / 300 columns: %.2f\n",
                parse3000 / parse300);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
