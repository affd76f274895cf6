// Data frame decoding against its libraries alone: a zlib frame against zlib's uncompress of
// the same payload, and a Base64 + SEED frame against uncompress plus libcrypto's SEED-ECB
// decryption of the same bytes, at 1, 10 and 100 MB. Prints each ratio (library time over
// frame time; 1.0 means no cost beyond the libraries).
#include "formats/data_frame.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "formats/packet_cipher.h"
#include "formats/seed_cipher.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kKey[] = "0123456789ABCDEF";

// Row-like text: numbers, names and separators, compressing about as well as dataset images.
Bytes Plain(size_t size) {
  std::mt19937 random(42);
  static const char* kWords[] = {"Seoul", "Busan", "account", "2024-01-31", "active", "pending"};
  std::string text;
  text.reserve(size + 64);
  char line[64];
  while (text.size() < size) {
    const int n = std::snprintf(line, sizeof line, "%u,%s,%u.%02u\n",
                                static_cast<unsigned>(random() % 100000), kWords[random() % 6],
                                static_cast<unsigned>(random() % 1000),
                                static_cast<unsigned>(random() % 100));
    text.append(line, static_cast<size_t>(n));
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), 6);
  out.resize(size);
  return out;
}

struct Fixture {
  Bytes zlib_frame, zlib_payload;
  size_t zlib_unpacked = 0;
  Bytes seed_frame, seed_payload;
  size_t seed_unpacked = 0;
};

const Fixture& Get(size_t megabytes) {
  static std::map<size_t, Fixture> cache;
  auto it = cache.find(megabytes);
  if (it != cache.end()) return it->second;
  Fixture& f = cache[megabytes];
  const Bytes plain = Plain(megabytes << 20);
  formats::FrameHeader h;
  h.type = formats::kFrameDataSet;
  h.name = "ds1";
  h.compression = 'L';
  f.zlib_payload = Deflate(plain);
  f.zlib_unpacked = plain.size();
  h.unpacked_length = static_cast<int64_t>(plain.size());
  formats::AppendFrame(&f.zlib_frame, h, f.zlib_payload);

  const Bytes sealed = *formats::EncryptDataSetBlock(kKey, plain);
  f.seed_payload = Deflate(sealed);
  f.seed_unpacked = sealed.size();
  h.encryption = 'E';
  h.unpacked_length = static_cast<int64_t>(sealed.size());
  formats::AppendFrame(&f.seed_frame, h, f.seed_payload);
  return f;
}

void Frame(benchmark::State& state, bool sealed) {
  const Fixture& f = Get(static_cast<size_t>(state.range(0)));
  const Bytes& frame = sealed ? f.seed_frame : f.zlib_frame;
  const formats::FrameDecryptor decryptor = formats::SeedFrameDecryptor(kKey);
  for (auto _ : state) {
    formats::DecodedFrame decoded;
    const int64_t end =
        formats::ParseFrame(frame, formats::FrameReaderProfile::Transaction(), decryptor, &decoded);
    if (end <= 0) state.SkipWithError("frame did not decode");
    benchmark::DoNotOptimize(decoded.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) << 20);
}

void Library(benchmark::State& state, bool sealed) {
  const Fixture& f = Get(static_cast<size_t>(state.range(0)));
  const Bytes& payload = sealed ? f.seed_payload : f.zlib_payload;
  const size_t unpacked = sealed ? f.seed_unpacked : f.zlib_unpacked;
  const formats::SeedKey key = *formats::CSeedCipher::DeriveKey(kKey);
  for (auto _ : state) {
    Bytes out(unpacked);
    uLongf size = unpacked;
    if (uncompress(out.data(), &size, payload.data(), payload.size()) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    if (sealed) formats::CSeedCipher::DecryptBlocks(key, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) << 20);
}

void BM_FrameZlib(benchmark::State& s) { Frame(s, false); }
void BM_InflateAlone(benchmark::State& s) { Library(s, false); }
void BM_FrameSeed(benchmark::State& s) { Frame(s, true); }
void BM_InflateAndSeedAlone(benchmark::State& s) { Library(s, true); }

#define SIZES ->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FrameZlib) SIZES;
BENCHMARK(BM_InflateAlone) SIZES;
BENCHMARK(BM_FrameSeed) SIZES;
BENCHMARK(BM_InflateAndSeedAlone) SIZES;

}  // namespace

int main(int argc, char** argv) {
  return plexo_bench::RunAndPrint(argc, argv, [](const plexo_bench::RatioReporter& r) {
    for (int mb : {1, 10, 100}) {
      char arg_text[8];
      std::snprintf(arg_text, sizeof arg_text, "/%d", mb);
      const std::string arg = arg_text;
      const double zlib = r.Time("BM_FrameZlib" + arg);
      const double seed = r.Time("BM_FrameSeed" + arg);
      if (zlib > 0) {
        std::printf("zlib frame %3d MB: %.2f of zlib alone (goal >= 0.8)\n", mb,
                    r.Time("BM_InflateAlone" + arg) / zlib);
      }
      if (seed > 0) {
        std::printf("Base64+SEED frame %3d MB: %.2f of zlib + SEED alone\n", mb,
                    r.Time("BM_InflateAndSeedAlone" + arg) / seed);
      }
    }
  });
}
