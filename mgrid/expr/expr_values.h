// Reading and writing the values of expression slots. A value whose kind does not fit the
// routine is converted with VariantChangeType; one that does not convert is a type mismatch.
// Numbers are read and written without allocating.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mgrid/expr/expr.h"
#include "platform/com/variant.h"

namespace mgrid_expr {

// Longest text a string routine builds (REPLICATE, SPACE, PAD*, STR, STRTRAN, STUFF and
// concatenation): a value from data cannot make a routine allocate without bound.
constexpr size_t kMaxStringResult = 65535;

// Whether a value is a number at evaluation (doubles and the integer types).
bool IsNumberType(VARTYPE vt);

bool ReadNumberSlow(const VARIANT* v, double* out);
inline bool ReadNumber(const VARIANT* v, double* out) {
  if (v->vt == VT_R8) {
    *out = v->dblVal;
    return true;
  }
  return ReadNumberSlow(v, out);
}
bool ReadBool(const VARIANT* v, bool* out);
bool ReadDate(const VARIANT* v, DATE* out);
// A view of a value's text; a non-string value is converted into holder.
bool ReadText(const VARIANT* v, plat::CComVariant* holder, std::u16string_view* out);
// Count, position and width arguments: truncated toward zero, held within int range.
bool ReadIntSlow(const VARIANT* v, int64_t* out);
// A character code: the low 16 bits of the whole number truncated toward zero (two's
// complement for negatives), however wide the number is.
bool ReadLow16(const VARIANT* v, uint16_t* out);
inline bool ReadInt(const VARIANT* v, int64_t* out) {
  if (v->vt == VT_R8 && v->dblVal > -2147483648.0 && v->dblVal < 2147483648.0) {
    *out = static_cast<int64_t>(v->dblVal);  // truncated toward zero
    return true;
  }
  return ReadIntSlow(v, out);
}

// Empties a slot; the scalars that own nothing are emptied in place.
inline void ClearValue(VARIANT* r) {
  if (r->vt < VT_BSTR) {
    r->vt = VT_EMPTY;
    r->llVal = 0;
  } else {
    VariantClear(r);
  }
}

// Writers replace what the slot held. SetText copies text before the slot is cleared, so
// the text may be a view of the slot itself.
inline void SetNumber(VARIANT* r, double value) {
  if (r->vt != VT_R8) VariantClear(r);
  r->vt = VT_R8;
  r->dblVal = value;
}
inline void SetBool(VARIANT* r, bool value) {
  if (r->vt != VT_BOOL) VariantClear(r);
  r->vt = VT_BOOL;
  r->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
void SetDate(VARIANT* r, DATE value);
void SetText(VARIANT* r, std::u16string_view text);
// For the functions that build a longer text than they were given: the result is cut to
// kMaxStringResult units. Functions that only keep, cut or map their input use SetText, so a
// longer cell passes through whole.
void SetLongText(VARIANT* r, std::u16string_view text);
void SetInt64(VARIANT* r, int64_t value);

// Strings compared by UTF-16 code units (-1, 0, 1).
int CompareText(std::u16string_view a, std::u16string_view b);
// Without trailing spaces and TABs.
std::u16string_view TrimRight(std::u16string_view s);

// The number written as printf's "%.Nf" / "%f" would write it (C locale).
std::u16string FormatFixed(double value, int decimals);

// The longest leading decimal number of a text (blanks, sign, digits, point, exponent),
// 0 when there is none; what C's atof reads, locale-free.
double LeadingNumber(std::u16string_view text);

}  // namespace mgrid_expr
