// IDispatch of the dataset: every IDataSetU member by name and dispid, as page script calls
// them. The adapters below read each member's arguments from the call by the member's own
// signature, so one table line names each member once.
#include <tuple>
#include <utility>

#include "dataset/control/dataset_control.h"

using plat::CComVariant;
using plat::DispArgs;
using plat::DispMember;

namespace {

using Self = CLuDataSetU;

// index -1 reads the value of a property put.
HRESULT Fetch(DispArgs& args, int index, VARTYPE vt, CComVariant* out) {
  return index < 0 ? args.GetPutValue(vt, out) : args.Get(static_cast<UINT>(index), vt, out);
}

template <class T>
struct In;

template <>
struct In<LONG> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) { return Fetch(a, i, VT_I4, &v); }
  LONG Pass() const { return v.lVal; }
};
template <>
struct In<ULONG> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) { return Fetch(a, i, VT_I4, &v); }
  ULONG Pass() const { return static_cast<ULONG>(v.lVal); }
};
template <>
struct In<SHORT> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) { return Fetch(a, i, VT_I2, &v); }
  SHORT Pass() const { return v.iVal; }
};
template <>
struct In<BSTR> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) {
    const VARIANT* raw = i < 0 ? a.PutValue() : a.at(static_cast<UINT>(i));
    // Null from script stays a null string.
    if (raw && (raw->vt == VT_NULL || raw->vt == VT_EMPTY)) return S_OK;
    return Fetch(a, i, VT_BSTR, &v);
  }
  BSTR Pass() const { return v.vt == VT_BSTR ? v.bstrVal : nullptr; }
};
template <>
struct In<VARIANT> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) {
    const VARIANT* raw = i < 0 ? a.PutValue() : a.at(static_cast<UINT>(i));
    if (!raw) return DISP_E_PARAMNOTFOUND;
    return VariantCopyInd(&v, raw);
  }
  VARIANT Pass() const { return v; }
};
template <>
struct In<IUnknown*> {
  CComVariant v;
  HRESULT Read(DispArgs& a, int i) { return Fetch(a, i, VT_UNKNOWN, &v); }
  IUnknown* Pass() const { return v.vt == VT_UNKNOWN ? v.punkVal : nullptr; }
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
template <>
struct Out<SHORT> {
  SHORT v = 0;
  SHORT* Ptr() { return &v; }
  void Store(VARIANT* r, bool) {
    r->vt = VT_I2;
    r->iVal = v;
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
    r->bstrVal = v;
  }
};
template <>
struct Out<VARIANT> {
  CComVariant v;
  VARIANT* Ptr() { return &v; }
  void Store(VARIANT* r, bool) { v.Detach(r); }
};

template <class M>
struct Sig;
template <class... A>
struct Sig<HRESULT (Self::*)(A...)> {
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

template <auto M>
using ArgsOf = typename Sig<decltype(M)>::Args;

// Method or put: every parameter is an input; for a put the last one is the value.
template <auto M, bool kPut, size_t... I>
HRESULT CallInputs(Self& self, DispArgs& args, std::index_sequence<I...>) {
  constexpr size_t n = sizeof...(I);
  std::tuple<In<std::tuple_element_t<I, ArgsOf<M>>>...> in;
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? std::get<I>(in).Read(args, kPut && I == n - 1 ? -1 : int(I)) : hr), ...);
  if (FAILED(hr)) return hr;
  return (self.*M)(std::get<I>(in).Pass()...);
}

// Get: the inputs, then the out-pointer.
template <auto M, bool kBool, size_t... I>
HRESULT CallGet(Self& self, DispArgs& args, VARIANT* result, std::index_sequence<I...>) {
  constexpr size_t n = Sig<decltype(M)>::kCount;
  using OutPtr = std::tuple_element_t<n - 1, ArgsOf<M>>;
  std::tuple<In<std::tuple_element_t<I, ArgsOf<M>>>...> in;
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? std::get<I>(in).Read(args, int(I)) : hr), ...);
  if (FAILED(hr)) return hr;
  Out<std::remove_pointer_t<OutPtr>> out;
  hr = (self.*M)(std::get<I>(in).Pass()..., out.Ptr());
  if (SUCCEEDED(hr)) out.Store(result, kBool);
  return hr;
}

template <auto M>
HRESULT Method(Self& self, WORD, DispArgs& args, VARIANT*) {
  return CallInputs<M, false>(self, args, std::make_index_sequence<Sig<decltype(M)>::kCount>());
}

template <auto G, bool kBool = false>
HRESULT Get(Self& self, WORD, DispArgs& args, VARIANT* result) {
  return CallGet<G, kBool>(self, args, result,
                           std::make_index_sequence<Sig<decltype(G)>::kCount - 1>());
}

template <auto G, auto P, bool kBool = false>
HRESULT Prop(Self& self, WORD kind, DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    return CallInputs<P, true>(self, args, std::make_index_sequence<Sig<decltype(P)>::kCount>());
  }
  return Get<G, kBool>(self, kind, args, result);
}

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kProp = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

#define PROP(N) \
  { u## #N, DISPID_IDataSetU_##N, kProp, Prop<&Self::get_##N, &Self::put_##N> }
#define PROPB(N) \
  { u## #N, DISPID_IDataSetU_##N, kProp, Prop<&Self::get_##N, &Self::put_##N, true> }
#define GET(N) \
  { u## #N, DISPID_IDataSetU_##N, kGet | kMethod, Get<&Self::get_##N> }
#define GETB(N) \
  { u## #N, DISPID_IDataSetU_##N, kGet | kMethod, Get<&Self::get_##N, true> }
#define METHOD(N) \
  { u## #N, DISPID_IDataSetU_##N, kMethod, Method<&Self::N> }

const DispMember<Self> kMembers[] = {
    PROP(Name),
    GET(Text),
    PROPB(Logical),
    PROP(DataID),
    PROP(Protocol),
    PROPB(ReadOnly),
    PROPB(ViewDeletedRow),
    PROPB(SyncLoad),
    PROPB(CacheLoad),
    PROP(SecurityID),
    PROP(SubsumExpr),
    PROP(GroupExpr),
    PROP(SortExpr),
    PROPB(UseFilter),
    PROPB(UseUpdate),
    PROPB(UseChangeInfo),
    GETB(IsUpdated),
    GET(ColumnIndex),
    GET(CountColumn),
    GET(ColumnID),
    GET(ColumnType),
    GET(ColumnProp),
    GET(ColumnSize),
    GET(ColumnDec),
    GET(CountIndex),
    GET(IndexID),
    GET(IndexDirect),
    GET(CountKey),
    GET(KeyID),
    GET(CountRow),
    GET(CountFiltered),
    GET(RowStatus),
    GET(SysStatus),
    GET(RowLevel),
    PROP(UserStatus),
    GET(RWStatus),
    GET(NameStatus),
    PROP(RowMark),
    PROP(ConstValue),
    PROP(ConstString),
    PROP(ColumnValue),
    PROP(NameValue),
    PROP(ColumnString),
    PROP(NameString),
    GET(OrgValue),
    GET(OrgNameValue),
    GET(OrgString),
    GET(OrgNameString),
    GET(EncodeString),
    GET(NameEncodeString),
    PROP(RowPosition),
    GET(NameSum),
    GET(NameMax),
    GET(NameMin),
    GET(NameAvg),
    GET(Sum),
    GET(Max),
    GET(Min),
    GET(Avg),
    GET(RealCount),
    GET(LevelStartRow),
    GET(LevelEndRow),
    GET(NextRow),
    GET(ErrorRow),
    GET(ValueRow),
    GET(NameValueRow),
    GETB(SyncData),
    GET(ErrorCode),
    GET(ErrorMsg),
    GET(ExportData),
    METHOD(ImportData),
    METHOD(MarkAll),
    METHOD(MarkRows),
    METHOD(ClearAllMark),
    METHOD(Reset),
    METHOD(Append),
    METHOD(ResetSubsum),
    METHOD(SetDataHeader),
    METHOD(AddRow),
    METHOD(InsertRow),
    METHOD(DeleteRow),
    METHOD(DeleteAll),
    METHOD(DeleteMarked),
    METHOD(ResetStatus),
    METHOD(ResetUserStatus),
    METHOD(ClearData),
    METHOD(ClearAll),
    METHOD(Undo),
    METHOD(UndoAll),
    METHOD(UndoMarked),
    METHOD(Sort),
    METHOD(Filter),
    PROP(ReadyState),
    METHOD(AddDataSink),
    METHOD(RemoveDataSink),
    PROP(EncodeColumns),
    GET(Version),
    GET(SrvErrCode),
    GET(SrvErrMsg),
    GET(SrvErrCount),
    GET(Status),
    GET(StatusDetail),
    PROP(TimeOut),
    PROP(ExtProp),
    METHOD(Do),
    METHOD(ImportXML),
    METHOD(ExportXML),
    METHOD(SetSendDataHeader),
    PROP(SortExpr2),
    GET(DataHeader),
    PROPB(UseEncrypt),
    PROP(EncryptMethod),
    PROP(RSAPK),
    PROPB(EditableSubSumColumn),
    PROP(RunTimeCheck),
    PROPB(SizeOverCheck),
    PROPB(SendUUIDKey),
    PROP(UUIDKeyType),
};

#undef PROP
#undef PROPB
#undef GET
#undef GETB
#undef METHOD

}  // namespace

std::span<const DispMember<Self>> CLuDataSetU::DispMembers() { return kMembers; }
