#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "platform/com/safearray.h"

namespace {

using plat::CComVariant;

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

CComVariant Bstr(std::u16string_view s) { return CComVariant(s); }

CComVariant Typed(VARTYPE vt, LONGLONG bits) {
  CComVariant v;
  v.vt = vt;
  v.llVal = bits;
  return v;
}

CComVariant Cy(LONGLONG scaled) { return Typed(VT_CY, scaled); }

CComVariant Date(double d) {
  CComVariant v;
  v.vt = VT_DATE;
  v.date = d;
  return v;
}

CComVariant Null() { return Typed(VT_NULL, 0); }

CComVariant Error(SCODE code) {
  CComVariant v;
  v.vt = VT_ERROR;
  v.scode = code;
  return v;
}

// Text of a converted value, enough to compare results of any type.
std::string Show(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return "empty";
    case VT_BSTR:
      return "'" + Narrow(plat::BstrView(v.bstrVal)) + "'";
    case VT_I1:
      return "i1:" + std::to_string(v.cVal);
    case VT_UI1:
      return "ui1:" + std::to_string(v.bVal);
    case VT_I2:
      return "i2:" + std::to_string(v.iVal);
    case VT_UI2:
      return "ui2:" + std::to_string(v.uiVal);
    case VT_I4:
      return "i4:" + std::to_string(v.lVal);
    case VT_UI4:
      return "ui4:" + std::to_string(v.ulVal);
    case VT_INT:
      return "int:" + std::to_string(v.intVal);
    case VT_I8:
      return "i8:" + std::to_string(v.llVal);
    case VT_UI8:
      return "ui8:" + std::to_string(v.ullVal);
    case VT_R4:
      return "r4:" + Narrow(plat::NumberToText(v.fltVal, 7));
    case VT_R8:
      return "r8:" + Narrow(plat::NumberToText(v.dblVal));
    case VT_CY:
      return "cy:" + std::to_string(v.cyVal.int64);
    case VT_DATE:
      return "date:" + Narrow(plat::NumberToText(v.date));
    case VT_BOOL:
      return "bool:" + std::to_string(v.boolVal);
    default:
      return "vt" + std::to_string(v.vt);
  }
}

TEST(NumberText, GoldenTable) {
  struct Case {
    double value;
    const char16_t* text;
  };
  const Case kCases[] = {
      {0.000015, u"1.5E-05"},
      {1.5E17, u"1.5E+17"},
      {2.75, u"2.75"},
      {0.00001, u"1E-05"},
      {0.0001, u"0.0001"},
      {0.1, u"0.1"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3.0, u"0.333333333333333"},
      {2.0 / 3.0, u"0.666666666666667"},
      {100, u"100"},
      {-1.5, u"-1.5"},
      {123.456, u"123.456"},
      {123456789012345.0, u"123456789012345"},
      {999999999999999.0, u"999999999999999"},
      {1e15, u"1E+15"},
      {1234567890123456.0, u"1.23456789012346E+15"},
      {-0.000123, u"-0.000123"},
      {-0.0000123, u"-1.23E-05"},
      {1e100, u"1E+100"},
      {1e-100, u"1E-100"},
      {DBL_MAX, u"1.79769313486232E+308"},
      {0.0, u"0"},
      {-0.0, u"0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(plat::NumberToText(c.value), c.text);
    // The same text reads back, locale-free, to the value it came from (within 15 digits);
    // DBL_MAX rounded up to 15 digits lies beyond the range.
    double back = 0;
    if (c.value == DBL_MAX) {
      EXPECT_EQ(plat::TextToNumber(c.text, &back), DISP_E_OVERFLOW);
      continue;
    }
    ASSERT_EQ(plat::TextToNumber(c.text, &back), S_OK);
    EXPECT_EQ(plat::NumberToText(back), c.text);
  }
}

TEST(NumberText, SingleUsesSevenDigits) {
  EXPECT_EQ(plat::NumberToText(0.1f, 7), u"0.1");
  EXPECT_EQ(plat::NumberToText(3.14159274f, 7), u"3.141593");
  EXPECT_EQ(plat::NumberToText(16777216.0f, 7), u"1.677722E+07");
  CComVariant f(0.1f);
  ASSERT_EQ(f.ChangeType(VT_BSTR), S_OK);
  EXPECT_EQ(plat::BstrView(f.bstrVal), u"0.1");
}

TEST(VariantChangeType, ConversionTable) {
  constexpr HRESULT kOverflow = DISP_E_OVERFLOW;
  constexpr HRESULT kMismatch = DISP_E_TYPEMISMATCH;
  struct Case {
    CComVariant src;
    VARTYPE to;
    HRESULT hr;
    std::string result;
    USHORT flags = 0;
  };
  const Case kCases[] = {
      // Banker's rounding to integers, and the range checks after rounding.
      {2.5, VT_I4, S_OK, "i4:2"},
      {3.5, VT_I4, S_OK, "i4:4"},
      {-2.5, VT_I4, S_OK, "i4:-2"},
      {-3.5, VT_I4, S_OK, "i4:-4"},
      {2.4999, VT_I4, S_OK, "i4:2"},
      {2.5000001, VT_I4, S_OK, "i4:3"},
      {-0.4, VT_UI1, S_OK, "ui1:0"},
      {2147483647.4, VT_I4, S_OK, "i4:2147483647"},
      {2147483647.5, VT_I4, kOverflow, ""},
      {-2147483648.5, VT_I4, S_OK, "i4:-2147483648"},
      {-2147483649.0, VT_I4, kOverflow, ""},
      {9.3e18, VT_I8, kOverflow, ""},
      {-9223372036854775808.0, VT_I8, S_OK, "i8:-9223372036854775808"},
      {1.8e19, VT_UI8, S_OK, "ui8:18000000000000000000"},
      {std::nan(""), VT_I4, kOverflow, ""},
      {LONG{255}, VT_UI1, S_OK, "ui1:255"},
      {LONG{256}, VT_UI1, kOverflow, ""},
      {LONG{-1}, VT_UI1, kOverflow, ""},
      {LONG{-1}, VT_UI4, kOverflow, ""},
      {LONG{32768}, VT_I2, kOverflow, ""},
      {LONG{-32768}, VT_I2, S_OK, "i2:-32768"},
      {LONG{-128}, VT_I1, S_OK, "i1:-128"},
      {Typed(VT_UI8, -1), VT_I8, kOverflow, ""},
      {Typed(VT_I8, std::numeric_limits<LONGLONG>::min()), VT_BSTR, S_OK, "'-9223372036854775808'"},
      {1e300, VT_R4, kOverflow, ""},
      {LONG{7}, VT_R4, S_OK, "r4:7"},
      // Text: locale-free numbers, exact 64-bit integers, errors.
      {Bstr(u"12"), VT_I4, S_OK, "i4:12"},
      {Bstr(u" 2.5 "), VT_I4, S_OK, "i4:2"},
      {Bstr(u"1e3"), VT_I4, S_OK, "i4:1000"},
      {Bstr(u"-7"), VT_I2, S_OK, "i2:-7"},
      {Bstr(u"+.5"), VT_R8, S_OK, "r8:0.5"},
      {Bstr(u"5."), VT_R8, S_OK, "r8:5"},
      {Bstr(u"9223372036854775807"), VT_I8, S_OK, "i8:9223372036854775807"},
      {Bstr(u"9223372036854775808"), VT_I8, kOverflow, ""},
      {Bstr(u"18446744073709551615"), VT_UI8, S_OK, "ui8:18446744073709551615"},
      {Bstr(u"1e400"), VT_R8, kOverflow, ""},
      {Bstr(u"1e-400"), VT_R8, S_OK, "r8:0"},
      {Bstr(u"300"), VT_UI1, kOverflow, ""},
      {Bstr(u"abc"), VT_I4, kMismatch, ""},
      {Bstr(u""), VT_I4, kMismatch, ""},
      {Bstr(u"1,5"), VT_R8, kMismatch, ""},
      {Bstr(u"."), VT_R8, kMismatch, ""},
      {Bstr(u"1e"), VT_R8, kMismatch, ""},
      {Bstr(u"inf"), VT_R8, kMismatch, ""},
      {Bstr(u"0x10"), VT_I4, kMismatch, ""},
      {Bstr(u"1 2"), VT_I4, kMismatch, ""},
      // EMPTY is zero and empty text; NULL converts to nothing but itself.
      {CComVariant(), VT_I4, S_OK, "i4:0"},
      {CComVariant(), VT_BSTR, S_OK, "''"},
      {CComVariant(), VT_BOOL, S_OK, "bool:0"},
      {Null(), VT_I4, kMismatch, ""},
      {Null(), VT_BSTR, kMismatch, ""},
      {Null(), VT_NULL, S_OK, "vt1"},
      {Error(E_FAIL), VT_I4, kMismatch, ""},
      // BOOL: true is all bits set.
      {true, VT_I4, S_OK, "i4:-1"},
      {true, VT_UI1, S_OK, "ui1:255"},
      {true, VT_R8, S_OK, "r8:-1"},
      {true, VT_BSTR, S_OK, "'-1'"},
      {false, VT_BSTR, S_OK, "'0'"},
      {true, VT_BSTR, S_OK, "'True'", VARIANT_ALPHABOOL},
      {false, VT_BSTR, S_OK, "'False'", VARIANT_ALPHABOOL},
      {LONG{5}, VT_BOOL, S_OK, "bool:-1"},
      {0.0, VT_BOOL, S_OK, "bool:0"},
      {Bstr(u"True"), VT_BOOL, S_OK, "bool:-1"},
      {Bstr(u"false"), VT_BOOL, S_OK, "bool:0"},
      {Bstr(u"0"), VT_BOOL, S_OK, "bool:0"},
      {Bstr(u"2"), VT_BOOL, S_OK, "bool:-1"},
      {Bstr(u"yes"), VT_BOOL, kMismatch, ""},
      // Number text.
      {0.000015, VT_BSTR, S_OK, "'1.5E-05'"},
      {1.5e17, VT_BSTR, S_OK, "'1.5E+17'"},
      {LONG{-42}, VT_BSTR, S_OK, "'-42'"},
      // Currency: four decimals, banker's rounding both ways.
      {Cy(15000), VT_BSTR, S_OK, "'1.5'"},
      {Cy(-5), VT_BSTR, S_OK, "'-0.0005'"},
      {1.23456, VT_CY, S_OK, "cy:12346"},
      {Cy(25000), VT_I4, S_OK, "i4:2"},
      {Cy(35000), VT_I4, S_OK, "i4:4"},
      {Cy(-25000), VT_I4, S_OK, "i4:-2"},
      {1e16, VT_CY, kOverflow, ""},
      // Dates: days since 1899-12-30, text "YYYY-MM-DD[ HH:MM:SS]".
      {Date(45000), VT_BSTR, S_OK, "'2023-03-15'"},
      {Date(45000.5), VT_BSTR, S_OK, "'2023-03-15 12:00:00'"},
      {Date(-1.25), VT_BSTR, S_OK, "'1899-12-29 06:00:00'"},
      {Date(45000.5), VT_I4, S_OK, "i4:45000"},
      {Bstr(u"2023-03-15"), VT_DATE, S_OK, "date:45000"},
      {Bstr(u"2023/03/15 18:00"), VT_DATE, S_OK, "date:45000.75"},
      {Bstr(u"2023-02-29"), VT_DATE, kMismatch, ""},
      {Bstr(u"15.03.2023"), VT_DATE, kMismatch, ""},
      {3e6, VT_DATE, kOverflow, ""},
      {LONG{2}, VT_DATE, S_OK, "date:2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Show(c.src) + " -> vt" + std::to_string(c.to));
    CComVariant out;
    EXPECT_EQ(VariantChangeType(&out, &c.src, c.flags, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(Show(out), c.result);
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
    }
  }
}

TEST(VariantChangeType, InPlaceFreesTheOldValueAndFailureKeepsIt) {
  long bstrs = plat::LiveBstrs();
  CComVariant v(u"41");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(Show(v), "i4:41");
  EXPECT_EQ(plat::LiveBstrs(), bstrs);

  CComVariant text(u"x");
  EXPECT_EQ(VariantChangeType(&text, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Show(text), "'x'");
}

TEST(VariantChangeType, ByrefSourceIsReadThrough) {
  LONG value = 7;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  CComVariant out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Show(out), "'7'");

  CComVariant inner(u"2.5");
  VARIANT vref;
  VariantInit(&vref);
  vref.vt = VT_BYREF | VT_VARIANT;
  vref.pvarVal = &inner;
  ASSERT_EQ(VariantChangeType(&out, &vref, 0, VT_R8), S_OK);
  EXPECT_EQ(Show(out), "r8:2.5");
  // Clearing a reference leaves what it points to alone.
  EXPECT_EQ(VariantClear(&vref), S_OK);
  EXPECT_EQ(Show(inner), "'2.5'");
}

TEST(Variant, CopyIsDeepAndClearFreesEverything) {
  long bstrs = plat::LiveBstrs();
  long blocks = plat::LiveTaskMemBlocks();
  {
    CComVariant a(u"text");
    CComVariant b(a);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(Show(b), "'text'");

    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    CComVariant arr;
    arr.vt = VT_ARRAY | VT_UI1;
    arr.parray = bytes;
    CComVariant arr2 = arr;
    EXPECT_NE(arr2.parray, arr.parray);
    EXPECT_EQ(VariantChangeType(&b, &arr, 0, VT_BSTR), DISP_E_TYPEMISMATCH);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x7F;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
  }
  EXPECT_EQ(plat::LiveBstrs(), bstrs);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), blocks);
}

TEST(DateText, RoundTripsAndFlags) {
  DATE d = 0;
  ASSERT_TRUE(plat::DateFromParts(2024, 2, 29, 23, 59, 59, &d));
  EXPECT_EQ(plat::DateToText(d), u"2024-02-29 23:59:59");
  EXPECT_EQ(plat::DateToText(d, VAR_DATEVALUEONLY), u"2024-02-29");
  EXPECT_EQ(plat::DateToText(d, VAR_TIMEVALUEONLY), u"23:59:59");
  DATE back = 0;
  ASSERT_EQ(plat::TextToDate(u" 2024-02-29T23:59:59 ", &back), S_OK);
  EXPECT_EQ(back, d);
  ASSERT_TRUE(plat::DateFromParts(100, 1, 1, 0, 0, 0, &d));
  EXPECT_EQ(d, -657434.0);
  EXPECT_FALSE(plat::DateFromParts(99, 12, 31, 0, 0, 0, &d));
  EXPECT_EQ(plat::TextToDate(u"12:30", &back), S_OK);
  EXPECT_EQ(back, 0.5 + 30.0 / 1440.0);

  BSTR text = nullptr;
  ASSERT_EQ(VarBstrFromDate(45000.75, 0x412, VAR_DATEVALUEONLY, &text), S_OK);
  EXPECT_EQ(plat::BstrView(text), u"2023-03-15");
  SysFreeString(text);
  EXPECT_EQ(VarBstrFromDate(1e9, 0x412, 0, &text), E_INVALIDARG);
}

}  // namespace
