// Feeds arbitrary "Set-Cookie" values, one per line, to the broker's cookie jar under two
// origins: the jar stays within its bounds and what it writes back is one header value
// without line breaks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/broker/cookie_jar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBrokerCookieJar jar;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string origins[] = {"http://a:80", "http://b:8080"};
  size_t n = 0;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    jar.Store(origins[n++ % 2], text.substr(0, lf));
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  for (const auto& origin : origins) {
    std::string header = jar.HeaderFor(origin);
    for (char c : header)
      if (c == '\r' || c == '\n' || c == '\0') __builtin_trap();
    if (header.size() > kCookiesPerOrigin * (kCookieMax + 2)) __builtin_trap();
  }
  return 0;
}
