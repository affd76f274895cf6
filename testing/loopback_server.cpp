// The scripted loopback server: one thread accepts and serves connections one at a time.
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testkit {
namespace {

constexpr size_t kMaxRequest = 1 << 20;
constexpr int kRequestWaitMs = 2000;

bool WaitReadable(int s, int ms) {
  pollfd p{s, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

// The head up to its blank line and as much body as "Content-Length" announces (any
// letter case), or whatever came before the peer stopped sending.
std::string ReadRequest(int s) {
  std::string text;
  size_t wanted = std::string::npos;
  char block[4096];
  while (text.size() < kMaxRequest && (wanted == std::string::npos || text.size() < wanted)) {
    if (!WaitReadable(s, kRequestWaitMs)) break;
    ssize_t n = recv(s, block, sizeof block, 0);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
    size_t end = text.find("\r\n\r\n");
    if (wanted == std::string::npos && end != std::string::npos) {
      size_t length = 0;
      std::string lower = text.substr(0, end);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t at = lower.find("\r\ncontent-length:");
      if (at != std::string::npos) length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      wanted = end + 4 + std::min(length, kMaxRequest);
    }
  }
  return text;
}

void SendBytes(int s, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

int ListenOnLoopback(uint16_t& port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    throw std::runtime_error("bind/listen on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace

LoopbackServer::LoopbackServer() {
  listen_socket_ = ListenOnLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  close(listen_socket_);
}

std::string LoopbackServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::AddReply(Reply reply) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

void LoopbackServer::AddReply(std::string bytes) {
  Reply reply;
  reply.pieces.push_back({std::move(bytes), {}});
  AddReply(std::move(reply));
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return answered_ >= count; });
}

uint16_t LoopbackServer::ClosedPort() {
  uint16_t port = 0;
  close(ListenOnLoopback(port));
  return port;
}

bool LoopbackServer::Pause(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, time, [&] { return stop_; });
}

void LoopbackServer::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    if (!WaitReadable(listen_socket_, 50)) continue;
    int s = accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
    }
    Serve(s, std::move(reply));
    close(s);
  }
}

void LoopbackServer::Serve(int s, Reply reply) {
  std::string request = reply.read_request ? ReadRequest(s) : std::string();
  // Recorded before the answer goes out: a client that has its answer can look at once.
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  changed_.notify_all();
  if (reply.handler) {
    reply.handler(s, request);
  } else {
    for (const Piece& piece : reply.pieces) {
      if (piece.pause.count() > 0 && !Pause(piece.pause)) break;
      SendBytes(s, piece.bytes);
    }
    if (reply.hold.count() > 0) Pause(reply.hold);
  }
  {
    std::lock_guard lock(mutex_);
    ++answered_;
  }
  changed_.notify_all();
}

}  // namespace testkit
