// Fuzz target: the HTML parser over arbitrary page bytes, with and without a charset.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/xml/html_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<plat::xml::HtmlElement> elements;
  plat::xml::ParseHtml(bytes, {}, &elements);
  plat::xml::ParseHtml(bytes, "utf-8", &elements);
  return 0;
}
