#include "common/picture_download.h"

#include <chrono>

#include "common/origin_check.h"
#include "common/wide_string.h"
#include "platform/sys/message_loop.h"
#include "platform/web/url.h"

namespace {

bool IsScheme(std::u16string_view scheme, const char16_t* name) {
  return StrICmpW(std::u16string(scheme).c_str(), name) == 0;
}

}  // namespace

bool IsPictureUrlAllowed(std::u16string_view url) {
  if (url.empty()) return false;
  const size_t colon = url.find(u':');
  const size_t stop = url.find_first_of(u"/?#");
  if (colon == std::u16string_view::npos || (stop != std::u16string_view::npos && stop < colon)) {
    return true;  // relative to the page
  }
  const std::u16string_view scheme = url.substr(0, colon);
  return IsScheme(scheme, u"http") || IsScheme(scheme, u"https");
}

HRESULT StartPictureDownload(CUrlLoader* loader, const PictureRequest& request,
                             IUrlLoaderOwner* owner, UINT code_page,
                             plat::web::ClientSite* site) {
  if (!loader) return E_POINTER;
  if (!IsPictureUrlAllowed(request.url)) return E_ACCESSDENIED;
  std::u16string page;
  if (FAILED(GetHostUrl(site, &page))) return E_ACCESSDENIED;
  std::u16string refusal;
  if (FAILED(CheckSecurityId(site, plat::web::CombineUrl(page, request.url), code_page,
                             &refusal))) {
    return E_ACCESSDENIED;
  }
  CUrlLoader::Options options;
  options.send_cookies = request.send_cookies;
  options.headers = request.headers;
  options.max_bytes = request.max_bytes;
  options.timeout_ms = request.timeout_ms;
  loader->SetOptions(std::move(options));
  loader->SetRequestedUrl(request.url);
  // The data is judged again by its first chunk: a redirect may have taken it elsewhere.
  return loader->Start(owner, code_page, site, CUrlLoader::kDefaultBindFlags, TRUE);
}

HRESULT DownloadPicture(const PictureRequest& request, UINT code_page,
                        plat::web::ClientSite* site, IPicture** picture) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  if (request.timeout_ms == 0) return E_INVALIDARG;
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  if (!loop) return E_UNEXPECTED;
  auto loader = plat::MakeComObject<CUrlLoader>();
  HRESULT hr = StartPictureDownload(loader.get(), request, nullptr, code_page, site);
  if (FAILED(hr)) return hr;
  if (!loop->PumpUntil([&] { return loader->IsDone(); },
                       std::chrono::milliseconds(ULONGLONG{request.timeout_ms} + 1000))) {
    loader->Abort();
    return INET_E_CONNECTION_TIMEOUT;
  }
  if (loader->GetStatus() != CUrlLoader::kFinished || !loader->Picture()) return E_FAIL;
  *picture = loader->Picture();
  (*picture)->AddRef();
  return S_OK;
}
