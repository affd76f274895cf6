// Pagination of the report: 100,000 and 1,000,000 detail rows on A4, about 40 rows a page,
// plain, with a BandSelection expression and with two suppress columns, in rows per second
// against the floor of walking the same dataset's CountRow and ColumnString alone; the peak
// memory of the page records is printed beside.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"

namespace {

class NoOwner : public IReportOwner {
 public:
  void ReportError(LONG, std::optional<std::u16string_view>) override {}
  plat::web::ClientSite* OwnerSite() override { return nullptr; }
  UINT PageCodePage() override { return 0; }
  plat::CComPtr<IDispatch> FindPageObject(std::u16string_view) override { return {}; }
};

CLuDataSetU* DataSet(LONG rows) {
  static std::map<LONG, plat::CComPtr<CLuDataSetU>> sets;
  auto& ds = sets[rows];
  if (!ds) {
    ds = plat::MakeComObject<CLuDataSetU>();
    auto& t = ds->Table();
    t.AddColumn(plat::CComBSTR(u"dept"), CDataTable::kTypeString, CDataTable::kKindNormal, 4, 0);
    t.AddColumn(plat::CComBSTR(u"team"), CDataTable::kTypeString, CDataTable::kKindNormal, 4, 0);
    t.AddColumn(plat::CComBSTR(u"qty"), CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
    for (LONG i = 0; i < rows; ++i) {
      const std::string line = "d" + std::to_string(i / 1000) + ",t" + std::to_string(i / 100) +
                               "," + std::to_string(i % 97);
      t.AppendRow(std::u16string(line.begin(), line.end()).c_str(), CDataTable::kRowNormal, 0);
    }
  }
  return ds.get();
}

enum Mode { kPlain = 0, kSelection = 1, kSuppress = 2 };

void BM_Paginate(benchmark::State& state) {
  const LONG rows = static_cast<LONG>(state.range(0));
  const Mode mode = static_cast<Mode>(state.range(1));
  CLuDataSetU* ds = DataSet(rows);
  NoOwner owner;
  CReportDefinition def(&owner);
  def.m_Main.m_pDetailData = static_cast<IDataSetU*>(ds);
  def.m_Main.SetLandscape(0);
  def.m_Main.m_MargineY = 50;
  if (mode == kSelection) {
    def.m_Main.m_BandColumn = u"qty";
    def.m_Main.m_BandSelection = u"{if(qty > 50, 'big', 'default')}";
  }
  if (mode == kSuppress) def.m_Main.m_SuppressColumns = u"1:dept;2:team";
  def.ParseFormat(
      u"<B>id=header, bottom=100</B><B>id=default, bottom=70<C>id=dept</C>"
      u"<C>id=team</C><C>id=qty</C></B><B>id=big, bottom=70<C>id=qty</C></B>");
  def.m_Main.m_pDetailData = static_cast<IDataSetU*>(ds);
  def.m_Main.ParseBandSelection();
  def.m_Main.ParseSuppressColumns();
  LONG pages = 0;
  for (auto _ : state) {
    CQuarnRep rep(def.m_Main, def.m_Items, def.m_Bands, def.m_RepInfoArray, nullptr, {});
    rep.PrepareData(0);
    rep.Paginate(&pages);
    benchmark::DoNotOptimize(pages);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["page_record_bytes"] = static_cast<double>(pages) * 3 * sizeof(LONG);
}

void BM_WalkFloor(benchmark::State& state) {
  const LONG rows = static_cast<LONG>(state.range(0));
  CLuDataSetU* ds = DataSet(rows);
  for (auto _ : state) {
    LONG count = 0;
    ds->get_CountRow(&count);
    for (LONG r = 1; r <= count; ++r) {
      plat::CComBSTR text;
      ds->get_ColumnString(r, 1, &text);
      benchmark::DoNotOptimize(text.m_str);
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_Paginate)
    ->ArgsProduct({{100000, 1000000}, {kPlain, kSelection, kSuppress}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const char* kModes[] = {"plain", "band selection expression", "two suppress columns"};
  for (long rows : {100000L, 1000000L}) {
    const double floor = r.Time("BM_WalkFloor/" + std::to_string(rows));
    for (int mode = 0; mode < 3; ++mode) {
      const std::string name = "BM_Paginate/" + std::to_string(rows) + "/" + std::to_string(mode);
      const double t = r.Time(name);
      if (t <= 0 || floor <= 0) continue;
      std::printf("ratio %s (%s) / floor: %.2f (goal <= 5); page records %.0f bytes\n",
                  name.c_str(), kModes[mode], t / floor, r.Counter(name, "page_record_bytes"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
