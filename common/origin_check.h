// The same-origin rule that every control applies to the first chunk of the data it loads:
// data that opens with an "@!allow.domains" line may come from any host of the page's own
// scheme, provided its domain list (when it has one) names the page's domain or host; all
// other data must come from the page's own security id. The checks build the texts the
// controls report as load errors.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace plat::web {
class ClientSite;
}

// The header keyword (15 bytes) and the texts the checks begin their messages with.
constexpr char kAllowDomainsKeyword[] = "@!allow.domains";
constexpr int kAllowDomainsKeywordLength = 15;
constexpr char16_t kSecurityCheckFailedText[] = u"QN_COM-1100 : Security Check Failed. : ";
constexpr char16_t kNotAllowedProtocolText[] =
    u"QN_COM-1110 : Not allowed Protocal. Host Protocal = (";
// A check message holds at most this many characters with its terminator.
constexpr int kOriginMessageSize = 2048;
// CheckAllowDomains: the header carries a domain list that names neither the page's domain
// nor its host.
constexpr HRESULT kAllowDomainsNotListed = E_ACCESSDENIED;

// The host page's URL (the URL of the site's document); E_FAIL without a site, a
// document or a URL.
HRESULT GetHostUrl(const plat::web::ClientSite* site, std::u16string* url);

// True when the chunk is at least as long as the keyword and opens with it (A to Z folded).
bool IsAllowDomainsHeader(std::string_view chunk);

// Evaluates the header line that opens the chunk. S_FALSE: no "=" after the keyword (blanks
// and tabs skipped), or "=" followed by nothing, CR, LF or an empty list. S_OK: an entry of the ";"
// separated list (blanks dropped) equals the page's domain or host, A to Z folded, compared
// as narrow text in the code page. kAllowDomainsNotListed: no entry does. Another failure:
// the page's URL or domain could not be had, and the header was not evaluated.
HRESULT CheckAllowDomains(const plat::web::ClientSite* site, std::string_view chunk,
                          UINT code_page);

// S_OK when the page URL and the data URL have the same scheme (the text up to and with the
// first ":", compared case-sensitively); else E_FAIL, with message holding the "QN_COM-1110"
// text followed by both schemes.
HRESULT CheckSameProtocol(const plat::web::ClientSite* site, std::u16string_view data_url,
                          std::u16string* message);

// S_OK when the page and the data URL have the same security id (compared over the ids'
// whole length); else a failure, with message holding the "QN_COM-1100" text and either the
// system error or both ids as text in the code page.
HRESULT CheckSecurityId(const plat::web::ClientSite* site, std::u16string_view data_url,
                        UINT code_page, std::u16string* message);

// The whole rule for the first chunk of data loaded from data_url. S_OK when it passes, with
// *skip the number of leading bytes that are the header line (with its line end, or the
// whole chunk when it has none) and not data; a failure with the check's message otherwise.
HRESULT CheckFirstChunk(const plat::web::ClientSite* site, std::u16string_view data_url,
                        UINT code_page, std::string_view chunk, size_t* skip,
                        std::u16string* message);
