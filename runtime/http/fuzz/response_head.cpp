// Feeds arbitrary bytes to the client's reader of an origin's answer head: a head is read or
// refused, never read past its end, and one that is read carries no CR, LF or NUL in any
// header, so nothing of it can add a line when the broker passes it on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/http/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  CHttpResponse response;
  int phase = 0;
  std::string why;
  if (!ParseResponseHead(head, response, phase, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (response.status < 100 || response.status > 999) __builtin_trap();
  for (const auto& h : response.headers) {
    for (char c : h.name + h.value)
      if (c == '\r' || c == '\n' || c == '\0') __builtin_trap();
  }
  if (response.convert_flag && phase != kHttpPhaseDocument && phase != kHttpPhaseCompressed)
    __builtin_trap();
  (void)ResponseHeadText(response);
  return 0;
}
