// The text area's load and its buffer: a 50 MB UTF-8 body from a loopback server, sent in
// 16 KB writes, loaded through the page's own download into the text area (SyncLoad), against
// the curl command-line tool fetching the same body in the same run (after two loads that put
// the text's storage in place, timed apart); the heap a download takes at most, against the
// body's size; and GetBuffer of 16 million characters into code page 949 against the iconv
// tool converting the same text.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/spawn.h"
#include "inputctl/textarea/text_area_control.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/sys/message_loop.h"
#include "platform/web/html_page.h"
#include "platform/web/page.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "support/large_buffer.h"
#include "testing/loopback_server.h"

namespace {

constexpr size_t kBodyBytes = 50u << 20;
constexpr size_t kChunkBytes = 16u << 10;
constexpr size_t kBufferChars = 16000000;  // within the rich edit's limit of 0xFFFFFF

// Lines of ASCII and Hangul, as a page's notes would hold, in UTF-8.
const std::string& Body() {
  static const std::string body = [] {
    const std::string line = "Order 0001 \xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4 shipped\r\n";
    std::string out;
    out.reserve(kBodyBytes);
    while (out.size() + line.size() <= kBodyBytes) out += line;
    out.append(kBodyBytes - out.size(), 'x');
    return out;
  }();
  return body;
}

// One reply of the body: its head, then 16 KB writes.
testkit::LoopbackServer::Reply BodyReply() {
  testkit::LoopbackServer::Reply reply;
  reply.handler = [](int socket, const std::string&) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nx-Encoding: UTF-8\r\nContent-Length: " + std::to_string(Body().size()) +
        "\r\nConnection: close\r\n\r\n";
    if (send(socket, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    for (size_t at = 0; at < Body().size(); at += kChunkBytes) {
      const size_t n = std::min(kChunkBytes, Body().size() - at);
      size_t sent = 0;
      while (sent < n) {
        const ssize_t w = send(socket, Body().data() + at + sent, n - sent, MSG_NOSIGNAL);
        if (w <= 0) return;
        sent += static_cast<size_t>(w);
      }
    }
  };
  return reply;
}

// The heap in use and the large buffers mapped apart from it.
// Page faults of this process so far: each is a page of memory touched for the first time.
long PageFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + support::LargeMappedBytes();
}

// The page's own download, watched: the heap in use at each chunk (read into the text as it
// comes) and at the end, before the control shows the text.
class WatchedDownload : public CTextDownload, public ITextDownloadSink {
 public:
  WatchedDownload(size_t* peak, double* receive_ms, double* finish_ms)
      : inner_(MakePageTextDownload()),
        peak_(peak),
        receive_ms_(receive_ms),
        finish_ms_(finish_ms) {}
  HRESULT Start(const TextDownloadRequest& request, ITextDownloadSink* sink) override {
    sink_ = sink;
    base_ = HeapInUse();
    start_ = std::chrono::steady_clock::now();
    return inner_->Start(request, this);
  }
  void Abort() override { inner_->Abort(); }
  void OnDownloadChunk(CTextDownload*, std::string_view bytes) override {
    sink_->OnDownloadChunk(this, bytes);
    Sample();
  }
  void OnDownloadEncoding(CTextDownload*, LONG encoding) override {
    sink_->OnDownloadEncoding(this, encoding);
  }
  void OnDownloadLength(CTextDownload*, uint64_t bytes) override {
    sink_->OnDownloadLength(this, bytes);
  }
  void OnDownloadEnd(CTextDownload*) override {
    Sample();
    const auto received = std::chrono::steady_clock::now();
    *receive_ms_ += std::chrono::duration<double, std::milli>(received - start_).count();
    sink_->OnDownloadEnd(this);
    *finish_ms_ +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - received)
            .count();
  }
  void OnDownloadFailure(CTextDownload*, std::u16string_view message) override {
    sink_->OnDownloadFailure(this, message);
  }

 private:
  void Sample() {
    const size_t now = HeapInUse();
    if (now > base_) *peak_ = std::max(*peak_, now - base_);
  }
  std::unique_ptr<CTextDownload> inner_;
  ITextDownloadSink* sink_ = nullptr;
  size_t* peak_;
  double* receive_ms_;
  double* finish_ms_;
  size_t base_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// A page with one activated text area.
struct TextAreaPage {
  TextAreaPage() {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TextAreaBenchParent";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"TextAreaBenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    plat::web::Element& e = page.AddElement(u"OBJECT", {{u"id", u"txt"}});
    control = plat::MakeComObject<CLuTextAreaU>();
    e.SetObject(static_cast<ITextAreaU*>(control.get()));
    e.Site().SetAmbientCodePage(949);
    control->SetClientSite(&e.Site());
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    static_cast<IPersistPropertyBag*>(control.get())->Load(bag.get(), nullptr);
    RECT r{0, 0, 200, 60};
    control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &r);
    plat::win::PumpPending();
  }
  ~TextAreaPage() {
    control.Release();
    plat::web::ClosePage(&page);
    DestroyWindow(parent);
    plat::win::PumpPending();
  }
  plat::web::Document page;
  HWND parent = nullptr;
  plat::CComPtr<CLuTextAreaU> control;
};

void BM_TextAreaLoad(benchmark::State& state) {
  plat::MessageLoop loop;
  testkit::LoopbackServer server;
  TextAreaPage area;
  const std::string page_url = server.Url("/forms/page.html");
  area.page.SetUrl(std::u16string(page_url.begin(), page_url.end()));
  size_t peak = 0;
  double receive_ms = 0, finish_ms = 0;
  area.control->SetDownloadFactory(
      [&] { return std::make_unique<WatchedDownload>(&peak, &receive_ms, &finish_ms); });
  Body();
  int turn = 0;
  // Each load its own URL, so that Src changes and the load runs.
  auto next_src = [&] {
    return u"notes" + std::u16string(1, u'a' + static_cast<char16_t>(turn++ % 26));
  };
  // The first two loads put the text's storage in place: the window's text, the text kept to
  // tell an edit from a load, and the storage the next download reads into. Their time is
  // mostly the first touch of that memory (slow where fresh pages are costly to map), so
  // they are timed apart, and the loop measures the loads that follow.
  double first_ms = 0;
  const long faults_before = PageFaults();
  for (int i = 0; i < 2; ++i) {
    server.AddReply(BodyReply());
    const std::u16string src = next_src();
    const auto start = std::chrono::steady_clock::now();
    area.control->put_Src(plat::CComBSTR(src.c_str()));
    first_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const long first_faults = PageFaults() - faults_before;
  receive_ms = finish_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server.AddReply(BodyReply());
    const std::u16string src = next_src();
    state.ResumeTiming();
    area.control->put_Src(plat::CComBSTR(src.c_str()));
  }
  plat::CComBSTR text;
  area.control->get_Text(&text);
  if (text.Length() == 0) state.SkipWithError("the text area loaded nothing");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Body().size()));
  // Where the time goes: receiving the body, then decoding and showing it.
  state.counters["receive_ms"] = receive_ms / static_cast<double>(state.iterations());
  state.counters["show_ms"] = finish_ms / static_cast<double>(state.iterations());
  state.counters["first_loads_ms"] = first_ms / 2;
  state.counters["first_loads_faults"] = static_cast<double>(first_faults) / 2;
  state.counters["download_heap_x_body"] =
      static_cast<double>(peak) / static_cast<double>(Body().size());
}

void BM_CurlFetch(benchmark::State& state) {
  testkit::LoopbackServer server;
  Body();
  for (auto _ : state) {
    state.PauseTiming();
    server.AddReply(BodyReply());
    state.ResumeTiming();
    const pid_t pid = plexo_bench::SpawnQuiet({"curl", "-s", "-o", "/dev/null", server.Url("/a")});
    if (pid < 0) {
      state.SkipWithError("curl did not start");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Body().size()));
}

// Hangul syllables and ASCII, all of which code page 949 holds.
const std::u16string& BufferText() {
  static const std::u16string text = [] {
    const std::u16string line = u"Order 0001 \uAC00\uB098\uB2E4 shipped\r\n";
    std::u16string out;
    out.reserve(kBufferChars);
    while (out.size() + line.size() <= kBufferChars) out += line;
    out.append(kBufferChars - out.size(), u'x');
    return out;
  }();
  return text;
}

void BM_GetBuffer949(benchmark::State& state) {
  TextAreaPage area;
  area.control->put_Text(plat::CComBSTR(BufferText().c_str()));
  for (auto _ : state) {
    LONG size = 0;
    LPSTR bytes = nullptr;
    area.control->GetBuffer(&size, &bytes);
    benchmark::DoNotOptimize(bytes);
    if (size <= 1) state.SkipWithError("GetBuffer gave nothing");
    CoTaskMemFree(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BufferText().size()));
}

void BM_IconvTool949(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("plexo_bench_text_" + std::to_string(getpid())))
          .string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(BufferText().data()),
              static_cast<std::streamsize>(BufferText().size() * 2));
  }
  for (auto _ : state) {
    const pid_t pid = plexo_bench::SpawnQuiet({"iconv", "-f", "UTF-16LE", "-t", "CP949", path});
    if (pid < 0) {
      state.SkipWithError("iconv did not start");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BufferText().size()));
}

BENCHMARK(BM_TextAreaLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GetBuffer949)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IconvTool949)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  std::printf("transparent huge pages: %s\n", support::TransparentHugePageMode().c_str());
  const double load = r.Time("BM_TextAreaLoad/iterations:3/real_time");
  const double curl = r.Time("BM_CurlFetch/iterations:3/real_time");
  const double heap = r.Counter("BM_TextAreaLoad/iterations:3/real_time", "download_heap_x_body");
  const double buffer = r.Time("BM_GetBuffer949/iterations:3/real_time");
  const double iconv = r.Time("BM_IconvTool949/iterations:3/real_time");
  const double first = r.Counter("BM_TextAreaLoad/iterations:3/real_time", "first_loads_ms");
  if (load > 0 && curl > 0)
    std::printf("throughput text area load / curl: %.2f (goal >= 0.5)\n", curl / load);
  const double faults = r.Counter("BM_TextAreaLoad/iterations:3/real_time", "first_loads_faults");
  if (first > 0 && curl > 0) {
    std::printf("first two loads (fresh memory), each / curl: %.2f (%.0f ms, %.0f page faults)\n",
                curl / first, first, faults);
  }
  if (heap > 0) std::printf("download heap / body: %.2f (goal < 3)\n", heap);
  if (buffer > 0 && iconv > 0)
    std::printf("ratio GetBuffer 949 / iconv tool: %.2f (goal <= 2)\n", buffer / iconv);
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
