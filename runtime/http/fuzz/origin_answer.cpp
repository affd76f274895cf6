// Feeds arbitrary bytes to the client as an origin's answer on a socket: interim heads, the
// real head, bodies with a length, chunked or until the close, cut anywhere. The first byte
// chooses the request's method and whether the bytes arrive in one stream or in packets of
// a chosen size (split heads, chunk lines and bodies). The events must come in order (at
// most one head, first; one end, last) and never carry more body than the answer held or
// its length announced.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/http/http_client.h"

namespace {

struct Check {
  size_t input_size = 0;
  int heads = 0;
  int ends = 0;
  int64_t body = 0;
  int64_t announced = -1;

  static int Handle(int, const void* data, int length, int phase, void* user) {
    auto* self = static_cast<Check*>(user);
    if (self->ends > 0) __builtin_trap();
    if (phase == kHttpPhaseHead) {
      if (self->heads++ > 0 || self->body > 0) __builtin_trap();
      const auto* r = static_cast<const CHttpResponse*>(data);
      if (r->status < 200 || r->status > 999 || r->status == 101) __builtin_trap();
      if (r->has_content_length) self->announced = r->content_length;
      return 1;
    }
    if (phase == kHttpPhaseEnd) {
      ++self->ends;
      return 1;
    }
    if (length < 0 || (data == nullptr && length != 0)) __builtin_trap();
    if (data != nullptr) {
      volatile char first = static_cast<const char*>(data)[0];
      volatile char last = static_cast<const char*>(data)[length - 1];
      (void)first;
      (void)last;
    }
    self->body += length;
    if (self->heads != 1 || self->body > static_cast<int64_t>(self->input_size)) __builtin_trap();
    if (self->announced >= 0 && self->body > self->announced) __builtin_trap();
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  const uint8_t selector = data[0];
  std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool packets = selector & 1;
  const size_t packet = 1 + (selector >> 2) * 4;
  int fds[2];
  if (socketpair(AF_UNIX, packets ? SOCK_SEQPACKET : SOCK_STREAM, 0, fds) != 0) abort();
  int buffer = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  for (size_t at = 0; at < answer.size();) {
    size_t n = packets ? std::min(packet, answer.size() - at) : answer.size() - at;
    ssize_t sent = send(fds[0], answer.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent <= 0) break;  // the socket is full: the rest is the answer cut short
    at += static_cast<size_t>(sent);
  }
  shutdown(fds[0], SHUT_WR);
  CHttpClient client;
  client.SetTimeouts(HttpTimeout(50), HttpTimeout(50));
  Check check;
  check.input_size = answer.size();
  int status = client.ReadAnswer(fds[1], (selector & 2) ? "HEAD" : "GET", Check::Handle, &check);
  if (check.ends != 1 || (status != 0 && check.heads != 1) || (status == 0 && check.heads != 0))
    __builtin_trap();
  if (status == 0 && client.LastFailure() == HttpFailure::kNone) __builtin_trap();
  close(fds[0]);
  close(fds[1]);
  return 0;
}
