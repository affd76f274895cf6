// Test double of the local database control: keeps the request bodies it was given and
// answers every request with the reply bytes the test set (a copy in task-allocator memory).
#pragma once

#include <string>
#include <vector>

#include "interfaces/local_db.h"
#include "platform/com/unknown.h"

namespace testkit {

class FakeLocalDB : public plat::ComObject<ILocalDBU, ILocalDBUDataBuf> {
 public:
  void SetReply(std::string reply) { reply_ = std::move(reply); }
  const std::vector<std::string>& Requests() const { return requests_; }
  const std::vector<std::u16string>& Arguments() const { return arguments_; }

  // IDispatch: the control is only recognised through it, never called.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT GetData(LPSTR* value, LONG* size, BSTR argument) override {
    arguments_.emplace_back(argument ? std::u16string(argument) : std::u16string());
    return Answer(reinterpret_cast<BYTE**>(value), size);
  }
  HRESULT TRData(const BYTE* request, LONG request_size, BYTE** reply, LONG* reply_size) override {
    requests_.emplace_back(reinterpret_cast<const char*>(request),
                           request_size > 0 ? static_cast<size_t>(request_size) : 0);
    return Answer(reply, reply_size);
  }

 private:
  HRESULT Answer(BYTE** out, LONG* size) {
    if (!out || !size) return E_POINTER;
    *out = nullptr;
    *size = 0;
    if (reply_.empty()) return S_OK;
    *out = static_cast<BYTE*>(CoTaskMemAlloc(reply_.size()));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(reply_.begin(), reply_.end(), *out);
    *size = static_cast<LONG>(reply_.size());
    return S_OK;
  }

  std::string reply_;
  std::vector<std::string> requests_;
  std::vector<std::u16string> arguments_;
};

}  // namespace testkit
