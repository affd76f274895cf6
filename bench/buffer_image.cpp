// Building and parsing dataset buffer images of 10k, 100k and 1M rows with ten mixed columns,
// against a memcpy of the same number of bytes measured in the same run, twice: into memory
// already written (warm) and into new memory taken as the image's own buffers take it (2 MiB
// pages from 2 MiB on), as building an image or loading a table always writes (the kernel then
// fills each page on its first touch, which on some machines costs more than the copy).
// Each result carries its time over both ("x_memcpy", "x_memcpy_new") and the image size. Parsing
// is measured both into the buffer's own copy of the rows and in place (as the load road reads a
// received image). The end prints each case's speed as a share of memcpy's, and its peak memory
// measured in a fresh process per case as a multiple of the image: for parsing the peak above a
// bare process, the image it holds included; for building the growth over building no rows.
// The build is timed as a writer that knows its columns makes an image (each column's index
// found once, each row written once where it goes) and takes it as a writer done with its
// buffer does (BuildAndClear), checked first against the image of the same values set by
// column id (made by Build, which copies the rows). A build always fills new memory for its
// rows, while the memcpy into written memory reuses its destination: the build's goal is
// against memcpy into new memory, the in-place parse's (which takes no memory of the image's
// size) against written memory. The same images also go the dataset's own road: a data table
// writes its rows as an image (the table filled before the clock) and loads a received image
// (parsed in place) into a new table, each checked against the reference bytes before it is
// timed.
#include "formats/buffer_image.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/image_columns.h"
#include "bench/ratio_reporter.h"
#include "bench/spawn.h"
#include "dataset/table/data_table_image.h"
#include "dataset/table/image_row_stage.h"
#include "platform/com/bstr.h"
#include "support/large_buffer.h"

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

// The rows of FillRows written as a writer that knows its columns writes them: each column's
// index found once, their count told first, every row given whole with its values where they
// lie, its texts made in place.
void WriteRows(CDataBuffer& b, int rows) {
  b.ExpectRows(rows);
  int at[std::size(kColumns)];
  for (size_t c = 0; c < std::size(kColumns); ++c) at[c] = b.FindColumn(kColumns[c].id);
  static constexpr char kName[] = "Customer name ";
  static constexpr char kMemo[] = "A memo of moderate length for the row";
  char code[16] = "C";
  char name[32];
  std::memcpy(name, kName, sizeof kName - 1);
  std::vector<CDataBuffer::RowValue> row(static_cast<size_t>(b.ColumnCount()));
  auto text = [&](int column, const char* t, size_t length) {
    row[column] = {reinterpret_cast<const BYTE*>(t), static_cast<int32_t>(length + 1)};
  };
  int32_t qty = 0, count = 0;
  double price = 0;
  int64_t big = 0, total = 0;
  auto number = [&](int column, const auto& v) {
    row[column] = {reinterpret_cast<const BYTE*>(&v), sizeof v};
  };
  number(at[2], qty);
  number(at[3], price);
  number(at[6], big);
  number(at[8], count);
  number(at[9], total);
  text(at[4], "20240131", 8);
  text(at[7], kMemo, sizeof kMemo - 1);
  for (int i = 0; i < rows; ++i) {
    char* end = std::to_chars(code + 1, code + sizeof code - 1, i).ptr;
    *end = 0;
    text(at[0], code, static_cast<size_t>(end - code));
    end = std::to_chars(name + sizeof kName - 1, name + sizeof name - 1, i % 977).ptr;
    *end = 0;
    text(at[1], name, static_cast<size_t>(end - name));
    qty = i % 1000;
    price = 12.25 + i % 100;
    text(at[5], i % 2 ? "Y" : "N", 1);
    big = int64_t{i} * 1000003;
    count = i;
    total = int64_t{i} * 7;
    b.AppendRow(2, row.data());
  }
}

// The image of the rows `fill` sets, built by Build or by BuildAndClear.
std::vector<BYTE> BuiltImage(int rows, void (*fill)(CDataBuffer&, int), bool give_rows) {
  CDataBuffer b;
  b.BeginBuild();
  Describe(b);
  fill(b, rows);
  BYTE* image = nullptr;
  int32_t size = 0;
  if (give_rows) {
    b.BuildAndClear(&image, &size);
  } else {
    b.Build(&image, &size);
  }
  std::vector<BYTE> out(image, image + size);
  CoTaskMemFree(image);
  return out;
}
std::vector<BYTE> WriteImage(int rows) { return BuiltImage(rows, WriteRows, true); }
std::vector<BYTE> MakeImage(int rows) { return BuiltImage(rows, FillRows, false); }

struct MemcpySeconds {
  double warm = 0;   // into memory written before
  double fresh = 0;  // into new memory, its allocation included
};

// Seconds for one memcpy of `bytes`, the best of a few runs of each kind.
MemcpySeconds TimeMemcpy(size_t bytes) {
  std::vector<BYTE> from(bytes, 1), to(bytes);
  auto seconds = [](auto&& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  MemcpySeconds best{1e9, 1e9};
  for (int i = 0; i < 5; ++i) {
    best.warm = std::min(best.warm, seconds([&] {
                           std::memcpy(to.data(), from.data(), bytes);
                           benchmark::ClobberMemory();
                         }));
    // New memory taken as the image's own buffers take it (2 MiB pages where the kernel has
    // them), so that the copy's share of page faults is the code's, not that of 4 KiB pages.
    void* fresh = nullptr;
    best.fresh = std::min(best.fresh, seconds([&] {
                            fresh = support::LargeAllocate(bytes);
                            if (fresh) std::memcpy(fresh, from.data(), bytes);
                            benchmark::ClobberMemory();
                          }));
    support::LargeFree(fresh, bytes);
  }
  return best;
}

// Page faults of this process so far: each is a page of memory touched for the first time.
long PageFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

void Report(benchmark::State& state, size_t bytes, MemcpySeconds copy, double seconds,
            long faults) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["faults"] = static_cast<double>(faults) / state.iterations();
  state.counters["image_MB"] = bytes / 1e6;
  state.counters["x_memcpy"] = seconds / state.iterations() / copy.warm;
  state.counters["x_memcpy_new"] = seconds / state.iterations() / copy.fresh;
}

// Parses the image and reads every row; the rows read, -1 when the image does not hold
// together. Into a copy, every row checked by the parse; in place as the dataset's roads read an
// image, in one pass: each row checked as it is read, and the first broken row refuses all.
int32_t ParseAndRead(const std::vector<BYTE>& image, bool in_place) {
  CDataBuffer b;
  const int32_t size = static_cast<int32_t>(image.size());
  const int32_t n = in_place
                        ? b.ParsePrefixedInPlace(image.data(), size, CDataBuffer::RowCheck::kAtRead)
                        : b.ParsePrefixed(image.data(), size);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t status = b.ReadRow(i);
    if (status < 0) return -1;
    benchmark::DoNotOptimize(status);
  }
  return n;
}

// ---- The data table's road ------------------------------------------------------------------

// The owner a table's image writer and loader ask: no data code page (texts in the writer's
// narrow code page, as the reference image holds them), no encoded columns, no size check.
class ImageOwner : public IDataImageOwner {
 public:
  const CDataSettings* DataSettings() override { return &settings_; }
  bool IsEncodeColumn(std::u16string_view) override { return false; }
  bool SizeOverCheck() override { return false; }
  bool TakeSendDataHeader() override { return false; }
  void FailLoad(int, std::u16string_view) override {}

 private:
  CDataSettings settings_;
};

constexpr UINT kCodePage = 949;

// Loads a prefixed image into `table` as the load road does: parsed in place with its rows
// read into a stage in the same pass, then taken by the table. False when the image did not
// parse or load.
bool LoadIntoTable(const std::vector<BYTE>& image, CDataTableImage* table, ImageOwner* owner) {
  CDataBuffer b(owner->DataSettings());
  b.BeginBuild();
  CImageRowStage stage(*table);
  if (stage.ReadWhole(b, image.data(), static_cast<int32_t>(image.size()), true, kCodePage, true) !=
      CImageRowStage::Whole::kStaged) {
    return false;
  }
  return table->LoadFromImage(&b, kCodePage, CDataTableImage::kFirstPart, 0, &stage) == 1;
}

// The image of every row of `table`, as the dataset sends it.
std::vector<BYTE> WriteFromTable(CDataTableImage* table, ImageOwner* owner) {
  CDataBuffer b(owner->DataSettings());
  b.BeginBuild();
  std::vector<BYTE> out;
  if (table->WriteColumnRecords(u"", kCodePage, &b) < 0) return out;
  if (table->WriteAllRowsImage(u"", nullptr, kCodePage, &b) < 0) return out;
  BYTE* image = nullptr;
  int32_t size = 0;
  if (b.BuildAndClear(&image, &size) < 0) return out;
  out.assign(image, image + size);
  CoTaskMemFree(image);
  return out;
}

// A table loaded from the image that writes the very same bytes back, or an error text.
std::string CheckTableRoad(const std::vector<BYTE>& image) {
  ImageOwner owner;
  CDataTableImage table(nullptr, &owner);
  if (!LoadIntoTable(image, &table, &owner)) return "the table did not load the image";
  if (WriteFromTable(&table, &owner) != image) return "the table wrote other bytes";
  return {};
}

// False, with the benchmark skipped and the reason given, when the table does not give the
// reference image's bytes back.
bool Checked(benchmark::State& state, const std::vector<BYTE>& image) {
  const std::string error = CheckTableRoad(image);
  if (!error.empty()) state.SkipWithError(error.c_str());
  return error.empty();
}

void BM_TableWriteImage(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::vector<BYTE> image = MakeImage(rows);
  if (!Checked(state, image)) return;
  ImageOwner owner;
  CDataTableImage table(nullptr, &owner);
  LoadIntoTable(image, &table, &owner);
  const MemcpySeconds copy = TimeMemcpy(image.size());
  double seconds = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CDataBuffer b(owner.DataSettings());
    b.BeginBuild();
    table.WriteColumnRecords(u"", kCodePage, &b);
    table.WriteAllRowsImage(u"", nullptr, kCodePage, &b);
    BYTE* built = nullptr;
    int32_t size = 0;
    b.BuildAndClear(&built, &size);
    benchmark::DoNotOptimize(built);
    CoTaskMemFree(built);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, image.size(), copy, seconds, PageFaults() - faults);
}

// The time runs until the table holds the rows; the table goes after the clock.
void BM_TableLoadImage(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::vector<BYTE> image = MakeImage(rows);
  if (!Checked(state, image)) return;
  ImageOwner owner;
  const MemcpySeconds copy = TimeMemcpy(image.size());
  double seconds = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    CDataTableImage table(nullptr, &owner);
    auto t0 = std::chrono::steady_clock::now();
    if (!LoadIntoTable(image, &table, &owner) || table.CountRow() != rows) {
      state.SkipWithError("the table did not load the image");
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, image.size(), copy, seconds, PageFaults() - faults);
}

// The build as a writer that knows its columns makes it (WriteRows), checked against the
// image of values set by id (MakeImage) before it is timed.
void BM_BuildImage(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::vector<BYTE> image = MakeImage(rows);
  if (!Checked(state, image)) return;
  if (WriteImage(rows) != image) {
    state.SkipWithError("rows written in place gave other bytes");
    return;
  }
  const size_t bytes = image.size();
  const MemcpySeconds copy = TimeMemcpy(bytes);
  double seconds = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CDataBuffer b;
    b.BeginBuild();
    Describe(b);
    WriteRows(b, rows);
    BYTE* image = nullptr;
    int32_t size = 0;
    b.BuildAndClear(&image, &size);
    benchmark::DoNotOptimize(image);
    CoTaskMemFree(image);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, bytes, copy, seconds, PageFaults() - faults);
}

void Parse(benchmark::State& state, bool in_place) {
  const int rows = static_cast<int>(state.range(0));
  const std::vector<BYTE> image = MakeImage(rows);
  if (!Checked(state, image)) return;
  const MemcpySeconds copy = TimeMemcpy(image.size());
  double seconds = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (ParseAndRead(image, in_place) != rows) state.SkipWithError("the image did not parse");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, image.size(), copy, seconds, PageFaults() - faults);
}

void BM_ParseImage(benchmark::State& state) { Parse(state, false); }
void BM_ParseImageInPlace(benchmark::State& state) { Parse(state, true); }

constexpr int kSizes[] = {10000, 100000, 1000000};
constexpr int kRepetitions = 3;

void Register() {
  for (auto* b : {benchmark::RegisterBenchmark("BM_BuildImage", BM_BuildImage),
                  benchmark::RegisterBenchmark("BM_ParseImage", BM_ParseImage),
                  benchmark::RegisterBenchmark("BM_ParseImageInPlace", BM_ParseImageInPlace),
                  benchmark::RegisterBenchmark("BM_TableWriteImage", BM_TableWriteImage),
                  benchmark::RegisterBenchmark("BM_TableLoadImage", BM_TableLoadImage)}) {
    for (int rows : kSizes) b->Arg(rows);
    b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(false);
  }
}

// ---- Peak memory, one fresh process per case ----------------------------------------------

// The high-water mark of this process's own memory in MB: unlike the resource usage, it
// starts afresh at exec, so a child does not carry the large parent's peak.
double HighWaterMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
  }
  return 0;
}

// The child: "idle" reads the image file only, "parse" and "inplace" read it and then parse
// it and read every row, "table" loads it into a data table, "build" builds an image of the
// file's row count instead. Prints its high-water mark.
int RunChild(const std::string& kind, int rows, const std::string& path) {
  std::vector<BYTE> image;
  if (kind != "build") {
    image.resize(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  if (kind == "parse" || kind == "inplace") {
    if (ParseAndRead(image, kind == "inplace") != rows) return 1;
  } else if (kind == "table") {
    ImageOwner owner;
    CDataTableImage table(nullptr, &owner);
    if (!LoadIntoTable(image, &table, &owner) || table.CountRow() != rows) return 1;
    std::printf("%.3f\n", HighWaterMegabytes());
    return 0;
  } else if (kind == "build") {
    CDataBuffer b;
    b.BeginBuild();
    Describe(b);
    WriteRows(b, rows);
    BYTE* built = nullptr;
    int32_t size = 0;
    b.BuildAndClear(&built, &size);
    benchmark::DoNotOptimize(built);
    CoTaskMemFree(built);
  }
  std::printf("%.3f\n", HighWaterMegabytes());
  return 0;
}

// The median high-water mark of the child over the repetitions, 0 when one failed.
double ChildPeak(const std::string& kind, int rows, const std::string& path) {
  static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out = path + ".peak";
  std::vector<double> peaks;
  for (int i = 0; i < kRepetitions; ++i) {
    const pid_t pid =
        plexo_bench::SpawnQuiet({self, "--child", kind, std::to_string(rows), path}, out);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return 0;
    }
    double mb = 0;
    std::ifstream(out) >> mb;
    peaks.push_back(mb);
  }
  std::filesystem::remove(out);
  return plexo_bench::Median(peaks);
}

void PrintRatios(const plexo_bench::RatioReporter& r) {
  std::printf("\ntransparent huge pages: %s\n", support::TransparentHugePageMode().c_str());
  std::printf(
      "speed as a share of memcpy into written / new memory (goal: parse in place >= 0.25 "
      "into written, build >= 0.1 into new); peak as a multiple of the image (goal: parse "
      "<= 1.5, the image held included)\n");
  std::printf("%-8s %9s %15s %15s %15s %15s %15s %31s\n", "rows", "image MB", "build", "parse copy",
              "parse place", "table write", "table load", "peak build/copy/place/table");
  const std::string file =
      (std::filesystem::temp_directory_path() / ("plexo-bench-image-" + std::to_string(getpid())))
          .string();
  for (int rows : kSizes) {
    const std::vector<BYTE> image = MakeImage(rows);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    const double mb = image.size() / (1024.0 * 1024.0);
    std::string arg = "/";  // appended: g++ 12 warns falsely (-Wrestrict) on "/" + string
    arg += std::to_string(rows);
    arg += "/repeats:";
    arg += std::to_string(kRepetitions);
    auto share = [&](const char* name, const char* counter) {
      const double x = r.Counter(std::string(name) + arg, counter);
      return x > 0 ? 1.0 / x : 0.0;
    };
    auto shares = [&](const char* name) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f / %.3f", share(name, "x_memcpy"),
                    share(name, "x_memcpy_new"));
      return std::string(text);
    };
    const double idle = ChildPeak("idle", rows, file);
    const double empty = ChildPeak("build", 0, file);
    auto over = [&](double peak, double base) { return peak > 0 ? (peak - base) / mb : 0.0; };
    std::printf("%-8d %9.1f %15s %15s %15s %15s %15s %10.2f / %4.2f / %4.2f / %4.2f\n", rows, mb,
                shares("BM_BuildImage").c_str(), shares("BM_ParseImage").c_str(),
                shares("BM_ParseImageInPlace").c_str(), shares("BM_TableWriteImage").c_str(),
                shares("BM_TableLoadImage").c_str(), over(ChildPeak("build", rows, file), empty),
                over(ChildPeak("parse", rows, file), idle - mb),
                over(ChildPeak("inplace", rows, file), idle - mb),
                over(ChildPeak("table", rows, file), idle - mb));
  }
  std::filesystem::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    return RunChild(argv[2], std::stoi(argv[3]), argv[4]);
  }
  Register();
  return plexo_bench::RunAndPrint(argc, argv, PrintRatios);
}
