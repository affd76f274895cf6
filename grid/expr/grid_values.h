// The value rules of the grid's attribute expressions: the operators over VARIANTs with the
// language's coercions, 64-bit integer conversions, and the copy rule the evaluator uses.
// Integer arithmetic wraps around at 32 or 64 bits and never traps, also for the
// smallest value divided by -1.
#pragma once

#include <cstdint>

#include "platform/com/variant.h"

// Operator codes of the expression language.
enum GridExprOp : short {
  kOpLoad = 11,
  kOpAdd = 12,
  kOpSubtract = 13,
  kOpConcat = 14,
  kOpMultiply = 21,
  kOpDivide = 22,
  kOpEqual = 31,
  kOpGreater = 32,
  kOpGreaterEqual = 33,
  kOpLess = 34,
  kOpLessEqual = 35,
  kOpAnd = 41,
  kOpOr = 42,
  kOpArgument = 70,
  kOpEnd = 99,
};

// A real divisor strictly inside (-kZeroDivisor, kZeroDivisor) counts as zero.
constexpr double kZeroDivisor = 1e-15;

// Clears a VARIANT; 64-bit integers are simply zeroed. The kinds up to VT_DATE hold nothing
// to free and are emptied in line, since the evaluator clears its work values at every step.
void ClearVariantHeld(VARIANT* v);
inline void ClearVariant(VARIANT* v) {
  if (v && v->vt <= VT_DATE) {
    v->vt = VT_EMPTY;
    return;
  }
  ClearVariantHeld(v);
}
// The copy rule: 64-bit integers (by value or reference) are copied bit for bit, everything
// else through VariantCopy.
HRESULT CopyVariant(VARIANT* dest, const VARIANT* src);
// CopyVariant; when it fails the destination becomes VT_ERROR with the failure code.
HRESULT CopyVariantOrError(VARIANT* dest, const VARIANT* src);

// In place; 0 on success, non-zero on failure. VT_I8 to VT_I4 keeps the low 32 bits, to
// VT_R8 converts, to VT_BSTR writes the signed decimal digits; to VT_I8 from VT_I4 extends
// the sign, from VT_R8 truncates toward zero (failing outside the 64-bit range), from
// VT_BSTR reads a signed decimal 64-bit integer. Other pairs: the platform's conversion.
int VariantChangeTypeI8(VARIANT* v, VARTYPE target);
void VariantAssignI8(VARIANT* v, int64_t value);

// "+", "-", "&", "*", "/" of (left, right) into out.
void AddValues(const VARIANT& left, const VARIANT& right, VARIANT* out);
void SubtractValues(const VARIANT& left, const VARIANT& right, VARIANT* out);
void ConcatValues(const VARIANT& left, const VARIANT& right, VARIANT* out);
void MultiplyValues(const VARIANT& left, const VARIANT& right, VARIANT* out);
void DivideValues(const VARIANT& left, const VARIANT& right, VARIANT* out);
// 1 or 0: a against b by one of the comparison codes (31 to 35); 0 for another code.
template <class T>
inline int Ordered(T a, T b, int op) {
  switch (op) {
    case kOpEqual:
      return a == b;
    case kOpGreater:
      return a > b;
    case kOpGreaterEqual:
      return a >= b;
    case kOpLess:
      return a < b;
    case kOpLessEqual:
      return a <= b;
    default:
      return 0;
  }
}
// The arithmetic half of CombineIntegersInPlace, for two operands already known to be VT_I4.
bool CombineIntegerArithmetic(short op, VARIANT* left, const VARIANT& right);
// "+", "-", "*" or a comparison of two 32-bit integers written over the left one, as
// AddValues, SubtractValues, MultiplyValues and CompareValues give it; false, leaving both
// alone, for another operator or another kind of operand. The comparison is inline: it is
// what a row-by-row test of a column against a constant runs.
inline bool CombineIntegersInPlace(short op, VARIANT* left, const VARIANT& right) {
  if (left->vt != VT_I4 || right.vt != VT_I4) return false;
  if (op >= kOpEqual && op <= kOpLessEqual) {
    // Two 32-bit integers compare alike as integers and as the reals CompareValues uses.
    left->lVal = Ordered(left->lVal, right.lVal, op);
    return true;
  }
  return CombineIntegerArithmetic(op, left, right);
}
// 1 or 0: "=", ">", ">=", "<", "<=" (codes 31 to 35).
int CompareValues(const VARIANT& left, const VARIANT& right, int op);
// 1 or 0: "and" (41), "or" (42).
int LogicValues(const VARIANT& left, const VARIANT& right, int op);

// The leading decimal integer of a text (optional sign; 0 without digits; clamped to the
// 32-bit range), as the C run-time reads it.
int32_t LeadingInt(std::u16string_view text);
// The leading decimal number of a text as the C run-time reads a double (0 without one).
double LeadingDouble(std::u16string_view text);
