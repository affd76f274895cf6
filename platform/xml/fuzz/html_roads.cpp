// Fuzz target: the HTML parser's two roads over the same page. Whenever the fast road reads a
// page, it must hand on exactly what the libxml2 road hands on; when it gives up, nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/xml/html_fast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plat::xml::HtmlEventLog fast;
  const bool read = plat::xml::ParseHtmlFast(bytes, "utf-8", &fast);
  if (!read) {
    if (!fast.log.empty()) {
      std::fprintf(stderr, "the fast road gave up after handing on events:\n%s", fast.log.c_str());
      std::abort();
    }
    return 0;
  }
  plat::xml::HtmlEventLog slow;
  plat::xml::ParseHtmlLibxml(bytes, "utf-8", &slow);
  if (fast.log != slow.log) {
    std::fprintf(stderr, "fast road:\n%s\nlibxml2 road:\n%s", fast.log.c_str(), slow.log.c_str());
    std::abort();
  }
  return 0;
}
