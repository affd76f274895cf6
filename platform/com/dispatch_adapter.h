// Dispatch adapters: a class's member table names each member once, and the adapter reads the
// member's arguments from the call by the member's own C++ signature and writes its out-value
// back as the result. One table line per member:
//
//   {u"Name", DISPID_Name, plat::disp::kProp, plat::disp::Prop<&Self::get_Name, &Self::put_Name>}
//
// Inputs: LONG (= INT), ULONG, SHORT (= VARIANT_BOOL), DOUBLE, BSTR, VARIANT, IUnknown*,
// IDispatch*.
// A method's outputs are its last parameter when it is a pointer (Get); a put's value is its
// last parameter. Texts that script leaves out or passes as null arrive as a null BSTR when the
// policy says so (OptionalArgs), else as the conversion error DISP_E_PARAMNOTFOUND.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace plat::disp {

// How arguments that script leaves out reach a member. Strict: a missing text is
// DISP_E_PARAMNOTFOUND like any other missing argument. Optional: every argument may be left
// out and arrives as null text, zero or false.
struct StrictText {
  static constexpr bool kMissingTextIsNull = false;
  static constexpr bool kMissingIsZero = false;
};
struct OptionalArgs {
  static constexpr bool kMissingTextIsNull = true;
  static constexpr bool kMissingIsZero = true;
};

namespace detail {

// index -1 reads the value of a property put.
inline const VARIANT* Raw(DispArgs& a, int i) {
  return i < 0 ? a.PutValue() : a.at(static_cast<UINT>(i));
}
inline HRESULT Fetch(DispArgs& a, int i, VARTYPE vt, CComVariant* out) {
  return i < 0 ? a.GetPutValue(vt, out) : a.Get(static_cast<UINT>(i), vt, out);
}

template <class T, class Policy>
struct In;

inline bool Missing(DispArgs& a, int i) { return i >= 0 && a.IsMissing(static_cast<UINT>(i)); }

template <class T, VARTYPE kVt, class Policy>
struct Scalar {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) {
    if (Policy::kMissingIsZero && Missing(a, i)) return S_OK;  // v stays VT_EMPTY: zero
    return Fetch(a, i, kVt, &v);
  }
};

template <class P>
struct In<LONG, P> : Scalar<LONG, VT_I4, P> {
  LONG Pass() const { return this->v.vt == VT_I4 ? this->v.lVal : 0; }
};
template <class P>
struct In<ULONG, P> : Scalar<ULONG, VT_I4, P> {
  ULONG Pass() const { return this->v.vt == VT_I4 ? static_cast<ULONG>(this->v.lVal) : 0; }
};
// SHORT is also VARIANT_BOOL: a value that is no number but a truth value ("True") is read as
// one (-1 or 0).
template <class P>
struct In<SHORT, P> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) {
    if (P::kMissingIsZero && Missing(a, i)) return S_OK;
    HRESULT hr = Fetch(a, i, VT_I2, &v);
    if (FAILED(hr) && SUCCEEDED(Fetch(a, i, VT_BOOL, &v))) return S_OK;
    return hr;
  }
  SHORT Pass() const { return v.vt == VT_BOOL ? v.boolVal : v.vt == VT_I2 ? v.iVal : 0; }
};
template <class P>
struct In<DOUBLE, P> : Scalar<DOUBLE, VT_R8, P> {
  DOUBLE Pass() const { return this->v.vt == VT_R8 ? this->v.dblVal : 0; }
};
template <class P>
struct In<BSTR, P> {
  CComVariant v;
  BSTR text = nullptr;  // the caller's own string when the argument is one
  HRESULT Read(DispArgs& a, int i) {
    const VARIANT* raw = Raw(a, i);
    if (P::kMissingTextIsNull && (!raw || Missing(a, i))) return S_OK;
    // Null from script stays a null string.
    if (raw && (raw->vt == VT_NULL || raw->vt == VT_EMPTY)) return S_OK;
    // A text argument is handed on as it is, not copied: an input string is the caller's
    // for the length of the call, as every input string is.
    if (raw && raw->vt == VT_BSTR) {
      text = raw->bstrVal;
      return S_OK;
    }
    return Fetch(a, i, VT_BSTR, &v);
  }
  BSTR Pass() const { return v.vt == VT_BSTR ? v.bstrVal : text; }
};
template <class P>
struct In<VARIANT, P> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) {
    const VARIANT* raw = Raw(a, i);
    // Left out under the optional policy: VT_EMPTY, as the member's own default.
    if (!raw) return P::kMissingIsZero ? S_OK : DISP_E_PARAMNOTFOUND;
    return VariantCopyInd(&v, raw);
  }
  VARIANT Pass() const { return v; }
};
template <class P>
struct In<IUnknown*, P> : Scalar<IUnknown*, VT_UNKNOWN, P> {
  IUnknown* Pass() const { return this->v.vt == VT_UNKNOWN ? this->v.punkVal : nullptr; }
};
template <class P>
struct In<IDispatch*, P> : Scalar<IDispatch*, VT_DISPATCH, P> {
  IDispatch* Pass() const { return this->v.vt == VT_DISPATCH ? this->v.pdispVal : nullptr; }
};

template <class T>
struct Out;

template <>
struct Out<LONG> {
  LONG v = 0;
  LONG* Ptr() { return &v; }
  void Store(VARIANT* r, bool as_bool) {
    if (as_bool) {
      r->vt = VT_BOOL;
      r->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      r->vt = VT_I4;
      r->lVal = v;
    }
  }
};
// SHORT is also VARIANT_BOOL: a getter marked as a truth value answers VT_BOOL.
template <>
struct Out<SHORT> {
  SHORT v = 0;
  SHORT* Ptr() { return &v; }
  void Store(VARIANT* r, bool as_bool) {
    if (as_bool) {
      r->vt = VT_BOOL;
      r->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      r->vt = VT_I2;
      r->iVal = v;
    }
  }
};
template <>
struct Out<DOUBLE> {
  DOUBLE v = 0;
  DOUBLE* Ptr() { return &v; }
  void Store(VARIANT* r, bool) {
    r->vt = VT_R8;
    r->dblVal = v;
  }
};
template <>
struct Out<BSTR> {
  BSTR v = nullptr;
  BSTR* Ptr() { return &v; }
  void Store(VARIANT* r, bool) {
    r->vt = VT_BSTR;
    r->bstrVal = std::exchange(v, nullptr);
  }
  ~Out() { SysFreeString(v); }
};
template <>
struct Out<VARIANT> {
  CComVariant v;
  VARIANT* Ptr() { return &v; }
  void Store(VARIANT* r, bool) { v.Detach(r); }
};

template <class M>
struct Sig;
template <class C, class... A>
struct Sig<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

template <auto M>
using ClassOf = typename Sig<decltype(M)>::Class;
template <auto M>
using ArgsOf = typename Sig<decltype(M)>::Args;
template <auto M>
constexpr size_t kArgCount = Sig<decltype(M)>::kCount;

// Method or put: every parameter is an input; for a put the last one is the value.
template <auto M, class P, bool kPut, class Self, size_t... I>
HRESULT CallInputs(Self& self, DispArgs& args, std::index_sequence<I...>) {
  constexpr size_t n = sizeof...(I);
  std::tuple<In<std::tuple_element_t<I, ArgsOf<M>>, P>...> in;
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? std::get<I>(in).Read(args, kPut && I == n - 1 ? -1 : int(I)) : hr), ...);
  if (FAILED(hr)) return hr;
  return (self.*M)(std::get<I>(in).Pass()...);
}

// Get: the inputs, then the out-pointer.
template <auto M, class P, bool kBool, class Self, size_t... I>
HRESULT CallGet(Self& self, DispArgs& args, VARIANT* result, std::index_sequence<I...>) {
  using OutPtr = std::tuple_element_t<kArgCount<M> - 1, ArgsOf<M>>;
  std::tuple<In<std::tuple_element_t<I, ArgsOf<M>>, P>...> in;
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? std::get<I>(in).Read(args, int(I)) : hr), ...);
  if (FAILED(hr)) return hr;
  Out<std::remove_pointer_t<OutPtr>> out;
  hr = (self.*M)(std::get<I>(in).Pass()..., out.Ptr());
  if (SUCCEEDED(hr)) out.Store(result, kBool);
  return hr;
}

}  // namespace detail

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kProp = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

// The handlers' class (Self) is deduced from the table they stand in, so a member inherited
// from an interface serves as well as one the class declares.

// A method whose parameters are all inputs.
template <auto M, class P = StrictText, class Self>
HRESULT Method(Self& self, WORD, DispArgs& args, VARIANT*) {
  return detail::CallInputs<M, P, false>(self, args,
                                         std::make_index_sequence<detail::kArgCount<M>>());
}

// A getter (or a method answering through its last, out parameter). kBool writes a LONG or a
// VARIANT_BOOL as VT_BOOL.
template <auto G, bool kBool = false, class P = StrictText, class Self>
HRESULT Get(Self& self, WORD, DispArgs& args, VARIANT* result) {
  return detail::CallGet<G, P, kBool>(self, args, result,
                                      std::make_index_sequence<detail::kArgCount<G> - 1>());
}

// A property with a getter and a setter.
template <auto G, auto S, bool kBool = false, class P = StrictText, class Self>
HRESULT Prop(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    return detail::CallInputs<S, P, true>(self, args,
                                          std::make_index_sequence<detail::kArgCount<S>>());
  }
  return detail::CallGet<G, P, kBool>(self, args, result,
                                      std::make_index_sequence<detail::kArgCount<G> - 1>());
}

// A single-precision property: the put converts its value to VT_R4, the get answers VT_R4.
template <auto G, auto S, class Self>
HRESULT R4Prop(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    CComVariant value;
    HRESULT hr = args.GetPutValue(VT_R4, &value);
    if (FAILED(hr)) return hr;
    return (self.*S)(value.fltVal);
  }
  FLOAT value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_R4;
    result->fltVal = value;
  }
  return hr;
}

// A 16-bit truth value read back as it is stored (any 16-bit value, in a VT_BOOL), where
// Prop's kBool would answer VARIANT_TRUE for every value but 0. The put takes a number or a
// truth value, as Prop's does.
template <auto G, auto S, class Self>
HRESULT RawBoolProp(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    return Prop<G, S>(self, kind, args, result);
  VARIANT_BOOL value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_BOOL;
    result->boolVal = value;
  }
  return hr;
}

// A method whose HRESULT is its script result: the code comes back as a VT_I4 value and the
// call itself succeeds.
template <auto M, class P = StrictText, class Self>
HRESULT CodeResult(Self& self, WORD, DispArgs& args, VARIANT* result) {
  HRESULT hr =
      detail::CallInputs<M, P, false>(self, args, std::make_index_sequence<detail::kArgCount<M>>());
  result->vt = VT_I4;
  result->lVal = hr;
  return S_OK;
}

}  // namespace plat::disp
