#include "runtime/base/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"

namespace {

std::string Content(CByteBuffer& b) {
  uint32_t used = 0;
  BYTE* data = b.GetData(&used);
  return data ? std::string(reinterpret_cast<char*>(data), used) : std::string();
}

TEST(ByteBuffer, FirstBlockAndGrowthStep) {
  struct Step {
    int append;
    uint32_t capacity;
  };
  struct Case {
    int growth, first;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {24576, -1, {{1, 24576}}},      // first size -1: the growth step
      {24576, -1, {{30000, 30000}}},  // a larger first append sizes the first block
      {16, 8, {{5, 8}, {5, 24}, {40, 64}, {14, 64}, {1, 80}}},
      {0, 0, {{3, 3}, {2, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.growth << "/" << c.first);
    CByteBuffer b;
    ASSERT_EQ(b.Init(c.growth, 0, c.first), 1);
    std::string expected;
    for (const auto& s : c.steps) {
      std::string bytes(static_cast<size_t>(s.append),
                        static_cast<char>('a' + expected.size() % 26));
      ASSERT_EQ(b.AppendBytes(bytes.data(), s.append), 1);
      expected += bytes;
      EXPECT_EQ(b.Capacity(), s.capacity);
    }
    EXPECT_EQ(Content(b), expected);
  }
}

TEST(ByteBuffer, MaximumRefusesAndKeepsTheContent) {
  CByteBuffer b;
  b.Init(64, 100, 90);
  std::string ninety(90, 'n');
  ASSERT_EQ(b.AppendBytes(ninety.data(), 90), 1);
  EXPECT_EQ(b.Capacity(), 90u);
  std::string twenty(20, 't');
  EXPECT_EQ(b.AppendBytes(twenty.data(), 20), 0);
  EXPECT_EQ(Content(b), ninety);
  EXPECT_EQ(b.AppendBytes(twenty.data(), 10), 1);  // exactly the maximum
  EXPECT_EQ(b.AppendBytes("x", 1), 0);
  // Emptied, the buffer takes the maximum again though its capacity has grown past it.
  b.Clear();
  std::string hundred(100, 'h');
  EXPECT_EQ(b.AppendBytes(hundred.data(), 100), 1);
}

TEST(ByteBuffer, ClearReusesTheBlock) {
  CByteBuffer b;
  b.Init(32, 0, 0);
  b.AppendBytes("first text", 10);
  BYTE* block = b.GetData(nullptr);
  long blocks = plat::LiveTaskMemBlocks();
  EXPECT_EQ(b.Clear(), 1);
  uint32_t used = 1;
  EXPECT_EQ(b.GetData(&used), block);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(b.AppendBytes("second", 6), 1);
  EXPECT_EQ(b.GetData(nullptr), block);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), blocks);
  EXPECT_STREQ(reinterpret_cast<char*>(block), "second");
}

TEST(ByteBuffer, WideTextIsTerminated) {
  CByteBuffer b;
  b.Init(4, 0, 0);
  EXPECT_EQ(b.AppendWide(u"abc", 3), 1);
  EXPECT_EQ(b.AppendBytes("d", 1), 1);  // odd length now
  EXPECT_EQ(b.AppendWide(u"xy", 2), 1);
  uint32_t used = 0;
  BYTE* data = b.GetData(&used);
  EXPECT_EQ(used, 11u);
  EXPECT_EQ(data[used], 0);
  EXPECT_EQ(data[used + 1], 0);
  EXPECT_EQ(b.AppendWide(nullptr, 1), 0);
  EXPECT_EQ(b.AppendWide(u"x", -1), 0);
}

TEST(ByteBuffer, WithoutARecordEverythingFails) {
  CByteBuffer b;
  EXPECT_FALSE(b.IsInitialized());
  EXPECT_EQ(b.AppendBytes("x", 1), 0);
  EXPECT_EQ(b.GetData(nullptr), nullptr);
  EXPECT_EQ(b.Clear(), 0);
  EXPECT_EQ(b.Reset(1, 0, 0), 0);
  b.Init(8, 0, 0);
  EXPECT_TRUE(b.IsInitialized());
  EXPECT_EQ(b.AppendBytes(nullptr, 1), 0);
  EXPECT_EQ(b.GetData(nullptr), nullptr);  // nothing appended yet
  b.Free();
  EXPECT_FALSE(b.IsInitialized());
  EXPECT_EQ(b.AppendBytes("x", 1), 0);
}

TEST(ByteBuffer, RecordAndBlockAreTaskMemory) {
  long before = plat::LiveTaskMemBlocks();
  {
    CByteBuffer b;
    b.Init(8, 0, 0);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);
    b.AppendBytes("abc", 3);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 2);
    b.Init(8, 0, 0);  // again: the block goes, the record stays
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);
    b.AppendBytes("abc", 3);
    b.Reset(16, 0, 0);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);
    EXPECT_EQ(b.Capacity(), 0u);
    b.AppendBytes("abc", 3);
  }
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

}  // namespace
