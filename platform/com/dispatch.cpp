// Argument access for dispatch handlers and the caller's side of Invoke.

#include "platform/com/dispatch.h"

#include <vector>

namespace plat {

void ClearExcepInfo(EXCEPINFO* info) {
  if (!info) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

WORD ChooseDispatchKind(WORD member_kinds, WORD flags) {
  for (WORD put : {DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
    if (flags & put) return (member_kinds & put) ? put : 0;
  }
  if ((flags & DISPATCH_METHOD) && (member_kinds & DISPATCH_METHOD)) return DISPATCH_METHOD;
  if ((flags & DISPATCH_PROPERTYGET) && (member_kinds & DISPATCH_PROPERTYGET)) {
    return DISPATCH_PROPERTYGET;
  }
  return 0;
}

DispArgs::DispArgs(DISPPARAMS* params, WORD kind, EXCEPINFO* excepinfo)
    : params_(params), excepinfo_(excepinfo) {
  positional_ = params->cArgs >= params->cNamedArgs ? params->cArgs - params->cNamedArgs : 0;
  if ((kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params->cArgs > 0) {
    // The value goes first in rgvarg, named or not; the rest index the property.
    put_value_ = &params->rgvarg[0];
    if (params->cNamedArgs == 0 && positional_ > 0) --positional_;
  }
}

const VARIANT* DispArgs::at(UINT index) const {
  if (index >= positional_) return nullptr;
  return &params_->rgvarg[params_->cArgs - 1 - index];
}

bool DispArgs::IsMissing(UINT index) const {
  const VARIANT* v = at(index);
  return !v || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

HRESULT DispArgs::Get(UINT index, VARTYPE vt, CComVariant* out) {
  int slot = static_cast<int>(params_->cArgs) - 1 - static_cast<int>(index);
  if (IsMissing(index)) {
    failed_slot_ = index < positional_ ? slot : -1;
    return DISP_E_PARAMNOTFOUND;
  }
  HRESULT hr = VariantChangeType(out, at(index), 0, vt);
  if (FAILED(hr)) failed_slot_ = slot;
  return hr;
}

HRESULT DispArgs::GetI4(UINT index, LONG* out) {
  CComVariant v;
  HRESULT hr = Get(index, VT_I4, &v);
  if (SUCCEEDED(hr)) *out = v.lVal;
  return hr;
}

HRESULT DispArgs::GetBool(UINT index, bool* out) {
  CComVariant v;
  HRESULT hr = Get(index, VT_BOOL, &v);
  if (SUCCEEDED(hr)) *out = v.boolVal != VARIANT_FALSE;
  return hr;
}

HRESULT DispArgs::GetR8(UINT index, double* out) {
  CComVariant v;
  HRESULT hr = Get(index, VT_R8, &v);
  if (SUCCEEDED(hr)) *out = v.dblVal;
  return hr;
}

HRESULT DispArgs::GetText(UINT index, std::u16string* out) {
  CComVariant v;
  HRESULT hr = Get(index, VT_BSTR, &v);
  if (SUCCEEDED(hr)) *out = BstrView(v.bstrVal);
  return hr;
}

HRESULT DispArgs::GetOptionalText(UINT index, BSTR* out) {
  *out = nullptr;
  if (IsMissing(index)) return S_OK;
  std::u16string text;
  HRESULT hr = GetText(index, &text);
  if (SUCCEEDED(hr)) *out = AllocBstr(text);
  return hr;
}

HRESULT DispArgs::GetPutValue(VARTYPE vt, CComVariant* out) {
  if (!put_value_) return DISP_E_PARAMNOTFOUND;
  HRESULT hr = VariantChangeType(out, put_value_, 0, vt);
  if (FAILED(hr)) failed_slot_ = 0;
  return hr;
}

HRESULT DispArgs::Raise(SCODE code, std::u16string_view description, std::u16string_view source) {
  if (excepinfo_) {
    ClearExcepInfo(excepinfo_);
    excepinfo_->scode = code;
    excepinfo_->bstrDescription = AllocBstr(description);
    if (!source.empty()) excepinfo_->bstrSource = AllocBstr(source);
  }
  return DISP_E_EXCEPTION;
}

HRESULT GetDispId(IDispatch* target, std::u16string_view name, DISPID* id) {
  if (!target || !id) return E_POINTER;
  std::u16string copy(name);
  LPOLESTR names[] = {copy.data()};
  return target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT DispatchCall(IDispatch* target, DISPID id, WORD flags, std::span<const VARIANT> args,
                     VARIANT* result, EXCEPINFO* excepinfo) {
  if (!target) return E_POINTER;
  // Shallow copies, last argument first; the caller keeps ownership of the values.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()),
                    put && !reversed.empty() ? 1u : 0u};
  UINT arg_error = 0;
  return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excepinfo,
                        &arg_error);
}

HRESULT DispatchCall(IDispatch* target, DISPID id, WORD flags,
                     std::initializer_list<CComVariant> args, VARIANT* result,
                     EXCEPINFO* excepinfo) {
  std::vector<VARIANT> plain(args.begin(), args.end());
  return DispatchCall(target, id, flags, std::span<const VARIANT>(plain), result, excepinfo);
}

HRESULT DispatchCallByName(IDispatch* target, std::u16string_view name, WORD flags,
                           std::span<const VARIANT> args, VARIANT* result, EXCEPINFO* excepinfo) {
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = GetDispId(target, name, &id);
  if (FAILED(hr)) return hr;
  return DispatchCall(target, id, flags, args, result, excepinfo);
}

HRESULT DispatchCallByName(IDispatch* target, std::u16string_view name, WORD flags,
                           std::initializer_list<CComVariant> args, VARIANT* result,
                           EXCEPINFO* excepinfo) {
  std::vector<VARIANT> plain(args.begin(), args.end());
  return DispatchCallByName(target, name, flags, std::span<const VARIANT>(plain), result,
                            excepinfo);
}

}  // namespace plat
