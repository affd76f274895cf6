// VARIANT lifetime (init, clear, copy) and the type conversions of VariantChangeType.
// Every conversion goes through one numeric form (a signed or unsigned integer, a real, a
// currency or a truth value), so that range checks and rounding live in one place.

#include "platform/com/variant.h"
#include "support/ascii.h"
#include "support/calendar.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

namespace {

using plat::AllocBstr;

// DATE range: 0100-01-01 to 9999-12-31 23:59:59.
using support::kMaxDateExclusive;
using support::kMinDate;

bool IsObjectType(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// Types a VARIANT may hold by value.
bool IsValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsValidType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_ARRAY) {
    return (vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK)) == 0 && base != VT_EMPTY &&
           base != VT_NULL && (IsValueType(base) || base == VT_VARIANT);
  }
  if (vt & VT_BYREF) {
    return (vt & ~(VT_BYREF | VT_TYPEMASK)) == 0 && base != VT_EMPTY && base != VT_NULL &&
           (IsValueType(base) || base == VT_VARIANT);
  }
  return IsValueType(vt);
}


// A non-owning by-value view of v: byref variants are followed (at most twice, so that a
// variant referring to itself cannot loop).
HRESULT Deref(const VARIANT& v, VARIANT* view, int depth = 0) {
  if (!(v.vt & VT_BYREF)) {
    *view = v;
    return S_OK;
  }
  if (depth > 1 || !IsValidType(v.vt)) return DISP_E_BADVARTYPE;
  if (!v.byref) return E_INVALIDARG;
  VARTYPE base = v.vt & ~VT_BYREF;
  if (base == VT_VARIANT) return Deref(*v.pvarVal, view, depth + 1);
  VariantInit(view);
  view->vt = base;
  if (base & VT_ARRAY) {
    view->parray = *v.pparray;
  } else {
    std::memcpy(&view->llVal, v.byref, plat::ScalarValueSize(base));
  }
  return S_OK;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

using support::IsSpace;

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

double BankersRound(double x) {
  double f = std::floor(x);
  double diff = x - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return f;
}

// ---- the numeric form ----

struct Num {
  enum Kind { kInt, kUInt, kReal, kCy, kBool } kind = kInt;
  int64_t i = 0;   // kInt, kCy (scaled by 10000)
  uint64_t u = 0;  // kUInt
  double d = 0;    // kReal
  bool b = false;  // kBool
};

double AsDouble(const Num& n) {
  switch (n.kind) {
    case Num::kInt:
      return static_cast<double>(n.i);
    case Num::kUInt:
      return static_cast<double>(n.u);
    case Num::kReal:
      return n.d;
    case Num::kCy:
      return static_cast<double>(n.i) / 10000.0;
    case Num::kBool:
      return n.b ? -1.0 : 0.0;
  }
  return 0;
}

bool IsTrue(const Num& n) {
  switch (n.kind) {
    case Num::kInt:
    case Num::kCy:
      return n.i != 0;
    case Num::kUInt:
      return n.u != 0;
    case Num::kReal:
      return n.d != 0.0;
    case Num::kBool:
      return n.b;
  }
  return false;
}

// Reads "[blanks][sign]digits[blanks]" exactly; false for anything else or a magnitude
// beyond 64 bits.
bool ParsePlainInteger(std::u16string_view text, Num* out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    uint64_t digit = c - u'0';
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) {
    if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      *out = Num{Num::kInt, static_cast<int64_t>(magnitude)};
    } else {
      *out = Num{Num::kUInt, 0, magnitude};
    }
    return true;
  }
  if (magnitude > uint64_t{1} << 63) return false;
  *out = Num{Num::kInt, static_cast<int64_t>(0 - magnitude)};
  return true;
}

bool IsAlphaWord(std::u16string_view text, std::u16string_view word) {
  return plat::EqualNoCaseAscii(text, word);
}

// Text as a number for target vt.
HRESULT NumFromText(BSTR text, VARTYPE vt, Num* out) {
  std::u16string_view s = Trim(plat::BstrView(text));
  if (vt == VT_BOOL) {
    if (IsAlphaWord(s, u"true") || IsAlphaWord(s, u"#TRUE#")) {
      *out = Num{Num::kBool, 0, 0, 0, true};
      return S_OK;
    }
    if (IsAlphaWord(s, u"false") || IsAlphaWord(s, u"#FALSE#")) {
      *out = Num{Num::kBool, 0, 0, 0, false};
      return S_OK;
    }
  }
  if (vt == VT_DATE) {
    double d = 0;
    HRESULT hr = plat::TextToDate(s, &d);
    if (FAILED(hr)) return hr;
    *out = Num{Num::kReal, 0, 0, d};
    return S_OK;
  }
  // Whole numbers are read exactly so that 64-bit values keep every digit.
  if (ParsePlainInteger(s, out)) return S_OK;
  double d = 0;
  HRESULT hr = plat::TextToNumber(s, &d);
  if (FAILED(hr)) return hr;
  *out = Num{Num::kReal, 0, 0, d};
  return S_OK;
}

HRESULT NumFromValue(const VARIANT& v, VARTYPE target, Num* out) {
  switch (v.vt) {
    case VT_EMPTY:
      *out = Num{};
      return S_OK;
    case VT_I1:
      *out = Num{Num::kInt, v.cVal};
      return S_OK;
    case VT_I2:
      *out = Num{Num::kInt, v.iVal};
      return S_OK;
    case VT_I4:
      *out = Num{Num::kInt, v.lVal};
      return S_OK;
    case VT_INT:
      *out = Num{Num::kInt, v.intVal};
      return S_OK;
    case VT_I8:
      *out = Num{Num::kInt, v.llVal};
      return S_OK;
    case VT_UI1:
      *out = Num{Num::kUInt, 0, v.bVal};
      return S_OK;
    case VT_UI2:
      *out = Num{Num::kUInt, 0, v.uiVal};
      return S_OK;
    case VT_UI4:
      *out = Num{Num::kUInt, 0, v.ulVal};
      return S_OK;
    case VT_UINT:
      *out = Num{Num::kUInt, 0, v.uintVal};
      return S_OK;
    case VT_UI8:
      *out = Num{Num::kUInt, 0, v.ullVal};
      return S_OK;
    case VT_R4:
      *out = Num{Num::kReal, 0, 0, v.fltVal};
      return S_OK;
    case VT_R8:
      *out = Num{Num::kReal, 0, 0, v.dblVal};
      return S_OK;
    case VT_DATE:
      *out = Num{Num::kReal, 0, 0, v.date};
      return S_OK;
    case VT_CY:
      *out = Num{Num::kCy, v.cyVal.int64};
      return S_OK;
    case VT_BOOL:
      *out = Num{Num::kBool, 0, 0, 0, v.boolVal != 0};
      return S_OK;
    case VT_BSTR:
      return NumFromText(v.bstrVal, target, out);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Integer targets: the range [lo, hi] and whether the type is unsigned.
struct IntRange {
  int64_t lo;
  uint64_t hi;
  bool is_unsigned;
};

bool IntRangeOf(VARTYPE vt, IntRange* r) {
  switch (vt) {
    case VT_I1:
      *r = {INT8_MIN, INT8_MAX, false};
      return true;
    case VT_I2:
      *r = {INT16_MIN, INT16_MAX, false};
      return true;
    case VT_I4:
    case VT_INT:
      *r = {INT32_MIN, INT32_MAX, false};
      return true;
    case VT_I8:
      *r = {INT64_MIN, INT64_MAX, false};
      return true;
    case VT_UI1:
      *r = {0, UINT8_MAX, true};
      return true;
    case VT_UI2:
      *r = {0, UINT16_MAX, true};
      return true;
    case VT_UI4:
    case VT_UINT:
      *r = {0, UINT32_MAX, true};
      return true;
    case VT_UI8:
      *r = {0, UINT64_MAX, true};
      return true;
    default:
      return false;
  }
}

// Rounds n to an integer of range r. The value is given as (negative, magnitude) so that
// both 64-bit ranges fit.
HRESULT IntFromNum(const Num& n, const IntRange& r, bool* negative, uint64_t* magnitude) {
  switch (n.kind) {
    case Num::kBool:
      // True is all bits set: -1 for signed types, the maximum for unsigned ones.
      *negative = n.b && !r.is_unsigned;
      *magnitude = !n.b ? 0 : (r.is_unsigned ? r.hi : 1);
      return S_OK;
    case Num::kInt:
      *negative = n.i < 0;
      *magnitude = n.i < 0 ? 0 - static_cast<uint64_t>(n.i) : static_cast<uint64_t>(n.i);
      break;
    case Num::kUInt:
      *negative = false;
      *magnitude = n.u;
      break;
    case Num::kCy: {
      int64_t q = n.i / 10000;
      int64_t rem = n.i % 10000;
      int64_t abs_rem = rem < 0 ? -rem : rem;
      if (abs_rem > 5000 || (abs_rem == 5000 && (q % 2) != 0)) q += rem < 0 ? -1 : 1;
      *negative = q < 0;
      *magnitude = q < 0 ? 0 - static_cast<uint64_t>(q) : static_cast<uint64_t>(q);
      break;
    }
    case Num::kReal: {
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      double x = BankersRound(n.d);
      if (x >= 18446744073709551616.0 || x < -9223372036854775808.0) return DISP_E_OVERFLOW;
      *negative = x < 0;
      *magnitude = x < 0 ? static_cast<uint64_t>(-x) : static_cast<uint64_t>(x);
      break;
    }
  }
  if (*negative) {
    if (*magnitude == 0) {
      *negative = false;
    } else if (*magnitude > 0 - static_cast<uint64_t>(r.lo)) {
      return DISP_E_OVERFLOW;
    }
  } else if (*magnitude > r.hi) {
    return DISP_E_OVERFLOW;
  }
  return S_OK;
}

void StoreInt(VARTYPE vt, bool negative, uint64_t magnitude, VARIANT* out) {
  uint64_t bits = negative ? 0 - magnitude : magnitude;
  out->vt = vt;
  switch (vt) {
    case VT_I1:
      out->cVal = static_cast<CHAR>(bits);
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(bits);
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(bits);
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(bits);
      break;
    case VT_I4:
      out->lVal = static_cast<LONG>(bits);
      break;
    case VT_INT:
      out->intVal = static_cast<INT>(bits);
      break;
    case VT_UI4:
      out->ulVal = static_cast<ULONG>(bits);
      break;
    case VT_UINT:
      out->uintVal = static_cast<UINT>(bits);
      break;
    case VT_I8:
      out->llVal = static_cast<LONGLONG>(bits);
      break;
    case VT_UI8:
      out->ullVal = bits;
      break;
    default:
      break;
  }
}

HRESULT CyFromNum(const Num& n, int64_t* out) {
  constexpr int64_t kMaxWhole = std::numeric_limits<int64_t>::max() / 10000;
  switch (n.kind) {
    case Num::kCy:
      *out = n.i;
      return S_OK;
    case Num::kBool:
      *out = n.b ? -10000 : 0;
      return S_OK;
    case Num::kInt:
      if (n.i > kMaxWhole || n.i < -kMaxWhole) return DISP_E_OVERFLOW;
      *out = n.i * 10000;
      return S_OK;
    case Num::kUInt:
      if (n.u > static_cast<uint64_t>(kMaxWhole)) return DISP_E_OVERFLOW;
      *out = static_cast<int64_t>(n.u) * 10000;
      return S_OK;
    case Num::kReal: {
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      double x = BankersRound(n.d * 10000.0);
      if (x >= 9223372036854775808.0 || x < -9223372036854775808.0) return DISP_E_OVERFLOW;
      *out = static_cast<int64_t>(x);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

std::u16string CyToText(int64_t scaled) {
  bool negative = scaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : scaled;
  std::string text = std::to_string(magnitude / 10000);
  unsigned frac = static_cast<unsigned>(magnitude % 10000);
  if (frac != 0) {
    char digits[6];
    std::snprintf(digits, sizeof digits, ".%04u", frac);
    std::string f(digits);
    while (f.back() == '0') f.pop_back();
    text += f;
  }
  return Widen((negative ? "-" : "") + text);
}

HRESULT TextOf(const VARIANT& v, USHORT flags, std::u16string* out) {
  switch (v.vt) {
    case VT_EMPTY:
      out->clear();
      return S_OK;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        *out = v.boolVal ? u"True" : u"False";
      } else {
        *out = v.boolVal ? u"-1" : u"0";
      }
      return S_OK;
    case VT_R4:
      *out = plat::NumberToText(v.fltVal, 7);
      return S_OK;
    case VT_R8:
      *out = plat::NumberToText(v.dblVal);
      return S_OK;
    case VT_CY:
      *out = CyToText(v.cyVal.int64);
      return S_OK;
    case VT_DATE: {
      plat::DateParts parts;
      if (!plat::PartsFromDate(v.date, &parts)) return DISP_E_OVERFLOW;
      *out = plat::DateToText(v.date);
      return S_OK;
    }
    default: {
      Num n;
      HRESULT hr = NumFromValue(v, VT_I8, &n);
      if (FAILED(hr)) return hr;
      if (n.kind == Num::kInt) {
        *out = Widen(std::to_string(n.i));
      } else if (n.kind == Num::kUInt) {
        *out = Widen(std::to_string(n.u));
      } else {
        return DISP_E_TYPEMISMATCH;
      }
      return S_OK;
    }
  }
}

// Asks an object for its default value (DISPID_VALUE), as conversions of objects do.
HRESULT DefaultValueOf(const VARIANT& v, VARIANT* value) {
  plat::CComPtr<IDispatch> disp;
  if (v.vt == VT_DISPATCH) {
    disp = v.pdispVal;
  } else if (v.punkVal) {
    disp = plat::ComQuery<IDispatch>(v.punkVal);
  }
  if (!disp) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(value);
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                            &none, value, nullptr, nullptr);
  if (FAILED(hr)) {
    VariantClear(value);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

HRESULT Convert(const VARIANT& in, USHORT flags, VARTYPE vt, VARIANT* out, int depth);

HRESULT ConvertObject(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  if (IsObjectType(vt)) {
    IUnknown* p = v.punkVal;
    out->vt = vt;
    out->punkVal = nullptr;
    if (!p) return S_OK;
    // The target interface is asked for, not assumed.
    return p->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                             reinterpret_cast<void**>(&out->punkVal)) == S_OK
               ? S_OK
               : DISP_E_TYPEMISMATCH;
  }
  if ((flags & VARIANT_NOVALUEPROP) || depth > 0) return DISP_E_TYPEMISMATCH;
  plat::CComVariant value;
  HRESULT hr = DefaultValueOf(v, &value);
  if (FAILED(hr)) return hr;
  return Convert(value, flags, vt, out, depth + 1);
}

// Converts a by-value variant into *out (uninitialised); on failure *out owns nothing.
HRESULT Convert(const VARIANT& in, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  VariantInit(out);
  if (vt == VT_EMPTY) return S_OK;
  if (in.vt == vt || vt == VT_VARIANT) return VariantCopy(out, &in);
  if ((in.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL || in.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (in.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (IsObjectType(in.vt)) return ConvertObject(in, flags, vt, out, depth);
  if (IsObjectType(vt)) return DISP_E_TYPEMISMATCH;

  if (vt == VT_BSTR) {
    std::u16string text;
    HRESULT hr = TextOf(in, flags, &text);
    if (FAILED(hr)) return hr;
    out->bstrVal = AllocBstr(text);
    if (!out->bstrVal) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
  }

  Num n;
  HRESULT hr = NumFromValue(in, vt, &n);
  if (FAILED(hr)) return hr;
  IntRange range;
  if (IntRangeOf(vt, &range)) {
    bool negative = false;
    uint64_t magnitude = 0;
    hr = IntFromNum(n, range, &negative, &magnitude);
    if (FAILED(hr)) return hr;
    StoreInt(vt, negative, magnitude, out);
    return S_OK;
  }
  switch (vt) {
    case VT_R4: {
      double d = AsDouble(n);
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8:
      out->dblVal = AsDouble(n);
      break;
    case VT_DATE: {
      double d = AsDouble(n);
      if (!(d >= kMinDate && d < kMaxDateExclusive)) return DISP_E_OVERFLOW;
      out->date = d;
      break;
    }
    case VT_CY:
      hr = CyFromNum(n, &out->cyVal.int64);
      if (FAILED(hr)) return hr;
      break;
    case VT_BOOL:
      out->boolVal = IsTrue(n) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  out->vt = vt;
  return S_OK;
}

// Reads 1 to max_digits decimal digits.
bool ReadDigits(std::u16string_view& s, int max_digits, int* value) {
  int n = 0;
  int v = 0;
  while (n < max_digits && !s.empty() && s[0] >= u'0' && s[0] <= u'9') {
    v = v * 10 + (s[0] - u'0');
    s.remove_prefix(1);
    ++n;
  }
  if (n == 0) return false;
  *value = v;
  return true;
}

bool ReadTime(std::u16string_view& s, int* h, int* mi, int* sec) {
  *sec = 0;
  if (!ReadDigits(s, 2, h) || s.empty() || s[0] != u':') return false;
  s.remove_prefix(1);
  if (!ReadDigits(s, 2, mi)) return false;
  if (!s.empty() && s[0] == u':') {
    s.remove_prefix(1);
    if (!ReadDigits(s, 2, sec)) return false;
  }
  return true;
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (v->vt < VT_BSTR) {  // the common scalars own nothing and are all valid
    v->vt = VT_EMPTY;
    v->llVal = 0;
    return S_OK;
  }
  if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt & VT_BYREF) {
    // A reference owns nothing.
  } else if (v->vt & VT_ARRAY) {
    HRESULT hr = SafeArrayDestroy(v->parray);
    if (FAILED(hr)) return hr;
  } else if (v->vt == VT_BSTR) {
    SysFreeString(v->bstrVal);
  } else if (IsObjectType(v->vt)) {
    if (v->punkVal) v->punkVal->Release();
  }
  v->vt = VT_EMPTY;
  v->llVal = 0;
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (IsObjectType(src->vt) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT view;
  HRESULT hr = Deref(*src, &view);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  VariantInit(&copy);
  hr = VariantCopy(&copy, &view);
  if (FAILED(hr)) return hr;
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  if (vt != VT_VARIANT && !IsValidType(vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  HRESULT hr = Deref(*src, &view);
  if (FAILED(hr)) return hr;
  // Convert into a temporary first: dest may be src, and stays unchanged on failure.
  VARIANT result;
  hr = Convert(view, flags, vt, &result, 0);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

HRESULT VarBstrFromDate(DATE value, LCID, ULONG flags, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  plat::DateParts parts;
  if (!plat::PartsFromDate(value, &parts)) return E_INVALIDARG;
  *out = AllocBstr(plat::DateToText(value, flags));
  return *out ? S_OK : E_OUTOFMEMORY;
}

namespace plat {

std::u16string NumberToText(double value, int digits) {
  if (value == 0) return u"0";  // also for -0
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  // to_chars ignores the process locale; its general form is printf's "%.*g".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (ec != std::errc()) return u"";
  std::u16string text(buf, end);
  for (auto& c : text) {
    if (c == u'e') c = u'E';
  }
  return text;
}

HRESULT TextToNumber(std::u16string_view text, double* value) {
  if (!value) return E_POINTER;
  text = Trim(text);
  // Check the whole grammar first: from_chars alone would stop early or accept "inf".
  std::string ascii;
  size_t i = 0;
  auto digits = [&] {
    size_t n = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      ascii += static_cast<char>(text[i++]);
      ++n;
    }
    return n;
  };
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  size_t int_start = ascii.size();
  size_t int_digits = digits();
  std::string int_part = ascii.substr(int_start);
  size_t frac_digits = 0;
  std::string frac_part;
  if (i < text.size() && text[i] == u'.') {
    ascii += '.';
    ++i;
    size_t start = ascii.size();
    frac_digits = digits();
    frac_part = ascii.substr(start);
  }
  if (int_digits + frac_digits == 0) return DISP_E_TYPEMISMATCH;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
      exp_negative = text[i] == u'-';
      ascii += static_cast<char>(text[i++]);
    }
    size_t start = ascii.size();
    if (digits() == 0) return DISP_E_TYPEMISMATCH;
    for (char c : ascii.substr(start))
      exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1 << 30);
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return DISP_E_TYPEMISMATCH;
  double d = 0;
  auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
  if (ec == std::errc::result_out_of_range) {
    // Decide between too large (an error) and too small (zero) from the decimal exponent.
    size_t lead = int_part.find_first_not_of('0');
    int64_t magnitude;
    if (lead != std::string::npos) {
      magnitude = static_cast<int64_t>(int_part.size() - lead) - 1 + exponent;
    } else {
      size_t first = frac_part.find_first_not_of('0');
      magnitude = first == std::string::npos ? -1 : -static_cast<int64_t>(first) - 1 + exponent;
    }
    if (magnitude > 0) return DISP_E_OVERFLOW;
    d = 0;
  } else if (ec != std::errc() || ptr != ascii.data() + ascii.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  *value = negative ? -d : d;
  return S_OK;
}

bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out) {
  if (year < 100 || year > 9999 || !support::IsValidDate(year, month, day) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  int64_t days = support::DateDayFromCivil(year, month, day);
  double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the day counts down while the time of day still counts up.
  *out = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

bool PartsFromDate(DATE value, DateParts* out) {
  if (!(value >= kMinDate && value < kMaxDateExclusive)) return false;
  double whole = std::trunc(value);
  int64_t day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  const support::CivilDate civil = support::CivilFromDateDay(day);
  out->year = civil.year;
  out->month = civil.month;
  out->day = civil.day;
  out->hour = static_cast<int>(seconds / 3600);
  out->minute = static_cast<int>(seconds / 60 % 60);
  out->second = static_cast<int>(seconds % 60);
  return out->year <= 9999;
}

std::u16string DateToText(DATE value, ULONG flags) {
  DateParts p;
  if (!PartsFromDate(value, &p)) return u"";
  char buf[32];
  bool time_only = (flags & VAR_TIMEVALUEONLY) != 0;
  bool with_time =
      !(flags & VAR_DATEVALUEONLY) && (time_only || p.hour != 0 || p.minute != 0 || p.second != 0);
  std::string text;
  if (!time_only) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    text = buf;
  }
  if (with_time) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  return Widen(text);
}

HRESULT TextToDate(std::u16string_view text, DATE* value) {
  if (!value) return E_POINTER;
  std::u16string_view s = Trim(text);
  int y = 1899, m = 12, d = 30, h = 0, mi = 0, sec = 0;
  std::u16string_view probe = s;
  int first = 0;
  bool time_only = ReadDigits(probe, 2, &first) && !probe.empty() && probe[0] == u':';
  if (time_only) {
    if (!ReadTime(s, &h, &mi, &sec)) return DISP_E_TYPEMISMATCH;
  } else {
    if (!ReadDigits(s, 4, &y) || s.empty()) return DISP_E_TYPEMISMATCH;
    char16_t sep = s[0];
    if (sep != u'-' && sep != u'/' && sep != u'.') return DISP_E_TYPEMISMATCH;
    s.remove_prefix(1);
    if (!ReadDigits(s, 2, &m) || s.empty() || s[0] != sep) return DISP_E_TYPEMISMATCH;
    s.remove_prefix(1);
    if (!ReadDigits(s, 2, &d)) return DISP_E_TYPEMISMATCH;
    if (!s.empty() && (s[0] == u' ' || s[0] == u'T')) {
      s.remove_prefix(1);
      while (!s.empty() && s[0] == u' ') s.remove_prefix(1);
      if (!ReadTime(s, &h, &mi, &sec)) return DISP_E_TYPEMISMATCH;
    }
  }
  if (!s.empty()) return DISP_E_TYPEMISMATCH;
  if (time_only) {
    if (h > 23 || mi > 59 || sec > 59) return DISP_E_TYPEMISMATCH;
    *value = (h * 3600 + mi * 60 + sec) / 86400.0;
    return S_OK;
  }
  return DateFromParts(y, m, d, h, mi, sec, value) ? S_OK : DISP_E_TYPEMISMATCH;
}

CComVariant::CComVariant(IDispatch* p) : CComVariant(Typed{VT_DISPATCH}) {
  pdispVal = p;
  if (p) p->AddRef();
}

CComVariant::CComVariant(IUnknown* p) : CComVariant(Typed{VT_UNKNOWN}) {
  punkVal = p;
  if (p) p->AddRef();
}

HRESULT CComVariant::Attach(VARIANT* src) {
  if (!src) return E_INVALIDARG;
  HRESULT hr = Clear();
  if (FAILED(hr)) return hr;
  *static_cast<VARIANT*>(this) = *src;
  src->vt = VT_EMPTY;
  return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest) {
  if (!dest) return E_POINTER;
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  *dest = *static_cast<VARIANT*>(this);
  vt = VT_EMPTY;
  return S_OK;
}

HRESULT CComVariant::ChangeType(VARTYPE type, const VARIANT* src) {
  return VariantChangeType(this, src ? src : this, 0, type);
}

}  // namespace plat

namespace plat {

size_t ScalarValueSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return sizeof(void*);
  }
}

}  // namespace plat
