// The operators of the grid's attribute expressions over VARIANTs. Left is the running
// result, right the operand. Integers wrap around in unsigned arithmetic, so no operation
// has undefined behaviour, and division by zero (or by a real within 1e-15 of zero) gives
// the empty value.
#include "grid/expr/grid_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/variant_type.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;

enum class Arith { kAdd, kSubtract, kMultiply, kDivide };

bool IsNumber(const VARIANT& v) { return v.vt == VT_I4 || v.vt == VT_R8; }

int32_t WrapI32(Arith op, int32_t a, int32_t b, bool* empty) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case Arith::kAdd:
      return static_cast<int32_t>(ua + ub);
    case Arith::kSubtract:
      return static_cast<int32_t>(ua - ub);
    case Arith::kMultiply:
      return static_cast<int32_t>(ua * ub);
    case Arith::kDivide:
      if (b == 0) {
        *empty = true;
        return 0;
      }
      // The smallest value divided by -1 wraps to itself instead of trapping.
      if (b == -1) return static_cast<int32_t>(0u - ua);
      return a / b;
  }
  return 0;
}

int64_t WrapI64(Arith op, int64_t a, int64_t b, bool* empty) {
  const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  switch (op) {
    case Arith::kAdd:
      return static_cast<int64_t>(ua + ub);
    case Arith::kSubtract:
      return static_cast<int64_t>(ua - ub);
    case Arith::kMultiply:
      return static_cast<int64_t>(ua * ub);
    case Arith::kDivide:
      if (b == 0 || a == 0) {
        *empty = true;
        return 0;
      }
      if (b == -1) return static_cast<int64_t>(0u - ua);
      return a / b;
  }
  return 0;
}

bool NearZero(double d) { return d > -kZeroDivisor && d < kZeroDivisor; }

double RealOp(Arith op, double a, double b, bool* empty) {
  switch (op) {
    case Arith::kAdd:
      return a + b;
    case Arith::kSubtract:
      return a - b;
    case Arith::kMultiply:
      return a * b;
    case Arith::kDivide:
      if (NearZero(b)) {
        *empty = true;
        return 0;
      }
      return a / b;
  }
  return 0;
}

void SetI4(VARIANT* out, int32_t v) {
  ClearVariant(out);
  out->vt = VT_I4;
  out->lVal = v;
}
void SetR8(VARIANT* out, double v) {
  ClearVariant(out);
  out->vt = VT_R8;
  out->dblVal = v;
}

// VT_I2 as VT_I4 and VT_R4 as VT_R8.
CComVariant Widen(const VARIANT& v) {
  CComVariant w(v);
  if (w.vt == VT_I2) {
    const LONG i = w.iVal;
    w = CComVariant(i);
  } else if (w.vt == VT_R4) {
    const double d = w.fltVal;
    w = CComVariant(d);
  }
  return w;
}

bool HasPoint(const VARIANT& v) {
  return v.vt == VT_BSTR && plat::BstrView(v.bstrVal).find(u'.') != std::u16string_view::npos;
}

// A text as a number: a real when it holds ".", else a 32-bit integer.
bool TextToNumberValue(CComVariant* v) {
  if (HasPoint(*v)) return SUCCEEDED(ChangeVariantType(v, VT_R8));
  return VariantChangeTypeI8(v, VT_I4) == 0;
}

// Converts the operand that is not a number towards the number's type.
bool ConvertTowards(CComVariant* v, VARTYPE type) {
  if (v->vt == VT_BSTR) return TextToNumberValue(v);
  return SUCCEEDED(ChangeVariantType(v, type));
}

void NumberOp(Arith op, const VARIANT& a, const VARIANT& b, VARIANT* out) {
  bool empty = false;
  if (a.vt == VT_I4 && b.vt == VT_I4) {
    const int32_t r = WrapI32(op, a.lVal, b.lVal, &empty);
    if (!empty) SetI4(out, r);
    return;
  }
  const double x = a.vt == VT_I4 ? a.lVal : a.dblVal;
  const double y = b.vt == VT_I4 ? b.lVal : b.dblVal;
  const double r = RealOp(op, x, y, &empty);
  if (!empty) SetR8(out, r);
}

// Negation of a right operand when the left is empty.
void Negate(CComVariant right, VARIANT* out) {
  if (right.vt == VT_BSTR && !TextToNumberValue(&right)) return;
  if (right.vt == VT_I4) {
    SetI4(out, static_cast<int32_t>(0u - static_cast<uint32_t>(right.lVal)));
  } else if (right.vt == VT_R8) {
    SetR8(out, -right.dblVal);
  }
}

bool ToI8Operand(CComVariant* v) {
  if (v->vt == VT_I8 || v->vt == VT_R8) return true;
  if (v->vt == VT_BSTR && HasPoint(*v)) return SUCCEEDED(ChangeVariantType(v, VT_R8));
  return VariantChangeTypeI8(v, VT_I8) == 0;
}

void WideOp(Arith op, CComVariant a, CComVariant b, VARIANT* out) {
  if (!ToI8Operand(&a) || !ToI8Operand(&b)) return;
  bool empty = false;
  if (a.vt == VT_R8 || b.vt == VT_R8) {
    const double x = a.vt == VT_R8 ? a.dblVal : static_cast<double>(a.llVal);
    const double y = b.vt == VT_R8 ? b.dblVal : static_cast<double>(b.llVal);
    if (op == Arith::kDivide && NearZero(x)) return;
    const double r = RealOp(op, x, y, &empty);
    if (!empty) SetR8(out, r);
    return;
  }
  const int64_t r = WrapI64(op, a.llVal, b.llVal, &empty);
  if (!empty) VariantAssignI8(out, r);
}

void Arithmetic(Arith op, const VARIANT& left_in, const VARIANT& right_in, VARIANT* out) {
  ClearVariant(out);
  if (IsNumber(left_in) && IsNumber(right_in)) {  // the common case, without copies
    NumberOp(op, left_in, right_in, out);
    return;
  }
  CComVariant left = Widen(left_in), right = Widen(right_in);
  const bool additive = op == Arith::kAdd || op == Arith::kSubtract;
  if (left.vt == VT_EMPTY) {
    if (op == Arith::kAdd) CopyVariant(out, &right);
    if (op == Arith::kSubtract) Negate(right, out);
    return;
  }
  if (right.vt == VT_EMPTY) {
    if (additive) CopyVariant(out, &left);
    return;
  }
  if (left.vt == VT_I8 || right.vt == VT_I8) {
    WideOp(op, left, right, out);
    return;
  }
  if (IsNumber(left) && IsNumber(right)) {
    NumberOp(op, left, right, out);
    return;
  }
  if (IsNumber(left) || IsNumber(right)) {
    CComVariant& other = IsNumber(left) ? right : left;
    const VARTYPE type = IsNumber(left) ? left.vt : right.vt;
    if (!ConvertTowards(&other, type)) {
      if (!additive) return;
      other = CComVariant(LONG{0});  // counts as 0
    }
    NumberOp(op, left, right, out);
    return;
  }
  // Neither is a number: both as reals.
  const bool l = SUCCEEDED(ChangeVariantType(&left, VT_R8));
  const bool r = SUCCEEDED(ChangeVariantType(&right, VT_R8));
  if (l && r) {
    NumberOp(op, left, right, out);
  } else if (additive && l) {
    CopyVariant(out, &left);
  } else if (additive && r) {
    if (op == Arith::kAdd) {
      CopyVariant(out, &right);
    } else {
      SetR8(out, -right.dblVal);
    }
  }
}

bool ToText(CComVariant* v) {
  if (v->vt == VT_BSTR) return true;
  if (v->vt == VT_I8) return VariantChangeTypeI8(v, VT_BSTR) == 0;
  return SUCCEEDED(ChangeVariantType(v, VT_BSTR));
}

bool IsPlainNumber(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8; }

double AsDouble(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_R4:
      return v.fltVal;
    case VT_R8:
      return v.dblVal;
    default:
      return 0;
  }
}

}  // namespace

void ClearVariantHeld(VARIANT* v) {
  if (!v) return;
  switch (v->vt) {
    // Values that hold nothing to free are emptied in place (64-bit integers zeroed).
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      v->vt = VT_EMPTY;
      return;
    default:
      break;
  }
  const VARTYPE base = v->vt & ~VT_BYREF;
  if (base == VT_I8 || base == VT_UI8) {
    v->vt = VT_EMPTY;
    v->llVal = 0;
    return;
  }
  VariantClear(v);
}

HRESULT CopyVariant(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_POINTER;
  if (dest->vt == VT_I8) ClearVariant(dest);
  const VARTYPE base = src->vt & ~VT_BYREF;
  if (base == VT_I8 || base == VT_UI8) {
    VariantClear(dest);
    dest->vt = src->vt;
    dest->llVal = src->llVal;  // the value, or the pointer of a by-reference form
    return S_OK;
  }
  return VariantCopy(dest, src);
}

HRESULT CopyVariantOrError(VARIANT* dest, const VARIANT* src) {
  HRESULT hr = CopyVariant(dest, src);
  if (FAILED(hr)) {
    VariantClear(dest);
    dest->vt = VT_ERROR;
    dest->scode = hr;
  }
  return hr;
}

int VariantChangeTypeI8(VARIANT* v, VARTYPE target) {
  if (!v) return 1;
  if (v->vt == VT_I8) {
    const int64_t value = v->llVal;
    switch (target) {
      case VT_I8:
        return 0;
      case VT_I4:
        v->vt = VT_I4;
        v->lVal = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
        return 0;
      case VT_R8:
        v->vt = VT_R8;
        v->dblVal = static_cast<double>(value);
        return 0;
      case VT_BSTR: {
        const std::string digits = std::to_string(value);
        v->vt = VT_BSTR;
        v->bstrVal = plat::AllocBstr(std::u16string(digits.begin(), digits.end()));
        return 0;
      }
      default:
        return 1;
    }
  }
  if (target == VT_I8) {
    int64_t value = 0;
    switch (v->vt) {
      case VT_I4:
        value = v->lVal;
        break;
      case VT_R8: {
        const double d = std::trunc(v->dblVal);
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 1;
        value = static_cast<int64_t>(d);
        break;
      }
      case VT_BSTR: {
        std::u16string_view text = plat::BstrView(v->bstrVal);
        std::string narrow;
        for (char16_t c : text) {
          if (c > 0x7F) return 1;
          narrow += static_cast<char>(c);
        }
        size_t at = 0;
        while (at < narrow.size() && (narrow[at] == ' ' || narrow[at] == '\t')) ++at;
        if (at < narrow.size() && narrow[at] == '+') ++at;
        auto [end, ec] = std::from_chars(narrow.data() + at, narrow.data() + narrow.size(), value);
        if (ec != std::errc()) return 1;
        while (end < narrow.data() + narrow.size() && (*end == ' ' || *end == '\t')) ++end;
        if (end != narrow.data() + narrow.size()) return 1;
        break;
      }
      default:
        return 1;
    }
    VariantClear(v);
    v->vt = VT_I8;
    v->llVal = value;
    return 0;
  }
  CComVariant copy(*v);
  return FAILED(VariantChangeType(v, &copy, 0, target)) ? 1 : 0;
}

void VariantAssignI8(VARIANT* v, int64_t value) {
  if (v->vt != VT_I8) VariantClear(v);
  v->vt = VT_I8;
  v->llVal = value;
}

void AddValues(const VARIANT& l, const VARIANT& r, VARIANT* out) {
  Arithmetic(Arith::kAdd, l, r, out);
}
void SubtractValues(const VARIANT& l, const VARIANT& r, VARIANT* out) {
  Arithmetic(Arith::kSubtract, l, r, out);
}
void MultiplyValues(const VARIANT& l, const VARIANT& r, VARIANT* out) {
  Arithmetic(Arith::kMultiply, l, r, out);
}
void DivideValues(const VARIANT& l, const VARIANT& r, VARIANT* out) {
  Arithmetic(Arith::kDivide, l, r, out);
}

bool CombineIntegerArithmetic(short op, VARIANT* left, const VARIANT& right) {
  Arith arith;
  switch (op) {
    case kOpAdd:
      arith = Arith::kAdd;
      break;
    case kOpSubtract:
      arith = Arith::kSubtract;
      break;
    case kOpMultiply:
      arith = Arith::kMultiply;
      break;
    default:
      return false;
  }
  bool empty = false;
  left->lVal = WrapI32(arith, left->lVal, right.lVal, &empty);
  return true;
}

void ConcatValues(const VARIANT& left, const VARIANT& right, VARIANT* out) {
  VariantClear(out);
  CComVariant l(left), r(right);
  std::u16string text;
  if (ToText(&l)) text = plat::BstrView(l.bstrVal);
  if (ToText(&r)) text += plat::BstrView(r.bstrVal);
  out->vt = VT_BSTR;
  out->bstrVal = plat::AllocBstr(text);
}

int CompareValues(const VARIANT& left, const VARIANT& right, int op) {
  if (left.vt == VT_BSTR || right.vt == VT_BSTR) {
    CComVariant a(left), b(right);
    if (!ToText(&a) || !ToText(&b)) return 0;
    const int c = plat::BstrView(a.bstrVal).compare(plat::BstrView(b.bstrVal));
    return Ordered(c, 0, op);
  }
  if (left.vt == VT_I8 || right.vt == VT_I8) {
    auto integral = [](const VARIANT& v, int64_t* out) {
      switch (v.vt) {
        case VT_I8:
          *out = v.llVal;
          return true;
        case VT_I4:
          *out = v.lVal;
          return true;
        case VT_I2:
          *out = v.iVal;
          return true;
        default:
          return false;
      }
    };
    int64_t a = 0, b = 0;
    if (integral(left, &a) && integral(right, &b)) return Ordered(a, b, op);
    if (!(IsPlainNumber(left.vt) || left.vt == VT_I8) ||
        !(IsPlainNumber(right.vt) || right.vt == VT_I8)) {
      return 0;
    }
    const long double x = left.vt == VT_I8 ? static_cast<long double>(left.llVal) : AsDouble(left);
    const long double y =
        right.vt == VT_I8 ? static_cast<long double>(right.llVal) : AsDouble(right);
    return Ordered(x, y, op);
  }
  if (!IsPlainNumber(left.vt) || !IsPlainNumber(right.vt)) return 0;
  return Ordered(AsDouble(left), AsDouble(right), op);
}

int LogicValues(const VARIANT& left, const VARIANT& right, int op) {
  auto as_int = [](const VARIANT& v) -> int32_t {
    if (v.vt == VT_BSTR) {
      const std::u16string_view text = plat::BstrView(v.bstrVal);
      if (support::EqualNoCaseAscii(text, u"true")) return 1;
      if (support::EqualNoCaseAscii(text, u"false")) return 0;
    }
    if (v.vt == VT_I4) return v.lVal;
    CComVariant copy(v);
    if (VariantChangeTypeI8(&copy, VT_I4) != 0) return 0;
    return copy.lVal;
  };
  const int32_t a = as_int(left), b = as_int(right);
  if (op == kOpAnd) return a != 0 && b != 0;
  if (op == kOpOr) return a != 0 || b != 0;
  return 0;
}

int32_t LeadingInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= 0x09 && text[i] <= 0x0D))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // saturates below
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double LeadingDouble(std::u16string_view text) {
  // What the ANSI form of the text holds, at most 127 bytes, read locale-free.
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F || narrow.size() >= 127) break;
    narrow += static_cast<char>(c);
  }
  size_t at = 0;
  while (at < narrow.size() && (narrow[at] == ' ' || (narrow[at] >= 0x09 && narrow[at] <= 0x0D)))
    ++at;
  if (at < narrow.size() && narrow[at] == '+') ++at;
  double value = 0;
  auto [end, ec] = std::from_chars(narrow.data() + at, narrow.data() + narrow.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Past the double range the C run-time gives an infinity (a huge exponent) or zero (a
    // tiny one), with the sign of the text.
    const bool negative = at < narrow.size() && narrow[at] == '-';
    const std::string_view rest(narrow.data() + at, static_cast<size_t>(end - narrow.data()) - at);
    const bool tiny =
        rest.find("e-") != std::string_view::npos || rest.find("E-") != std::string_view::npos;
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return ec == std::errc() ? value : 0.0;
}
