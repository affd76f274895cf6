#include "runtime/base/grow_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/bstr.h"

namespace {

struct GrowBufferDeleter {
  void operator()(CGrowBuffer* b) const { GrowBufferFree(b); }
};
using GrowBufferPtr = std::unique_ptr<CGrowBuffer, GrowBufferDeleter>;

TEST(GrowBuffer, GrowthRules) {
  // Each step: bytes appended, then the capacity and length expected.
  struct Step {
    int append;
    uint32_t capacity;
    uint32_t length;
  };
  struct Case {
    int grow_step;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {4096, {{10000, 10000, 10000}, {1, 14096, 10001}}},  // a large append in one piece
      {4096, {{10, 4096, 10}, {4086, 4096, 4096}, {1, 8192, 4097}}},
      {16, {{5, 16, 5}, {20, 36, 25}, {11, 36, 36}, {0, 36, 36}}},
      {0, {{3, 3, 3}, {2, 5, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grow_step);
    GrowBufferPtr b(GrowBufferCreate(c.grow_step, 0));
    ASSERT_TRUE(b);
    std::string expected;
    for (const auto& s : c.steps) {
      std::string bytes(static_cast<size_t>(s.append),
                        static_cast<char>('a' + expected.size() % 26));
      ASSERT_EQ(GrowBufferAppendBytes(b.get(), bytes.data(), s.append), 1);
      expected += bytes;
      EXPECT_EQ(b->capacity, s.capacity);
      EXPECT_EQ(b->length, s.length);
    }
    uint32_t length = 0;
    BYTE* data = GrowBufferGetData(b.get(), &length);
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), expected);
    EXPECT_EQ(data[length], 0);
  }
}

TEST(GrowBuffer, MaximumLimitsTheBytesInUse) {
  // The grow step runs the capacity past the maximum; what counts is the content.
  GrowBufferPtr b(GrowBufferCreate(4096, 100));
  std::string sixty(60, 'x'), forty(40, 'y');
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), sixty.data(), 60), 1);
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), forty.data(), 40), 1);
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), "z", 1), 0);
  EXPECT_EQ(b->length, 100u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 100), sixty + forty);
  EXPECT_EQ(GrowBufferClear(b.get()), 1);
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), (sixty + forty).data(), 100), 1);
  EXPECT_EQ(GrowBufferAppendChars(b.get(), u"a", 1), 0);  // the maximum counts bytes

  GrowBufferPtr fresh(GrowBufferCreate(16, 100));
  std::string big(101, 'b');
  EXPECT_EQ(GrowBufferAppendBytes(fresh.get(), big.data(), 101), 0);
  EXPECT_EQ(GrowBufferGetData(fresh.get(), nullptr), nullptr);
}

TEST(GrowBuffer, TextIsTerminatedAndCountedInBytes) {
  GrowBufferPtr b(GrowBufferCreate(4, 0));
  EXPECT_EQ(GrowBufferAppendString(b.get(), u"ab"), 1);
  EXPECT_EQ(GrowBufferAppendChars(b.get(), u"cdef", 3), 1);
  EXPECT_EQ(GrowBufferAppendString(b.get(), nullptr), 1);  // nothing to add
  uint32_t length = 0;
  auto* text = reinterpret_cast<WCHAR*>(GrowBufferGetData(b.get(), &length));
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(std::u16string(text), u"abcde");

  // Bytes behind text, then text again: always terminated, never written past the block.
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), "x", 1), 1);
  EXPECT_EQ(b->data[b->length], 0);
  EXPECT_EQ(GrowBufferAppendChars(b.get(), u"yz", 2), 1);
  EXPECT_EQ(b->data[b->length], 0);
  EXPECT_EQ(b->data[b->length + 1], 0);
}

TEST(GrowBuffer, FreshAndClearedBuffersReadEmpty) {
  GrowBufferPtr b(GrowBufferCreate(8, 0));
  uint32_t length = 99;
  EXPECT_EQ(GrowBufferGetData(b.get(), &length), nullptr);
  EXPECT_EQ(length, 0u);
  GrowBufferAppendBytes(b.get(), "abcdef", 6);
  BYTE* block = b->data;
  EXPECT_EQ(GrowBufferClear(b.get()), 1);
  BYTE* data = GrowBufferGetData(b.get(), &length);
  EXPECT_EQ(data, block);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(data[0], 0);
  // A buffer without a grow step still reads as empty text after Clear.
  GrowBufferPtr no_step(GrowBufferCreate(0, 0));
  GrowBufferAppendBytes(no_step.get(), "abc", 3);
  GrowBufferClear(no_step.get());
  EXPECT_STREQ(reinterpret_cast<char*>(GrowBufferGetData(no_step.get(), nullptr)), "");
  EXPECT_EQ(GrowBufferClear(nullptr), 0);
  EXPECT_EQ(GrowBufferGetData(nullptr, &length), nullptr);
}

TEST(GrowBuffer, RefusalsLeaveTheBufferUnchanged) {
  GrowBufferPtr b(GrowBufferCreate(8, 0));
  GrowBufferAppendBytes(b.get(), "abc", 3);
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), nullptr, 2), 0);
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), "x", -1), 0);
  EXPECT_EQ(GrowBufferAppendChars(b.get(), u"x", -1), 0);
  EXPECT_EQ(GrowBufferAppendBytes(nullptr, "x", 1), 0);
  // Growth that would pass 32 bits is refused before anything is added or reallocated.
  uint32_t saved_capacity = b->capacity;
  b->capacity = 0xFFFFFFF9u;
  b->length = 0xFFFFFFF9u;
  EXPECT_EQ(GrowBufferAppendBytes(b.get(), "x", 1), 0);
  EXPECT_EQ(b->capacity, 0xFFFFFFF9u);
  b->capacity = saved_capacity;
  b->length = 3;
  EXPECT_STREQ(reinterpret_cast<char*>(b->data), "abc");
}

// Room is made under an append's rules and only what is committed joins the content, with
// the terminator after it; a commit past the room, or a room past the maximum, is refused.
TEST(GrowBuffer, RoomWrittenInPlaceJoinsTheContentWhenCommitted) {
  GrowBufferPtr b(GrowBufferCreate(0, 10));
  EXPECT_EQ(GrowBufferCommit(b.get(), 1), 0);  // no room made yet
  ASSERT_EQ(GrowBufferAppendBytes(b.get(), "ab", 2), 1);
  BYTE* room = GrowBufferRoom(b.get(), 6);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "cdefgh", 6);
  EXPECT_EQ(b->length, 2u);  // nothing joins before the commit
  EXPECT_EQ(GrowBufferCommit(b.get(), 7), 0);
  EXPECT_EQ(GrowBufferCommit(b.get(), 3), 1);
  uint32_t length = 0;
  BYTE* data = GrowBufferGetData(b.get(), &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "abcde");
  EXPECT_EQ(data[length], 0);
  EXPECT_EQ(data[length + 1], 0);
  EXPECT_EQ(GrowBufferRoom(b.get(), 6), nullptr);  // 5 + 6 is past the maximum of 10
  EXPECT_EQ(b->length, 5u);
  EXPECT_EQ(GrowBufferRoom(nullptr, 1), nullptr);
}

TEST(GrowBuffer, RecordAndBlockAreTaskMemory) {
  long before = plat::LiveTaskMemBlocks();
  CGrowBuffer* b = GrowBufferCreate(16, 0);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);
  GrowBufferAppendBytes(b, "abc", 3);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 2);
  GrowBufferFree(b);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

}  // namespace
