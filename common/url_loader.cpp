// The loader's bind-status callback: the platform calls it on the page thread for the
// start of the binding, redirects, each chunk of data and the stop; the first chunk passes
// the same-origin rule before anything is kept.
#include "common/url_loader.h"

#include <cstring>

#include "common/origin_check.h"
#include "common/wide_string.h"
#include "platform/web/page.h"
#include "platform/web/url.h"

HRESULT CUrlLoader::Start(IUrlLoaderOwner* owner, UINT code_page, plat::web::ClientSite* site,
                          DWORD bind_flags, BOOL check) {
  m_owner = owner;
  m_codePage = code_page;
  m_bindFlags = bind_flags;
  m_site = site;
  m_passed = false;
  m_done = false;
  m_active = true;
  bool not_http = StrNICmpW(m_requestedUrl.c_str(), u"http://", 7) != 0;
  HRESULT hr = StartAsyncDownload(site, not_http, check != FALSE);
  if (FAILED(hr)) {
    m_active = false;
    Fail();
  }
  return hr;
}

HRESULT CUrlLoader::StartAsyncDownload(plat::web::ClientSite* site, bool not_http, bool check) {
  m_total = 0;
  plat::web::Document* page = site ? site->GetDocument() : nullptr;
  m_checkRequested = check && page;
  std::u16string url = m_requestedUrl;
  // Relative URLs resolve against the page, as the page's own bind host would.
  if (not_http && page && !page->Url().empty()) url = plat::web::CombineUrl(page->Url(), url);
  // Longer URLs do not fit the platform's URL buffers and are refused, not cut.
  if (url.size() > static_cast<size_t>(kMaxUrlLength)) return E_UNEXPECTED;
  m_dataUrl = url;

  plat::web::BindRequest request;
  request.url = url;
  BINDINFO info{};
  info.cbSize = sizeof info;
  GetBindInfo(&request.bind_flags, &info);
  if (page) request.cookies = page->Cookies();
  return plat::web::BindToUrl(request, this);
}

void CUrlLoader::Abort() {
  m_owner = nullptr;
  m_active = false;
  if (m_binding) m_binding->Abort();
}

HRESULT CUrlLoader::GetBindInfo(DWORD* bind_flags, BINDINFO* info) {
  if (!bind_flags || !info || info->cbSize == 0) return E_INVALIDARG;
  *bind_flags = m_bindFlags;
  ULONG size = info->cbSize;
  std::memset(info, 0, sizeof *info);
  info->cbSize = size;
  return S_OK;
}

HRESULT CUrlLoader::OnStartBinding(DWORD, IBinding* binding) {
  if (!m_active) return E_FAIL;
  m_binding = binding;
  return S_OK;
}

HRESULT CUrlLoader::OnProgress(ULONG, ULONG, ULONG status_code, LPCWSTR status_text) {
  if (status_code == BINDSTATUS_REDIRECTING && status_text) {
    std::u16string_view target(status_text);
    if (target.size() > static_cast<size_t>(kMaxUrlLength)) {
      // A target the URL text cannot hold could not be judged: the load ends.
      if (m_binding) m_binding->Abort();
      Fail();
    } else {
      m_dataUrl = target;
    }
  }
  return S_OK;
}

HRESULT CUrlLoader::OnDataAvailable(DWORD flags, DWORD, const BYTE* data, DWORD size) {
  if (!m_active) return S_OK;
  if (size > 0) {
    std::string_view chunk(reinterpret_cast<const char*>(data), size);
    m_total += size;
    size_t skip = 0;
    if (m_checkRequested && !m_passed) {
      std::u16string message;
      HRESULT hr = CheckFirstChunk(m_site, m_dataUrl, m_codePage, chunk, &skip, &message);
      if (FAILED(hr)) {
        if (m_binding) m_binding->Abort();
        Fail();
        if (m_owner) m_owner->OnLoadRefused(message);
        return E_FAIL;
      }
      m_passed = true;
    }
    m_data.insert(m_data.end(), chunk.begin() + static_cast<ptrdiff_t>(skip), chunk.end());
  }
  // The platform's last notification may bring no new bytes; it still ends the load.
  if (flags & BSCF_LASTDATANOTIFICATION) {
    LoadPicture();
    m_active = false;
  }
  return S_OK;
}

HRESULT CUrlLoader::OnStopBinding(HRESULT, LPCWSTR) {
  m_done = true;
  // A binding that stops before its last data has failed; the status says so rather than
  // staying at "loading".
  if (m_active && m_status == kLoading) Fail();
  m_site = nullptr;
  m_binding = nullptr;
  m_owner = nullptr;
  m_codePage = 0;
  m_active = false;
  m_passed = false;
  return S_OK;
}

void CUrlLoader::LoadPicture() {
  if (m_data.empty()) {
    Fail();
    return;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, m_data.size());
  IStream* stream = nullptr;
  if (!block || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    if (block) GlobalFree(block);
    Fail();
    return;
  }
  std::memcpy(GlobalLock(block), m_data.data(), m_data.size());
  GlobalUnlock(block);
  m_picture = nullptr;
  // Bytes that make no picture leave the loader without one; the load has still finished.
  OleLoadPicture(stream, static_cast<LONG>(m_data.size()), FALSE, plat::iid_of<IPicture>(),
                 reinterpret_cast<void**>(&m_picture));
  stream->Release();
  m_status = kFinished;
  if (m_owner) m_owner->RepaintAll();
}

void CUrlLoader::Fail() {
  m_status = kFailed;
  m_data.clear();
  m_data.shrink_to_fit();
}
