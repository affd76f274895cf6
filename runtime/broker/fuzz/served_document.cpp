// Serves an arbitrary form document from the broker's folder through one connection, as a
// browser's request would have it converted: the compressed form (.pxd, inflated while it is
// read, then converted) or the plain one (.pxm), chosen by the first byte. The connection's
// socket is one end of a socket pair whose other end a reader drains, so the whole answer
// road runs: the head, chunks, error pages, a cut answer after a failed conversion, the page
// cache. Every request must be answered with an HTTP head, and the connection must end.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "runtime/broker/broker_connection.h"
#include "runtime/convert/plexo_converter.h"
#include "platform/sys/prompt.h"

namespace {

struct World {
  std::shared_ptr<CBrokerContext> server = std::make_shared<CBrokerContext>();
  std::string root;

  World() {
    plat::PromptService::SetEcho(false);
    char pattern[] = "/tmp/plexo-fuzz-broker-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    char* real = realpath(pattern, nullptr);
    root = real;
    std::free(real);
    server->root = root;
    server->address.names = {"127.0.0.1", "localhost"};
    server->address.port = 50001;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  static World* world = new World;
  const std::string name = (data[0] & 1) ? "page.pxm" : "page.pxd";
  const std::string path = world->root + "/" + name;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::string answer;
  std::thread reader([&answer, fd = pair[1]] {
    char block[65536];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
      if (answer.size() < 4096) answer.append(block, static_cast<size_t>(n));
    }
    close(fd);
  });
  {
    CBrokerConnection c;
    c.socket.Reset(pair[0]);
    c.server = world->server;
    c.peer = "127.0.0.1";
    c.text = "GET /file://" + path + " HTTP/1.1\r\nHost: 127.0.0.1:50001\r\n\r\n";
    if (ExamineRequest(c.text, &c.framing) != RequestState::kComplete) __builtin_trap();
    ServeConnection(&c);
  }
  reader.join();
  if (answer.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
  plat::PromptService::ClearRecords();
  return 0;
}
