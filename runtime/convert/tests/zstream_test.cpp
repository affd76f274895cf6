// Compressed form documents: raw deflate written and read by the stream holder and the
// file methods, checked against an independent raw-deflate implementation (Python's zlib),
// and what damaged, cut or hostile .pxd files give.
#include "runtime/convert/zstream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "runtime/convert/plexo_filter.h"
#include "testing/raw_deflate.h"
#include "testing/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A document-like text with some repetition and every byte value.
std::string SampleBytes(size_t size) {
  std::string out;
  unsigned state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    if ((state >> 16) % 3 == 0) {
      out += "<column id=\"c" + std::to_string(out.size() % 97) + "\" title='T'/>\r\n";
    } else {
      out.push_back(static_cast<char>(state >> 24));
    }
  }
  out.resize(size);
  return out;
}

bool HavePython() { return std::system("python3 -c 'import zlib' >/dev/null 2>&1") == 0; }

TEST(ZStream, CompressThenUncompressRestoresEveryByte) {
  testkit::TempDir dir;
  for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 200000u}) {
    SCOPED_TRACE(size);
    const std::string source = SampleBytes(size);
    WriteFile(dir / "a.pxm", source);
    std::string error;
    ASSERT_EQ(CompressFile(Wide(dir / "a.pxm"), Wide(dir / "a.pxd"), &error), S_OK) << error;
    ASSERT_EQ(UncompressFile(Wide(dir / "a.pxd"), Wide(dir / "b.pxm"), &error), S_OK) << error;
    EXPECT_EQ(ReadFile(dir / "b.pxm"), source);
  }
}

TEST(ZStream, EmptyFileGivesTheEmptyRawStream) {
  testkit::TempDir dir;
  WriteFile(dir / "e.pxm", "");
  std::string error;
  ASSERT_EQ(CompressFile(Wide(dir / "e.pxm"), Wide(dir / "e.pxd"), &error), S_OK);
  EXPECT_EQ(ReadFile(dir / "e.pxd"), std::string("\x03\x00", 2));  // one empty final block
}

// The writer's format: level 1, memory level 8, 32 KB window, a sync flush after every
// 4096-byte block. Python's zlib, told the same, writes the same bytes and reads ours.
TEST(ZStream, WritesWhatAnIndependentRawDeflateReadsAndWrites) {
  if (!HavePython()) GTEST_SKIP() << "python3 with zlib is not installed";
  testkit::TempDir dir;
  const std::string source = SampleBytes(50000);
  WriteFile(dir / "s.pxm", source);
  std::string error;
  ASSERT_EQ(CompressFile(Wide(dir / "s.pxm"), Wide(dir / "s.pxd"), &error), S_OK);
  const std::string script = dir / "check.py";
  WriteFile(script,
            "import sys, zlib\n"
            "src = open(sys.argv[1], 'rb').read()\n"
            "ours = open(sys.argv[2], 'rb').read()\n"
            "d = zlib.decompressobj(-15)\n"
            "assert d.decompress(ours) + d.flush() == src, 'inflate differs'\n"
            "assert d.eof, 'stream not ended'\n"
            "c = zlib.compressobj(1, zlib.DEFLATED, -15, 8)\n"
            "out = b''\n"
            "for i in range(0, len(src), 4096):\n"
            "    out += c.compress(src[i:i + 4096]) + c.flush(zlib.Z_SYNC_FLUSH)\n"
            "out += c.flush()\n"
            "open(sys.argv[3], 'wb').write(out)\n");
  const std::string command =
      "python3 " + script + " " + (dir / "s.pxm") + " " + (dir / "s.pxd") + " " + (dir / "py.pxd");
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "py.pxd"), ReadFile(dir / "s.pxd"));
  ASSERT_EQ(UncompressFile(Wide(dir / "py.pxd"), Wide(dir / "back.pxm"), &error), S_OK);
  EXPECT_EQ(ReadFile(dir / "back.pxm"), source);
}

TEST(ZStream, DamagedCutAndTrailingFilesFail) {
  testkit::TempDir dir;
  const std::string source = SampleBytes(30000);
  WriteFile(dir / "a.pxm", source);
  std::string error;
  ASSERT_EQ(CompressFile(Wide(dir / "a.pxm"), Wide(dir / "a.pxd"), &error), S_OK);
  const std::string good = ReadFile(dir / "a.pxd");

  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  std::string corrupt = good;
  corrupt[0] = static_cast<char>(0xFF);  // a reserved block type
  const Case kCases[] = {
      {"trailing bytes", good + "junk", "There is a different size for Source"},
      {"cut short", good.substr(0, good.size() / 2),
       "Compressed data ends before the end of the stream"},
      {"corrupted", corrupt, zError(Z_DATA_ERROR)},
      {"not compressed", source, zError(Z_DATA_ERROR)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "bad.pxd", c.bytes);
    error.clear();
    EXPECT_EQ(UncompressFile(Wide(dir / "bad.pxd"), Wide(dir / "out.pxm"), &error), E_FAIL);
    EXPECT_EQ(error, c.text);
  }
  // The source is read, never changed.
  EXPECT_EQ(ReadFile(dir / "a.pxd"), good);
}

TEST(ZStream, InflatedSizeIsBounded) {
  testkit::TempDir dir;
  WriteFile(dir / "zeros", std::string(8u << 20, '\0'));
  std::string error;
  ASSERT_EQ(CompressFile(Wide(dir / "zeros"), Wide(dir / "bomb.pxd"), &error), S_OK);
  EXPECT_LT(ReadFile(dir / "bomb.pxd").size(), 128u * 1024);
  const uint64_t limit = 1u << 20;
  EXPECT_EQ(UncompressFile(Wide(dir / "bomb.pxd"), Wide(dir / "out"), &error, limit), E_FAIL);
  EXPECT_EQ(error, "Inflated data exceeds the limit");
  EXPECT_LE(ReadFile(dir / "out").size(), limit);
}

// Raw deflate at zlib's strongest level in one block run, as a tool other than this
// system's writer makes it (the writer flushes every 4096 bytes, which keeps its ratio near
// 140 at best).
std::string PackedHard(const std::string& text) { return testkit::RawDeflate(text, 9, 9); }

TEST(ZStream, InflateRatioIsBoundedPastItsFloor) {
  testkit::TempDir dir;
  // 4 MiB of zeros packed about a thousandfold: far past the default ratio, far under the
  // size limit.
  const std::string zeros(4u << 20, '\0');
  WriteFile(dir / "bomb.pxd", PackedHard(zeros));
  std::string error;
  EXPECT_EQ(UncompressFile(Wide(dir / "bomb.pxd"), Wide(dir / "out"), &error), E_FAIL);
  EXPECT_EQ(error,
            "Inflated data exceeds the limit: the inflate ratio limit of 250 times the compressed "
            "size (setting form_max_inflate_ratio)");
  // Refused soon after the floor, not at the end of the stream.
  EXPECT_LE(ReadFile(dir / "out").size(), plat::settings::kFormInflateRatioFloor + (64u << 10));
  {
    // A wider ratio takes it whole.
    plat::settings::ScopedSetting wide("form_max_inflate_ratio", "2000");
    error.clear();
    EXPECT_EQ(UncompressFile(Wide(dir / "bomb.pxd"), Wide(dir / "out"), &error), S_OK) << error;
    EXPECT_EQ(ReadFile(dir / "out").size(), zeros.size());
  }
  // Below the floor the ratio is not asked; the system's own writer stays under it.
  WriteFile(dir / "small.pxd",
            PackedHard(std::string(plat::settings::kFormInflateRatioFloor, ' ')));
  EXPECT_EQ(UncompressFile(Wide(dir / "small.pxd"), Wide(dir / "out"), &error), S_OK) << error;
  WriteFile(dir / "zeros", zeros);
  ASSERT_EQ(CompressFile(Wide(dir / "zeros"), Wide(dir / "own.pxd"), &error), S_OK);
  EXPECT_EQ(UncompressFile(Wide(dir / "own.pxd"), Wide(dir / "out"), &error), S_OK) << error;
}

// Bytes no deflate stream packs: a raw-deflate writer keeps them as stored blocks, which
// inflate one byte per byte read.
std::string PlainBytes(size_t size) {
  std::string out(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 56);
  }
  return out;
}

// Inflates the packed bytes in the pieces a file read gives; what came out before the stream
// ended or failed, and its last error.
struct Inflated {
  uint64_t bytes = 0;
  int error = 0;
  std::string text;
};
Inflated InflateInPieces(const std::string& packed, size_t piece = 4096) {
  CZStream inflater;
  Inflated result;
  if (inflater.InitInflate(kZChunkSize) != 1) return result;
  for (size_t at = 0; at < packed.size(); at += piece) {
    const std::string block = packed.substr(at, piece);
    int length = static_cast<int>(block.size());
    if (inflater.Inflate(block.data(), &length)) result.bytes += static_cast<uint64_t>(length);
    result.error = inflater.GetError();
    if (result.error != Z_OK) break;
  }
  result.text = inflater.GetErrorText();
  return result;
}

// The ratio holds over the recent input, not only over all of it: a document that starts
// with a megabyte stored and then packs a thousandfold is refused once the run has made the
// ratio times 64 KiB, not at the ratio times the megabyte; one that packs a little past the
// ratio is refused within 64 KiB of its input. Documents whose packed parts are spread among
// text, and a run within that room, inflate whole.
TEST(ZStream, InflateRatioHoldsOverTheRecentInput) {
  const std::string plain = PlainBytes(1u << 20);
  const std::string text = SampleBytes(256u << 10);
  const uint64_t room = plat::settings::kFormMaxInflateRatioDefault * kZRatioWindow;  // 16 MiB

  // A stored start, then 48 MiB of zeros (about 47 KiB packed: by all the input read the
  // ratio is still under 50), or 64 MiB of one line again and again (about 300-fold).
  std::string lines;
  const std::string line = "<label id=\"l\" left=\"1\" top=\"2\" width=\"3\">line</label>\n";
  while (lines.size() < (64u << 20)) lines += line;
  const std::string kBombs[] = {PackedHard(plain + std::string(48u << 20, '\0')),
                                PackedHard(plain + lines)};
  for (const std::string& bomb : kBombs) {
    ASSERT_LT(bomb.size(), plain.size() + (512u << 10));
    // In the blocks a file read gives, and in one piece.
    for (size_t piece : {size_t{4096}, bomb.size()}) {
      SCOPED_TRACE(testing::Message() << bomb.size() << " bytes in pieces of " << piece);
      Inflated refused = InflateInPieces(bomb, piece);
      EXPECT_EQ(refused.error, kZErrRatio);
      EXPECT_EQ(refused.text,
                "Inflated data exceeds the limit: the inflate ratio limit of 250 times the "
                "compressed size (setting form_max_inflate_ratio)");
      EXPECT_GE(refused.bytes, plain.size() + room - (64u << 10));
      EXPECT_LE(refused.bytes, plain.size() + room * 5 / 4);
    }
    plat::settings::ScopedSetting wide("form_max_inflate_ratio", "2000");
    EXPECT_EQ(InflateInPieces(bomb).error, Z_STREAM_END);
  }

  struct Case {
    const char* name;
    std::string source;
  };
  std::string spread;
  for (int i = 0; i < 6; ++i) spread += text + std::string(4u << 20, ' ');
  const Case kWhole[] = {
      {"runs of 4 MiB between text", spread},
      {"a stored start and a run within the room", plain + std::string(12u << 20, '\0') + text},
      {"text alone", text},
  };
  for (const Case& c : kWhole) {
    SCOPED_TRACE(c.name);
    Inflated whole = InflateInPieces(PackedHard(c.source));
    EXPECT_EQ(whole.error, Z_STREAM_END) << whole.text;
    EXPECT_EQ(whole.bytes, c.source.size());
  }
}

TEST(ZStream, MissingSourceAndUncreatableTarget) {
  testkit::TempDir dir;
  std::string error;
  EXPECT_EQ(CompressFile(Wide(dir / "none"), Wide(dir / "x"), &error), kPxdSourceNotOpened);
  WriteFile(dir / "a", "abc");
  EXPECT_EQ(CompressFile(Wide(dir / "a"), Wide(dir / "no/such/dir/x"), &error),
            kPxdTargetNotCreated);
  EXPECT_EQ(UncompressFile(Wide(dir / "none"), Wide(dir / "x"), &error), kPxdSourceNotOpened);
}

TEST(ZStream, StreamCallsHandOutTheirOwnOutput) {
  CZStream deflater;
  ASSERT_EQ(deflater.InitDeflate(64), 1);
  std::string compressed;
  const std::string text = SampleBytes(1000);
  int length = static_cast<int>(text.size());
  if (const BYTE* out = deflater.Deflate(text.data(), &length)) {
    compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  }
  uint32_t total = 0;
  length = 0;
  if (const BYTE* out = deflater.Finish(&length, &total)) {
    compressed.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  }
  EXPECT_EQ(total, compressed.size());

  CZStream inflater;
  ASSERT_EQ(inflater.InitInflate(64), 1);
  std::string restored;
  for (size_t at = 0; at < compressed.size(); at += 7) {
    std::string piece = compressed.substr(at, 7);
    length = static_cast<int>(piece.size());
    if (const BYTE* out = inflater.Inflate(piece.data(), &length)) {
      restored.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
      EXPECT_EQ(out[length], 0);  // the accumulator is NUL-terminated
    }
  }
  EXPECT_EQ(inflater.GetError(), Z_STREAM_END);
  EXPECT_EQ(restored, text);
  // Input behind the end of the stream.
  length = 1;
  EXPECT_EQ(inflater.Inflate("x", &length), nullptr);
  EXPECT_EQ(inflater.GetError(), kZErrTrailingData);
  EXPECT_EQ(inflater.GetErrorText(), "There is a different size for Source");
  EXPECT_EQ(inflater.GetErrorText(kZErrNoMemory), "Failed Memory allocation");
}

}  // namespace
