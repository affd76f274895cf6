// The operators of the expression language: which operand kinds each takes while compiling,
// and the routines that compute them. The routines look at the kinds the values have at
// evaluation, so one routine serves both statically bound and "any" operands.
#include <cmath>
#include <string>

#include "mgrid/expr/expr_functions.h"
#include "mgrid/expr/expr_values.h"

namespace mgrid_expr {
namespace {

// Operator codes.
enum : int {
  kOpNothing = 0,
  kOpAdd = 1,
  kOpNegate = 2,
  kOpMultiply = 3,
  kOpDivide = 4,
  kOpPower = 5,
  kOpRemainder = 6,
  kOpEqual = 7,
  kOpExactEqual = 8,
  kOpNotEqual = 9,
  kOpGreater = 10,
  kOpGreaterEqual = 11,
  kOpLess = 12,
  kOpLessEqual = 13,
  kOpNot = 14,
  kOpAnd = 15,
  kOpOr = 16,
  kOpContains = 17,
};

bool Mismatch(const ExprCall& c) { return c.Fail(kExprTypeMismatch); }

bool OpNothing(const ExprCall&) { return true; }

bool OpAdd(const ExprCall& c) {
  const VARIANT* l = c.arg(0);
  const VARIANT* r = c.arg(1);
  if (l->vt == VT_BSTR || r->vt == VT_BSTR) {
    plat::CComVariant lh, rh;
    std::u16string_view a, b;
    if (!ReadText(l, &lh, &a) || !ReadText(r, &rh, &b)) return Mismatch(c);
    std::u16string joined;
    joined.reserve(std::min(a.size() + b.size(), kMaxStringResult));
    joined.append(a.substr(0, kMaxStringResult));
    joined.append(b.substr(0, kMaxStringResult - joined.size()));
    SetText(c.result, joined);
    return true;
  }
  double a, b;
  if (!ReadNumber(l, &a) || !ReadNumber(r, &b)) return Mismatch(c);
  if (l->vt == VT_DATE || r->vt == VT_DATE) {
    SetDate(c.result, a + b);
  } else {
    SetNumber(c.result, a + b);
  }
  return true;
}

bool OpNegate(const ExprCall& c) {
  const VARIANT* r = c.arg(1);
  if (r->vt == VT_BSTR) {
    if (c.result != r) VariantCopy(c.result, r);
    return true;
  }
  double b;
  if (!ReadNumber(r, &b)) return Mismatch(c);
  SetNumber(c.result, 0 - b);
  return true;
}

template <int kCode>
__attribute__((noinline)) bool OpArithmeticValues(const ExprCall& c) {
  double a, b;
  if (!ReadNumber(c.arg(0), &a) || !ReadNumber(c.arg(1), &b)) return Mismatch(c);
  double value = 0;
  switch (kCode) {
    case kOpMultiply:
      value = a * b;
      break;
    case kOpDivide:
      // A divisor of 0 is taken as 1: x / 0 is x (kept: pages rely on it).
      value = a / (b == 0 ? 1 : b);
      break;
    case kOpRemainder:
      value = std::fmod(a, b == 0 ? 1 : b);
      break;
    case kOpPower:
      if (!(a > 0)) return c.Fail(kExprPowerDomain);
      value = std::pow(a, b);
      break;
    default:
      break;
  }
  SetNumber(c.result, value);
  return true;
}

// Two numbers into a slot that holds a number already (every row after the first) take
// the short path; anything else goes the whole way.
template <int kCode>
bool OpArithmetic(const ExprCall& c) {
  const VARIANT* l = c.arg(0);
  const VARIANT* r = c.arg(1);
  VARIANT* result = c.result;
  if (kCode == kOpMultiply || kCode == kOpDivide) {
    if (l->vt == VT_R8 && r->vt == VT_R8 && result->vt == VT_R8) {
      const double a = l->dblVal, b = r->dblVal;
      result->dblVal = kCode == kOpMultiply ? a * b : a / (b == 0 ? 1 : b);
      return true;
    }
  }
  return OpArithmeticValues<kCode>(c);
}

// The kind in which two values compare: the first of number, logical, date, string that
// either value has.
enum class CompareKind { kNumber, kLogical, kDate, kString };

CompareKind ChooseCompareKind(VARTYPE a, VARTYPE b) {
  if (IsNumberType(a) || IsNumberType(b)) return CompareKind::kNumber;
  if (a == VT_BOOL || b == VT_BOOL) return CompareKind::kLogical;
  if (a == VT_DATE || b == VT_DATE) return CompareKind::kDate;
  if (a == VT_BSTR || b == VT_BSTR) return CompareKind::kString;
  return CompareKind::kNumber;
}

constexpr bool Ordered(int code, int cmp) {
  switch (code) {
    case kOpEqual:
    case kOpExactEqual:
      return cmp == 0;
    case kOpNotEqual:
      return cmp != 0;
    case kOpGreater:
      return cmp > 0;
    case kOpGreaterEqual:
      return cmp >= 0;
    case kOpLess:
      return cmp < 0;
    case kOpLessEqual:
      return cmp <= 0;
    default:
      return false;
  }
}

int CompareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Ordered(code, CompareNumbers(a, b)) without branches: data decides these comparisons,
// so a branch on them is mispredicted half the time. A NaN compares as equal to anything,
// as CompareNumbers has it.
template <int kCode>
bool OrderedNumbers(double a, double b) {
  const bool less = a < b;
  const bool greater = a > b;
  switch (kCode) {
    case kOpEqual:
    case kOpExactEqual:
      return !(less | greater);
    case kOpNotEqual:
      return less | greater;
    case kOpGreater:
      return greater;
    case kOpGreaterEqual:
      return !less;
    case kOpLess:
      return less;
    case kOpLessEqual:
      return !greater;
    default:
      return false;
  }
}

// Values of other kinds than two numbers, out of line so that the number path saves no
// registers for it.
template <int kCode>
__attribute__((noinline)) bool OpCompareValues(const ExprCall& c) {
  const VARIANT* l = c.arg(0);
  const VARIANT* r = c.arg(1);
  int cmp = 0;
  switch (ChooseCompareKind(l->vt, r->vt)) {
    case CompareKind::kNumber: {
      double a, b;
      if (!ReadNumber(l, &a) || !ReadNumber(r, &b)) return Mismatch(c);
      cmp = CompareNumbers(a, b);
      break;
    }
    case CompareKind::kLogical: {
      // Stored numbers: true -1 sorts before false 0.
      bool a, b;
      if (!ReadBool(l, &a) || !ReadBool(r, &b)) return Mismatch(c);
      cmp = CompareNumbers(a ? -1 : 0, b ? -1 : 0);
      break;
    }
    case CompareKind::kDate: {
      DATE a, b;
      if (!ReadDate(l, &a) || !ReadDate(r, &b)) return Mismatch(c);
      cmp = CompareNumbers(a, b);
      break;
    }
    case CompareKind::kString: {
      plat::CComVariant lh, rh;
      std::u16string_view a, b;
      if (!ReadText(l, &lh, &a) || !ReadText(r, &rh, &b)) return Mismatch(c);
      if (kCode == kOpEqual) {
        a = TrimRight(a);
        b = TrimRight(b);
      }
      cmp = CompareText(a, b);
      break;
    }
  }
  SetBool(c.result, Ordered(kCode, cmp));
  return true;
}

template <int kCode>
bool OpCompare(const ExprCall& c) {
  const VARIANT* l = c.arg(0);
  const VARIANT* r = c.arg(1);
  VARIANT* result = c.result;
  if (l->vt == VT_R8 && r->vt == VT_R8 && result->vt == VT_BOOL) {
    result->boolVal = OrderedNumbers<kCode>(l->dblVal, r->dblVal) ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
  }
  return OpCompareValues<kCode>(c);
}

__attribute__((noinline)) bool OpLogicalValues(const ExprCall& c) {
  bool b;
  if (!ReadBool(c.arg(1), &b)) return Mismatch(c);
  if (c.tag == kOpNot) {
    SetBool(c.result, !b);
    return true;
  }
  bool a;
  if (!ReadBool(c.arg(0), &a)) return Mismatch(c);
  SetBool(c.result, c.tag == kOpAnd ? (a && b) : (a || b));
  return true;
}

// Two logical values into a slot that holds one already take the short path.
template <int kCode>
bool OpLogical(const ExprCall& c) {
  const VARIANT* l = c.arg(0);
  const VARIANT* r = c.arg(1);
  VARIANT* result = c.result;
  if (r->vt == VT_BOOL && (kCode == kOpNot || l->vt == VT_BOOL) && result->vt == VT_BOOL) {
    const bool a = l->boolVal != 0;
    const bool b = r->boolVal != 0;
    const bool value = kCode == kOpNot ? !b : (kCode == kOpAnd ? (a & b) : (a | b));
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
  }
  return OpLogicalValues(c);
}

bool OpContains(const ExprCall& c) {
  plat::CComVariant lh, rh;
  std::u16string_view a, b;
  if (!ReadText(c.arg(0), &lh, &a) || !ReadText(c.arg(1), &rh, &b)) return Mismatch(c);
  SetBool(c.result, b.find(a) != std::u16string_view::npos);
  return true;
}

bool IsNumberOrAny(int k) { return k == kKindNumber || k == kKindAny; }

}  // namespace

ExprRoutine OperatorRoutine(int code) {
  switch (code) {
    case kOpAdd:
      return OpAdd;
    case kOpNegate:
      return OpNegate;
    case kOpMultiply:
      return OpArithmetic<kOpMultiply>;
    case kOpDivide:
      return OpArithmetic<kOpDivide>;
    case kOpPower:
      return OpArithmetic<kOpPower>;
    case kOpRemainder:
      return OpArithmetic<kOpRemainder>;
    case kOpEqual:
      return OpCompare<kOpEqual>;
    case kOpExactEqual:
      return OpCompare<kOpExactEqual>;
    case kOpNotEqual:
      return OpCompare<kOpNotEqual>;
    case kOpGreater:
      return OpCompare<kOpGreater>;
    case kOpGreaterEqual:
      return OpCompare<kOpGreaterEqual>;
    case kOpLess:
      return OpCompare<kOpLess>;
    case kOpLessEqual:
      return OpCompare<kOpLessEqual>;
    case kOpNot:
      return OpLogical<kOpNot>;
    case kOpAnd:
      return OpLogical<kOpAnd>;
    case kOpOr:
      return OpLogical<kOpOr>;
    case kOpContains:
      return OpContains;
    default:
      return OpNothing;
  }
}

int BindOperator(int code, int l, int r) {
  if (code == kOpNothing) return kKindAny;
  // A constant without a kind (a date literal that is no date) fits no operator.
  if ((l == kKindNone && code != kOpNot) || r == kKindNone) return -1;
  switch (code) {
    case kOpAdd:
      if (l == kKindAny || r == kKindAny) return kKindAny;
      if (l == kKindNumber && r == kKindNumber) return kKindNumber;
      if (l == kKindString && r == kKindString) return kKindString;
      if ((l == kKindDate && r == kKindNumber) || (l == kKindNumber && r == kKindDate))
        return kKindDate;
      return -1;
    case kOpNegate:
      if (r == kKindNumber) return kKindNumber;
      if (r == kKindAny) return kKindAny;
      return -1;
    case kOpMultiply:
    case kOpDivide:
    case kOpPower:
    case kOpRemainder:
      return IsNumberOrAny(l) && IsNumberOrAny(r) ? kKindNumber : -1;
    case kOpNot:
      return r == kKindLogical || r == kKindAny ? kKindLogical : -1;
    case kOpAnd:
    case kOpOr:
      return (l == kKindLogical || l == kKindAny) && (r == kKindLogical || r == kKindAny)
                 ? kKindLogical
                 : -1;
    case kOpContains:
      return (l == kKindString || l == kKindAny) && (r == kKindString || r == kKindAny)
                 ? kKindLogical
                 : -1;
    default:
      if (code >= kOpEqual && code <= kOpLessEqual) {
        if (l == kKindAny || r == kKindAny) return kKindLogical;
        if (l == r && (l == kKindNumber || l == kKindString || l == kKindDate || l == kKindLogical))
          return kKindLogical;
      }
      return -1;
  }
}

}  // namespace mgrid_expr
