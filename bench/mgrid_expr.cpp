// The multi-row grid's '@' expressions over 1M rows of an array-backed context, each against
// a plain C++ loop computing the same result from the same arrays: numeric expressions
// (goal <= 20x, no heap allocation per evaluation, counted), string-building ones against a
// loop that builds the same strings (goal <= 5x), and the compile time of 1,500 expressions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "mgrid/expr/display_format.h"
#include "mgrid/expr/expr.h"
#include "mgrid/expr/expr_compiler.h"
#include "platform/com/variant.h"

// Every heap allocation of the program is counted. The replacement pair is malloc and free,
// which g++ cannot match to the operators it replaces.
static std::atomic<long long> g_allocations{0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr size_t kRows = 1000000;

struct Data {
  std::vector<double> amt, qty, price;
  std::vector<BSTR> name;
  Data() {
    amt.resize(kRows);
    qty.resize(kRows);
    price.resize(kRows);
    name.resize(kRows);
    for (size_t i = 0; i < kRows; ++i) {
      amt[i] = static_cast<double>((i * 7919) % 200000) / 100.0;
      qty[i] = static_cast<double>(i % 10);
      price[i] = static_cast<double>((i * 31) % 1000) / 10.0;
      std::u16string n = u"item" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      name[i] = plat::AllocBstr(n);
    }
  }
};

const Data& TheData() {
  static const Data* data = new Data;
  return *data;
}

// The engine's side: columns AMT, QTY, PRICE, NAME answered from the arrays.
class ArrayContext : public CMGridExprContext {
 public:
  size_t row = 0;
  long GetColumnIndex(std::u16string_view id) override {
    if (id == u"amt") return 1;
    if (id == u"qty") return 2;
    if (id == u"price") return 3;
    if (id == u"name") return 4;
    return -1;
  }
  HRESULT GetValue(long, long column, VARIANT* out) override {
    const Data& d = TheData();
    switch (column) {
      case 1:
        return Number(d.amt[row], out);
      case 2:
        return Number(d.qty[row], out);
      case 3:
        return Number(d.price[row], out);
      case 4:
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocStringLen(d.name[row], SysStringLen(d.name[row]));
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  }
  // The row's numbers for a whole evaluation, as the engine reads a row's cells in place.
  bool ReadNumbers(const long* columns, size_t count, double* numbers, bool* is_number) override {
    for (size_t i = 0; i < count; ++i) {
      const long c = columns[i];
      is_number[i] = c >= 1 && c <= 3;
      if (is_number[i]) numbers[i] = number_columns_[c][row];
    }
    return true;
  }
  HRESULT GetVariable(long, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetGroupValue(long, std::u16string_view, long, VARIANT*) override { return E_NOTIMPL; }

 private:
  const double* const number_columns_[4] = {nullptr, TheData().amt.data(), TheData().qty.data(),
                                            TheData().price.data()};
  static HRESULT Number(double v, VARIANT* out) {
    out->vt = VT_R8;
    out->dblVal = v;
    return S_OK;
  }
};

struct Compiled {
  ArrayContext context;
  CMGridExprHost host;
  CMGridExprCompiler compiler;
  CMGridExpr expr;
  explicit Compiled(std::u16string_view text) : expr(&host) {
    host.context = &context;
    compiler.SetContext(&context);
    for (auto n : {u"amt", u"qty", u"price", u"name"}) compiler.AddColumnName(n);
    XExprParserException errors;
    if (!compiler.Compile(text, &expr, &errors)) std::abort();
  }
};

void RunExpression(benchmark::State& state, std::u16string_view text) {
  Compiled c(text);
  TheData();
  size_t row = 0;
  long long allocations = 0, evaluations = 0;
  for (auto _ : state) {
    c.context.row = row;
    long long before = g_allocations.load(std::memory_order_relaxed);
    const VARIANT* v = c.expr.Evaluate();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    ++evaluations;
    benchmark::DoNotOptimize(v);
    if (++row == kRows) row = 0;
  }
  state.counters["allocs_per_eval"] =
      static_cast<double>(allocations) / static_cast<double>(evaluations);
  state.SetItemsProcessed(state.iterations());
}

void BM_ExprQtyPrice(benchmark::State& s) { RunExpression(s, u"qty * price"); }
void BM_ExprCondition(benchmark::State& s) { RunExpression(s, u"(amt > 100) AND (qty < 5)"); }
void BM_ExprIif(benchmark::State& s) { RunExpression(s, u"IIF(amt > 100, [red], [black])"); }
void BM_ExprDisplayFormat(benchmark::State& s) {
  RunExpression(s, u"DISPLAYFORMAT(amt, '#,###.00')");
}
void BM_ExprSubstr(benchmark::State& s) { RunExpression(s, u"SUBSTR(name, 2, 3)"); }

void BM_LoopQtyPrice(benchmark::State& state) {
  const Data& d = TheData();
  size_t row = 0;
  for (auto _ : state) {
    double v = d.qty[row] * d.price[row];
    benchmark::DoNotOptimize(v);
    if (++row == kRows) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LoopCondition(benchmark::State& state) {
  const Data& d = TheData();
  size_t row = 0;
  for (auto _ : state) {
    bool v = d.amt[row] > 100 && d.qty[row] < 5;
    benchmark::DoNotOptimize(v);
    if (++row == kRows) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LoopIif(benchmark::State& state) {
  const Data& d = TheData();
  size_t row = 0;
  for (auto _ : state) {
    BSTR s = SysAllocString(d.amt[row] > 100 ? u"red" : u"black");
    benchmark::DoNotOptimize(s);
    SysFreeString(s);
    if (++row == kRows) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LoopDisplayFormat(benchmark::State& state) {
  const Data& d = TheData();
  size_t row = 0;
  char buffer[64];
  for (auto _ : state) {
    // The same text: "%f" cut to two decimals, thousands grouped (written character by
    // character: g++ 12 warns falsely on inserts into strings).
    int n = std::snprintf(buffer, sizeof buffer, "%f", d.amt[row]);
    int point = 0;
    while (point < n && buffer[point] != '.') ++point;
    std::u16string out;
    out.reserve(static_cast<size_t>(n) + 8);
    for (int k = 0; k < point; ++k) {
      if (k > 0 && (point - k) % 3 == 0 && buffer[k - 1] != '-') out += u',';
      out += static_cast<char16_t>(buffer[k]);
    }
    out += u'.';
    out += static_cast<char16_t>(buffer[point + 1]);
    out += static_cast<char16_t>(buffer[point + 2]);
    BSTR s = plat::AllocBstr(out);
    benchmark::DoNotOptimize(s);
    SysFreeString(s);
    if (++row == kRows) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LoopSubstr(benchmark::State& state) {
  const Data& d = TheData();
  size_t row = 0;
  for (auto _ : state) {
    BSTR copy = SysAllocStringLen(d.name[row], SysStringLen(d.name[row]));  // the cell read
    BSTR s = SysAllocStringLen(copy + 1, 3);
    benchmark::DoNotOptimize(s);
    SysFreeString(s);
    SysFreeString(copy);
    if (++row == kRows) row = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Compile1500(benchmark::State& state) {
  std::vector<std::u16string> texts;
  const char16_t* forms[] = {u"IIF(amt > %d, [red], [black])", u"qty * price + %d",
                             u"DISPLAYFORMAT(amt * %d, '#,###.00')", u"SUBSTR(name, %d, 3)",
                             u"(amt > %d) AND (qty < 5)"};
  char digits[16];
  for (int i = 0; i < 1500; ++i) {
    // Built through a buffer: g++ 12 warns falsely on appended and replaced strings.
    std::u16string_view form = forms[i % 5];
    size_t at = form.find(u"%d");
    int n = std::snprintf(digits, sizeof digits, "%d", i);
    std::u16string t(form.substr(0, at));
    for (int k = 0; k < n; ++k) t.push_back(static_cast<char16_t>(digits[k]));
    t.append(form.substr(at + 2));
    texts.push_back(t);
  }
  ArrayContext context;
  CMGridExprHost host;
  host.context = &context;
  CMGridExprCompiler compiler;
  compiler.SetContext(&context);
  for (auto n : {u"amt", u"qty", u"price", u"name"}) compiler.AddColumnName(n);
  for (auto _ : state) {
    std::vector<CMGridExpr> exprs(texts.size());
    XExprParserException errors;
    for (size_t i = 0; i < texts.size(); ++i) {
      exprs[i].SetHost(&host);
      compiler.Compile(texts[i], &exprs[i], &errors);
    }
    benchmark::DoNotOptimize(exprs.data());
  }
}

BENCHMARK(BM_ExprQtyPrice);
BENCHMARK(BM_LoopQtyPrice);
BENCHMARK(BM_ExprCondition);
BENCHMARK(BM_LoopCondition);
BENCHMARK(BM_ExprIif);
BENCHMARK(BM_LoopIif);
BENCHMARK(BM_ExprDisplayFormat);
BENCHMARK(BM_LoopDisplayFormat);
BENCHMARK(BM_ExprSubstr);
BENCHMARK(BM_LoopSubstr);
BENCHMARK(BM_Compile1500)->Unit(benchmark::kMillisecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  struct Pair {
    const char* expr;
    const char* loop;
    const char* label;
    double goal;
  };
  const Pair pairs[] = {
      {"BM_ExprQtyPrice", "BM_LoopQtyPrice", "qty * price", 20},
      {"BM_ExprCondition", "BM_LoopCondition", "(amt > 100) AND (qty < 5)", 20},
      {"BM_ExprIif", "BM_LoopIif", "IIF(amt > 100, [red], [black])", 5},
      {"BM_ExprDisplayFormat", "BM_LoopDisplayFormat", "DISPLAYFORMAT(amt, '#,###.00')", 5},
      {"BM_ExprSubstr", "BM_LoopSubstr", "SUBSTR(name, 2, 3)", 5},
  };
  for (const Pair& p : pairs) {
    double e = r.Time(p.expr), l = r.Time(p.loop);
    if (e <= 0 || l <= 0) continue;
    std::printf("ratio %s / loop: %.2f (goal <= %.0f), heap allocations per evaluation: %.2f\n",
                p.label, e / l, p.goal, r.Counter(p.expr, "allocs_per_eval"));
  }
  double c = r.Time("BM_Compile1500");
  if (c > 0) std::printf("compile of 1,500 expressions: %.2f ms\n", c);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
