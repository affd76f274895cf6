// Feeds arbitrary bytes to the page host's judgement of an untyped document by its first
// bytes (a file or a server's answer without a content type): it looks at a bounded start of
// the document only, and answers one of the types it knows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/web/web_browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string type = plat::web::SniffContentType(bytes);
  static constexpr std::string_view kKnown[] = {
      "image/png",       "image/gif",       "image/jpeg",         "image/bmp",
      "application/pdf", "application/zip", "application/x-gzip", "application/octet-stream",
      "text/plain",      "text/xml",        "text/html"};
  bool known = false;
  for (std::string_view k : kKnown) known = known || type == k;
  if (!known) __builtin_trap();
  // Only the start counts: what follows it changes nothing.
  if (size > 2000 && plat::web::SniffContentType(bytes.substr(0, 2000)) != type) __builtin_trap();
  return 0;
}
