#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/com/variant.h"

namespace {

TEST(SafeArray, BoundsAndIndexing) {
  struct Case {
    LONG lower;
    ULONG count;
    LONG upper;
  };
  constexpr Case kCases[] = {{0, 4, 3}, {1, 0, 0}, {-2, 3, 0}, {INT32_MAX, 1, INT32_MAX}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lower);
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, c.lower, c.count);
    ASSERT_NE(a, nullptr);
    LONG lb = 7, ub = 7;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &ub), S_OK);
    EXPECT_EQ(lb, c.lower);
    EXPECT_EQ(ub, c.upper);
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &ub), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    BYTE value = 0;
    // Just below, just above and far away; the index arithmetic must not wrap.
    for (int64_t probe : {int64_t{c.lower} - 1, int64_t{c.upper} + 1, int64_t{INT32_MIN}}) {
      if (probe < INT32_MIN || probe > INT32_MAX || (probe >= c.lower && probe <= c.upper)) {
        continue;
      }
      LONG outside = static_cast<LONG>(probe);
      EXPECT_EQ(SafeArrayGetElement(a, &outside, &value), DISP_E_BADINDEX);
      EXPECT_EQ(SafeArrayPutElement(a, &outside, &value), DISP_E_BADINDEX);
    }
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
  }
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(SafeArray, ByteBodyThroughAccessData) {
  long blocks = plat::LiveTaskMemBlocks();
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 3);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  std::memcpy(data, "abc", 3);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
  LONG i = 2;
  BYTE c = 0;
  ASSERT_EQ(SafeArrayGetElement(a, &i, &c), S_OK);
  EXPECT_EQ(c, 'c');
  BYTE z = 'z';
  ASSERT_EQ(SafeArrayPutElement(a, &i, &z), S_OK);
  EXPECT_EQ(static_cast<BYTE*>(a->pvData)[2], 'z');
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), blocks);
}

TEST(SafeArray, OwnsVariantAndStringElements) {
  long bstrs = plat::LiveBstrs();
  SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  plat::CComVariant text(u"page");
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(a, &i, &text), S_OK);
  ASSERT_EQ(SafeArrayPutElement(a, &i, &text), S_OK);  // replaces and frees the first copy
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(a, &i, &out), S_OK);
  EXPECT_EQ(plat::BstrView(out.bstrVal), u"page");
  EXPECT_NE(out.bstrVal, text.bstrVal);
  VariantClear(&out);
  // As the value of a variant the array goes with it.
  plat::CComVariant holder;
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = a;
  holder.Clear();

  SAFEARRAY* s = SafeArrayCreateVector(VT_BSTR, 1, 1);
  i = 1;
  BSTR name = SysAllocString(u"x");
  ASSERT_EQ(SafeArrayPutElement(s, &i, name), S_OK);  // a BSTR goes as itself
  SysFreeString(name);
  BSTR back = nullptr;
  ASSERT_EQ(SafeArrayGetElement(s, &i, &back), S_OK);
  EXPECT_EQ(plat::BstrView(back), u"x");
  SysFreeString(back);
  EXPECT_EQ(SafeArrayDestroy(s), S_OK);
  text.Clear();
  EXPECT_EQ(plat::LiveBstrs(), bstrs);
}

}  // namespace
