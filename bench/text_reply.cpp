// The text-reply reader over a reply of 64 MiB of short rows whose first lines hold blank
// values (" " and "\t" lines in its first reads, as a one-column reply with blank values
// gives), fed in reads of 16 KiB as a download delivers them. The sink only counts the rows,
// so every byte allocated while the reply is read is held by the reader: the peak of those
// bytes is what a load holds beyond its table (goal: under 1 MiB). Also printed: the rows
// that reached the sink before the last read (all but those of the last read, when rows
// stream as they arrive) and the largest count the reader gave as pending.
#include "dataset/io/text_reply.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/ratio_reporter.h"

// Every heap allocation of the program is counted with its usable size, live and at the peak.
// The replacement pair is malloc and free, which g++ cannot match to the operators it replaces.
static std::atomic<long long> g_live{0};
static std::atomic<long long> g_peak{0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const long long live =
      g_live.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
      static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

constexpr size_t kReplyBytes = size_t{64} << 20;
constexpr size_t kReadBytes = size_t{16} << 10;

const std::string& Reply() {
  static const std::string reply = [] {
    std::string r = "ID:str(8)\n1\n \n2\n\t\n3\n";
    unsigned n = 0;
    while (r.size() < kReplyBytes) {
      r += std::to_string(n++ % 100000);
      r += '\n';
      // Blank values in the first reads; from the second read on they are rows.
      if (r.size() < 4 * kReadBytes && n % 97 == 0) r += n % 2 ? " \n" : "\t\n";
    }
    r += "\nSUCC,,,,done\n";
    return r;
  }();
  return reply;
}

class CountingSink : public ITextReplySink {
 public:
  void OnConstantKeys(std::string_view) override {}
  HeaderAnswer OnHeaderLine(std::string_view) override { return HeaderAnswer::kTaken; }
  void OnRow(std::string_view line) override {
    ++rows;
    bytes += line.size();
  }
  void OnResultLine(std::string_view) override { ended = true; }
  size_t rows = 0;
  size_t bytes = 0;
  bool ended = false;
};

void BM_TextReplyInReads(benchmark::State& state) {
  const std::string_view reply = Reply();
  double peak_held = 0, before_last = 0, rows = 0, pending = 0;
  for (auto _ : state) {
    const long long base = g_live.load();
    g_peak.store(base);
    size_t most_pending = 0;
    size_t rows_before_last = 0;
    CountingSink sink;
    {
      CTextReplyReader reader(false);
      for (size_t at = 0; at < reply.size(); at += kReadBytes) {
        if (at + kReadBytes >= reply.size()) rows_before_last = sink.rows;
        if (reader.Feed(reply.substr(at, kReadBytes), sink) != CTextReplyReader::State::kMore)
          break;
        most_pending = std::max(most_pending, reader.Pending());
      }
      if (!sink.ended) state.SkipWithError("the reply did not end with its result line");
    }
    peak_held = static_cast<double>(g_peak.load() - base);
    before_last = static_cast<double>(rows_before_last);
    rows = static_cast<double>(sink.rows);
    pending = static_cast<double>(most_pending);
  }
  state.counters["peak_held"] = peak_held;
  state.counters["rows_before_last_read"] = before_last;
  state.counters["rows"] = rows;
  state.counters["most_pending"] = pending;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

BENCHMARK(BM_TextReplyInReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    const std::string name = "BM_TextReplyInReads/iterations:3";
    if (r.Time(name) <= 0) return;
    std::printf(
        "text reply of %zu MiB in %zu KiB reads: peak held beyond the table %.0f bytes (goal < "
        "%d); rows read before the last read %.0f of %.0f; most pending %.0f bytes\n",
        kReplyBytes >> 20, kReadBytes >> 10, r.Counter(name, "peak_held"), 1 << 20,
        r.Counter(name, "rows_before_last_read"), r.Counter(name, "rows"),
        r.Counter(name, "most_pending"));
  });
}
