// The grid's input paths over real dataset controls: the in-grid Tab's search from a cell
// with no editable cell below it in 1M rows against a plain scan of the same rows through
// IDataSetU (goal <= 1.5x); one search-lookup keystroke over a 100k-row lookup dataset
// against the same plain scan (goal <= 1.5x), with SQLite's LIKE 'abc%' on an indexed
// column printed beside; and the timer wake-ups per second while a selection drag is armed
// with the pointer inside the grid (goal 0, as an idle loop).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/gdi/surface.h"
#include "platform/sys/clock.h"
#include "platform/web/html_page.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

constexpr LONG kTabRows = 1000000;
constexpr LONG kLookupRows = 100000;
constexpr const char16_t* kSearchText = u"item 99999";

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Rows of QTY (int) and NAME, filled through a buffer image as a server reply would.
plat::CComPtr<CLuDataSetU> MakeRows(LONG rows) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  auto& t = source->Table();
  t.AddColumn(plat::CComBSTR(u"QTY"), CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
  t.AddColumn(plat::CComBSTR(u"NAME"), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
  for (LONG r = 0; r < rows; ++r) {
    t.AppendRow(Widen(std::to_string(r % 1000) + ",Name " + std::to_string(r)).c_str(),
                CDataTable::kRowNormal, 0);
  }
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, count = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &count);
  auto target = plat::MakeComObject<CLuDataSetU>();
  static_cast<IDataSetUBuf*>(target.get())->SetBuffer2(size, data);
  CoTaskMemFree(data);
  return target;
}

// The lookup rows: CODE, TEXT ("Item <n>").
plat::CComPtr<CLuDataSetU> MakeLookup(LONG rows) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  t.AddColumn(plat::CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 12, 0);
  t.AddColumn(plat::CComBSTR(u"TEXT"), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
  for (LONG r = 0; r < rows; ++r) {
    t.AppendRow(Widen("C" + std::to_string(r) + ",Item " + std::to_string(r)).c_str(),
                CDataTable::kRowNormal, 0);
  }
  return ds;
}

// A page with the dataset "ds", the lookup "lk" and an editable grid window bound to "ds".
class Page {
 public:
  Page(LONG rows, std::u16string_view format) {
    static bool registered = [] {
      RegisterLuGridU();
      RegisterLuDataSetU();
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"BenchGridParent";
      RegisterClassExW(&wc);
      return true;
    }();
    (void)registered;
    ds_ = MakeRows(rows);
    Place(ds_.get(), u"ds");
    lk_ = MakeLookup(kLookupRows);
    Place(lk_.get(), u"lk");
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuGridU>();
    grid_->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid_.get()));
    grid_->put_Format(plat::CComBSTR(std::u16string(format)));
    grid_->put_DataID(plat::CComBSTR(u"ds"));
    grid_->put_Editable(VARIANT_TRUE);
    parent_ = CreateWindowExW(0, u"BenchGridParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    RECT place{10, 10, 310, 210};
    window_ = grid_->CreateControlWindow(parent_, &place);
    UpdateWindow(window_);  // the first paint lays the grid out
    SetFocus(window_);
    SendMessageW(window_, 0x861, 0, 0);
  }
  ~Page() {
    DestroyWindow(window_);
    DestroyWindow(parent_);
    grid_.Release();
    plat::web::ClosePage(&page_);
  }
  CGridView& View() { return *static_cast<CGridView*>(grid_->View()); }
  CLuGridU* Grid() { return grid_.get(); }
  HWND Window() const { return window_; }
  IDataSetU* DataSet() { return ds_.get(); }
  IDataSetU* Lookup() { return lk_.get(); }

 private:
  void Place(CLuDataSetU* ds, const char16_t* id) {
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", id}});
    element.SetObject(static_cast<IDataSetU*>(ds));
    ds->SetClientSite(&element.Site());
  }
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> ds_, lk_;
  plat::CComPtr<CLuGridU> grid_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
};

// The current cell at the first row of a grid whose one editable column takes edits only
// where QTY is above 1000 (nowhere): a Tab searches every later row.
constexpr const char16_t* kTabFormat =
    u"<C>id=NAME edit=none width=80</C><C>id=QTY edit={QTY > 1000} width=60</C>";

void BM_TabSearch(benchmark::State& state) {
  Page page(kTabRows, kTabFormat);
  for (auto _ : state) {
    LONG row = 0;
    int col = 0;
    benchmark::DoNotOptimize(page.View().FindEditableCell(false, false, &row, &col));
  }
  state.SetItemsProcessed(state.iterations() * kTabRows);
}
BENCHMARK(BM_TabSearch)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The same rows read through IDataSetU and tested in plain C++.
void BM_TabPlainScan(benchmark::State& state) {
  Page page(kTabRows, kTabFormat);
  IDataSetU* ds = page.DataSet();
  for (auto _ : state) {
    LONG found = -1;
    for (LONG r = 2; r <= kTabRows && found < 0; ++r) {
      plat::CComVariant value;
      ds->get_ColumnValue(r, 1, &value);
      if (value.vt == VT_I4 && value.lVal > 1000) found = r;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kTabRows);
}
BENCHMARK(BM_TabPlainScan)->Repetitions(3)->Unit(benchmark::kMillisecond);

constexpr const char16_t* kSearchFormat =
    u"<C>id=NAME editstyle=lookup searchlookup=1 data='lk:CODE:TEXT' width=120</C>";

// One keystroke of a search-lookup editor: the search list over the lookup's rows.
void BM_SearchKeystroke(benchmark::State& state) {
  Page page(10, kSearchFormat);
  for (auto _ : state) {
    page.View().ShowSearchList(kSearchText);
    benchmark::DoNotOptimize(page.View().SearchRowCount());
  }
  state.counters["matches"] = page.View().SearchRowCount();
  state.SetItemsProcessed(state.iterations() * kLookupRows);
}
BENCHMARK(BM_SearchKeystroke)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_SearchPlainScan(benchmark::State& state) {
  Page page(10, kSearchFormat);
  IDataSetU* lookup = page.Lookup();
  const std::u16string text(kSearchText);
  plat::CComBSTR column(u"TEXT");
  for (auto _ : state) {
    int matches = 0;
    for (LONG r = 1; r <= kLookupRows; ++r) {
      BSTR value = nullptr;
      lookup->get_NameString(r, column.m_str, &value);
      const std::u16string_view v = value ? std::u16string_view(value) : std::u16string_view();
      bool same = v.size() >= text.size();
      for (size_t i = 0; same && i < text.size(); ++i) {
        char16_t a = v[i], b = text[i];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        same = a == b;
      }
      matches += same ? 1 : 0;
      SysFreeString(value);
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * kLookupRows);
}
BENCHMARK(BM_SearchPlainScan)->Repetitions(3)->Unit(benchmark::kMillisecond);

// SQLite's LIKE 'item 99999%' on an indexed (NOCASE) column of the same texts.
void BM_SearchSqliteLike(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t(code TEXT, text TEXT COLLATE NOCASE)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
  for (LONG r = 0; r < kLookupRows; ++r) {
    const std::string code = "C" + std::to_string(r), text = "Item " + std::to_string(r);
    sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX t_text ON t(text)", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE text LIKE 'item 99999%'", -1, &query,
                     nullptr);
  for (auto _ : state) {
    sqlite3_step(query);
    benchmark::DoNotOptimize(sqlite3_column_int(query, 0));
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kLookupRows);
}
BENCHMARK(BM_SearchSqliteLike)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Timer messages the grid window receives per second of the (manual) clock while a
// selection drag is armed and the pointer stays inside the grid.
int g_timer_messages = 0;
LRESULT CountTimers(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && msg && msg->message == WM_TIMER) ++g_timer_messages;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void BM_ArmedDragIdle(benchmark::State& state) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  Page page(1000, kTabFormat);
  POINT inside{40, 60};
  ClientToScreen(page.Window(), &inside);
  SetCursorPos(inside.x, inside.y);
  SendMessageW(page.Window(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 60));
  page.View().ArmAutoScroll();
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, CountTimers, nullptr, 0);
  g_timer_messages = 0;
  long seconds = 0;
  for (auto _ : state) {
    for (int ms = 0; ms < 1000; ms += 10) {
      clock.Advance(10);
      plat::win::PumpPending();
    }
    ++seconds;
  }
  UnhookWindowsHookEx(hook);
  state.counters["wakeups_per_second"] =
      seconds ? static_cast<double>(g_timer_messages) / static_cast<double>(seconds) : 0;
}
BENCHMARK(BM_ArmedDragIdle)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const double tab = r.Time("BM_TabSearch/repeats:3");
    const double tab_plain = r.Time("BM_TabPlainScan/repeats:3");
    std::printf(
        "Tab with no editable cell below in 1M rows vs a plain IDataSetU scan: %.2fx "
        "(goal <= 1.5)\n",
        tab_plain ? tab / tab_plain : 0);
    const double search = r.Time("BM_SearchKeystroke/repeats:3");
    const double search_plain = r.Time("BM_SearchPlainScan/repeats:3");
    const double sqlite = r.Time("BM_SearchSqliteLike/repeats:3");
    std::printf(
        "search-lookup keystroke over 100k rows vs a plain IDataSetU scan: %.2fx "
        "(goal <= 1.5); SQLite LIKE on an index: %.3f ms beside %.3f ms\n",
        search_plain ? search / search_plain : 0, sqlite, search);
    std::printf(
        "timer wake-ups per second with a selection drag armed inside the grid: %.1f "
        "(goal 0)\n",
        r.Counter("BM_ArmedDragIdle/iterations:5/repeats:3", "wakeups_per_second"));
  });
}
