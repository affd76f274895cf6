#include "support/large_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace support {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Marks every 4 KiB page of a block with its own number, so that a page moved to the wrong
// place or lost in a move shows.
constexpr size_t kPage = 4096;

void Fill(void* data, size_t bytes) {
  auto* p = static_cast<uint8_t*>(data);
  for (size_t at = 0; at + sizeof(uint64_t) <= bytes; at += kPage) {
    const uint64_t mark = at / kPage * 0x9E3779B97F4A7C15u;
    std::memcpy(p + at, &mark, sizeof mark);
  }
}

bool Holds(const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t at = 0; at + sizeof(uint64_t) <= bytes; at += kPage) {
    uint64_t mark;
    std::memcpy(&mark, p + at, sizeof mark);
    if (mark != at / kPage * 0x9E3779B97F4A7C15u) return false;
  }
  return true;
}

bool Aligned(const void* data) { return reinterpret_cast<uintptr_t>(data) % (2 * kMiB) == 0; }

TEST(LargeBuffer, SmallBlocksStayInTheHeap) {
  const size_t base = LargeMappedBytes();
  void* data = LargeAllocate(1000);
  ASSERT_NE(data, nullptr);
  Fill(data, 1000);
  EXPECT_EQ(LargeMappedBytes(), base);
  data = LargeReallocate(data, 1000, kLargeBufferMinBytes - 1);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Holds(data, 1000));
  EXPECT_EQ(LargeMappedBytes(), base);
  LargeFree(data, kLargeBufferMinBytes - 1);
  LargeFree(LargeAllocate(0), 0);
  LargeFree(nullptr, 5 * kMiB);
}

// A block grows from the heap into a mapping, grows and shrinks as a mapping, and goes back
// to the heap, its bytes kept at every step.
TEST(LargeBuffer, GrowsAndShrinksKeepingItsBytes) {
  const size_t base = LargeMappedBytes();
  size_t size = 100000;
  void* data = LargeAllocate(size);
  Fill(data, size);
  struct Step {
    size_t bytes;
    size_t mapped;  // the mapping's length afterwards, 0 for the heap
  };
  constexpr Step kSteps[] = {{3 * kMiB, 4 * kMiB},
                             {3 * kMiB + 5, 4 * kMiB},
                             {9 * kMiB, 10 * kMiB},
                             {12 * kMiB + 1, 14 * kMiB},
                             {2 * kMiB, 2 * kMiB},
                             {kLargeBufferMinBytes - 1, 0},
                             {kLargeBufferMinBytes, 2 * kMiB}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.bytes);
    data = LargeReallocate(data, size, s.bytes);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(Holds(data, std::min(size, s.bytes)));
    EXPECT_EQ(LargeMappedBytes() - base, s.mapped);
    if (s.mapped) {
      EXPECT_TRUE(Aligned(data));
    }
    size = s.bytes;
    Fill(data, size);
  }
  LargeFree(data, size);
  EXPECT_EQ(LargeMappedBytes(), base);
}

// The 4 KiB pages of [data, data + bytes) that are in memory.
size_t ResidentPages(void* data, size_t bytes) {
  std::vector<unsigned char> in(bytes / kPage);
  if (mincore(data, bytes, in.data()) != 0) return SIZE_MAX;
  size_t count = 0;
  for (unsigned char page : in) count += page & 1;
  return count;
}

// A block filled to the byte holds the pages of its bytes, not the whole 2 MiB page its end
// falls in; it still grows in place or by moving its pages, its bytes kept.
TEST(LargeBuffer, AFilledBlockHoldsItsBytesNotWholeLastPages) {
  struct Case {
    const char* name;
    void* (*allocate)(size_t);
    void (*free)(void*, size_t);
  };
  const Case kCases[] = {
      {"LargeAllocate", LargeAllocate, LargeFree},
      {"MapLargeBlock", MapLargeBlock, UnmapLargeBlock},
  };
  constexpr size_t kBytes = 2 * kMiB + 300 * 1024;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    void* data = c.allocate(kBytes);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(Aligned(data));
    std::memset(data, 0x5A, kBytes);
    EXPECT_LE(ResidentPages(data, 4 * kMiB), kBytes / kPage);
    Fill(data, kBytes);
    if (c.allocate == LargeAllocate) {
      data = LargeReallocate(data, kBytes, 9 * kMiB);
      ASSERT_NE(data, nullptr);
      EXPECT_TRUE(Holds(data, kBytes));
      c.free(data, 9 * kMiB);
    } else {
      c.free(data, kBytes);
    }
  }
}

// When the kernel maps nothing, blocks of every size come from the heap, and a mapping that
// cannot grow is copied into the heap.
TEST(LargeBuffer, FallsBackToTheHeapWhenMappingFails) {
  const size_t base = LargeMappedBytes();
  void* mapped = LargeAllocate(3 * kMiB);
  Fill(mapped, 3 * kMiB);
  EXPECT_EQ(LargeMappedBytes() - base, 4 * kMiB);
  SetLargeMappingsFailForTesting(true);
  void* heap = LargeAllocate(5 * kMiB);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(LargeMappedBytes() - base, 4 * kMiB);
  Fill(heap, 5 * kMiB);
  heap = LargeReallocate(heap, 5 * kMiB, 7 * kMiB);
  ASSERT_NE(heap, nullptr);
  EXPECT_TRUE(Holds(heap, 5 * kMiB));
  mapped = LargeReallocate(mapped, 3 * kMiB, 12 * kMiB);
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(Holds(mapped, 3 * kMiB));
  EXPECT_EQ(LargeMappedBytes(), base);
  SetLargeMappingsFailForTesting(false);
  // A heap block of a large size grows into a mapping once the kernel maps again.
  heap = LargeReallocate(heap, 7 * kMiB, 8 * kMiB);
  EXPECT_TRUE(Holds(heap, 5 * kMiB));
  EXPECT_EQ(LargeMappedBytes() - base, 8 * kMiB);
  LargeFree(heap, 8 * kMiB);
  LargeFree(mapped, 12 * kMiB);
  EXPECT_EQ(LargeMappedBytes(), base);
}

TEST(LargeBuffer, TextReadsAsAnOrdinaryString) {
  const size_t base = LargeMappedBytes();
  {
    std::u16string plain;
    LargeU16String text;
    text.reserve(3 * kMiB);
    EXPECT_EQ(LargeMappedBytes() - base, 8 * kMiB);  // 3 Mi characters and a NUL, 2 bytes each
    for (int i = 0; i < 20000; ++i) {
      const char16_t line[] = {u'l', u'i', u'n', u'e', char16_t(u'a' + i % 26), u'\r', u'\n', 0};
      plain += line;
      text += line;
    }
    EXPECT_EQ(std::u16string_view(text), std::u16string_view(plain));
    LargeU16String moved = std::move(text);
    EXPECT_EQ(std::u16string_view(moved), std::u16string_view(plain));
    EXPECT_EQ(moved.c_str()[moved.size()], u'\0');
  }
  EXPECT_EQ(LargeMappedBytes(), base);
  const std::string mode = TransparentHugePageMode();
  EXPECT_TRUE(mode == "always" || mode == "madvise" || mode == "never" || mode == "unknown")
      << mode;
}

}  // namespace
}  // namespace support
