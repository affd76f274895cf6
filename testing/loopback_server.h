// A scripted TCP server on 127.0.0.1 (port chosen by the system) for tests of HTTP clients
// and of code that writes answers: each connection takes the next scripted reply, sent byte
// for byte (in pieces with pauses when asked), and what each connection sent is recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testkit {

class LoopbackServer {
 public:
  // Bytes sent after a pause.
  struct Piece {
    std::string bytes;
    std::chrono::milliseconds pause{0};
  };
  struct Reply {
    std::vector<Piece> pieces;
    // Read the request (head and a Content-Length body) before answering.
    bool read_request = true;
    // Keep the connection open, silent, this long after the last piece (a slow peer).
    std::chrono::milliseconds hold{0};
    // When set, called with the connection's socket and the request instead of sending the
    // pieces: the test writes the answer itself.
    std::function<void(int socket, const std::string& request)> handler;
  };

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(std::string_view path = "/") const;

  // Replies are taken in order, one per connection; a connection without a reply is read
  // and closed without an answer.
  void AddReply(Reply reply);
  void AddReply(std::string bytes);

  // What each connection sent, in the order of the connections; a request is recorded as
  // soon as it has been read, before its answer is sent.
  std::vector<std::string> Requests() const;
  // Waits (at most `timeout`) until `count` connections have been answered.
  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout) const;

  // A loopback port on which nothing listens: connecting to it is refused.
  static uint16_t ClosedPort();

 private:
  void Run();
  void Serve(int socket, Reply reply);
  // Sleeps unless the server stops first; false when it stops.
  bool Pause(std::chrono::milliseconds time);

  int listen_socket_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Reply> replies_;
  std::vector<std::string> requests_;
  size_t answered_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace testkit
