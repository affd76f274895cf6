// Bytes keep their order and content while their room grows from a small block to a mapping
// of its own, is made ahead, and loses consumed bytes at the front.
#include <gtest/gtest.h>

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

}  // namespace
