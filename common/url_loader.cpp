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
  owner_ = owner;
  code_page_ = code_page;
  bind_flags_ = bind_flags;
  site_ = site;
  passed_ = false;
  done_ = false;
  active_ = true;
  bool not_http = StrNICmpW(requested_url_.c_str(), u"http://", 7) != 0;
  HRESULT hr = StartAsyncDownload(site, not_http, check != FALSE);
  if (FAILED(hr)) {
    active_ = false;
    Fail();
  }
  return hr;
}

HRESULT CUrlLoader::StartAsyncDownload(plat::web::ClientSite* site, bool not_http, bool check) {
  total_ = 0;
  plat::web::Document* page = site ? site->GetDocument() : nullptr;
  check_requested_ = check && page;
  std::u16string url = requested_url_;
  // Relative URLs resolve against the page, as the page's own bind host would.
  if (not_http && page && !page->Url().empty()) url = plat::web::CombineUrl(page->Url(), url);
  // Longer URLs do not fit the platform's URL buffers and are refused, not cut.
  if (url.size() > static_cast<size_t>(kMaxUrlLength)) return E_UNEXPECTED;
  data_url_ = url;

  plat::web::BindRequest request;
  request.url = url;
  BINDINFO info{};
  info.cbSize = sizeof info;
  GetBindInfo(&request.bind_flags, &info);
  request.headers = options_.headers;
  request.max_bytes = options_.max_bytes;
  request.timeout_ms = options_.timeout_ms;
  if (page && options_.send_cookies) request.cookies = page->Cookies();
  return plat::web::BindToUrl(request, this);
}

void CUrlLoader::Abort() {
  owner_ = nullptr;
  active_ = false;
  if (binding_) binding_->Abort();
}

HRESULT CUrlLoader::GetBindInfo(DWORD* bind_flags, BINDINFO* info) {
  if (!bind_flags || !info || info->cbSize == 0) return E_INVALIDARG;
  *bind_flags = bind_flags_;
  ULONG size = info->cbSize;
  std::memset(info, 0, sizeof *info);
  info->cbSize = size;
  return S_OK;
}

HRESULT CUrlLoader::OnStartBinding(DWORD, IBinding* binding) {
  if (!active_) return E_FAIL;
  binding_ = binding;
  return S_OK;
}

HRESULT CUrlLoader::OnProgress(ULONG, ULONG, ULONG status_code, LPCWSTR status_text) {
  if (status_code == BINDSTATUS_REDIRECTING && status_text) {
    std::u16string_view target(status_text);
    if (target.size() > static_cast<size_t>(kMaxUrlLength)) {
      // A target the URL text cannot hold could not be judged: the load ends.
      if (binding_) binding_->Abort();
      Fail();
    } else {
      data_url_ = target;
    }
  }
  return S_OK;
}

HRESULT CUrlLoader::OnDataAvailable(DWORD flags, DWORD, const BYTE* data, DWORD size) {
  if (!active_) return S_OK;
  if (size > 0) {
    std::string_view chunk(reinterpret_cast<const char*>(data), size);
    total_ += size;
    size_t skip = 0;
    if (check_requested_ && !passed_) {
      std::u16string message;
      HRESULT hr = CheckFirstChunk(site_, data_url_, code_page_, chunk, &skip, &message);
      if (FAILED(hr)) {
        if (binding_) binding_->Abort();
        Fail();
        if (owner_) owner_->OnLoadRefused(message);
        return E_FAIL;
      }
      passed_ = true;
    }
    data_.insert(data_.end(), chunk.begin() + static_cast<ptrdiff_t>(skip), chunk.end());
  }
  // The platform's last notification may bring no new bytes; it still ends the load.
  if (flags & BSCF_LASTDATANOTIFICATION) {
    LoadPicture();
    active_ = false;
  }
  return S_OK;
}

HRESULT CUrlLoader::OnStopBinding(HRESULT, LPCWSTR) {
  done_ = true;
  // A binding that stops before its last data has failed; the status says so rather than
  // staying at "loading".
  if (active_ && status_ == kLoading) Fail();
  site_ = nullptr;
  binding_ = nullptr;
  owner_ = nullptr;
  code_page_ = 0;
  active_ = false;
  passed_ = false;
  return S_OK;
}

void CUrlLoader::LoadPicture() {
  if (data_.empty()) {
    Fail();
    return;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data_.size());
  IStream* stream = nullptr;
  if (!block || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    if (block) GlobalFree(block);
    Fail();
    return;
  }
  std::memcpy(GlobalLock(block), data_.data(), data_.size());
  GlobalUnlock(block);
  picture_ = nullptr;
  // Bytes that make no picture leave the loader without one; the load has still finished.
  OleLoadPicture(stream, static_cast<LONG>(data_.size()), FALSE, plat::iid_of<IPicture>(),
                 reinterpret_cast<void**>(&picture_));
  stream->Release();
  status_ = kFinished;
  if (owner_) owner_->RepaintAll();
}

void CUrlLoader::Fail() {
  status_ = kFailed;
  data_.clear();
  data_.shrink_to_fit();
}
