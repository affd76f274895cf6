// Starting, aborting and following a dataset download. The platform calls the callback on
// the page thread; only Abort may come from elsewhere, so the binding it reaches is guarded.
#include "dataset/io/data_download.h"

#include <new>

#include "platform/web/page.h"
#include "platform/web/url.h"

HRESULT CDataDownload::Start(LPCWSTR url, plat::web::ClientSite* site, bool use_bind_host,
                             bool check_document) {
  bytes_read_ = 0;
  bytes_total_ = 0;
  plat::web::Document* page = site ? site->GetDocument() : nullptr;
  if (check_document) document_ = page != nullptr;

  std::u16string text = url ? url : u"";
  // The page's bind host resolves the URL against the page.
  if (use_bind_host && page && !page->Url().empty())
    text = plat::web::CombineUrl(page->Url(), text);
  // The URL text never takes more than it holds, whichever way the URL was made.
  if (text.size() > static_cast<size_t>(kMaxUrlLength)) {
    too_long_ = true;
    return E_UNEXPECTED;
  }
  too_long_ = false;
  url_ = text;

  plat::web::BindRequest request = request_;
  request.url = text;
  if (page) request.cookies = page->Cookies();
  return plat::web::BindToUrl(request, BindCallback());
}

HRESULT CDataDownload::Abort(bool time_out) {
  if (!active_) return S_OK;
  if (time_out) timed_out_ = true;
  plat::CComPtr<IBinding> binding;
  {
    std::lock_guard lock(binding_lock_);
    binding = binding_;
  }
  if (binding) binding->Abort();
  return S_OK;
}

void CDataDownload::StopKeepingData() {
  plat::CComPtr<IBinding> binding;
  {
    std::lock_guard lock(binding_lock_);
    binding = binding_;
  }
  if (auto keeping = plat::ComQuery<IBindingKeptData>(binding.get())) keeping->StopKeeping();
}

void CDataDownload::KeepBinding(IBinding* binding) {
  std::lock_guard lock(binding_lock_);
  binding_ = binding;
}

void CDataDownload::ReleaseBinding() {
  plat::CComPtr<IBinding> released;
  std::lock_guard lock(binding_lock_);
  released = std::move(binding_);
}

bool CDataDownload::SetUrlText(std::u16string_view url) {
  if (url.size() > static_cast<size_t>(kMaxUrlLength)) {
    too_long_ = true;
    return false;
  }
  url_ = url;
  return true;
}

HRESULT CBindCallback::Create(CBindCallback** out) {
  if (!out) return E_POINTER;
  auto* object = new (std::nothrow) CBindCallback();
  if (!object) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  object->AddRef();
  *out = object;
  return S_OK;
}

HRESULT CBindCallback::OnStartBinding(DWORD, IBinding* binding) {
  if (!IsActive()) return E_FAIL;
  KeepBinding(binding);
  return S_OK;
}

HRESULT CBindCallback::OnProgress(ULONG, ULONG, ULONG status_code, LPCWSTR status_text) {
  if (status_code != BINDSTATUS_REDIRECTING || !status_text) return S_OK;
  if (!SetUrlText(status_text)) {
    // A target the URL text cannot hold is not followed.
    Abort(false);
    return S_OK;
  }
  if (owner_) owner_->OnDownloadProgress(this, status_code, url_.c_str());
  return S_OK;
}

HRESULT CBindCallback::OnResponse(DWORD status_code, LPCWSTR response_headers) {
  if (owner_) owner_->OnDownloadResponse(this, status_code, response_headers);
  return S_OK;
}

HRESULT CBindCallback::OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) {
  return owner_ ? owner_->OnDownloadData(this, flags, total, data, size) : S_OK;
}

HRESULT CBindCallback::OnStopBinding(HRESULT result, LPCWSTR text) {
  ReleaseBinding();
  if (owner_) owner_->OnDownloadStopped(this, result, text);
  return S_OK;
}
