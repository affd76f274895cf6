// IDispatch: late-bound calls by dispid and by name, as page script makes them.
// A class lists its members once (name, dispid, kinds, handler) in a DispMember table and
// derives from DispatchImpl to get GetIDsOfNames and Invoke; callers use DispatchCall,
// which lays the arguments out in reverse order as the calling convention wants.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

// Type information is not modelled: GetTypeInfo answers E_NOTIMPL.
struct ITypeInfo;

using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

// Arguments of one call. rgvarg holds them last first: rgvarg[cArgs - 1] is the first
// positional argument; named arguments (their dispids in rgdispidNamedArgs) come first.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_error) = 0;
};
PLAT_INTERFACE_IID(IDispatch, IUnknown, "00020400-0000-0000-C000-000000000046");
constexpr IID IID_IDispatch = plat::iid_of<IDispatch>();

namespace plat {

// ASCII-only case-insensitive comparison, the rule for member and parameter names; the
// narrow forms serve protocol texts (schemes, header names, keys).
using support::EqualNoCaseAscii;
using support::StartsWithNoCaseAscii;

// Frees the strings of an EXCEPINFO and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);

// The arguments of one Invoke as a handler sees them, in the caller's order (index 0 is the
// first argument). For a property put, the assigned value is PutValue(), not an argument.
class DispArgs {
 public:
  DispArgs(DISPPARAMS* params, WORD kind, EXCEPINFO* excepinfo);

  UINT count() const { return positional_; }
  // The argument as passed (byref not resolved); null past the end.
  const VARIANT* at(UINT index) const;
  // An argument left out: past the end, or VT_ERROR with DISP_E_PARAMNOTFOUND as script
  // passes an omitted optional argument.
  bool IsMissing(UINT index) const;
  // The argument converted to vt (byref resolved). DISP_E_PARAMNOTFOUND when missing,
  // the conversion's error otherwise; both record the argument for puArgErr.
  HRESULT Get(UINT index, VARTYPE vt, CComVariant* out);
  HRESULT GetI4(UINT index, LONG* out);
  HRESULT GetBool(UINT index, bool* out);
  HRESULT GetR8(UINT index, double* out);
  HRESULT GetText(UINT index, std::u16string* out);
  // The argument as a new BSTR in *out (the caller frees it); a missing argument gives S_OK
  // and a null *out, so that the method sees an omitted optional text as script passes it.
  HRESULT GetOptionalText(UINT index, BSTR* out);
  // The value of a property put or putref; null for other calls.
  const VARIANT* PutValue() const { return put_value_; }
  HRESULT GetPutValue(VARTYPE vt, CComVariant* out);

  // Fills the caller's EXCEPINFO (when given) and answers DISP_E_EXCEPTION.
  HRESULT Raise(SCODE code, std::u16string_view description, std::u16string_view source = {});

  // Position in rgvarg of the argument that failed, for puArgErr; -1 when none.
  int failed_slot() const { return failed_slot_; }

 private:
  DISPPARAMS* params_;
  EXCEPINFO* excepinfo_;
  const VARIANT* put_value_ = nullptr;
  UINT positional_ = 0;
  int failed_slot_ = -1;
};

// One member of a class's dispatch table. `kinds` is the set of DISPATCH_ kinds it answers;
// the handler gets the one kind chosen for the call and writes its result into `result`
// (an empty VARIANT, never null).
template <class T>
struct DispMember {
  std::u16string_view name;
  DISPID dispid;
  WORD kinds;
  HRESULT (*invoke)(T& self, WORD kind, DispArgs& args, VARIANT* result);
};

// Chooses the kind a member answers for the caller's flags: a put when the caller puts,
// else a method when both allow it, else a property get. 0 when the member does not answer.
WORD ChooseDispatchKind(WORD member_kinds, WORD flags);

// GetIDsOfNames over a table: the first name is the member, further names (named
// arguments) are not supported and give DISPID_UNKNOWN with DISP_E_UNKNOWNNAME.
template <class T>
HRESULT DispTableGetIDs(std::span<const DispMember<T>> table, LPOLESTR* names, UINT count,
                        DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  HRESULT hr = S_OK;
  ids[0] = DISPID_UNKNOWN;
  if (names[0]) {
    std::u16string_view wanted(names[0]);
    for (const auto& m : table) {
      if (EqualNoCaseAscii(m.name, wanted)) {
        ids[0] = m.dispid;
        break;
      }
    }
  }
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// Invoke over a table.
template <class T>
HRESULT DispTableInvoke(T& self, std::span<const DispMember<T>> table, DISPID id, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo,
                        UINT* arg_error) {
  const DispMember<T>* member = nullptr;
  for (const auto& m : table) {
    if (m.dispid == id) {
      member = &m;
      break;
    }
  }
  if (!member) return DISP_E_MEMBERNOTFOUND;
  WORD kind = ChooseDispatchKind(member->kinds, flags);
  if (kind == 0) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  // The only named argument there is, is the value of a put.
  bool put = (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (params->cNamedArgs > (put ? 1u : 0u) ||
      (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
    return DISP_E_NONAMEDARGS;
  }
  if (put && params->cArgs == 0) return DISP_E_BADPARAMCOUNT;
  DispArgs args(params, kind, excepinfo);
  CComVariant value;
  HRESULT hr = member->invoke(self, kind, args, &value);
  if (FAILED(hr)) {
    if (arg_error && args.failed_slot() >= 0) *arg_error = static_cast<UINT>(args.failed_slot());
    return hr;
  }
  if (result) {
    // The caller's result is empty by contract; it is filled, not cleared.
    VariantInit(result);
    value.Detach(result);
  }
  return hr;
}

// Implements the IDispatch members of Interface for T, which names its table in
// `static std::span<const DispMember<T>> DispMembers();`.
// Use it in place of the interface in the ComObject list: ComObject<DispatchImpl<T, IFoo>>.
template <class T, class Interface = IDispatch>
class DispatchImpl : public Interface {
 public:
  using ComInterface = Interface;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispTableGetIDs<T>(T::DispMembers(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* arg_error) override {
    // The interface argument is reserved and must be IID_NULL.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispTableInvoke<T>(static_cast<T&>(*this), T::DispMembers(), id, flags, params, result,
                              excepinfo, arg_error);
  }
};

// Looks up one member name.
HRESULT GetDispId(IDispatch* target, std::u16string_view name, DISPID* id);

// Calls target with args in natural order (args[0] first). For a put, the last of args is
// the value assigned and goes as the named DISPID_PROPERTYPUT argument. result may be null.
HRESULT DispatchCall(IDispatch* target, DISPID id, WORD flags, std::span<const VARIANT> args,
                     VARIANT* result, EXCEPINFO* excepinfo = nullptr);
HRESULT DispatchCall(IDispatch* target, DISPID id, WORD flags,
                     std::initializer_list<CComVariant> args, VARIANT* result,
                     EXCEPINFO* excepinfo = nullptr);
HRESULT DispatchCallByName(IDispatch* target, std::u16string_view name, WORD flags,
                           std::span<const VARIANT> args, VARIANT* result,
                           EXCEPINFO* excepinfo = nullptr);
HRESULT DispatchCallByName(IDispatch* target, std::u16string_view name, WORD flags,
                           std::initializer_list<CComVariant> args, VARIANT* result,
                           EXCEPINFO* excepinfo = nullptr);

}  // namespace plat
