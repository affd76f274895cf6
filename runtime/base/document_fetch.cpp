// The process-wide document fetcher, guarded so that any thread may fetch while the host
// installs or replaces it.
#include "runtime/base/document_fetch.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<DocumentTextFetcher> g_fetcher;

}  // namespace

void SetDocumentTextFetcher(DocumentTextFetcher fetcher) {
  auto next = fetcher ? std::make_shared<DocumentTextFetcher>(std::move(fetcher)) : nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fetcher = std::move(next);
}

HRESULT FetchDocumentText(std::u16string_view url, std::u16string* text) {
  std::shared_ptr<DocumentTextFetcher> fetcher;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    fetcher = g_fetcher;
  }
  if (!fetcher || !text) return INET_E_DOWNLOAD_FAILURE;
  int status = 0;
  std::u16string body;
  HRESULT hr = (*fetcher)(url, &status, &body);
  if (FAILED(hr)) return hr;
  // An error page is not the document that was asked for.
  if (status < 200 || status > 299) return INET_E_DOWNLOAD_FAILURE;
  *text = std::move(body);
  return S_OK;
}
