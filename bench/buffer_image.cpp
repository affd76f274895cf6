// Building and parsing dataset buffer images of 10k, 100k and 1M rows with ten mixed columns,
// against a memcpy of the same number of bytes measured in the same run. Each result carries
// its ratio to that memcpy ("x_memcpy"), the image size and the process's peak memory so far.
#include "formats/buffer_image.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/image_columns.h"
#include "platform/com/bstr.h"

namespace {

using plexo_bench::SetNumber;
using plexo_bench::SetText;

constexpr plexo_bench::ImageColumn kColumns[] = {
    {"CODE", 1, 11}, {"NAME", 1, 41}, {"QTY", 2, 9},   {"PRICE", 4, 12}, {"DAY", 8, 9},
    {"FLAG", 12, 2}, {"BIG", 13, 19}, {"MEMO", 1, 81}, {"COUNT", 2, 9},  {"TOTAL", 13, 19}};

void Describe(CDataBuffer& b) { plexo_bench::DescribeColumns(b, kColumns); }

void FillRows(CDataBuffer& b, int rows) {
  const std::string name = "Customer name ";
  const std::string memo = "A memo of moderate length for the row";
  for (int i = 0; i < rows; ++i) {
    b.ClearValues();
    std::string code = std::to_string(i);
    code.insert(code.begin(), 'C');
    SetText(b, "CODE", code);
    SetText(b, "NAME", name + std::to_string(i % 977));
    SetNumber(b, "QTY", int32_t{i % 1000});
    SetNumber(b, "PRICE", 12.25 + i % 100);
    SetText(b, "DAY", "20240131");
    SetText(b, "FLAG", i % 2 ? "Y" : "N");
    SetNumber(b, "BIG", int64_t{i} * 1000003);
    SetText(b, "MEMO", memo);
    SetNumber(b, "COUNT", int32_t{i});
    SetNumber(b, "TOTAL", int64_t{i} * 7);
    b.AppendRow(2);
  }
}

std::vector<BYTE> MakeImage(int rows) {
  CDataBuffer b;
  b.BeginBuild();
  Describe(b);
  FillRows(b, rows);
  BYTE* image = nullptr;
  int32_t size = 0;
  b.Build(&image, &size);
  std::vector<BYTE> out(image, image + size);
  CoTaskMemFree(image);
  return out;
}

// Seconds for one memcpy of `bytes`, the best of a few runs.
double MemcpySeconds(size_t bytes) {
  std::vector<BYTE> from(bytes, 1), to(bytes);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void Report(benchmark::State& state, size_t bytes, double memcpy_seconds, double seconds) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["image_MB"] = bytes / 1e6;
  state.counters["x_memcpy"] = seconds / state.iterations() / memcpy_seconds;
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_BuildImage(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const size_t bytes = MakeImage(rows).size();
  const double copy = MemcpySeconds(bytes);
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CDataBuffer b;
    b.BeginBuild();
    Describe(b);
    FillRows(b, rows);
    BYTE* image = nullptr;
    int32_t size = 0;
    b.Build(&image, &size);
    benchmark::DoNotOptimize(image);
    CoTaskMemFree(image);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, bytes, copy, seconds);
}

void BM_ParseImage(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::vector<BYTE> image = MakeImage(rows);
  const double copy = MemcpySeconds(image.size());
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CDataBuffer b;
    const int32_t n = b.ParsePrefixed(image.data(), static_cast<int32_t>(image.size()));
    for (int32_t i = 1; i <= n; ++i) benchmark::DoNotOptimize(b.ReadRow(i));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, image.size(), copy, seconds);
}

BENCHMARK(BM_BuildImage)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseImage)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
