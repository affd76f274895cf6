// Arguments of a late-bound call (IDispatch::Invoke) made by a client: plain VARIANTs that
// borrow what they hold, a text argument that owns its BSTR while the call runs, and the
// argument a caller leaves out.
#pragma once

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

namespace plat {

inline VARIANT ArgI4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

inline VARIANT ArgBool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// An argument left out, as script leaves one out.
inline VARIANT ArgMissing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

// The object is borrowed: no reference is taken.
inline VARIANT ArgObject(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

// A text argument; the BSTR lives as long as the holder.
struct TextArg {
  explicit TextArg(std::u16string_view text) : bstr(text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr.m_str;
  }
  CComBSTR bstr;
  VARIANT v;
};

}  // namespace plat
