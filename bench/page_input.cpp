// The page's key path and the face table. A keystroke (key down and up) through the whole
// key path, from the queue through the page pump and the top browser to the page's UI-active
// control and on to its window, against the same keystroke dispatched straight to the window
// (the ratio printed is path / straight; the bound is 3x). Then 100,000 asks whether a face
// exists in a charset, over 80 face-charset pairs: the table reaches fontconfig once per
// pair, which the program prints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/gdi/font_enum.h"
#include "platform/sys/utf8.h"
#include "platform/web/page.h"
#include "platform/web/page_pump.h"
#include "platform/web/web_browser.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/page_control.h"

namespace {

constexpr int kKey = 0x75;  // F6: offered, left by the control, dispatched to its window
constexpr int kAsks = 100000;
constexpr int kRepetitions = 5;

// A browser in a host window showing one UI-active control that has the focus.
struct KeyPage {
  KeyPage() {
    testkit::RegisterPageControl();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchPageHost";
    RegisterClassExW(&wc);
    host = CreateWindowExW(0, u"BenchPageHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                           nullptr, nullptr, nullptr);
    browser = plat::MakeComObject<plat::web::CWebBrowser>();
    browser->SetHostWindow(host);
    plat::CComVariant blank(std::u16string_view(u"about:blank"));
    browser->Navigate2(&blank, nullptr, nullptr, nullptr, nullptr);
    browser->Page()->Write(
        u"<object id=a classid=\"Testkit.PageControl.1\" width=200 height=24></object>");
    control = dynamic_cast<testkit::PageControl*>(browser->Page()->GetElementById(u"a")->Object());
    SetFocus(control->Window());
  }
  ~KeyPage() {
    browser->Quit();
    browser.Release();
    DestroyWindow(host);
    plat::win::PumpPending();
  }
  void Forget() {
    control->offered.clear();
    control->received.clear();
  }

  HWND host = nullptr;
  plat::CComPtr<plat::web::CWebBrowser> browser;
  testkit::PageControl* control = nullptr;
};

void BM_KeyThroughThePath(benchmark::State& state) {
  KeyPage page;
  auto* top = static_cast<IOleInPlaceActiveObject*>(page.browser.p);
  for (auto _ : state) {
    plat::win::KeyPress(kKey);
    plat::web::PumpPageMessages(top);
    page.Forget();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_KeyStraightToTheWindow(benchmark::State& state) {
  KeyPage page;
  for (auto _ : state) {
    plat::win::KeyPress(kKey);
    plat::win::PumpPending();
    page.Forget();
  }
  state.SetItemsProcessed(state.iterations());
}

// 16 faces in 5 charsets.
std::vector<std::pair<std::u16string, BYTE>> Pairs() {
  const char16_t* faces[] = {u"Noto Sans CJK KR",
                             u"Noto Sans CJK JP",
                             u"Noto Sans CJK SC",
                             u"Noto Sans CJK TC",
                             u"DejaVu Sans",
                             u"DejaVu Serif",
                             u"DejaVu Sans Mono",
                             u"Tahoma",
                             u"Arial",
                             u"Gulim",
                             u"Batang",
                             u"MS Sans Serif",
                             u"Noto Serif CJK KR",
                             u"Noto Sans Mono CJK KR",
                             u"Courier New",
                             u"Times New Roman"};
  const BYTE charsets[] = {DEFAULT_CHARSET, HANGUL_CHARSET, SHIFTJIS_CHARSET, GB2312_CHARSET,
                           RUSSIAN_CHARSET};
  std::vector<std::pair<std::u16string, BYTE>> pairs;
  for (const char16_t* face : faces)
    for (BYTE charset : charsets) pairs.emplace_back(face, charset);
  return pairs;
}

uint64_t g_queries_at_start = 0;

void BM_FaceInCharset(benchmark::State& state) {
  const auto pairs = Pairs();
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < kAsks; ++i) {
      const auto& [face, charset] = pairs[static_cast<size_t>(i) % pairs.size()];
      found += plat::gdi::FaceExistsInCharset(face, charset);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kAsks);
}

BENCHMARK(BM_KeyThroughThePath)->Repetitions(kRepetitions);
BENCHMARK(BM_KeyStraightToTheWindow)->Repetitions(kRepetitions);
BENCHMARK(BM_FaceInCharset)->Repetitions(kRepetitions);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  double path = r.Time("BM_KeyThroughThePath/repeats:5");
  double straight = r.Time("BM_KeyStraightToTheWindow/repeats:5");
  if (path > 0 && straight > 0)
    std::printf("%-34s %.2fx (path / straight, medians; bound 3x)\n", "keystroke", path / straight);
  std::printf("%-34s %llu for %zu face-charset pairs\n", "fontconfig queries",
              static_cast<unsigned long long>(plat::gdi::FontQueryCount() - g_queries_at_start),
              Pairs().size());
}

}  // namespace

int main(int argc, char** argv) {
  g_queries_at_start = plat::gdi::FontQueryCount();
  return plexo_bench::RunAndPrint(argc, argv, PrintRatios);
}
