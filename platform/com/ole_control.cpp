// The error object of a thread, the in-memory storage and the release of data media.
#include "platform/com/ole_control.h"

#include <map>
#include <string>

#include "platform/com/bstr.h"

namespace {

using plat::CComPtr;

thread_local IErrorInfo* thread_error = nullptr;

class ErrorInfo : public plat::ComObject<IErrorInfo> {
 public:
  ErrorInfo(REFIID iid, std::u16string_view source, std::u16string_view description)
      : iid_(iid), source_(source), description_(description) {}
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = iid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* source) override { return Text(source_, source); }
  HRESULT GetDescription(BSTR* description) override { return Text(description_, description); }
  HRESULT GetHelpFile(BSTR* file) override { return Text(u"", file); }
  HRESULT GetHelpContext(DWORD* context) override {
    if (!context) return E_POINTER;
    *context = 0;
    return S_OK;
  }

 private:
  static HRESULT Text(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  IID iid_;
  std::u16string source_;
  std::u16string description_;
};

class MemoryStorage : public plat::ComObject<IStorage> {
 public:
  HRESULT CreateStream(LPCOLESTR name, DWORD, DWORD, DWORD, IStream** stream) override {
    if (!name || !stream) return E_POINTER;
    *stream = nullptr;
    CComPtr<IStream> s;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &s);
    if (FAILED(hr)) return hr;
    streams_[name] = s;
    return s.CopyTo(stream);
  }
  HRESULT OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** stream) override {
    if (!name || !stream) return E_POINTER;
    *stream = nullptr;
    auto it = streams_.find(name);
    if (it == streams_.end()) return STG_E_FILENOTFOUND;
    // Each opening starts at the beginning, as a fresh open does.
    it->second->Seek(0, STREAM_SEEK_SET, nullptr);
    return it->second.CopyTo(stream);
  }

 private:
  std::map<std::u16string, CComPtr<IStream>> streams_;
};

}  // namespace

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
  if (info) info->AddRef();
  IErrorInfo* old = thread_error;
  thread_error = info;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = thread_error;
  thread_error = nullptr;
  return *info ? S_OK : S_FALSE;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  } else if (medium->tymed == TYMED_ISTREAM && medium->pstm) {
    medium->pstm->Release();
  }
  *medium = STGMEDIUM{};
}

namespace plat {

HRESULT ReportError(REFIID iid, std::u16string_view source, std::u16string_view description,
                    HRESULT hr) {
  auto info = MakeComObject<ErrorInfo>(iid, source, description);
  SetErrorInfo(0, info);
  return hr;
}

CComPtr<IStorage> CreateMemoryStorage() {
  auto storage = MakeComObject<MemoryStorage>();
  return CComPtr<IStorage>(storage.get());
}

}  // namespace plat
