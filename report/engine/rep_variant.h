// The report's values: a VARIANT whose 64-bit integers the report converts by its own rules,
// and the operators of field expressions (+ - * / & comparisons and/or) with their type
// rules: 32-bit integer arithmetic that widens to 64 bits on overflow, reals, text converted
// by the controls' fixed conversion rules, and empty values.
#pragma once

#include <string>

#include "platform/com/variant.h"

class CRepVariant : public plat::CComVariant {
 public:
  using plat::CComVariant::CComVariant;
  CRepVariant() = default;
  CRepVariant(const VARIANT& v) : plat::CComVariant(v) {}

  // In place. 64-bit integers to and from VT_I4, VT_R8 and VT_BSTR by the report's rules;
  // 0 done, 1 not convertible; other pairs by the platform's conversion (its result).
  HRESULT ChangeType(VARTYPE vt);
  bool IsEmpty() const { return vt == VT_EMPTY; }
};

// Operator codes of the expression language.
enum class RepOp : short {
  kNone = 0,
  kFirst = 11,
  kAdd = 12,
  kSub = 13,
  kConcat = 14,
  kMul = 21,
  kDiv = 22,
  kEq = 31,
  kGt = 32,
  kGe = 33,
  kLt = 34,
  kLe = 35,
  kNe = 36,  // "<>"
  kAnd = 41,
  kOr = 42,
};
// Precedence level of an operator (a higher level binds tighter); 0 for kNone and kFirst.
int RepOpLevel(RepOp op);

// Each writes the result into out (cleared first). All follow the type rules of the
// expression language; nothing fails: a value that cannot be had is empty.
void RepAdd(const VARIANT& a, const VARIANT& b, CRepVariant* out);
void RepSubtract(const VARIANT& a, const VARIANT& b, CRepVariant* out);
void RepMultiply(const VARIANT& a, const VARIANT& b, CRepVariant* out);
void RepDivide(const VARIANT& a, const VARIANT& b, CRepVariant* out);
void RepConcat(const VARIANT& a, const VARIANT& b, CRepVariant* out);
// The four arithmetic operators on numbers of one kind, shared by the VARIANT operators and
// the expression program. Reals: false (an empty result) for a divisor within 1e-15 of zero.
enum class RepArith { kAdd, kSub, kMul, kDiv };
bool RepRealArith(RepArith op, double a, double b, double* r);
// 64-bit integers: kEmpty for a division by zero, kOverflow for a result beyond 64 bits (which
// is then worked out in reals); division truncates.
enum class RepIntResult { kOk, kEmpty, kOverflow };
RepIntResult RepIntArith(RepArith op, LONGLONG a, LONGLONG b, LONGLONG* r);
// 1 or 0 for =, >, >=, <, <=, <>.
LONG RepCompare(const VARIANT& a, const VARIANT& b, RepOp op);
// 1 or 0: whether comparison op holds for an order c (below 0, 0 or above 0); 0 for an op that
// is no comparison.
LONG RepOrderHolds(RepOp op, int c);
// 1 or 0 for and, or.
LONG RepLogical(const VARIANT& a, const VARIANT& b, RepOp op);
// Applies any operator of the table.
void RepApply(RepOp op, const VARIANT& a, const VARIANT& b, CRepVariant* out);

// The value as text by the controls' conversion (64-bit integers in decimal); false when it
// does not convert. Empty is the empty text.
bool RepToText(const VARIANT& v, std::u16string* out);
