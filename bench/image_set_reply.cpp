// The image set's reply assembly: a multi-part reply of 1, 10 and 50 MB (parts of about
// 1 MB of picture rows) merged and loaded, against the buffer image's own parse of one image
// holding the same rows, the floor of any merge. Prints the ratio (floor time over merge
// time; 1.0 means the merge costs nothing beyond the final parse).
#include "datactl/imageset/image_set_reply.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datactl/imageset/tests/reply_builder.h"

namespace {

struct Fixture {
  std::vector<uint8_t> reply;  // multi-part
  std::vector<uint8_t> image;  // one prefixed image of all rows
};

const Fixture& Get(size_t megabytes) {
  static std::map<size_t, Fixture> cache;
  auto it = cache.find(megabytes);
  if (it != cache.end()) return it->second;
  Fixture& f = cache[megabytes];
  constexpr size_t kPicture = 16 << 10;
  constexpr size_t kPerPart = 64;  // about 1 MB a part
  const size_t rows = (megabytes << 20) / kPicture;
  std::vector<imgtest::Picture> all;
  for (size_t r = 0; r < rows; ++r) {
    std::string name = "p";
    name += std::to_string(r);
    all.push_back({name, kPicture, std::vector<BYTE>(kPicture, BYTE(r))});
  }
  imagetest::Bytes reply;
  for (size_t at = 0; at < all.size(); at += kPerPart) {
    const size_t end = std::min(all.size(), at + kPerPart);
    const std::vector<imgtest::Picture> part(all.begin() + at, all.begin() + end);
    reply.Append(imgtest::Record(0, "", imgtest::PictureBody(part), end == all.size() ? 'X' : 'S'));
  }
  f.reply = reply.b;
  f.image = imagetest::Prefixed(imgtest::PictureBody(all)).b;
  return f;
}

void BM_MergeMultiPart(benchmark::State& state) {
  const Fixture& f = Get(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CDataBuffer table;
    if (!ParseImageSetReply(ReplyKind::kMultiPart, f.reply, -1, &table).loaded)
      state.SkipWithError("reply did not load");
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) << 20);
}

void BM_ParseOneImage(benchmark::State& state) {
  const Fixture& f = Get(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CDataBuffer table;
    if (table.ParsePrefixed(f.image.data(), static_cast<int32_t>(f.image.size())) < 0)
      state.SkipWithError("image did not load");
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) << 20);
}

#define SIZES ->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MergeMultiPart) SIZES;
BENCHMARK(BM_ParseOneImage) SIZES;

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    for (int mb : {1, 10, 50}) {
      std::string arg = "/";
      arg += std::to_string(mb);
      const double merge = r.Time("BM_MergeMultiPart" + arg);
      if (merge > 0) {
        std::printf("multi-part reply %2d MB: %.2f of one image's parse (goal >= 0.3)\n", mb,
                    r.Time("BM_ParseOneImage" + arg) / merge);
      }
    }
  });
}
