// Saving report pages as picture files and building the report's RTF document, on the
// benchmarks' report of 50 text items a page: 100 pages to JPEG at quality 80 against cjpeg
// encoding the same RGB pages (the encoder's floor); 100 pages to 8-bit BMP; GetBuffer's
// RTF text of 500 pages against recording the same pages and one linear write of the same
// bytes (no quadratic growth); the peak memory of a save with one page a file and with all
// pages in one file.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/report_pages.h"
#include "bench/spawn.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "report/output/dib_writer.h"
#include "report/output/page_files.h"
#include "report/output/rtf_builder.h"

namespace {

using namespace report_bench;

constexpr int kSavedPages = 100;
constexpr int kRtfPages = 500;

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / "plexo-bench-files";
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

Report& Shared() {
  static Report report;
  return report;
}

// The peak resident size since the last reset, in MiB; the reset starts a new peak.
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Save(int file_type, int bits, int per_file, int pages) {
  CSaveSettings settings;
  settings.fileName = std::filesystem::path(Folder() + "/page").u16string();
  settings.fileType = file_type;
  settings.bitsPerPixel = bits;
  settings.quality = 80;
  settings.pagesPerFile = per_file;
  std::vector<LONG> list;
  for (int p = 0; p < pages; ++p) list.push_back(p);
  CSavePages save(Shared().rep.get(), settings, 2100, 2970, list, false, nullptr, false);
  if (!save.Begin()) return;
  while (save.Step()) {
  }
  save.Finish();
}

// Removes the page files a save wrote, so that each pass writes new files as a save into a
// new folder does.
void RemoveSaved(const std::string& extension) {
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("page", 0) == 0 && entry.path().extension() == extension)
      std::filesystem::remove(entry.path());
  }
}

void BM_SaveJpeg(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    state.PauseTiming();
    RemoveSaved(".jpg");
    state.ResumeTiming();
    Save(0, 24, 1, kSavedPages);
  }
  state.SetItemsProcessed(state.iterations() * kSavedPages);
}

void BM_SaveBmp8(benchmark::State& state) {
  Shared();
  for (auto _ : state) Save(1, 8, 1, kSavedPages);
  state.SetItemsProcessed(state.iterations() * kSavedPages);
}

// The same pages as RGB, written once as two PPM files of 50 pages (under JPEG's row limit).
std::vector<std::string> RgbPages() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int part = 0; part < 2; ++part) {
      const std::string path = Folder() + "/pages" + std::to_string(part) + ".ppm";
      std::ofstream ppm(path, std::ios::binary);
      ppm << "P6\n" << kWidth << " " << kHeight * kSavedPages / 2 << "\n255\n";
      for (int p = part * kSavedPages / 2; p < (part + 1) * kSavedPages / 2; ++p) {
        SetMapMode(dc, MM_LOMETRIC);
        Rectangle(dc, 0, 0, 2100, -2970);
        Shared().Draw(dc, p);
        const plat::gdi::Pixels pixels = plat::gdi::ReadPixels(bitmap);
        std::string rgb;
        for (uint32_t v : pixels.argb) rgb += {char(v >> 16), char(v >> 8), char(v)};
        ppm << rgb;
      }
      out.push_back(path);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
  }();
  return files;
}

// The same pages as 24-bit DIBs, for the encoder alone.
const std::vector<std::vector<uint8_t>>& PageDibs() {
  static const std::vector<std::vector<uint8_t>> dibs = [] {
    std::vector<std::vector<uint8_t>> out;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int p = 0; p < kSavedPages; ++p) {
      SetMapMode(dc, MM_LOMETRIC);
      Rectangle(dc, 0, 0, 2100, -2970);
      Shared().Draw(dc, p);
      SelectObject(dc, old);
      out.push_back(CDibWriter::CaptureDib(bitmap, 24));
      SelectObject(dc, bitmap);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
  }();
  return dibs;
}

// Page 0 written by the JPEG writer and read back by djpeg: its size must be the page's and
// its pixels within a few levels of the page's on average; an empty text when it is.
std::string CheckedJpeg(const std::vector<uint8_t>& dib) {
  const std::string jpg = Folder() + "/check.jpg", ppm = Folder() + "/check.ppm";
  std::string error;
  if (!CDibWriter::WriteBitmapFile(dib, CDibWriter::kJpeg, jpg, 80, false, &error)) return error;
  const pid_t pid = plexo_bench::SpawnQuiet({"djpeg", "-pnm", jpg}, ppm);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0) return "djpeg did not read it";
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  const int w = static_cast<int32_t>(dib[4] | dib[5] << 8 | dib[6] << 16 | dib[7] << 24);
  const int h = static_cast<int32_t>(dib[8] | dib[9] << 8 | dib[10] << 16 | dib[11] << 24);
  if (magic != "P6" || width != w || height != h || max != 255) return "djpeg: another size";
  std::vector<char> rgb(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
  if (!in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()))) return "djpeg: short";
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  double error_sum = 0;
  for (int y = 0; y < h; ++y) {
    // The DIB is bottom-up, blue, green, red.
    const uint8_t* row = dib.data() + 40 + stride * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w * 3; ++x) {
      const int want = row[x - x % 3 + 2 - x % 3];
      const int got = static_cast<uint8_t>(rgb[static_cast<size_t>(y) * w * 3 + x]);
      error_sum += std::abs(want - got);
    }
  }
  const double mean = error_sum / (static_cast<double>(w) * h * 3);
  std::filesystem::remove(jpg);
  std::filesystem::remove(ppm);
  if (mean > 4) return "djpeg: mean error " + std::to_string(mean) + " levels";
  return {};
}

// The writer alone: the pages' DIBs encoded as JPEG at quality 80 and written.
void BM_JpegWrite(benchmark::State& state) {
  const auto& dibs = PageDibs();
  const std::string wrong = CheckedJpeg(dibs.at(0));
  if (!wrong.empty()) {
    state.SkipWithError(("the JPEG file does not read back: " + wrong).c_str());
    return;
  }
  // Each pass writes the pages as new files, as an export to a new folder does (a file that
  // replaces another is also flushed to the disk first).
  const auto page_file = [](size_t p) { return Folder() + "/dib" + std::to_string(p) + ".jpg"; };
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t p = 0; p < dibs.size(); ++p) ::unlink(page_file(p).c_str());
    state.ResumeTiming();
    for (size_t p = 0; p < dibs.size(); ++p) {
      std::string error;
      CDibWriter::WriteBitmapFile(dibs[p], CDibWriter::kJpeg, page_file(p), 80, false, &error);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSavedPages);
}

void BM_CjpegFloor(benchmark::State& state) {
  const std::vector<std::string> files = RgbPages();
  for (auto _ : state) {
    for (const std::string& ppm : files) {
      const pid_t pid =
          plexo_bench::SpawnQuiet({"cjpeg", "-quality", "80", "-outfile", ppm + ".jpg", ppm});
      int status = 0;
      if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0) {
        state.SkipWithError("cjpeg did not run");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kSavedPages);
}

void BM_RtfBuild(benchmark::State& state) {
  CQuarnRep& rep = *Shared().rep;
  size_t bytes = 0;
  for (auto _ : state) {
    rep.from_page = 1;
    rep.to_page = kRtfPages;
    CRtfBuilder builder;
    builder.SetRenderer(&rep);
    builder.Build();
    LONG size = 0;
    LPSTR text = builder.GetText(&size);
    bytes = static_cast<size_t>(size);
    CoTaskMemFree(text);
  }
  state.SetItemsProcessed(state.iterations() * kRtfPages);
  state.counters["rtf_bytes"] = static_cast<double>(bytes);
}

// Recording the same pages into metafiles with their hexadecimal text, then one write of
// all the text into a buffer of its final size.
void BM_RtfFloor(benchmark::State& state) {
  CQuarnRep& rep = *Shared().rep;
  for (auto _ : state) {
    rep.from_page = 1;
    rep.to_page = kRtfPages;
    rep.BeginPrintPages();
    std::vector<std::string> pages;
    size_t total = kRtfHeader.size();
    bool done = false;
    while (!done) {
      HDC dc = CreateMetaFileW(nullptr);
      SetMapMode(dc, MM_ISOTROPIC);
      SetWindowExtEx(dc, 2100, -2970, nullptr);
      SetViewportExtEx(dc, 2100, 2970, nullptr);
      rep.DrawNextPrintPage(dc, &done);
      HMETAFILE metafile = CloseMetaFile(dc);
      std::string hex;
      CMetafileBits::GetHex(metafile, &hex);
      DeleteMetaFile(metafile);
      total += hex.size() + 80;
      pages.push_back(std::move(hex));
    }
    std::vector<char> out(total);
    size_t at = 0;
    for (const std::string& page : pages) {
      std::memcpy(out.data() + at, page.data(), page.size());
      at += page.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRtfPages);
}

// Peak memory of 50 pages saved as 24-bit BMP, one page a file and all in one file.
void BM_SavePeak(benchmark::State& state) {
  Shared();
  const int per_file = static_cast<int>(state.range(0));
  double peak = 0;
  for (auto _ : state) {
    ResetPeak();
    Save(1, 24, per_file, 50);
    peak = PeakMiB();
  }
  state.counters["peak_mib"] = peak;
}

BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_JpegWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CjpegFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SaveBmp8)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RtfBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RtfFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SavePeak)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatios(const plexo_bench::RatioReporter& r) {
  const double jpeg = r.Time("BM_SaveJpeg/iterations:1/repeats:3");
  const double cjpeg = r.Time("BM_CjpegFloor/iterations:1/repeats:3");
  // Speeds as shares of cjpeg's: cjpeg's time over ours.
  if (jpeg > 0 && cjpeg > 0)
    std::printf("x_cjpeg_pages (100 pages to JPEG q80, drawing included, vs cjpeg on the same "
                "RGB pages, goal >= 0.67): %.2f\n",
                cjpeg / jpeg);
  const double write = r.Time("BM_JpegWrite/iterations:1/repeats:3");
  if (write > 0 && cjpeg > 0)
    std::printf("x_cjpeg_writer (the JPEG writer alone on the same pages vs cjpeg, goal >= 0.9): "
                "%.2f\n",
                cjpeg / write);
  const double bmp = r.Time("BM_SaveBmp8/iterations:1/repeats:3");
  if (bmp > 0) std::printf("100 pages to 8-bit BMP: %.0f ms\n", bmp);
  const double rtf = r.Time("BM_RtfBuild/iterations:1/repeats:3");
  const double floor = r.Time("BM_RtfFloor/iterations:1/repeats:3");
  if (rtf > 0 && floor > 0)
    std::printf(
        "ratio GetBuffer's RTF of 500 pages / recording them and one linear write: %.2f "
        "(goal <= 1.5)\n",
        rtf / floor);
  std::printf(
      "peak memory of 50 pages to 24-bit BMP: %.0f MiB one page a file, %.0f MiB all "
      "in one file\n",
      r.Counter("BM_SavePeak/1/iterations:1", "peak_mib"),
      r.Counter("BM_SavePeak/0/iterations:1", "peak_mib"));
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
