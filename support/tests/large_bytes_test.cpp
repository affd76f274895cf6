// Bytes keep their order and content while their room grows from a small block to a mapping
// of its own, is made ahead, and loses consumed bytes at the front, or move as pages into
// memory of the caller's.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "support/large_buffer.h"

namespace {

TEST(LargeBytes, BytesSurviveGrowthReserveAndErase) {
  for (const bool mappings : {true, false}) {
    SCOPED_TRACE(mappings);
    support::SetLargeMappingsFailForTesting(!mappings);
    support::LargeBytes buffer;
    std::string expected;
    // Chunks of uneven sizes up to 9 MiB in all, with room made ahead once on the way.
    for (int i = 0; expected.size() < (size_t{9} << 20); ++i) {
      const std::string chunk(1000 + (i * 7919) % 70000, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(buffer.Append(chunk.data(), chunk.size()));
      expected += chunk;
      if (i == 40) {
        ASSERT_TRUE(buffer.Reserve(expected.size() + (size_t{5} << 20)));
        EXPECT_GE(buffer.capacity(), expected.size() + (size_t{5} << 20));
      }
    }
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), expected);
    buffer.EraseFront(12345);
    expected.erase(0, 12345);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), expected);
    buffer.EraseFront(expected.size() + 1);
    EXPECT_EQ(buffer.size(), 0u);
    buffer.Release();
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_TRUE(buffer.Append("xy", 2));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), "xy");
  }
  support::SetLargeMappingsFailForTesting(false);
}

// A mapped run's pages replace those of the caller's memory and the run is left empty; a run
// on the heap, a length past the mapping, or a refused move change nothing.
TEST(LargeBytes, PagesMoveIntoTheCallersMemory) {
  constexpr size_t kMiB = size_t{1} << 20;
  const size_t room = 8 * kMiB;
  void* target = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(target, MAP_FAILED);
  auto* to = static_cast<uint8_t*>(target);
  std::string text(3 * kMiB, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  struct Case {
    bool mapped;
    size_t length;
    bool fail;
    bool moves;
  } const kCases[] = {{true, 4 * kMiB, false, true},
                      {false, 4 * kMiB, false, false},
                      {true, 6 * kMiB, false, false},  // more than the run maps
                      {true, 4 * kMiB, true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.mapped);
    std::memset(to, 'z', room);
    support::SetLargeMappingsFailForTesting(!c.mapped);
    support::LargeBytes run;
    ASSERT_TRUE(run.Append(text.data(), text.size()));
    const size_t mapped = support::LargeMappedBytes();
    support::SetLargeMappingsFailForTesting(c.fail);
    EXPECT_EQ(run.MovePagesTo(to + 2 * kMiB, c.length), c.moves);
    support::SetLargeMappingsFailForTesting(false);
    if (c.moves) {
      EXPECT_EQ(run.size(), 0u);
      EXPECT_EQ(run.capacity(), 0u);
      EXPECT_EQ(support::LargeMappedBytes(), mapped - 4 * kMiB);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(to + 2 * kMiB), text.size()), text);
      EXPECT_EQ(to[2 * kMiB - 1], 'z');  // the pages before stay the caller's
      EXPECT_EQ(to[6 * kMiB], 'z');      // and those after
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.data()), run.size()), text);
      EXPECT_EQ(to[2 * kMiB], 'z');
    }
  }
  munmap(target, room);
}

}  // namespace
