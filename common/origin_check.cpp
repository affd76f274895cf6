// The same-origin checks over the page model: the host page URL is the URL of the site's
// document, its security id and domain come from the platform's URL services.
#include "common/origin_check.h"

#include <vector>

#include "common/split.h"
#include "common/str_array.h"
#include "common/wide_string.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"
#include "platform/web/url.h"

namespace {

void Append(std::u16string* message, std::u16string_view text) {
  size_t room = kOriginMessageSize - 1;
  if (message->size() >= room) return;
  message->append(text.substr(0, room - message->size()));
}

// The text up to and with the first ":", or nothing when there is none.
std::u16string_view SchemeOf(std::u16string_view url) {
  size_t colon = url.find(u':');
  return colon == std::u16string_view::npos ? std::u16string_view() : url.substr(0, colon + 1);
}

// A security id as text: its bytes before the four binary bytes of the zone, read in the
// code page.
std::u16string IdText(const std::vector<BYTE>& id, UINT code_page) {
  std::string_view bytes(reinterpret_cast<const char*>(id.data()), id.size());
  bytes = bytes.substr(0, bytes.size() >= 4 ? bytes.size() - 4 : 0);
  return plat::text::ToUtf16(bytes.substr(0, bytes.find('\0')), code_page);
}

}  // namespace

HRESULT GetHostUrl(const plat::web::ClientSite* site, std::u16string* url) {
  url->clear();
  if (!site || !site->GetDocument() || site->GetDocument()->Url().empty()) return E_FAIL;
  *url = site->GetDocument()->Url();
  return S_OK;
}

bool IsAllowDomainsHeader(std::string_view chunk) {
  return chunk.size() >= static_cast<size_t>(kAllowDomainsKeywordLength) && chunk[0] == '@' &&
         chunk[1] == '!' &&
         StrNICmpA(std::string(chunk.substr(0, kAllowDomainsKeywordLength)).c_str(),
                   kAllowDomainsKeyword, kAllowDomainsKeywordLength) == 0;
}

HRESULT CheckAllowDomains(const plat::web::ClientSite* site, std::string_view chunk,
                          UINT code_page) {
  size_t i = kAllowDomainsKeywordLength;
  while (i < chunk.size() && (chunk[i] == ' ' || chunk[i] == '\t')) ++i;
  if (i >= chunk.size() || chunk[i] != '=') return S_FALSE;
  ++i;
  if (i >= chunk.size() || chunk[i] == '\0' || chunk[i] == '\r' || chunk[i] == '\n') return S_FALSE;

  std::u16string host_url;
  HRESULT hr = GetHostUrl(site, &host_url);
  if (FAILED(hr)) return hr;
  std::u16string domain;
  hr = plat::web::GetUrlDomain(host_url, &domain);
  if (FAILED(hr)) return hr;
  auto origin = plat::web::GetUrlOrigin(host_url);
  std::string narrow_domain = plat::text::FromUtf16(domain, code_page).substr(0, 255);
  std::string narrow_host = plat::text::FromUtf16(origin->host, code_page).substr(0, 255);

  size_t end = chunk.find_first_of(std::string_view("\r\n\0", 3), i);
  std::string list(chunk.substr(i, end == std::string_view::npos ? end : end - i));
  CStrArray entries;
  SplitStringA(list.c_str(), entries, ";", ' ', false, true, false);
  bool listed_any = false;
  for (int k = 0; k < entries.GetCount(); ++k) {
    LPCSTR entry = entries.GetAtA(k);
    if (!entry) continue;
    listed_any = true;
    if (StrICmpA(entry, narrow_domain.c_str()) == 0 || StrICmpA(entry, narrow_host.c_str()) == 0)
      return S_OK;
  }
  // A list of nothing but blanks and separators is no list.
  return listed_any ? kAllowDomainsNotListed : S_FALSE;
}

HRESULT CheckSameProtocol(const plat::web::ClientSite* site, std::u16string_view data_url,
                          std::u16string* message) {
  *message = kNotAllowedProtocolText;
  std::u16string host_url;
  if (FAILED(GetHostUrl(site, &host_url))) return E_FAIL;
  std::u16string_view host_scheme = SchemeOf(host_url);
  std::u16string_view data_scheme = SchemeOf(data_url);
  Append(message, host_scheme);
  Append(message, u"), Data Protocal = (");
  Append(message, data_scheme);
  Append(message, u")");
  bool same = !host_scheme.empty() && !data_scheme.empty() && host_scheme == data_scheme;
  return same ? S_OK : E_FAIL;
}

HRESULT CheckSecurityId(const plat::web::ClientSite* site, std::u16string_view data_url,
                        UINT code_page, std::u16string* message) {
  *message = kSecurityCheckFailedText;
  if (!site || !site->GetDocument()) {
    Append(message, u"System Error (IServiceProvider)");
    return E_FAIL;
  }
  std::vector<BYTE> host_id, url_id;
  HRESULT hr = plat::web::GetSecurityId(site->GetDocument()->Url(), &host_id);
  if (FAILED(hr)) {
    Append(message, u"System Error (Host GetSecurityId)");
    return hr;
  }
  hr = plat::web::GetSecurityId(data_url, &url_id);
  if (FAILED(hr)) {
    Append(message, u"System Error (GetSecurityId)");
    return hr;
  }
  // Ids are binary (the zone follows the text), so every byte takes part.
  if (host_id == url_id) return S_OK;
  Append(message, u"Security ID Host ");
  Append(message, IdText(host_id, code_page));
  Append(message, u", Security ID URL ");
  Append(message, IdText(url_id, code_page));
  return E_FAIL;
}

HRESULT CheckFirstChunk(const plat::web::ClientSite* site, std::u16string_view data_url,
                        UINT code_page, std::string_view chunk, size_t* skip,
                        std::u16string* message) {
  *skip = 0;
  message->clear();
  bool header = false;
  HRESULT hr;
  HRESULT domains =
      IsAllowDomainsHeader(chunk) ? CheckAllowDomains(site, chunk, code_page) : E_FAIL;
  if (SUCCEEDED(domains)) {
    header = true;
    hr = CheckSameProtocol(site, data_url, message);
  } else if (domains == kAllowDomainsNotListed) {
    // A list that leaves the page out grants nothing: the data must then be the page's own.
    header = true;
    hr = CheckSecurityId(site, data_url, code_page, message);
  } else {
    hr = CheckSecurityId(site, data_url, code_page, message);
  }
  if (FAILED(hr)) return hr;
  message->clear();
  if (header) {
    size_t end = chunk.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      *skip = chunk.size();
    } else {
      *skip = end + 1;
      if (chunk[end] == '\r' && end + 1 < chunk.size() && chunk[end + 1] == '\n') *skip = end + 2;
    }
  }
  return S_OK;
}
