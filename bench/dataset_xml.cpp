// Subtotal rows and dataset XML against plain baselines on the same data:
// - subtotals over 1M sorted rows with two levels (100 DEPT values, 10 UNIT values in each)
//   against one plain pass over the same numbers in vectors that computes the same sums;
// - the XML export and import of 100k rows x 10 columns against libxml2's own parse of the
//   same document (the import parses, reads the rows and fills a table; the export builds
//   and writes the document).
// The final lines print each time over its baseline's.
#include "dataset/io/dataset_xml.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/io/subtotal_rows.h"
#include "platform/com/bstr.h"

namespace {

constexpr int kSubtotalRows = 1000000;
constexpr int kDepts = 100;
constexpr int kUnits = 10;
constexpr int kXmlRows = 100000;
constexpr int kXmlColumns = 10;

std::u16string Number(long n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

void FillSubtotalTable(CDataTable& t) {
  t.AddColumn(plat::CComBSTR(u"DEPT"), CDataTable::kTypeString, 0, 8, 0);
  t.AddColumn(plat::CComBSTR(u"UNIT"), CDataTable::kTypeString, 0, 8, 0);
  t.AddColumn(plat::CComBSTR(u"AMT"), CDataTable::kTypeInt, 0, 10, 0);
  t.AddColumn(plat::CComBSTR(u"PRICE"), CDataTable::kTypeDecimal, 0, 12, 2);
  for (int r = 0; r < kSubtotalRows; ++r) {
    const int dept = r / (kSubtotalRows / kDepts);
    const int unit = (r / (kSubtotalRows / kDepts / kUnits)) % kUnits;
    std::u16string line = u"D";
    line += Number(dept) + u",U" + Number(unit) + u"," + Number(r % 97) + u"," +
            Number(r % 1000) + u".25";
    t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
  }
}

void BM_Subtotals(benchmark::State& state) {
  CDataTable t;
  FillSubtotalTable(t);
  const std::vector<CSubsumItem> items = ParseSubsumExpr(u"DEPT, UNIT", t);
  const CSubtotalLabels labels{u"Subtotal", u"Total"};
  for (auto _ : state) {
    t.RemoveGroupRows();
    benchmark::DoNotOptimize(BuildSubtotalRows(t, items, false, labels));
  }
  state.SetItemsProcessed(state.iterations() * kSubtotalRows);
}

// The same group sums from plain vectors: one pass, a running sum per level.
void BM_SubtotalsPlainLoop(benchmark::State& state) {
  std::vector<int> dept(kSubtotalRows), unit(kSubtotalRows), amt(kSubtotalRows);
  std::vector<double> price(kSubtotalRows);
  for (int r = 0; r < kSubtotalRows; ++r) {
    dept[r] = r / (kSubtotalRows / kDepts);
    unit[r] = (r / (kSubtotalRows / kDepts / kUnits)) % kUnits;
    amt[r] = r % 97;
    price[r] = r % 1000 + 0.25;
  }
  for (auto _ : state) {
    std::vector<std::pair<long, double>> out;
    long a[2] = {0, 0};
    double p[2] = {0, 0};
    for (int r = 0; r < kSubtotalRows; ++r) {
      for (int l = 0; l < 2; ++l) a[l] += amt[r], p[l] += price[r];
      const bool last = r + 1 == kSubtotalRows;
      const bool dept_break = last || dept[r] != dept[r + 1];
      if (dept_break || unit[r] != unit[r + 1]) {
        out.emplace_back(a[1], p[1]);
        a[1] = 0, p[1] = 0;
      }
      if (dept_break) {
        out.emplace_back(a[0], p[0]);
        a[0] = 0, p[0] = 0;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSubtotalRows);
}

void FillXmlTable(CDataTable& t) {
  for (int c = 0; c < kXmlColumns; ++c) {
    const int type = c % 3 == 0   ? CDataTable::kTypeString
                     : c % 3 == 1 ? CDataTable::kTypeInt
                                  : CDataTable::kTypeDecimal;
    std::u16string name = u"C";
    name += Number(c);
    t.AddColumn(plat::CComBSTR(name), type, 0, 20, type == 3 ? 2 : 0);
  }
  for (int r = 0; r < kXmlRows; ++r) {
    const int at = t.AppendRow(nullptr, CDataTable::kRowNormal, 0);
    for (int c = 0; c < kXmlColumns; ++c) {
      const std::u16string v = c % 3 == 0 ? u"name " + Number(r) : Number(r * 7 + c);
      t.SetString(at, c, v.c_str(), 0);
    }
  }
}

const std::string& XmlDocument() {
  static const std::string doc = [] {
    CDataTable t;
    FillXmlTable(t);
    std::string out;
    WriteDatasetXml(t, "utf-8", &out);
    return out;
  }();
  return doc;
}

void BM_XmlExport(benchmark::State& state) {
  CDataTable t;
  FillXmlTable(t);
  for (auto _ : state) {
    std::string out;
    WriteDatasetXml(t, "utf-8", &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kXmlRows);
}

void BM_XmlImport(benchmark::State& state) {
  const std::string& doc = XmlDocument();
  for (auto _ : state) {
    CXmlImportResult result = ReadDatasetXml(doc, u"bench.xml", nullptr, {}, {65001, true});
    CDataTable t;
    for (const CXmlColumn& c : result.columns) {
      t.AddColumn(plat::CComBSTR(c.id), c.type, c.kind, c.size, c.decimals);
    }
    for (const std::u16string& line : result.lines) AppendTextRow(t, line, 1, 0);
    benchmark::DoNotOptimize(t.CountRow());
  }
  state.SetItemsProcessed(state.iterations() * kXmlRows);
}

void BM_LibxmlParse(benchmark::State& state) {
  const std::string& doc = XmlDocument();
  for (auto _ : state) {
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "bench.xml", nullptr,
                                XML_PARSE_NONET);
    benchmark::DoNotOptimize(d);
    xmlFreeDoc(d);
  }
  state.SetItemsProcessed(state.iterations() * kXmlRows);
}

BENCHMARK(BM_Subtotals)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubtotalsPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmlExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmlImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibxmlParse)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  auto ratio = [&](const char* what, const char* a, const char* b) {
    const double x = r.Time(a), y = r.Time(b);
    if (x > 0 && y > 0) std::printf("%s: %.1fx\n", what, x / y);
  };
  ratio("subtotals / plain loop", "BM_Subtotals/iterations:3",
        "BM_SubtotalsPlainLoop/iterations:3");
  ratio("XML export / libxml2 parse", "BM_XmlExport/iterations:3", "BM_LibxmlParse/iterations:3");
  ratio("XML import / libxml2 parse", "BM_XmlImport/iterations:3", "BM_LibxmlParse/iterations:3");
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
