// The masked edit: one keystroke on a 1023-position mask (in the content model alone, and
// through the control from WM_CHAR to the new window text), a Text put of 1023 characters
// into that mask, and the same number of digits typed in numeric mode with grouping. Goals:
// a keystroke under 20 us, a Text put under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "inputctl/maskedit/mask_edit_control.h"
#include "inputctl/maskedit/mask_edit_model.h"
#include "platform/com/bstr.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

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

// A keystroke through the control: WM_CHAR to its EDIT window, the display rebuilt and the
// window text set. The field does not hold the focus, so the block caret (measured on the
// shown text, which grows with the line) is not part of it.
void BM_ControlKeystroke(benchmark::State& state) {
  RegisterLuMaskEditU();
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"MaskEditBenchParent";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"MaskEditBenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                                40, nullptr, nullptr, nullptr, nullptr);
  auto control = plat::MakeComObject<CLuMaskEditU>();
  control->put_Format(plat::CComBSTR(std::u16string(kPositions, u'#')));
  control->put_Text(plat::CComBSTR(Digits(kPositions)));
  RECT place{0, 0, 400, 22};
  control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &place);
  HWND field = control->EditWindow();
  SetFocus(parent);
  for (auto _ : state) {
    SendMessageW(field, EM_SETSEL, 500, 500);
    SendMessageW(field, WM_CHAR, u'7', 1);
  }
  state.SetItemsProcessed(state.iterations());
  control->Close(OLECLOSE_NOSAVE);
  control.Release();
  DestroyWindow(parent);
  plat::win::PumpPending();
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
BENCHMARK(BM_ControlKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskTextPut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumericTextPut)->Unit(benchmark::kMicrosecond);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  std::printf("keystroke on 1023 positions: %.1f us (goal < 20)\n", r.Time("BM_MaskKeystroke"));
  std::printf("keystroke through the control, WM_CHAR to window text: %.1f us (goal < 20)\n",
              r.Time("BM_ControlKeystroke"));
  std::printf("Text put of 1023 characters: %.0f us (goal < 2000)\n", r.Time("BM_MaskTextPut"));
  std::printf("numeric Text put of 1023 digits: %.0f us (goal < 2000)\n",
              r.Time("BM_NumericTextPut"));
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
