// The recording script sink of the tests.
#include "testing/script_sink.h"

namespace testkit {

std::vector<DISPID> RecordingScriptSink::ids() const {
  std::vector<DISPID> out;
  for (const auto& c : calls_) out.push_back(c.id);
  return out;
}

HRESULT RecordingScriptSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT RecordingScriptSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT RecordingScriptSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT RecordingScriptSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO*, UINT*) {
  Call call;
  call.id = id;
  if (params) {
    // rgvarg holds the arguments last first.
    for (UINT i = params->cArgs; i-- > params->cNamedArgs;) {
      call.args.emplace_back(params->rgvarg[i]);
    }
  }
  calls_.push_back(call);
  if (observer_) observer_(call);
  if (auto h = handlers_.find(id); h != handlers_.end()) h->second(call);
  if (result) {
    VariantInit(result);
    if (auto a = answers_.find(id); a != answers_.end()) VariantCopy(result, &a->second);
  }
  return S_OK;
}

HRESULT RecordingScriptSink::QueryOtherInterface(REFIID riid, void** object) {
  if (riid == events_iid_) {
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace testkit
