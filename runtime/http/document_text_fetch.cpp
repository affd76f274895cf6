// The document fetcher of the host objects over the runtime's blocking download.
#include "runtime/http/document_text_fetch.h"

#include "runtime/base/document_fetch.h"
#include "runtime/http/xml_http_download.h"

HRESULT FetchDocumentTextWithXmlHttp(std::u16string_view url, int* status, std::u16string* text) {
  CXmlHttpDownload download;
  HRESULT hr = download.Get(url);
  if (FAILED(hr)) return hr;
  if (status) *status = download.Status();
  plat::CComBSTR holder;
  download.ReadBody(holder);
  if (text) *text = std::u16string(holder.view());
  return S_OK;
}

void InstallXmlHttpDocumentFetcher() { SetDocumentTextFetcher(FetchDocumentTextWithXmlHttp); }
