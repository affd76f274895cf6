// Feeds arbitrary text to the URL services, which read page URLs and the redirect targets
// that servers send: origins, security ids, domains, file paths and resolution against a
// base. The first half of the input is the base, the second the reference.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  std::u16string base = text.substr(0, text.size() / 2);
  std::u16string reference = text.substr(text.size() / 2);

  std::vector<BYTE> id;
  std::u16string domain;
  for (const std::u16string& url : {base, reference}) {
    plat::web::GetUrlOrigin(url);
    plat::web::GetSecurityId(url, &id);
    plat::web::GetUrlDomain(url, &domain);
    plat::web::FileUrlPath(url);
  }
  std::u16string combined = plat::web::CombineUrl(base, reference);
  plat::web::GetUrlOrigin(combined);
  return 0;
}
