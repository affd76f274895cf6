// The report's value conversions and expression operators.
#include "report/engine/rep_variant.h"

#include <cmath>
#include <limits>

#include "common/variant_type.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"

namespace {

enum class Kind { kEmpty, kI4, kI8, kR8, kText, kOther };

Kind KindOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return Kind::kEmpty;
    case VT_I4:
    case VT_I2:
      return Kind::kI4;
    case VT_I8:
      return Kind::kI8;
    case VT_R8:
    case VT_R4:
      return Kind::kR8;
    case VT_BSTR:
      return Kind::kText;
    default:
      return Kind::kOther;
  }
}

bool IsNumeric(Kind k) { return k == Kind::kI4 || k == Kind::kR8; }

std::u16string_view TextOf(const VARIANT& v) {
  return v.vt == VT_BSTR ? plat::BstrView(v.bstrVal) : std::u16string_view();
}

bool HasPoint(const VARIANT& v) { return TextOf(v).find(u'.') != std::u16string_view::npos; }

// A number of one of the three arithmetic kinds.
struct Num {
  Kind kind = Kind::kEmpty;
  LONGLONG i = 0;
  double r = 0;
  double Real() const { return kind == Kind::kR8 ? r : static_cast<double>(i); }
};

bool To(const VARIANT& v, Kind target, Num* out) {
  out->kind = target;
  // The numbers that need no conversion.
  switch (v.vt) {
    case VT_I4:
    case VT_I2: {
      const LONG n = v.vt == VT_I4 ? v.lVal : v.iVal;
      if (target == Kind::kR8) {
        out->r = n;
      } else {
        out->i = n;
      }
      return true;
    }
    case VT_R8:
    case VT_R4:
      if (target == Kind::kR8) {
        out->r = v.vt == VT_R8 ? v.dblVal : v.fltVal;
        return true;
      }
      break;
    case VT_I8:
      if (target == Kind::kI8) {
        out->i = v.llVal;
        return true;
      }
      break;
    default:
      break;
  }
  if (target == Kind::kI8) {
    CRepVariant c(v);
    if (c.ChangeType(VT_I8) != S_OK) return false;
    out->i = c.llVal;
    return true;
  }
  if (v.vt == VT_I8) {
    if (target == Kind::kR8) {
      out->r = static_cast<double>(v.llVal);
      return true;
    }
    return false;
  }
  plat::CComVariant c(v);
  if (FAILED(ChangeVariantType(&c, target == Kind::kI4 ? VT_I4 : VT_R8))) return false;
  if (target == Kind::kI4) {
    out->i = c.lVal;
  } else {
    out->r = c.dblVal;
  }
  return true;
}

// The kind a side takes beside the other side's kind, for arithmetic.
Kind TargetBeside(const VARIANT& v, Kind own, Kind other) {
  if (own == Kind::kI4 || own == Kind::kR8 || own == Kind::kI8) {
    if (own == Kind::kI4 && other == Kind::kI8) return Kind::kI8;
    return own;
  }
  if (other == Kind::kI8) return own == Kind::kText && !HasPoint(v) ? Kind::kI8 : Kind::kR8;
  if (other == Kind::kI4) return own == Kind::kText && HasPoint(v) ? Kind::kR8 : Kind::kI4;
  return Kind::kR8;
}

void Store(const Num& n, CRepVariant* out) {
  out->Clear();
  if (n.kind == Kind::kR8) {
    *out = CRepVariant(n.r);
  } else if (n.kind == Kind::kI4 && n.i >= INT32_MIN && n.i <= INT32_MAX) {
    *out = CRepVariant(static_cast<LONG>(n.i));
  } else {
    // A 32-bit result that overflows widens to 64 bits rather than wrapping.
    *out = CRepVariant(static_cast<LONGLONG>(n.i));
  }
}

using Arith = RepArith;

// Both sides as numbers of one kind: false when either failed (with which in *failed).
bool Promote(const VARIANT& a, const VARIANT& b, Num* x, Num* y, bool* a_ok, bool* b_ok) {
  const Kind ka = KindOf(a), kb = KindOf(b);
  Kind ta = TargetBeside(a, ka, kb);
  Kind tb = TargetBeside(b, kb, ka);
  if (!IsNumeric(ka) && ka != Kind::kI8 && !IsNumeric(kb) && kb != Kind::kI8) ta = tb = Kind::kR8;
  *a_ok = To(a, ta, x);
  *b_ok = To(b, tb, y);
  return *a_ok && *b_ok;
}

void Compute(Arith op, Num x, Num y, CRepVariant* out) {
  out->Clear();
  const bool real = x.kind == Kind::kR8 || y.kind == Kind::kR8;
  if (real) {
    double r = 0;
    if (RepRealArith(op, x.Real(), y.Real(), &r)) *out = CRepVariant(r);
    return;
  }
  const bool wide = x.kind == Kind::kI8 || y.kind == Kind::kI8;
  Num n;
  n.kind = wide ? Kind::kI8 : Kind::kI4;
  LONGLONG r = 0;
  const RepIntResult result = RepIntArith(op, x.i, y.i, &r);
  if (result == RepIntResult::kEmpty) return;
  // Beyond 64 bits the result is a real.
  if (result == RepIntResult::kOverflow) {
    Compute(op, Num{Kind::kR8, 0, x.Real()}, Num{Kind::kR8, 0, y.Real()}, out);
    return;
  }
  n.i = r;
  Store(n, out);
}

void Negate(const VARIANT& v, CRepVariant* out) {
  out->Clear();
  const Kind k = KindOf(v);
  Num n;
  bool ok = false;
  if (k == Kind::kI4 || k == Kind::kR8 || k == Kind::kI8) {
    ok = To(v, k, &n);
  } else if (k == Kind::kText) {
    ok = To(v, HasPoint(v) ? Kind::kR8 : Kind::kI4, &n);
  }
  if (!ok) return;
  Compute(Arith::kSub, Num{n.kind == Kind::kR8 ? Kind::kR8 : n.kind, 0, 0}, n, out);
}

void AddOrSubtract(const VARIANT& a, const VARIANT& b, bool subtract, CRepVariant* out) {
  out->Clear();
  const Kind ka = KindOf(a), kb = KindOf(b);
  if (ka == Kind::kEmpty) {
    if (subtract) {
      Negate(b, out);
    } else {
      out->Copy(&b);
    }
    return;
  }
  if (kb == Kind::kEmpty) {
    out->Copy(&a);
    return;
  }
  Num x, y;
  bool a_ok = false, b_ok = false;
  if (Promote(a, b, &x, &y, &a_ok, &b_ok)) {
    Compute(subtract ? Arith::kSub : Arith::kAdd, x, y, out);
    return;
  }
  // One side did not convert: the other one stands (negated as a right operand of "-").
  if (a_ok) {
    Store(x, out);
  } else if (b_ok) {
    if (subtract) {
      Compute(Arith::kSub, Num{y.kind, 0, 0}, y, out);
    } else {
      Store(y, out);
    }
  }
}

void MulOrDiv(const VARIANT& a, const VARIANT& b, Arith op, CRepVariant* out) {
  out->Clear();
  if (KindOf(a) == Kind::kEmpty || KindOf(b) == Kind::kEmpty) return;
  Num x, y;
  bool a_ok = false, b_ok = false;
  if (!Promote(a, b, &x, &y, &a_ok, &b_ok)) return;
  Compute(op, x, y, out);
}

}  // namespace

HRESULT CRepVariant::ChangeType(VARTYPE target) {
  if (vt == target) return S_OK;
  if (vt == VT_I8) {
    const LONGLONG v = llVal;
    switch (target) {
      case VT_I4:
        Clear();
        *this = CRepVariant(static_cast<LONG>(static_cast<uint32_t>(v)));
        return S_OK;
      case VT_R8:
        *this = CRepVariant(static_cast<double>(v));
        return S_OK;
      case VT_BSTR: {
        const std::string digits = std::to_string(v);
        *this = CRepVariant(std::u16string_view(std::u16string(digits.begin(), digits.end())));
        return S_OK;
      }
      default:
        return 1;
    }
  }
  if (target == VT_I8) {
    switch (vt) {
      case VT_I4:
        *this = CRepVariant(static_cast<LONGLONG>(lVal));
        return S_OK;
      case VT_I2:
        *this = CRepVariant(static_cast<LONGLONG>(iVal));
        return S_OK;
      case VT_R8: {
        // Truncated toward zero; a value beyond 64 bits does not convert.
        const double t = std::trunc(dblVal);
        if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return 1;
        *this = CRepVariant(static_cast<LONGLONG>(t));
        return S_OK;
      }
      case VT_BSTR: {
        std::u16string_view text = plat::BstrView(bstrVal);
        size_t i = 0;
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return 1;
        unsigned long long v = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
          if (v > (std::numeric_limits<unsigned long long>::max() - 9) / 10) return 1;
          v = v * 10 + (text[i] - u'0');
        }
        const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
        if (v > limit) return 1;
        const LONGLONG value = negative ? static_cast<LONGLONG>(0 - v) : static_cast<LONGLONG>(v);
        *this = CRepVariant(value);
        return S_OK;
      }
      default:
        return 1;
    }
  }
  return VariantChangeType(this, this, 0, target);
}

int RepOpLevel(RepOp op) {
  switch (op) {
    case RepOp::kAdd:
    case RepOp::kSub:
    case RepOp::kConcat:
      return 50;
    case RepOp::kMul:
    case RepOp::kDiv:
      return 60;
    case RepOp::kEq:
    case RepOp::kGt:
    case RepOp::kGe:
    case RepOp::kLt:
    case RepOp::kLe:
    case RepOp::kNe:
      return 30;
    case RepOp::kAnd:
      return 20;
    case RepOp::kOr:
      return 10;
    default:
      return 0;
  }
}

void RepAdd(const VARIANT& a, const VARIANT& b, CRepVariant* out) {
  AddOrSubtract(a, b, false, out);
}
void RepSubtract(const VARIANT& a, const VARIANT& b, CRepVariant* out) {
  AddOrSubtract(a, b, true, out);
}
void RepMultiply(const VARIANT& a, const VARIANT& b, CRepVariant* out) {
  MulOrDiv(a, b, Arith::kMul, out);
}
void RepDivide(const VARIANT& a, const VARIANT& b, CRepVariant* out) {
  MulOrDiv(a, b, Arith::kDiv, out);
}

bool RepToText(const VARIANT& v, std::u16string* out) {
  out->clear();
  if (v.vt == VT_EMPTY) return true;
  if (v.vt == VT_BSTR) {
    *out = plat::BstrView(v.bstrVal);
    return true;
  }
  CRepVariant c(v);
  if (c.vt == VT_I8) {
    c.ChangeType(VT_BSTR);
  } else if (FAILED(ChangeVariantType(&c, VT_BSTR))) {
    return false;
  }
  *out = plat::BstrView(c.bstrVal);
  return true;
}

void RepConcat(const VARIANT& a, const VARIANT& b, CRepVariant* out) {
  std::u16string left, right;
  RepToText(a, &left);
  if (RepToText(b, &right)) left += right;
  out->Clear();
  *out = CRepVariant(std::u16string_view(left));
}

bool RepRealArith(RepArith op, double a, double b, double* r) {
  switch (op) {
    case RepArith::kAdd:
      *r = a + b;
      return true;
    case RepArith::kSub:
      *r = a - b;
      return true;
    case RepArith::kMul:
      *r = a * b;
      return true;
    case RepArith::kDiv:
      if (b > -1e-15 && b < 1e-15) return false;
      *r = a / b;
      return true;
  }
  return false;
}

RepIntResult RepIntArith(RepArith op, LONGLONG a, LONGLONG b, LONGLONG* r) {
  bool overflow = false;
  switch (op) {
    case RepArith::kAdd:
      overflow = __builtin_add_overflow(a, b, r);
      break;
    case RepArith::kSub:
      overflow = __builtin_sub_overflow(a, b, r);
      break;
    case RepArith::kMul:
      overflow = __builtin_mul_overflow(a, b, r);
      break;
    case RepArith::kDiv:
      if (b == 0) return RepIntResult::kEmpty;
      if (a == std::numeric_limits<LONGLONG>::min() && b == -1) {
        overflow = true;
      } else {
        *r = a / b;
      }
      break;
  }
  return overflow ? RepIntResult::kOverflow : RepIntResult::kOk;
}

LONG RepOrderHolds(RepOp op, int c) {
  switch (op) {
    case RepOp::kEq:
      return c == 0;
    case RepOp::kGt:
      return c > 0;
    case RepOp::kGe:
      return c >= 0;
    case RepOp::kLt:
      return c < 0;
    case RepOp::kLe:
      return c <= 0;
    case RepOp::kNe:
      return c != 0;
    default:
      return 0;
  }
}

LONG RepCompare(const VARIANT& a, const VARIANT& b, RepOp op) {
  int c = 0;
  const Kind ka = KindOf(a), kb = KindOf(b);
  if (ka == Kind::kText || kb == Kind::kText) {
    std::u16string x, y;
    if (!RepToText(a, &x) || !RepToText(b, &y)) return 0;
    c = StrCmpW(x.c_str(), y.c_str());
  } else if (ka == Kind::kI8 || kb == Kind::kI8) {
    Num x, y;
    if (!To(a, Kind::kI8, &x) || !To(b, Kind::kI8, &y)) return 0;
    c = x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
  } else {
    if (!IsNumeric(ka) || !IsNumeric(kb)) return 0;
    Num x, y;
    if (!To(a, Kind::kR8, &x) || !To(b, Kind::kR8, &y)) return 0;
    c = x.r < y.r ? -1 : x.r > y.r ? 1 : 0;
  }
  return RepOrderHolds(op, c);
}

namespace {

LONG Truth(const VARIANT& v) {
  if (v.vt == VT_BSTR) {
    const std::u16string text(plat::BstrView(v.bstrVal));
    if (StrICmpW(text.c_str(), u"true") == 0) return 1;
    if (StrICmpW(text.c_str(), u"false") == 0) return 0;
  }
  if (v.vt == VT_I4) return v.lVal;
  // A 64-bit integer converts whole: any non-zero value is true, however wide.
  if (v.vt == VT_I8) return v.llVal != 0;
  if (v.vt == VT_UI8) return v.ullVal != 0;
  Num n;
  return To(v, Kind::kI4, &n) ? static_cast<LONG>(n.i) : 0;
}

}  // namespace

LONG RepLogical(const VARIANT& a, const VARIANT& b, RepOp op) {
  const LONG x = Truth(a), y = Truth(b);
  return op == RepOp::kAnd ? (x && y) : (x || y);
}

void RepApply(RepOp op, const VARIANT& a, const VARIANT& b, CRepVariant* out) {
  switch (op) {
    case RepOp::kFirst:
      out->Clear();
      out->Copy(&b);
      return;
    case RepOp::kAdd:
      return RepAdd(a, b, out);
    case RepOp::kSub:
      return RepSubtract(a, b, out);
    case RepOp::kMul:
      return RepMultiply(a, b, out);
    case RepOp::kDiv:
      return RepDivide(a, b, out);
    case RepOp::kConcat:
      return RepConcat(a, b, out);
    case RepOp::kAnd:
    case RepOp::kOr:
      out->Clear();
      *out = CRepVariant(RepLogical(a, b, op));
      return;
    case RepOp::kNone:
      out->Clear();
      return;
    default:
      out->Clear();
      *out = CRepVariant(RepCompare(a, b, op));
      return;
  }
}
