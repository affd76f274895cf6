// Starting, aborting and following a dataset download. The platform calls the callback on
// the page thread; only Abort may come from elsewhere, so the binding it reaches is guarded.
#include "dataset/control/download_binding.h"

#include <new>

#include "platform/web/page.h"
#include "platform/web/url.h"

HRESULT CDataDownload::Start(LPCWSTR url, plat::web::ClientSite* site, bool use_bind_host,
                             bool check_document) {
  m_bytesRead = 0;
  m_bytesTotal = 0;
  plat::web::Document* page = site ? site->GetDocument() : nullptr;
  if (check_document) m_document = page != nullptr;

  std::u16string text = url ? url : u"";
  // The page's bind host resolves the URL against the page.
  if (use_bind_host && page && !page->Url().empty())
    text = plat::web::CombineUrl(page->Url(), text);
  // The URL text never takes more than it holds, whichever way the URL was made.
  if (text.size() > static_cast<size_t>(kMaxUrlLength)) {
    m_tooLong = true;
    return E_UNEXPECTED;
  }
  m_tooLong = false;
  m_url = text;

  plat::web::BindRequest request = m_request;
  request.url = text;
  if (page) request.cookies = page->Cookies();
  return plat::web::BindToUrl(request, BindCallback());
}

HRESULT CDataDownload::Abort(bool time_out) {
  if (!m_active) return S_OK;
  if (time_out) m_timedOut = true;
  plat::CComPtr<IBinding> binding;
  {
    std::lock_guard lock(m_bindingLock);
    binding = m_binding;
  }
  if (binding) binding->Abort();
  return S_OK;
}

void CDataDownload::KeepBinding(IBinding* binding) {
  std::lock_guard lock(m_bindingLock);
  m_binding = binding;
}

void CDataDownload::ReleaseBinding() {
  plat::CComPtr<IBinding> released;
  std::lock_guard lock(m_bindingLock);
  released = std::move(m_binding);
}

bool CDataDownload::SetUrlText(std::u16string_view url) {
  if (url.size() > static_cast<size_t>(kMaxUrlLength)) {
    m_tooLong = true;
    return false;
  }
  m_url = url;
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
  if (m_owner) m_owner->OnDownloadProgress(this, status_code, m_url.c_str());
  return S_OK;
}

HRESULT CBindCallback::OnResponse(DWORD status_code, LPCWSTR response_headers) {
  if (m_owner) m_owner->OnDownloadResponse(this, status_code, response_headers);
  return S_OK;
}

HRESULT CBindCallback::OnDataAvailable(DWORD flags, DWORD, const BYTE* data, DWORD size) {
  return m_owner ? m_owner->OnDownloadData(this, flags, data, size) : S_OK;
}

HRESULT CBindCallback::OnStopBinding(HRESULT result, LPCWSTR text) {
  ReleaseBinding();
  if (m_owner) m_owner->OnDownloadStopped(this, result, text);
  return S_OK;
}
