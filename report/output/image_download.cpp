// The download of one report picture.
#include "report/output/image_download.h"

#include <chrono>
#include <utility>

#include "platform/sys/message_loop.h"

HRESULT CImageBindCallback::Start(const plat::web::BindRequest& request) {
  const HRESULT hr = plat::web::BindToUrl(request, this);
  // A binding that could not start hears no callback: it ends here, so that its entry does
  // not stay pending for ever.
  if (FAILED(hr)) {
    cause_ = hr == INET_E_UNKNOWN_PROTOCOL ? u"its scheme is not one that is fetched"
                                           : u"not a URL that can be fetched";
    stopped_ = true;
    End();
  }
  return hr;
}

void CImageBindCallback::Abort() {
  // The binding's stop notice may never be delivered (its loop may stop first): the
  // reference to it goes now, so that neither keeps the other alive.
  plat::CComPtr<IBinding> binding = std::move(binding_);
  if (binding) binding->Abort();
}

HRESULT CImageBindCallback::OnStartBinding(DWORD, IBinding* binding) {
  binding_ = binding;
  return S_OK;
}

HRESULT CImageBindCallback::OnDataAvailable(DWORD flags, DWORD, const BYTE* data, DWORD size) {
  if (ended_) return E_ABORT;
  received_ += size;
  if (size > 0 && sink_) sink_(this, data, size, false, {});
  if (flags & BSCF_LASTDATANOTIFICATION) End();
  return S_OK;
}

HRESULT CImageBindCallback::OnStopBinding(HRESULT result, LPCWSTR text) {
  if (FAILED(result) && result != E_ABORT) cause_ = text ? text : u"the download failed";
  // A download that broke off after some bytes is a failed read.
  if (FAILED(result) && result != E_ABORT && !ended_ && received_ > 0 && sink_)
    sink_(this, nullptr, 0, false, u"STREAM read Error.");
  End();
  binding_.Release();
  stopped_ = true;
  return S_OK;
}

void CImageBindCallback::End() {
  if (ended_) return;
  ended_ = true;
  // The download needs its binding no more; holding it would keep both alive when the
  // binding's stop notice is never delivered (a loop that stops pumping).
  binding_.Release();
  if (sink_) sink_(this, nullptr, 0, true, {});
}

namespace {

// Gathers one answer: its status and its bytes, and whether the binding stopped well.
class WholeFetch : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) override {
    bytes.insert(bytes.end(), data, data + size);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, LPCWSTR) override {
    stopped = true;
    ok = SUCCEEDED(result);
    return S_OK;
  }
  HRESULT OnResponse(DWORD status_code, LPCWSTR) override {
    status = status_code;
    return S_OK;
  }

  std::vector<uint8_t> bytes;
  DWORD status = 0;
  bool stopped = false;
  bool ok = false;
};

}  // namespace

std::optional<std::vector<uint8_t>> FetchPicture(const plat::web::BindRequest& request) {
  auto* loop = plat::MessageLoop::Current();
  if (!loop) return std::nullopt;
  auto fetch = plat::MakeComObject<WholeFetch>();
  plat::CComPtr<IBinding> binding;
  if (FAILED(plat::web::BindToUrl(request, fetch.get(), &binding))) return std::nullopt;
  // The binding stops by itself at the latest when its own time is up.
  while (!fetch->stopped) loop->PumpUntil([&] { return fetch->stopped; }, std::chrono::minutes(1));
  if (!fetch->ok || fetch->status != 200) return std::nullopt;
  return std::move(fetch->bytes);
}
