// IDispatch of the transaction control: every ILogicalTrU member by name and dispid. Each line
// names a member once; the small adapters read arguments by the accessor's own types.
#include "transaction/tr_control.h"

using plat::CComVariant;
using plat::DispArgs;
using plat::DispMember;

namespace {

using Self = CTrControl;

// Values by their variant type; VARIANT_BOOL and SHORT share a C++ type, so the variant
// type tells them apart.
template <VARTYPE Vt>
struct Type;
template <>
struct Type<VT_BSTR> {
  using V = BSTR;
  static BSTR From(const CComVariant& v) { return v.bstrVal; }
  static CComVariant To(BSTR v) {
    CComVariant out;
    out.vt = VT_BSTR;
    out.bstrVal = v;  // owned by the variant from here on
    return out;
  }
};
template <>
struct Type<VT_BOOL> {
  using V = VARIANT_BOOL;
  static VARIANT_BOOL From(const CComVariant& v) { return v.boolVal; }
  static CComVariant To(VARIANT_BOOL v) {
    CComVariant out;
    out.vt = VT_BOOL;
    out.boolVal = v;
    return out;
  }
};
template <>
struct Type<VT_I2> {
  using V = SHORT;
  static SHORT From(const CComVariant& v) { return v.iVal; }
  static CComVariant To(SHORT v) {
    CComVariant out;
    out.vt = VT_I2;
    out.iVal = v;
    return out;
  }
};
template <>
struct Type<VT_I4> {
  using V = LONG;
  static LONG From(const CComVariant& v) { return v.lVal; }
  static CComVariant To(LONG v) { return CComVariant(v); }
};

// A property with a get and, when given, a put.
template <VARTYPE Vt, HRESULT (Self::*Get)(typename Type<Vt>::V*),
          HRESULT (Self::*Put)(typename Type<Vt>::V) = nullptr>
HRESULT Property(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind == DISPATCH_PROPERTYPUT) {
    if constexpr (Put != nullptr) {
      CComVariant v;
      if (const HRESULT hr = args.GetPutValue(Vt, &v); FAILED(hr)) return hr;
      return (self.*Put)(Type<Vt>::From(v));
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  typename Type<Vt>::V value{};
  const HRESULT hr = (self.*Get)(&value);
  if (SUCCEEDED(hr) && result) Type<Vt>::To(value).Detach(result);
  return hr;
}

HRESULT CallPost(Self& self, WORD, DispArgs&, VARIANT*) { return self.Post(); }

HRESULT CallSink(Self& self, DispArgs& args, bool add) {
  CComVariant v;
  if (const HRESULT hr = args.Get(0, VT_UNKNOWN, &v); FAILED(hr)) return hr;
  return add ? self.AddNotifySink(v.punkVal) : self.RemoveNotifySink(v.punkVal);
}
HRESULT CallAddSink(Self& self, WORD, DispArgs& args, VARIANT*) {
  return CallSink(self, args, true);
}
HRESULT CallRemoveSink(Self& self, WORD, DispArgs& args, VARIANT*) {
  return CallSink(self, args, false);
}

HRESULT CallDo(Self& self, WORD, DispArgs& args, VARIANT*) {
  CComVariant method, parameter;
  if (const HRESULT hr = args.Get(0, VT_BSTR, &method); FAILED(hr)) return hr;
  if (args.count() > 1 && FAILED(args.Get(1, VT_BSTR, &parameter))) return DISP_E_TYPEMISMATCH;
  return self.Do(method.bstrVal, parameter.vt == VT_BSTR ? parameter.bstrVal : nullptr);
}

HRESULT CallExtProp(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  CComVariant name, parameter;
  if (const HRESULT hr = args.Get(0, VT_BSTR, &name); FAILED(hr)) return hr;
  if (const HRESULT hr = args.Get(1, VT_BSTR, &parameter); FAILED(hr)) return hr;
  if (kind == DISPATCH_PROPERTYPUT) {
    CComVariant value;
    if (const HRESULT hr = args.GetPutValue(VT_BSTR, &value); FAILED(hr)) return hr;
    return self.put_ExtProp(name.bstrVal, parameter.bstrVal, value.bstrVal);
  }
  BSTR out = nullptr;
  const HRESULT hr = self.get_ExtProp(name.bstrVal, parameter.bstrVal, &out);
  if (result)
    Type<VT_BSTR>::To(out).Detach(result);
  else
    SysFreeString(out);
  return hr;
}

HRESULT CallSrvErrCode(Self& self, WORD, DispArgs& args, VARIANT* result) {
  CComVariant type;
  LONG index = 0;
  if (const HRESULT hr = args.Get(0, VT_BSTR, &type); FAILED(hr)) return hr;
  if (const HRESULT hr = args.GetI4(1, &index); FAILED(hr)) return hr;
  VARIANT out;
  VariantInit(&out);
  const HRESULT hr = self.get_SrvErrCode(type.bstrVal, index, &out);
  if (result)
    *result = out;
  else
    VariantClear(&out);
  return hr;
}

HRESULT CallSrvErrMsg(Self& self, WORD, DispArgs& args, VARIANT* result) {
  CComVariant type;
  LONG index = 0;
  if (const HRESULT hr = args.Get(0, VT_BSTR, &type); FAILED(hr)) return hr;
  if (const HRESULT hr = args.GetI4(1, &index); FAILED(hr)) return hr;
  BSTR out = nullptr;
  const HRESULT hr = self.get_SrvErrMsg(type.bstrVal, index, &out);
  if (result)
    Type<VT_BSTR>::To(out).Detach(result);
  else
    SysFreeString(out);
  return hr;
}

HRESULT CallSrvErrCount(Self& self, WORD, DispArgs& args, VARIANT* result) {
  CComVariant type;
  if (const HRESULT hr = args.Get(0, VT_BSTR, &type); FAILED(hr)) return hr;
  LONG count = 0;
  const HRESULT hr = self.get_SrvErrCount(type.bstrVal, &count);
  if (result) CComVariant(count).Detach(result);
  return hr;
}

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

#define TR_PROP(name, id, VT) \
  { u## #name, id, kGetPut, &Property<VT, &Self::get_##name, &Self::put_##name> }
#define TR_GET(name, id, VT) \
  { u## #name, id, kGet, &Property<VT, &Self::get_##name> }

const DispMember<Self> kMembers[] = {
    TR_PROP(Text, -517, VT_BSTR),
    {u"Post", 1, kMethod, &CallPost},
    TR_PROP(Action, 3, VT_BSTR),
    TR_PROP(KeyName, 4, VT_BSTR),
    TR_PROP(KeyValue, 5, VT_BSTR),
    TR_PROP(ServerIP, 6, VT_BSTR),
    TR_GET(ErrorCode, 7, VT_I4),
    TR_GET(ErrorMsg, 8, VT_BSTR),
    TR_PROP(StatusResetType, 9, VT_I2),
    TR_PROP(SendNullData, 10, VT_BOOL),
    TR_PROP(Parameters, 11, VT_BSTR),
    TR_PROP(SSLFlag, 12, VT_BOOL),
    TR_PROP(SecurityID, 13, VT_BSTR),
    TR_GET(Version, 14, VT_BSTR),
    TR_PROP(MakeSessionKey, 15, VT_BOOL),
    TR_PROP(Protocol, 16, VT_I2),
    {u"SrvErrCode", 17, kGet, &CallSrvErrCode},
    {u"SrvErrMsg", 18, kGet, &CallSrvErrMsg},
    {u"SrvErrCount", 19, kGet, &CallSrvErrCount},
    TR_PROP(Compress, 20, VT_BOOL),
    TR_PROP(TreatNoChangeAsError, 21, VT_BOOL),
    TR_PROP(ParamEncode, 22, VT_BOOL),
    TR_GET(Status, 23, VT_I4),
    TR_GET(StatusDetail, 24, VT_I4),
    TR_PROP(Name, static_cast<DISPID>(0x80010000), VT_BSTR),
    TR_PROP(Capture, 25, VT_BOOL),
    {u"AddNotifySink", 26, kMethod, &CallAddSink},
    {u"RemoveNotifySink", 27, kMethod, &CallRemoveSink},
    {u"ExtProp", 28, kGetPut, &CallExtProp},
    {u"Do", 29, kMethod, &CallDo},
    TR_PROP(TimeOut, 30, VT_I4),
    TR_PROP(PacketSecurity, 31, VT_BOOL),
    TR_PROP(StandardCD, 32, VT_BOOL),
    TR_PROP(EncryptMethod, 33, VT_BSTR),
    TR_PROP(UseEncrypt, 34, VT_BOOL),
    TR_PROP(RSAPK, 35, VT_BSTR),
    TR_PROP(RunTimeCheck, 36, VT_BOOL),
    TR_PROP(SendUUIDKey, 37, VT_BOOL),
    TR_PROP(SyncLoad, 38, VT_BOOL),
    TR_PROP(SendDataHeader, 39, VT_BOOL),
    TR_PROP(UUIDKeyType, 40, VT_I4),
};

}  // namespace

std::span<const DispMember<CTrControl>> CTrControl::DispMembers() { return kMembers; }
