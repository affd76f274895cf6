// Parses arbitrary bytes into a page model the way the browser stand-in shows a downloaded
// page: the charset picked by the first byte, then the elements, their places and the page's
// text fields (no controls are created: none is registered here).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/web/html_page.h"
#include "platform/web/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  static constexpr std::string_view kCharsets[] = {"", "utf-8", "euc-kr", "shift_jis",
                                                   "windows-1252", "utf-16"};
  const std::string_view charset = kCharsets[data[0] % std::size(kCharsets)];
  plat::web::Document document;
  plat::web::ParsePageInto(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                           charset, &document);
  return 0;
}
