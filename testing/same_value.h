// Test helper: whether two VARIANTs hold the same type and value, for tests and fuzz targets
// that compare two roads to one result. Texts compare by their characters; numbers, dates and
// currency bit for bit, so that a NaN matches itself and -0 does not match 0.
#pragma once

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace testkit {

inline bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      return plat::BstrView(a.bstrVal) == plat::BstrView(b.bstrVal);
    case VT_BOOL:
      return a.boolVal == b.boolVal;
    case VT_I2:
      return a.iVal == b.iVal;
    case VT_I4:
      return a.lVal == b.lVal;
    case VT_R4:
      return std::memcmp(&a.fltVal, &b.fltVal, sizeof a.fltVal) == 0;
    case VT_R8:
    case VT_I8:
    case VT_CY:
    case VT_DATE:
      return std::memcmp(&a.llVal, &b.llVal, sizeof a.llVal) == 0;
    default:
      return false;
  }
}

}  // namespace testkit
