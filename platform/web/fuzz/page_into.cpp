// Parses arbitrary bytes into a page model the way the browser stand-in shows a downloaded
// page: the charset picked by the first byte (none: found from the bytes, as for a page whose
// transport names none), then the elements, their places and the page's
// text fields (no controls are created: none is registered here).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/web/html_page.h"
#include "platform/web/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  static constexpr std::string_view kCharsets[] = {"", "utf-8", "euc-kr", "shift_jis",
                                                   "windows-1252", "utf-16"};
  const std::string_view charset = kCharsets[data[0] % std::size(kCharsets)];
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string read_as = charset.empty() ? plat::web::PageCharset(page) : std::string(charset);
  plat::web::Document document;
  plat::web::ParsePageInto(page, read_as, &document);
  return 0;
}
