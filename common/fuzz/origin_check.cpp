// Feeds arbitrary first chunks to the same-origin rule, as a data server may send them,
// for a page and a data URL on different hosts of one scheme.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/origin_check.h"
#include "platform/web/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::web::Document page;
  static plat::web::ClientSite site(&page);
  page.SetUrl(u"http://www.example.com/app/page.html");
  std::string_view chunk(reinterpret_cast<const char*>(data), size);
  size_t skip = 0;
  std::u16string message;
  HRESULT hr = CheckFirstChunk(&site, u"http://data.example.org/x", 949, chunk, &skip, &message);
  if (SUCCEEDED(hr) && skip > chunk.size()) __builtin_trap();
  CheckAllowDomains(&site, chunk, 949);
  return 0;
}
