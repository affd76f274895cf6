// Feeds arbitrary bytes, in pieces whose sizes the first byte chooses, to the client's
// decoder of chunked bodies: every piece of data handed over lies inside the input and the
// pieces never add up to more than the input holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/http/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = 1 + data[0] % 64;
  const size_t piece = 1 + data[0] / 4;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t fed = 0;
  std::string buffer;
  auto fill = [&](std::string& into) {
    if (fed >= input.size()) return false;
    size_t n = std::min(step, input.size() - fed);
    into.append(input.substr(fed, n));
    fed += n;
    return true;
  };
  size_t delivered = 0;
  auto deliver = [&](const char* bytes, size_t n) {
    if (n == 0 || n > piece) __builtin_trap();
    volatile char first = bytes[0], last = bytes[n - 1];
    (void)first;
    (void)last;
    delivered += n;
    return 1;
  };
  int r = DecodeChunkedBody(buffer, fill, deliver, piece);
  if (delivered > input.size() || r < -1 || r > 1) __builtin_trap();
  return 0;
}
