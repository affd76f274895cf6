// Reading and writing expression slot values.
#include "mgrid/expr/expr_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "support/ascii.h"

namespace mgrid_expr {

bool IsNumberType(VARTYPE vt) {
  switch (vt) {
    case VT_R8:
    case VT_R4:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_CY:
      return true;
    default:
      return false;
  }
}

bool ReadNumberSlow(const VARIANT* v, double* out) {
  switch (v->vt) {
    case VT_R8:
      *out = v->dblVal;
      return true;
    case VT_I8:
      *out = static_cast<double>(v->llVal);
      return true;
    case VT_I4:
      *out = v->lVal;
      return true;
    case VT_BOOL:
      *out = v->boolVal ? -1.0 : 0.0;
      return true;
    case VT_DATE:
      *out = v->date;
      return true;
    default:
      break;
  }
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, v, 0, VT_R8))) return false;
  *out = t.dblVal;
  return true;
}

bool ReadBool(const VARIANT* v, bool* out) {
  if (v->vt == VT_BOOL) {
    *out = v->boolVal != 0;
    return true;
  }
  if (v->vt == VT_R8) {
    *out = v->dblVal != 0;
    return true;
  }
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, v, 0, VT_BOOL))) return false;
  *out = t.boolVal != 0;
  return true;
}

bool ReadDate(const VARIANT* v, DATE* out) {
  if (v->vt == VT_DATE) {
    *out = v->date;
    return true;
  }
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, v, 0, VT_DATE))) return false;
  *out = t.date;
  return true;
}

bool ReadText(const VARIANT* v, plat::CComVariant* holder, std::u16string_view* out) {
  if (v->vt == VT_BSTR) {
    *out = plat::BstrView(v->bstrVal);
    return true;
  }
  if (FAILED(VariantChangeType(holder, v, 0, VT_BSTR))) return false;
  *out = plat::BstrView(holder->bstrVal);
  return true;
}

bool ReadIntSlow(const VARIANT* v, int64_t* out) {
  if (v->vt == VT_I8) {
    *out = v->llVal;
    return true;
  }
  double d;
  if (!ReadNumber(v, &d)) return false;
  if (std::isnan(d)) d = 0;
  d = std::trunc(d);
  constexpr double kLimit = 2147483647.0;
  *out = static_cast<int64_t>(std::fmax(-kLimit - 1, std::fmin(kLimit, d)));
  return true;
}

bool ReadLow16(const VARIANT* v, uint16_t* out) {
  if (v->vt == VT_I8) {
    *out = static_cast<uint16_t>(static_cast<uint64_t>(v->llVal) & 0xFFFF);
    return true;
  }
  double d;
  if (!ReadNumber(v, &d)) return false;
  if (!std::isfinite(d)) d = 0;
  double low = std::fmod(std::trunc(d), 65536.0);  // exact for every double
  if (low < 0) low += 65536.0;
  *out = static_cast<uint16_t>(low);
  return true;
}

void SetDate(VARIANT* r, DATE value) {
  if (r->vt != VT_DATE) VariantClear(r);
  r->vt = VT_DATE;
  r->date = value;
}

void SetText(VARIANT* r, std::u16string_view text) {
  BSTR s = plat::AllocBstr(text);
  VariantClear(r);
  r->vt = VT_BSTR;
  r->bstrVal = s;
}

void SetLongText(VARIANT* r, std::u16string_view text) {
  SetText(r, text.substr(0, std::min(text.size(), kMaxStringResult)));
}

void SetInt64(VARIANT* r, int64_t value) {
  if (r->vt != VT_I8) VariantClear(r);
  r->vt = VT_I8;
  r->llVal = value;
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::u16string_view TrimRight(std::u16string_view s) {
  while (!s.empty() && support::IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > static_cast<int>(kMaxStringResult)) decimals = static_cast<int>(kMaxStringResult);
  int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(narrow.data(), narrow.size(), "%.*f", decimals, value);
  narrow.resize(static_cast<size_t>(n));
  return std::u16string(narrow.begin(), narrow.end());
}

double LeadingNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && support::IsCSpace(text[i])) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  size_t digits = 0;
  while (i < text.size() && support::IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    while (i < text.size() && support::IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
    size_t exp_digits = 0;
    while (j < text.size() && support::IsDigit(text[j])) ++j, ++exp_digits;
    if (exp_digits > 0) end = j;
  }
  std::string narrow;
  narrow.reserve(end - start);
  for (size_t k = start; k < end; ++k) {
    if (text[k] != u'+') narrow.push_back(static_cast<char>(text[k]));
  }
  double value = 0;
  auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Like strtod: an overflow is infinite, an underflow zero.
    bool negative = !narrow.empty() && narrow[0] == '-';
    bool tiny = narrow.find_first_of("eE") != std::string::npos &&
                narrow[narrow.find_first_of("eE") + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  }
  return value;
}

}  // namespace mgrid_expr
