// In-place VARIANT type changes under the controls' fixed locale.
#include "common/variant_type.h"

#include <gtest/gtest.h>

namespace {

TEST(ChangeVariantType, ConvertsInPlace) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = 1.5e-5;
  ASSERT_EQ(ChangeVariantType(&v, VT_BSTR), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"1.5E-05");

  ASSERT_EQ(ChangeVariantType(&v, VT_R8), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_DOUBLE_EQ(v.dblVal, 1.5e-5);

  v.vt = VT_R8;
  v.dblVal = 2.5;
  ASSERT_EQ(ChangeVariantType(&v, VT_I4), S_OK);  // banker's rounding
  EXPECT_EQ(v.lVal, 2);
}

TEST(ChangeVariantType, FailureLeavesTheVariant) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"12a");
  EXPECT_EQ(ChangeVariantType(&v, VT_I4), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(v.bstrVal), u"12a");
  VariantClear(&v);
  EXPECT_EQ(ChangeVariantType(nullptr, VT_I4), E_INVALIDARG);
}

}  // namespace
