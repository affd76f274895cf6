// The masked edit's content model: one keystroke on a 1023-position mask (acceptance, the
// value and the rebuilt display), a Text put of 1023 characters into that mask, and the same
// number of digits typed in numeric mode with grouping. Goals: a keystroke under 20 us, a
// Text put under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "inputctl/maskedit/mask_edit_model.h"

namespace {

constexpr size_t kPositions = 1023;

std::u16string Digits(size_t n) {
  std::u16string text;
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(u'0' + i % 10));
  return text;
}

// A keystroke in the middle of a full 1023-position mask.
void BM_MaskKeystroke(benchmark::State& state) {
  CMaskEditModel model;
  model.has_focus = true;
  model.PutFormat(std::u16string(kPositions, u'#'));
  model.PutText(Digits(kPositions));
  for (auto _ : state) {
    model.SetCaret(500);
    model.SetValueIndex(500);
    model.InsertChar(u'7');
    model.BuildDisplay();
    model.RestoreDisplay();
    benchmark::DoNotOptimize(model.Display().data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MaskTextPut(benchmark::State& state) {
  CMaskEditModel model;
  model.PutFormat(std::u16string(kPositions, u'#'));
  const std::u16string text = Digits(kPositions);
  for (auto _ : state) {
    model.PutText(text);
    benchmark::DoNotOptimize(model.Value().data());
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}

void BM_NumericTextPut(benchmark::State& state) {
  CMaskEditModel model;
  model.window_exists = true;
  model.max_length = static_cast<LONG>(kPositions);
  const std::u16string text = Digits(kPositions);
  for (auto _ : state) {
    model.NumPutText(text);
    benchmark::DoNotOptimize(model.Display().data());
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}

BENCHMARK(BM_MaskKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskTextPut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumericTextPut)->Unit(benchmark::kMicrosecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  std::printf("keystroke on 1023 positions: %.1f us (goal < 20)\n", r.Time("BM_MaskKeystroke"));
  std::printf("Text put of 1023 characters: %.0f us (goal < 2000)\n", r.Time("BM_MaskTextPut"));
  std::printf("numeric Text put of 1023 digits: %.0f us (goal < 2000)\n",
              r.Time("BM_NumericTextPut"));
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
