// The combo box's item rebuild: dataset rows through LoadItemsFromDataSet, the sort by a
// text column and the filling of the main list, as every load and row notice of the item
// dataset does it, for 10k, 50k and 100k rows, and sorted by the code column (whose texts
// share long beginnings) for 10k and 100k; SQLite's ORDER BY ... COLLATE NOCASE over the
// same rows in the same run is the yardstick. One inserted row on 50k items rebuilds as a
// fresh load does. The incremental search of typed prefixes (one to three letters) over 100k
// shown items, against SQLite's LIKE 'ab%' full scan of the same names.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "listctl/combo/combo_control.h"
#include "platform/com/property_bag.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

struct Row {
  std::u16string code;
  std::u16string name;
};

const std::vector<Row>& SourceRows() {
  static const std::vector<Row> rows = [] {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter(0, 51);
    std::vector<Row> out;
    out.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      Row r;
      const std::string digits = std::to_string(i);
      r.code.push_back(u'C');
      r.code.append(digits.begin(), digits.end());
      for (int k = 0; k < 12; ++k) {
        int c = letter(random);
        r.name.push_back(static_cast<char16_t>(c < 26 ? u'A' + c : u'a' + c - 26));
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return rows;
}

// A page with the dataset "ds" of n rows and an active combo bound to it, sorted by NAME (or
// by another column).
class ComboPage {
 public:
  explicit ComboPage(int rows, const char16_t* sort_column = u"NAME") {
    RegisterLuComboU();
    RegisterLuDataSetU();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ComboBenchParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"ComboBenchParent", u"", WS_POPUP, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    plat::web::Element& ds = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    dataset = plat::MakeComObject<CLuDataSetU>();
    ds.SetObject(static_cast<IDataSetU*>(dataset.get()));
    dataset->SetClientSite(&ds.Site());
    auto& t = dataset->Table();
    for (const char16_t* name : {u"CODE", u"NAME"}) {
      plat::CComBSTR id(name);
      t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    }
    const auto& source = SourceRows();
    for (int i = 0; i < rows; ++i) {
      std::u16string line = source[i].code + u"," + source[i].name;
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
    plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"cbo"}});
    combo = plat::MakeComObject<CLuComboU>();
    e.SetObject(static_cast<IComboU*>(combo.get()));
    combo->SetClientSite(&e.Site());
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    bag->Set(u"ComboDataID", plat::CComVariant(u"ds"));
    bag->Set(u"ListExprFormat", plat::CComVariant(u"NAME,CODE"));
    bag->Set(u"SortColumn", plat::CComVariant(sort_column));
    bag->Set(u"Sort", plat::CComVariant(true));
    static_cast<IPersistPropertyBag*>(combo.get())->Load(bag.get(), nullptr);
    RECT r{0, 0, 200, 22};
    combo->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r);
  }
  ~ComboPage() {
    plat::web::ClosePage(&page_);
    combo.Release();
    dataset.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  plat::CComPtr<CLuDataSetU> dataset;
  plat::CComPtr<CLuComboU> combo;

 private:
  plat::web::Document page_;
  HWND parent_ = nullptr;
};

// Whether the combo shows every row, in the A-Z folded order of the sort column's texts.
bool ShownInOrder(const CLuComboU& combo, int rows, size_t sort_value) {
  const auto& shown = combo.Items().DisplayList();
  if (shown.size() != static_cast<size_t>(rows)) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 1; i < shown.size(); ++i) {
    const std::u16string_view a = shown[i - 1]->values[sort_value];
    const std::u16string_view b = shown[i]->values[sort_value];
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                     [&](char16_t x, char16_t y) { return fold(x) < fold(y); }))
      return false;
  }
  return true;
}

// A fresh load: what OnLoadCompleted does (clear, load, sort, fill).
void ComboLoad(benchmark::State& state, const char16_t* sort_column, size_t sort_value) {
  const int rows = static_cast<int>(state.range(0));
  ComboPage page(rows, sort_column);
  page.combo->OnLoadCompleted(1, rows);
  if (!ShownInOrder(*page.combo, rows, sort_value)) state.SkipWithError("items out of order");
  for (auto _ : state) {
    page.combo->OnLoadCompleted(1, rows);
    benchmark::DoNotOptimize(page.combo->Items().DisplayList().data());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

// Sorted by the names: few share their first characters.
void BM_ComboLoad(benchmark::State& state) { ComboLoad(state, u"NAME", 0); }
// Sorted by the codes ("C" and the row number): long runs share their first characters.
void BM_ComboLoadByCode(benchmark::State& state) { ComboLoad(state, u"CODE", 1); }

// One row inserted at the end of 50k: the notice rebuilds every item.
void BM_ComboInsertOneRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  ComboPage page(rows);
  auto& t = page.dataset->Table();
  for (auto _ : state) {
    state.PauseTiming();
    t.AppendRow(u"NEW,Inserted", CDataTable::kRowNormal, 0);
    state.ResumeTiming();
    page.combo->OnRowInserted(1, rows + 1);
    state.PauseTiming();
    t.DeleteRow(rows, 0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

sqlite3* Database(int rows) {
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  static std::map<int, std::unique_ptr<sqlite3, Close>> databases;
  auto& kept = databases[rows];
  if (kept) return kept.get();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  kept.reset(db);
  sqlite3_exec(db, "CREATE TABLE t(code TEXT, name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?)", -1, &insert, nullptr);
  const auto& source = SourceRows();
  for (int i = 0; i < rows; ++i) {
    sqlite3_bind_text16(insert, 1, source[i].code.data(),
                        static_cast<int>(source[i].code.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(insert, 2, source[i].name.data(),
                        static_cast<int>(source[i].name.size() * 2), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

// The same rows read back in the same order, their texts taken as UTF-16.
void BM_SqliteOrderByNoCase(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  sqlite3* db = Database(rows);
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT code, name FROM t ORDER BY name COLLATE NOCASE", -1, &select,
                       nullptr);
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(rows));
    while (sqlite3_step(select) == SQLITE_ROW) {
      auto* code = static_cast<const char16_t*>(sqlite3_column_text16(select, 0));
      auto* name = static_cast<const char16_t*>(sqlite3_column_text16(select, 1));
      benchmark::DoNotOptimize(code);
      names.emplace_back(name);
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

// The search a keystroke starts: the shown items whose NAME begins with the prefix.
void BM_ComboSearch(benchmark::State& state) {
  ComboPage page(100000);
  static const std::u16string kPrefixes[] = {u"a", u"ab", u"abc"};
  const std::u16string& prefix = kPrefixes[state.range(0) - 1];
  size_t found = 0;
  for (auto _ : state) {
    std::vector<LONG> matches = page.combo->Items().Search(prefix);
    found = matches.size();
    benchmark::DoNotOptimize(matches.data());
  }
  state.counters["matches"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_SqliteLikePrefix(benchmark::State& state) {
  sqlite3* db = Database(100000);
  static const char* const kPatterns[] = {"a%", "ab%", "abc%"};
  const char* pattern = kPatterns[state.range(0) - 1];
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE name LIKE ?", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, pattern, -1, SQLITE_STATIC);
    std::vector<sqlite3_int64> rows;
    while (sqlite3_step(select) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

BENCHMARK(BM_ComboSearch)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLikePrefix)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComboLoad)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComboLoadByCode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComboInsertOneRow)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteOrderByNoCase)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double load10k = r.Time("BM_ComboLoad/10000");
  const double load50k = r.Time("BM_ComboLoad/50000");
  const double load100k = r.Time("BM_ComboLoad/100000");
  const double insert50k = r.Time("BM_ComboInsertOneRow/50000");
  const double sqlite100k = r.Time("BM_SqliteOrderByNoCase/100000");
  if (load100k > 0 && sqlite100k > 0)
    std::printf("ratio combo load 100k / SQLite ORDER BY NOCASE 100k: %.2f (goal <= 1.5)\n",
                load100k / sqlite100k);
  if (load10k > 0 && load100k > 0)
    std::printf("growth combo load 10k -> 100k: %.2f (goal <= 12)\n", load100k / load10k);
  const double code10k = r.Time("BM_ComboLoadByCode/10000");
  const double code100k = r.Time("BM_ComboLoadByCode/100000");
  if (code10k > 0 && code100k > 0) {
    std::printf("growth combo load sorted by code 10k -> 100k: %.2f (goal <= 12)\n",
                code100k / code10k);
  }
  for (int letters = 1; letters <= 3; ++letters) {
    const std::string n = std::to_string(letters);
    const double search = r.Time("BM_ComboSearch/" + n);
    const double like = r.Time("BM_SqliteLikePrefix/" + n);
    if (search > 0 && like > 0) {
      std::printf("ratio combo search %d letter(s) / SQLite LIKE prefix, 100k: %.2f (goal <= 2)\n",
                  letters, search / like);
    }
    if (search > 0)
      std::printf("combo search %d letter(s) over 100k: %.2f ms (goal < 5)\n", letters, search);
  }
  if (insert50k > 0 && load50k > 0)
    std::printf("ratio one inserted row / fresh load at 50k: %.2f (goal <= 1)\n",
                insert50k / load50k);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
