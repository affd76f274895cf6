#include "platform/com/bstr.h"

#include <gtest/gtest.h>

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
