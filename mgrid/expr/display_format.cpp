// DISPLAYFORMAT's value text (display_format.h).
#include "mgrid/expr/display_format.h"

#include <cinttypes>
#include <cstdio>
#include <string>

std::u16string DisplayFormatValueText(const VARIANT& value) {
  char buffer[400];  // %f of the largest double is 309 digits, a sign, a point and six more
  switch (value.vt) {
    case VT_I4:
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value.lVal));
      break;
    case VT_R4:
      std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value.fltVal));
      break;
    case VT_R8:
      std::snprintf(buffer, sizeof buffer, "%f", value.dblVal);
      break;
    case VT_I8:
      std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(value.llVal));
      break;
    case VT_BSTR:
      return std::u16string(plat::BstrView(value.bstrVal));
    default:
      return {};
  }
  std::u16string text;
  for (const char* p = buffer; *p; ++p) text += static_cast<char16_t>(*p);
  return text;
}
