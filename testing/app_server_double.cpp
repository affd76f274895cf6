// The application-server double: an accept thread and one thread per connection; the
// answers are written from the scripted table, the requests parsed and recorded.
#include "testing/app_server_double.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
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

bool SendBytes(int s, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

// The head up to its blank line and the body that Content-Length announces.
bool ReadRequest(int s, AppServerDouble::Request* request) {
  std::string text;
  size_t head_end = std::string::npos;
  size_t wanted = std::string::npos;
  char block[4096];
  while (text.size() < kMaxRequest && (wanted == std::string::npos || text.size() < wanted)) {
    if (!WaitReadable(s, kRequestWaitMs)) break;
    ssize_t n = recv(s, block, sizeof block, 0);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
    if (head_end == std::string::npos && (head_end = text.find("\r\n\r\n")) != std::string::npos) {
      const std::string lower = Lower(text.substr(0, head_end));
      size_t length = 0;
      size_t at = lower.find("\r\ncontent-length:");
      if (at != std::string::npos) length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      wanted = head_end + 4 + std::min(length, kMaxRequest);
    }
  }
  if (head_end == std::string::npos) return false;
  size_t line_end = text.find("\r\n");
  const std::string line = text.substr(0, line_end);
  size_t sp1 = line.find(' ');
  size_t sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  request->method = line.substr(0, sp1);
  request->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = request->target.find('?');
  request->path = request->target.substr(0, q);
  request->query = q == std::string::npos ? "" : request->target.substr(q + 1);
  size_t at = line_end + 2;
  while (at < head_end) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos || end > head_end) end = head_end;
    const std::string header = text.substr(at, end - at);
    size_t colon = header.find(':');
    if (colon != std::string::npos) {
      request->headers.emplace_back(header.substr(0, colon), Trim(header.substr(colon + 1)));
    }
    at = end + 2;
  }
  request->body = text.substr(std::min(text.size(), head_end + 4));
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

std::string Digits10(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%10lld", value);
  return text;
}

}  // namespace

std::string AppServerDouble::Request::Header(std::string_view name) const {
  const std::string wanted = Lower(name);
  for (const auto& [key, value] : headers) {
    if (Lower(key) == wanted) return value;
  }
  return {};
}

AppServerDouble::AppServerDouble() {
  listen_socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_socket_ < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listen_socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listen_socket_, 64) != 0 ||
      getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(listen_socket_);
    throw std::runtime_error("bind/listen on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

AppServerDouble::~AppServerDouble() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  for (std::thread& t : workers_) t.join();
  close(listen_socket_);
}

std::string AppServerDouble::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void AppServerDouble::Script(std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[std::move(path)] = std::make_shared<const Reply>(std::move(reply));
}

void AppServerDouble::ScriptOnce(std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  once_[std::move(path)].push_back(std::move(reply));
}

std::vector<AppServerDouble::Request> AppServerDouble::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool AppServerDouble::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool AppServerDouble::Stopping() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool AppServerDouble::Pause(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, time, [&] { return stop_; });
}

void AppServerDouble::Run() {
  while (!Stopping()) {
    if (!WaitReadable(listen_socket_, 50)) continue;
    int s = accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, s] {
      Serve(s);
      close(s);
    });
  }
}

void AppServerDouble::Serve(int s) {
  Request request;
  if (!ReadRequest(s, &request)) return;
  std::shared_ptr<const Reply> scripted;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto once = once_.find(request.path);
    if (once != once_.end() && !once->second.empty()) {
      scripted = std::make_shared<const Reply>(std::move(once->second.front()));
      once->second.erase(once->second.begin());
    } else if (auto it = replies_.find(request.path); it != replies_.end()) {
      scripted = it->second;
    }
  }
  changed_.notify_all();
  if (!scripted) {
    auto missing = std::make_shared<Reply>();
    missing->status = 404;
    missing->body = "no reply scripted for " + request.path;
    scripted = std::move(missing);
  }
  const Reply& reply = *scripted;
  if (reply.silent) {
    // Holds the connection without a byte until the client gives up or the double stops.
    while (!Stopping()) {
      if (WaitReadable(s, 50)) {
        char c;
        if (recv(s, &c, 1, 0) <= 0) return;
      }
    }
    return;
  }
  int status = reply.status;
  if (!reply.location.empty() && (status < 300 || status > 399)) status = 302;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
  if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += reply.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                        : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "\r\n";
  if (!SendBytes(s, head)) return;

  const size_t limit = std::min(reply.cut_after, reply.body.size());
  const size_t piece = reply.piece_size ? reply.piece_size : std::max<size_t>(limit, 1);
  for (size_t at = 0, size = 0; at < limit; at += size) {
    if (reply.pause.count() > 0 && !Pause(reply.pause)) return;
    size = std::min(piece, limit - at);
    // A piece that runs into the held bytes stops where they begin.
    if (reply.go && at < reply.hold_at && at + size > reply.hold_at) size = reply.hold_at - at;
    if (reply.go && at == reply.hold_at) {
      while (!reply.go->load()) {
        if (!Pause(std::chrono::milliseconds(2))) return;
      }
    }
    std::string_view bytes = std::string_view(reply.body).substr(at, size);
    if (reply.chunked) {
      char line[32];
      std::snprintf(line, sizeof line, "%zx\r\n", bytes.size());
      if (!SendBytes(s, line) || !SendBytes(s, bytes) || !SendBytes(s, "\r\n")) return;
    } else if (!SendBytes(s, bytes)) {
      return;
    }
  }
  if (limit < reply.body.size()) return;  // cut off: the connection closes mid-body
  if (reply.chunked) SendBytes(s, "0\r\n\r\n");
}

// ---- Builders ----

std::string FrameBytes(int type, std::string_view payload, bool compress, char position,
                       std::string_view name) {
  std::string stored(payload);
  if (compress) {
    uLongf size = compressBound(payload.size());
    stored.assign(size, '\0');
    compress2(reinterpret_cast<Bytef*>(stored.data()), &size,
              reinterpret_cast<const Bytef*>(payload.data()), payload.size(), 9);
    stored.resize(size);
  }
  std::string frame;
  frame += '\xFE';
  frame += "VEeLTtRAaQUuARn";     // 1..15
  frame += "02:002.005.000.001";  // 16..33
  char type_text[8];
  std::snprintf(type_text, sizeof type_text, "%02d", type);
  frame += type_text;  // 34..35
  std::string name_field(name.substr(0, 39));
  name_field.resize(40, '\0');
  frame += name_field;            // 36..75
  frame += position;              // 76
  frame += 'F';                   // 77
  frame += compress ? 'L' : ' ';  // 78
  frame += compress ? Digits10(static_cast<long long>(payload.size())) : std::string(10, ' ');
  frame += ' ';                                              // 89
  frame += std::string(28, ' ');                             // 90..117
  frame += Digits10(static_cast<long long>(stored.size()));  // 118..127
  frame += stored;
  return frame;
}

std::string EnvelopeBlock(long code, std::string_view message_region, char letter,
                          std::string_view body, long part_count) {
  // After the first 11 bytes: 'E', d, 0xFF, code, message, 0xFF, count, 0xFF, letter, h,
  // 0xFF, body.
  const long long d = 10 + static_cast<long long>(message_region.size());
  std::string rest;
  rest += 'E';
  rest += Digits10(d);
  rest += '\xFF';
  rest += Digits10(code);
  rest += message_region;
  rest += '\xFF';
  rest += Digits10(part_count);
  rest += '\xFF';
  rest += letter;
  rest += Digits10(static_cast<long long>(body.size()));
  rest += '\xFF';
  rest += body;
  std::string block;
  block += '\xFF';
  block += Digits10(static_cast<long long>(rest.size()) + 1);  // the 0xFF below and rest
  block += '\xFF';
  block += rest;
  return block;
}

std::string TextReply(std::string_view header, const std::vector<std::string>& rows,
                      std::string_view result_line) {
  std::string text(header);
  text += '\n';
  for (const std::string& row : rows) text += row + "\n";
  text += "\n";
  text += result_line;
  text += "\n";
  return text;
}

}  // namespace testkit
