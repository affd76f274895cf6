#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/com/large_task_block.h"

TEST(Bstr, NullIsEmptyButDistinctFromAllocatedEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Bstr, LengthPrefixHoldsEmbeddedNuls) {
  const char16_t text[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(text, 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[3], u'\0');
  SysFreeString(s);
}

TEST(Bstr, ByteLengthStringsKeepOddLengths) {
  BSTR s = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(s), 3u);
  EXPECT_EQ(SysStringLen(s), 1u);
  EXPECT_EQ(reinterpret_cast<const char*>(s)[3], '\0');
  SysFreeString(s);
}

TEST(TaskMem, CountsLiveBlocks) {
  long before = plat::LiveTaskMemBlocks();
  void* p = CoTaskMemAlloc(10);
  p = CoTaskMemRealloc(p, 100);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

// Large blocks are task blocks like any other (counted, grown and freed by the task
// allocator); from 2 MiB on they start on a 2 MiB boundary.
TEST(TaskMem, LargeBlocksAreTaskBlocks) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t size : {size_t{1}, size_t{100}, 2 * kMiB, 5 * kMiB + 3}) {
    SCOPED_TRACE(size);
    const long before = plat::LiveTaskMemBlocks();
    auto* p = static_cast<unsigned char*>(plat::TaskMemAllocLarge(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);
    if (size >= 2 * kMiB) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * kMiB), 0u);
    }
    std::memset(p, 0xA5, size);
    p = static_cast<unsigned char*>(CoTaskMemRealloc(p, size + 10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[size - 1], 0xA5);
    CoTaskMemFree(p);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
  }
}
