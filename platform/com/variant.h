// VARIANT: the tagged value that crosses every dispatch call, with its VT_ codes, copy and
// clear rules and the type conversions (VariantChangeType). Conversions follow the
// platform's documented behaviour: banker's rounding to integers, DISP_E_OVERFLOW when a value
// does not fit, DISP_E_TYPEMISMATCH for text that is no number; number text is locale-free.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/types.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

// VT_DECIMAL and VT_VOID/VT_HRESULT are named for completeness; variants do not hold them.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer scaled by 10000.
struct CY {
  LONGLONG int64;
};

// Flags of VariantChangeType(Ex).
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_NEUTRAL = 0x0000;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

void VariantInit(VARIANT* v);
// Releases what the variant owns (BSTR, interface, array) and leaves it VT_EMPTY.
// Byref variants own nothing. Unknown types give DISP_E_BADVARTYPE and are left alone.
HRESULT VariantClear(VARIANT* v);
// Deep copy: BSTRs and arrays are duplicated, interfaces AddRef'ed. dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a byref source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src to type vt into dest (dest may be src). On failure dest is left unchanged.
// A byref source is read through. The rules, whatever the locale:
//  - numbers, BOOL, CY and DATE convert among each other; to an integer type the value is
//    rounded half to even, then range-checked (DISP_E_OVERFLOW; NaN and infinities too);
//    BOOL true is -1 (all bits set for unsigned targets); a DATE must lie in years 100-9999;
//  - to VT_BSTR: integers in decimal, VT_R8 as NumberToText, VT_R4 with 7 digits, CY with up
//    to four decimals, DATE as DateToText, BOOL as "-1"/"0" ("True"/"False" with
//    VARIANT_ALPHABOOL or VARIANT_LOCALBOOL);
//  - from VT_BSTR: TextToNumber (whole numbers exactly, for 64-bit targets), "True"/"False"
//    for VT_BOOL, TextToDate for VT_DATE; bad text is DISP_E_TYPEMISMATCH;
//  - VT_EMPTY is 0, false or "" for every target; VT_NULL and VT_ERROR convert to nothing
//    but themselves (DISP_E_TYPEMISMATCH); any value converts to VT_EMPTY;
//  - an object converts through its default value (DISPID_VALUE property get) unless
//    VARIANT_NOVALUEPROP is given; VT_DISPATCH and VT_UNKNOWN convert by QueryInterface;
//  - arrays convert to nothing but their own type.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
// The locale is accepted for the callers' sake; conversions are locale-independent.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

// Flags of VarBstrFromDate.
constexpr ULONG VAR_TIMEVALUEONLY = 0x01;
constexpr ULONG VAR_DATEVALUEONLY = 0x02;
HRESULT VarBstrFromDate(DATE value, LCID lcid, ULONG flags, BSTR* out);

namespace plat {

// Bytes of a value of a scalar type (1, 2, 4 or 8); pointer size for any other type.
size_t ScalarValueSize(VARTYPE vt);

// The number text of a double: 15 significant digits, "." as decimal point, trailing zeros
// dropped, exponent form ("1.5E-05", "1.5E+17") when the decimal exponent is below -4 or at
// least 15 -- C's "%.15G" in the C locale, whatever the process locale. -0 gives "0".
// This is the text VariantChangeType gives for VT_R8 to VT_BSTR; VT_R4 uses 7 digits.
std::u16string NumberToText(double value, int digits = 15);

// Parses number text, locale-independent: optional blanks, sign, digits with "." and an
// optional exponent; blanks may trail. Returns DISP_E_TYPEMISMATCH for anything else,
// DISP_E_OVERFLOW for a magnitude beyond double.
HRESULT TextToNumber(std::u16string_view text, double* value);

// DATE text: "YYYY-MM-DD" for a whole day, "YYYY-MM-DD HH:MM:SS" otherwise; with
// VAR_DATEVALUEONLY only the date, with VAR_TIMEVALUEONLY only "HH:MM:SS". An out-of-range
// DATE (before year 100 or after 9999) gives an empty text.
std::u16string DateToText(DATE value, ULONG flags = 0);
// Reads "YYYY-MM-DD" (also "/" or "." between the parts), optionally followed by a blank or
// "T" and "HH:MM[:SS]", or a time "HH:MM[:SS]" alone; blanks may surround it. Years run
// from 100 to 9999. DISP_E_TYPEMISMATCH for anything else.
HRESULT TextToDate(std::u16string_view text, DATE* value);

// Calendar helpers for DATE (days since 1899-12-30, fraction = time of day).
bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out);
struct DateParts {
  int year, month, day, hour, minute, second;
};
bool PartsFromDate(DATE value, DateParts* out);

// RAII VARIANT. Derives from VARIANT so that &v passes where a VARIANT* is expected.
class CComVariant : public VARIANT {
 public:
  CComVariant() { Init(); }
  CComVariant(const VARIANT& src) {
    Init();
    VariantCopy(this, &src);
  }
  CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
  CComVariant(CComVariant&& src) noexcept {
    *static_cast<VARIANT*>(this) = src;
    src.vt = VT_EMPTY;
  }
  CComVariant(bool b) {
    Init();
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(BYTE b) : CComVariant(Typed{VT_UI1}) { bVal = b; }
  CComVariant(SHORT i) : CComVariant(Typed{VT_I2}) { iVal = i; }
  CComVariant(LONG l) : CComVariant(Typed{VT_I4}) { lVal = l; }
  CComVariant(ULONG u) : CComVariant(Typed{VT_UI4}) { ulVal = u; }
  CComVariant(LONGLONG l) : CComVariant(Typed{VT_I8}) { llVal = l; }
  CComVariant(float f) : CComVariant(Typed{VT_R4}) { fltVal = f; }
  CComVariant(double d) : CComVariant(Typed{VT_R8}) { dblVal = d; }
  CComVariant(std::u16string_view text) : CComVariant(Typed{VT_BSTR}) { bstrVal = AllocBstr(text); }
  CComVariant(const OLECHAR* text) : CComVariant(Typed{VT_BSTR}) { bstrVal = SysAllocString(text); }
  CComVariant(IDispatch* p);
  CComVariant(IUnknown* p);
  // A value below VT_BSTR owns nothing: it is dropped without a call.
  ~CComVariant() {
    if (vt >= VT_BSTR) VariantClear(this);
  }

  CComVariant& operator=(const CComVariant& src) {
    if (this != &src) Copy(&src);
    return *this;
  }
  CComVariant& operator=(CComVariant&& src) noexcept {
    if (this != &src) {
      if (vt >= VT_BSTR) VariantClear(this);
      *static_cast<VARIANT*>(this) = src;
      src.vt = VT_EMPTY;
    }
    return *this;
  }

  HRESULT Clear() {
    if (vt >= VT_BSTR) return VariantClear(this);
    vt = VT_EMPTY;
    llVal = 0;
    return S_OK;
  }
  HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
  HRESULT CopyTo(VARIANT* dest) const { return VariantCopy(dest, this); }
  // Takes ownership of src's value; src becomes VT_EMPTY.
  HRESULT Attach(VARIANT* src);
  // Hands the value to dest (cleared first); this becomes VT_EMPTY.
  HRESULT Detach(VARIANT* dest);
  // Converts in place (or from src when given).
  HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr);

 private:
  // As VariantInit, without a call: every byte zero, VT_EMPTY.
  void Init() { std::memset(static_cast<VARIANT*>(this), 0, sizeof(VARIANT)); }
  struct Typed {
    VARTYPE type;
  };
  explicit CComVariant(Typed t) {
    Init();
    vt = t.type;
  }
};

}  // namespace plat
