// The chunk loader's bind-status callback: the platform calls it on the page thread; the
// first chunk passes the same-origin rule (when asked) before anything is delivered, and the
// owner hears exactly one end call whichever way the download ends.
#include "common/chunk_url_loader.h"

#include <cstring>

#include "common/origin_check.h"
#include "platform/web/page.h"
#include "platform/web/url.h"

HRESULT CChunkUrlLoader::StartAsyncDownload(std::u16string_view url, plat::web::ClientSite* site,
                                            bool use_page_base, bool check) {
  total_ = 0;
  site_ = site;
  plat::web::Document* page = site ? site->GetDocument() : nullptr;
  check_ = check && page;
  std::u16string target(url);
  if (use_page_base && page && !page->Url().empty())
    target = plat::web::CombineUrl(page->Url(), target);
  // A URL the platform's URL text cannot hold is refused rather than cut: a cut URL would
  // be judged by the same-origin rule as another one.
  if (target.size() > static_cast<size_t>(kMaxUrlLength)) return E_UNEXPECTED;
  data_url_ = target;
  plat::web::BindRequest request;
  request.url = target;
  BINDINFO info{};
  info.cbSize = sizeof info;
  GetBindInfo(&request.bind_flags, &info);
  request.max_bytes = max_bytes_;
  if (page) request.cookies = page->Cookies();
  return plat::web::BindToUrl(request, this);
}

void CChunkUrlLoader::Cancel() {
  owner_ = nullptr;
  active_ = false;
  if (binding_) binding_->Abort();
}

HRESULT CChunkUrlLoader::GetBindInfo(DWORD* bind_flags, BINDINFO* info) {
  if (!bind_flags || !info || info->cbSize == 0) return E_INVALIDARG;
  *bind_flags = bind_flags_;
  ULONG size = info->cbSize;
  std::memset(info, 0, sizeof *info);
  info->cbSize = size;
  return S_OK;
}

HRESULT CChunkUrlLoader::OnStartBinding(DWORD, IBinding* binding) {
  if (!active_) return E_FAIL;
  binding_ = binding;
  return S_OK;
}

HRESULT CChunkUrlLoader::OnProgress(ULONG, ULONG, ULONG status_code, LPCWSTR status_text) {
  if (status_code == BINDSTATUS_REDIRECTING && status_text) data_url_ = status_text;
  return S_OK;
}

// x-Encoding names the text's encoding, compared exactly; "UTF-16" takes its byte order
// from x-BOM. A header that is absent changes nothing.
HRESULT CChunkUrlLoader::OnResponse(DWORD, LPCWSTR response_headers) {
  if (!encoding_slot_ || !response_headers) return S_OK;
  std::u16string_view head(response_headers);
  auto encoding = plat::web::ResponseHeader(head, u"x-Encoding");
  if (!encoding) return S_OK;
  if (*encoding == u"UTF-8") {
    *encoding_slot_ = kEncodingUtf8;
  } else if (*encoding == u"UTF-7") {
    *encoding_slot_ = kEncodingUtf7;
  } else if (*encoding == u"UTF-16") {
    auto bom = plat::web::ResponseHeader(head, u"x-BOM");
    if (bom) {
      *encoding_slot_ = *bom == u"FFFE"   ? kEncodingUtf16Le
                        : *bom == u"FEFF" ? kEncodingUtf16Be
                                          : kEncodingUnknown;
    }
  } else {
    *encoding_slot_ = kEncodingUnknown;
  }
  return S_OK;
}

HRESULT CChunkUrlLoader::OnDataAvailable(DWORD flags, DWORD, const BYTE* data, DWORD size) {
  if (!active_) return S_OK;
  if (size > 0 && data) {
    std::string_view chunk(reinterpret_cast<const char*>(data), size);
    total_ += size;
    size_t skip = 0;
    if (check_ && !checked_) {
      std::u16string message;
      HRESULT hr;
      bool header =
          IsAllowDomainsHeader(chunk) && CheckAllowDomains(site_, chunk, code_page_) == S_OK;
      if (header) {
        hr = CheckSameProtocol(site_, data_url_, &message);
      } else {
        // A malformed or refusing allow line grants nothing: the data must be the page's own.
        hr = CheckSecurityId(site_, data_url_, code_page_, &message);
      }
      if (FAILED(hr)) {
        Error(hr, message);
        if (binding_) binding_->Abort();
        return E_FAIL;
      }
      checked_ = true;
      if (header) {
        size_t end = chunk.find_first_of("\r\n");
        skip = end == std::string_view::npos ? chunk.size() : end + 1;
        if (end != std::string_view::npos && chunk[end] == '\r' && end + 1 < chunk.size() &&
            chunk[end + 1] == '\n') {
          skip = end + 2;
        }
      }
    }
    if (active_ && owner_ && skip < size)
      owner_->OnLoaderData(this, data + skip, size - static_cast<DWORD>(skip));
  }
  if ((flags & BSCF_LASTDATANOTIFICATION) && active_) {
    End();
    active_ = false;
  }
  return S_OK;
}

HRESULT CChunkUrlLoader::OnStopBinding(HRESULT result, LPCWSTR) {
  stopped_ = true;
  if (active_ && owner_) {
    // A download that stops early with a failure is a read that failed.
    if (FAILED(result) && result != E_ABORT) Error(result, kReadErrorText);
    End();
  }
  site_ = nullptr;
  owner_ = nullptr;
  code_page_ = 0;
  active_ = false;
  checked_ = false;
  binding_ = nullptr;
  return S_OK;
}

void CChunkUrlLoader::End() {
  if (ended_ || !owner_) return;
  ended_ = true;
  owner_->OnLoaderData(this, nullptr, 0);
}

void CChunkUrlLoader::Error(HRESULT hr, std::u16string_view message) {
  if (owner_) owner_->OnLoaderError(this, hr, message);
}
