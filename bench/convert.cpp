// Conversion of well-formed generated form documents of 1, 4 and 16 MB in two shapes through
// the built-in table, against expat with element and text handlers on the same bytes and
// against `xmllint --stream`, and the compressed-document path (inflate alone). The shapes:
// "generated", every kind of element the converter knows with the controls in one top-level
// element; "real", as real forms are, one model whose datasets carry inline rows, one
// components element with thousands of controls (grids of 50 columns), one script in CDATA
// and one events element. Every conversion is checked for success. Times are medians of
// several repetitions; peak memory is each tool's peak resident size in a process of its own
// reading the document from a file in blocks. The end prints MB/s and peak memory with their
// ratios to the two peers, per shape. The export mode (what plexo-convert and the export
// object use) is timed beside the normal one, and the program plexo-convert, from start to
// exit writing its page to a file, is measured against an expat program with handlers over
// the same file, also from start to exit. The page host plexo-host is measured the same way,
// and beside it the host's work done in process through the libraries (the form opened under
// the runtime control, converted, its page read and every control created, then closed), timed
// from after the process started, so that the ratio tells how far the program is from them.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/expat_peer.h"
#include "bench/ratio_reporter.h"
#include "bench/spawn.h"
#include "platform/text/code_page.h"
#ifdef PLEXO_HOST_PROGRAM
#include <time.h>

#include "apps/page_runner.h"
#include "platform/com/ole_control.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/control/nimbrel.h"
#include "runtime/convert/host_objects.h"
#include "runtime/frames/frame_provider.h"
#endif
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/tests/generated_form.h"
#include "runtime/convert/zstream.h"

namespace {

constexpr int kSizesMb[] = {1, 4, 16};
// The page host's sizes: each twice the one before, so the growth shows (a page of 16 MB holds
// more elements than the page model keeps).
constexpr int kHostSizesMb[] = {2, 4, 8};
constexpr const char* kShapes[] = {"generated", "real"};
constexpr size_t kBlock = 64 * 1024;  // what a download or a file read hands over at a time
constexpr int kRepetitions = 5;

const std::string& Document(int shape, int mb) {
  static std::map<std::pair<int, int>, std::string> docs;
  auto it = docs.find({shape, mb});
  if (it == docs.end()) {
    const size_t size = static_cast<size_t>(mb) << 20;
    it = docs.emplace(std::make_pair(shape, mb), shape == 0
                                                     ? convert_test::GeneratedForm(size, SIZE_MAX)
                                                     : convert_test::RealShapedForm(size))
             .first;
  }
  return it->second;
}

std::filesystem::path DocumentPath(int shape, int mb) {
  std::string name = "plexo-bench-form-";
  name += std::to_string(getpid());
  name += "-";
  name += kShapes[shape];
  name += "-";
  name += std::to_string(mb);
  name += ".pxm";
  return std::filesystem::temp_directory_path() / name;
}

// The document as a file, for the peers and the peak-memory processes.
std::string DocumentFile(int shape, int mb) {
  const std::string path = DocumentPath(shape, mb).string();
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << Document(shape, mb);
  return path;
}

void RemoveDocumentFiles() {
  for (int shape = 0; shape < 2; ++shape) {
    for (int mb : kSizesMb) std::filesystem::remove(DocumentPath(shape, mb));
    for (int mb : kHostSizesMb) std::filesystem::remove(DocumentPath(shape, mb));
  }
}

struct Sink {
  size_t chars = 0;
  static int Write(void* host, const WCHAR* text, const PlexoSourcePosition*) {
    if (text) static_cast<Sink*>(host)->chars += std::char_traits<char16_t>::length(text);
    return 0;
  }
};

CPlexMapTable& Table() {
  static CPlexMapTable table;
  static const bool compiled = [] {
    std::u16string error;
    return CompileBuiltinPlexMap(table, &error) == kPlexMapCompiled;
  }();
  (void)compiled;
  return table;
}

// One conversion in blocks in the given mode; the page's character count, or -1 on failure.
long long Convert(const char* data, size_t size, int mode = kPlexoModeNormal) {
  Table();
  Sink sink;
  CPlexoDocument document;
  if (document.Create(Table().Tree().get(), &sink, nullptr, u"http://127.0.0.1/b.pxm", &Sink::Write,
                      nullptr) != kPlexoDocOk) {
    return -1;
  }
  document.SetMode(mode);
  for (size_t at = 0; at < size; at += kBlock) {
    const size_t n = std::min(kBlock, size - at);
    if (document.Parse(data + at, static_cast<int>(n), 1) != kPlexoDocOk) return -1;
  }
  if (document.Parse(nullptr, 0, 0) != kPlexoDocOk) return -1;
  return static_cast<long long>(sink.chars);
}

long long ParseWithHandlers(const char* data, size_t size) {
  plexo_bench::ExpatCounts counts;
  return plexo_bench::ParseWithExpatHandlers(data, size, kBlock, &counts)
             ? static_cast<long long>(counts.elements + counts.text)
             : -1;
}

void BM_Convert(benchmark::State& state) {
  const std::string& doc =
      Document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // The figures mean something only for a document that expat reads as well-formed.
  if (ParseWithHandlers(doc.data(), doc.size()) <= 0) {
    state.SkipWithError("document not well-formed");
    return;
  }
  long long page = 0;
  for (auto _ : state) {
    page = Convert(doc.data(), doc.size());
    if (page <= 0) {
      state.SkipWithError("conversion failed");
      return;
    }
  }
  state.counters["page_chars"] = static_cast<double>(page);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

// The export mode: the same page, written as it is made as in the normal mode.
void BM_ConvertExport(benchmark::State& state) {
  const std::string& doc =
      Document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const long long normal = Convert(doc.data(), doc.size());
  long long page = 0;
  for (auto _ : state) {
    page = Convert(doc.data(), doc.size(), kPlexoModeExport);
    if (page <= 0 || page != normal) {
      state.SkipWithError("export conversion failed or differs from the normal one");
      return;
    }
  }
  state.counters["page_chars"] = static_cast<double>(page);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

void BM_ExpatHandlers(benchmark::State& state) {
  const std::string& doc =
      Document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (ParseWithHandlers(doc.data(), doc.size()) <= 0) {
      state.SkipWithError("expat failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

void BM_InflateCompressedDocument(benchmark::State& state) {
  const std::string& doc = Document(0, 4);
  std::string compressed;
  CZStream deflater;
  deflater.InitDeflate(kZChunkSize);
  for (size_t at = 0; at < doc.size(); at += kZChunkSize) {
    int n = static_cast<int>(std::min<size_t>(kZChunkSize, doc.size() - at));
    if (const BYTE* out = deflater.Deflate(doc.data() + at, &n)) {
      compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    }
  }
  int n = 0;
  uint32_t total = 0;
  if (const BYTE* out = deflater.Finish(&n, &total)) {
    compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  }
  for (auto _ : state) {
    CZStream inflater;
    inflater.InitInflate(kZChunkSize);
    size_t produced = 0;
    for (size_t at = 0; at < compressed.size(); at += kZChunkSize) {
      int len = static_cast<int>(std::min<size_t>(kZChunkSize, compressed.size() - at));
      if (inflater.Inflate(compressed.data() + at, &len)) produced += static_cast<size_t>(len);
    }
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

// Each size is registered once per repetition, interleaved with its peer; the reporter keeps
// the median of the runs of one name.
void RegisterRuns() {
  for (int rep = 0; rep < kRepetitions; ++rep) {
    for (int shape = 0; shape < 2; ++shape) {
      for (int mb : kSizesMb) {
        benchmark::RegisterBenchmark("BM_Convert", BM_Convert)
            ->Args({shape, mb})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ConvertExport", BM_ConvertExport)
            ->Args({shape, mb})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ExpatHandlers", BM_ExpatHandlers)
            ->Args({shape, mb})
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}
BENCHMARK(BM_InflateCompressedDocument)->Unit(benchmark::kMillisecond);

// How often `what` stands in `text`.
[[maybe_unused]] size_t CountOf(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- Separate processes: peak memory, and xmllint ----------------------------------------

using plexo_bench::ProcessRun;
using plexo_bench::RunMeasured;

// A process started from this large one inherits its resident size as its first peak, so the
// measuring is done by a small program of its own that writes what it saw into a file.
ProcessRun Spawn(const std::vector<std::string>& args) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("plexo-bench-measure-" + std::to_string(getpid())))
          .string();
  std::vector<std::string> wrapped = {PLEXO_MEASURE_PROGRAM, out};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  ProcessRun run;
  if (!RunMeasured(wrapped).ok) return run;
  std::ifstream(out) >> run.ok >> run.seconds >> run.cpu_seconds >> run.peak_mb;
  std::filesystem::remove(out);
  return run;
}

// Median time and peak over the repetitions; not ok when any run failed.
ProcessRun SpawnMedian(const std::vector<std::string>& args) {
  std::vector<double> seconds, cpu, peaks;
  ProcessRun out;
  out.ok = true;
  for (int i = 0; i < kRepetitions; ++i) {
    ProcessRun run = Spawn(args);
    out.ok = out.ok && run.ok;
    seconds.push_back(run.seconds);
    cpu.push_back(run.cpu_seconds);
    peaks.push_back(run.peak_mb);
  }
  out.seconds = plexo_bench::Median(seconds);
  out.cpu_seconds = plexo_bench::Median(cpu);
  out.peak_mb = plexo_bench::Median(peaks);
  return out;
}

// The child side: reads the file in blocks into the tool; "idle" only reads.
int RunChild(const std::string& tool, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 2;
  if (tool == "expat") {
    plexo_bench::ExpatCounts counts;
    const bool ok = plexo_bench::ParseFileWithExpatHandlers(fd, kBlock, &counts);
    close(fd);
    return ok ? 0 : 1;
  }
  Sink sink;
  if (tool == "convert") Table();  // compiles the table and installs the converter
  CPlexoDocument document;
  if (tool == "convert") {
    if (document.Create(Table().Tree().get(), &sink, nullptr, u"http://127.0.0.1/b.pxm",
                        &Sink::Write, nullptr) != kPlexoDocOk) {
      return 1;
    }
  }
  std::vector<char> block(kBlock);
  bool ok = true;
  for (ssize_t n; ok && (n = read(fd, block.data(), block.size())) > 0;) {
    if (tool == "convert") ok = document.Parse(block.data(), static_cast<int>(n), 1) == kPlexoDocOk;
  }
  close(fd);
  if (tool == "convert") {
    ok = ok && document.Parse(nullptr, 0, 0) == kPlexoDocOk && sink.chars;
    if (!ok)
      std::fprintf(stderr, "%s\n", plat::text::FromUtf16(document.ErrorText(), CP_UTF8).c_str());
  }
  return ok ? 0 : 1;
}

#ifdef PLEXO_HOST_PROGRAM
// The page host's work through the libraries, in this process: a browser in a top-level window
// opens the form under the runtime control (the full-page handler of form documents), which
// converts it in its root frame, reads the page and creates every control of it; then the
// browser quits and the window goes. Timed from the controls' registration to the last window
// gone; writes "ok seconds cpu_seconds created" into `out`.
int RunHostLibraries(const std::string& form, const std::string& out) {
  auto cpu_now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_now();
  plat::PromptService::SetEcho(false);
  InstallRuntimeHostObjects();
  RegisterHostedControls();
  size_t created = 0;
  bool ok = false;
  {
    plat::MessageLoop loop;
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PlexoBenchHost";
    RegisterClassExW(&wc);
    HWND top = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768,
                               nullptr, nullptr, nullptr, nullptr);
    auto host = plat::MakeComObject<plat::web::CWebBrowser>();
    host->SetHostWindow(top);
    plat::CComVariant url(
        plat::text::ToUtf16("file://" + std::filesystem::absolute(form).string(), CP_UTF8));
    // The root frame's page under the runtime control, once the host's page made it.
    auto root_page = [&]() -> plat::web::CWebBrowser* {
      plat::web::Document* page = host->Page();
      for (size_t i = 0; page && i < page->ElementCount(); ++i) {
        auto* control = dynamic_cast<CNimbrel*>(page->Item(i)->Object());
        if (!control || !control->RootProvider()) continue;
        return dynamic_cast<plat::web::CWebBrowser*>(control->RootProvider()->Browser());
      }
      return nullptr;
    };
    auto loaded = [&] {
      plat::win::PumpPending();
      VARIANT_BOOL busy = VARIANT_TRUE;
      if (!host->Page() || FAILED(host->get_Busy(&busy)) || busy) return false;
      plat::web::CWebBrowser* web = root_page();
      return web && web->Page() && SUCCEEDED(web->get_Busy(&busy)) && !busy;
    };
    ok = SUCCEEDED(host->Navigate2(&url, nullptr, nullptr, nullptr, nullptr)) &&
         loop.PumpUntil(loaded, std::chrono::seconds(60));
    if (plat::web::CWebBrowser* web = ok ? root_page() : nullptr) {
      plat::web::Document* page = web->Page();
      for (size_t i = 0; i < page->ElementCount(); ++i) {
        std::u16string tag = page->Item(i)->TagName();
        for (char16_t& c : tag) c = c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
        if (tag == u"OBJECT" && page->Item(i)->Object()) ++created;
      }
    }
    host->Quit();  // the page closes its controls, the runtime control tears down
    host.Release();
    plat::win::PumpPending();
    DestroyWindow(top);
    plat::win::PumpPending();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ofstream(out) << (ok && created > 0) << " " << seconds << " " << cpu_now() - cpu_start << " "
                     << created << "\n";
  return ok ? 0 : 1;
}

// The median time of the libraries' work over the repetitions, each in a process of its own;
// not ok when a run failed or created another number of controls.
ProcessRun HostLibrariesMedian(const std::string& form, size_t objects) {
  static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out =
      (std::filesystem::temp_directory_path() / ("plexo-bench-host-" + std::to_string(getpid())))
          .string();
  std::vector<double> seconds, cpu;
  ProcessRun median;
  median.ok = true;
  for (int i = 0; i < kRepetitions; ++i) {
    ProcessRun run = RunMeasured({self, "--host-libraries", form, out});
    size_t created = 0;
    bool done = false;
    double wall = 0, cpu_seconds = 0;
    std::ifstream(out) >> done >> wall >> cpu_seconds >> created;
    median.ok = median.ok && run.ok && done && created == objects;
    seconds.push_back(wall);
    cpu.push_back(cpu_seconds);
  }
  std::filesystem::remove(out);
  median.seconds = plexo_bench::Median(seconds);
  median.cpu_seconds = plexo_bench::Median(cpu);
  return median;
}
#endif

// The program a user runs against an expat program with handlers, both from start to exit
// over the same 16 MB file of the real shape; the page is checked before the timing counts.
void PrintProgramRatios() {
#ifdef PLEXO_CONVERT_PROGRAM
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string file = DocumentFile(1, 16);
  const std::string page = file + ".html";
  const double size_mb = static_cast<double>(Document(1, 16).size()) / (1024.0 * 1024.0);
  const std::vector<std::string> program = {PLEXO_CONVERT_PROGRAM, file, "-o", page};
  // The page the program writes is the page of the library's normal mode, with the mark.
  const ProcessRun once = RunMeasured(program);
  std::ifstream in(page, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long long chars = Convert(Document(1, 16).data(), Document(1, 16).size());
  const bool same =
      once.ok && written.size() > 3 &&
      static_cast<long long>(plat::text::ToUtf16(written.substr(3), CP_UTF8).size()) == chars;
  if (!same) {
    std::printf("\nprogram plexo-convert: failed or wrote another page\n");
    std::filesystem::remove(page);
    return;
  }
  const ProcessRun convert = SpawnMedian(program);
  const ProcessRun expat = SpawnMedian({PLEXO_EXPAT_PROGRAM, file});
  std::filesystem::remove(page);
  if (!convert.ok || !expat.ok) {
    std::printf("\nprogram plexo-convert: a run failed\n");
    return;
  }
  std::printf(
      "\nprogram plexo-convert -o FILE, 16 MB \"real\", start to exit: %.3f s (cpu %.3f s), "
      "peak %.1f MB\nexpat program with handlers, start to exit: %.3f s (cpu %.3f s), peak %.1f "
      "MB\n",
      convert.seconds, convert.cpu_seconds, convert.peak_mb, expat.seconds, expat.cpu_seconds,
      expat.peak_mb);
  std::printf("ratio program time / expat program: %.2f, cpu %.2f (goal <= 3)\n",
              convert.seconds / expat.seconds, convert.cpu_seconds / expat.cpu_seconds);
  std::printf("ratio program peak / input: %.2f (goal <= 1)\n", convert.peak_mb / size_mb);
#ifdef PLEXO_HOST_PROGRAM
  // The page host over files of the same shape at 2, 4 and 8 MB: it converts the document,
  // reads the page and creates every control of it; its window tree is checked to hold every
  // object of the page before timing. Twice the form should take about twice the time.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  double previous_seconds = 0;
  for (int mb : kHostSizesMb) {
    const std::string form = DocumentFile(1, mb);
    const std::string form_page = form + ".html";
    const std::string tree = form + ".tree";
    const std::vector<std::string> host = {PLEXO_HOST_PROGRAM, form, "--tree", tree};
    const bool converted = RunMeasured({PLEXO_CONVERT_PROGRAM, form, "-o", form_page}).ok;
    const ProcessRun host_once = RunMeasured(host);
    const size_t objects = CountOf(read(form_page), "<object ");
    const size_t created = CountOf(read(tree), " created\n");
    std::filesystem::remove(tree);
    std::filesystem::remove(form_page);
    if (!converted || !host_once.ok || created == 0 || created != objects) {
      std::printf("program plexo-host, %d MB: failed or created %zu of the page's %zu objects\n",
                  mb, created, objects);
      previous_seconds = 0;
      continue;
    }
    const double form_mb = static_cast<double>(Document(1, mb).size()) / (1024.0 * 1024.0);
    const ProcessRun shown = SpawnMedian(host);
    std::filesystem::remove(tree);  // written again by each timed run
    const ProcessRun form_expat = SpawnMedian({PLEXO_EXPAT_PROGRAM, form});
    std::printf(
        "program plexo-host --tree FILE, %d MB \"real\", start to exit (%zu objects created): "
        "%.3f s (cpu %.3f s), peak %.1f MB\n",
        mb, created, shown.seconds, shown.cpu_seconds, shown.peak_mb);
    std::printf("ratio page host time / expat program: %.2f (goal <= 3); peak / input: %.2f "
                "(goal <= 1)",
                shown.seconds / form_expat.seconds, shown.peak_mb / form_mb);
    if (previous_seconds > 0) {
      std::printf("; time / the half-size form's: %.2f (goal about 2)",
                  shown.seconds / previous_seconds);
    }
    std::printf("\n");
    const ProcessRun libraries = HostLibrariesMedian(form, objects);
    if (libraries.ok) {
      std::printf(
          "libraries in process (open under the runtime, convert, page, controls, close), %d MB: "
          "%.3f s (cpu %.3f s); ratio program / libraries: time %.2f, cpu %.2f\n",
          mb, libraries.seconds, libraries.cpu_seconds, shown.seconds / libraries.seconds,
          shown.cpu_seconds / libraries.cpu_seconds);
    } else {
      std::printf(
          "libraries in process, %d MB: a run failed or created another number of "
          "controls\n",
          mb);
    }
    previous_seconds = shown.seconds;
  }
#endif
#endif
}

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int shape = 0; shape < 2; ++shape) {
    std::printf("\nshape \"%s\"\n%-6s %-38s %-26s %-24s\n", kShapes[shape], "size", "conversion",
                "expat with handlers", "xmllint --stream");
    for (int mb : kSizesMb) {
      std::string arg = "/";  // appended: g++ 12 warns falsely (-Wrestrict) on "/" + string
      arg += std::to_string(shape);
      arg += "/";
      arg += std::to_string(mb);
      const double convert_s = r.Time("BM_Convert" + arg) / 1000.0;
      const double expat_s = r.Time("BM_ExpatHandlers" + arg) / 1000.0;
      const double size_mb = static_cast<double>(Document(shape, mb).size()) / (1024.0 * 1024.0);
      const std::string file = DocumentFile(shape, mb);
      const ProcessRun idle = SpawnMedian({self, "--child", "idle", file});
      const ProcessRun convert = SpawnMedian({self, "--child", "convert", file});
      const ProcessRun expat = SpawnMedian({self, "--child", "expat", file});
      const ProcessRun lint = SpawnMedian({"xmllint", "--stream", "--noout", file});
      if (convert_s <= 0 || expat_s <= 0 || !convert.ok || !expat.ok) {
        std::printf("%d MB: a run failed\n", mb);
        continue;
      }
      const double convert_peak = convert.peak_mb - idle.peak_mb;
      std::printf("%-6s %6.1f MB/s, peak %6.1f MB (%4.1fx input)  %6.1f MB/s, peak %5.1f MB  ",
                  (std::to_string(mb) + "MB").c_str(), size_mb / convert_s, convert_peak,
                  convert_peak / size_mb, size_mb / expat_s, expat.peak_mb - idle.peak_mb);
      if (lint.ok) {
        std::printf("%6.1f MB/s, peak %5.1f MB\n", size_mb / lint.seconds, lint.peak_mb);
      } else {
        std::printf("not run (xmllint missing or failed)\n");
      }
      std::printf(
          "       ratios: time %.2fx expat, %.2fx xmllint; peak %.1fx expat, %.1fx xmllint\n",
          convert_s / expat_s, lint.ok ? convert_s / lint.seconds : 0.0,
          convert_peak / std::max(0.1, expat.peak_mb - idle.peak_mb),
          lint.ok ? convert_peak / std::max(0.1, lint.peak_mb) : 0.0);
      const double export_s = r.Time("BM_ConvertExport" + arg) / 1000.0;
      if (export_s > 0) {
        std::printf("       export mode: %6.1f MB/s, time %.2fx the normal mode\n",
                    size_mb / export_s, export_s / convert_s);
      }
    }
  }
  PrintProgramRatios();
  RemoveDocumentFiles();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3]);
  // --form MB FILE writes the "real" form of that size, for profiling a program over it.
  if (argc == 4 && std::string(argv[1]) == "--form") {
    std::ofstream(argv[3], std::ios::binary) << Document(1, std::atoi(argv[2]));
    return 0;
  }
#ifdef PLEXO_HOST_PROGRAM
  if (argc == 4 && std::string(argv[1]) == "--host-libraries") {
    return RunHostLibraries(argv[2], argv[3]);
  }
#endif
  RegisterRuns();
  return plexo_bench::RunAndPrint(argc, argv, PrintRatios);
}
