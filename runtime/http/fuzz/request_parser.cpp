// Fuzz target: the broker's request parser on arbitrary bytes, as a browser (or anyone on
// the machine) can send them. The parsed target is then taken apart as the client would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/http/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CBrokerRequest request;
  int rc = CHttpClient::ParseRequest(text, request);
  if (rc == kHttpOk && request.url) {
    CHttpClient client;
    client.SetBaseUrl("http://h/app/page.pxm");
    CUrlParts parts;
    client.ParseUrl(*request.url, parts);
    std::string decoded;
    CHttpClient::DecodeUrlPath(parts.path, decoded);
  }
  if (request.body && request.body->size() != static_cast<size_t>(request.body_length))
    __builtin_trap();
  return 0;
}
