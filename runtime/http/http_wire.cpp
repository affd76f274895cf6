// Sockets, records and writers of the runtime's HTTP wire (see http_wire.h). Sockets are
// POSIX sockets waited on with poll; sends never raise SIGPIPE.
#include "runtime/http/http_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/sys/settings.h"
#include "runtime/base/grow_buffer.h"
#include "support/ascii.h"

namespace {

constexpr HttpTimeout kDefaultTimeout = std::chrono::seconds(5);
constexpr int kLingerSeconds = 5;

int PollMs(HttpTimeout timeout) {
  if (timeout.count() <= 0) timeout = kDefaultTimeout;
  return static_cast<int>(std::min<int64_t>(timeout.count(), 24 * 3600 * 1000));
}

// Waits for the event; true when it came before the time-out.
bool WaitFor(SOCKET s, short events, HttpTimeout timeout) {
  pollfd p{s, events, 0};
  for (;;) {
    int n = poll(&p, 1, PollMs(timeout));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void SetCommonOptions(SOCKET s) {
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  linger l{1, kLingerSeconds};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Connects with a bounded wait: non-blocking connect, poll for writability, then blocking
// mode again for the routines above.
SOCKET ConnectAddress(const addrinfo& a, HttpTimeout timeout) {
  SOCKET s = socket(a.ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return INVALID_SOCKET;
  SetCommonOptions(s);
  int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(s, a.ai_addr, a.ai_addrlen);
  if (rc < 0 && errno == EINPROGRESS && WaitFor(s, POLLOUT, timeout)) {
    int err = 0;
    socklen_t len = sizeof err;
    rc = (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0 : -1;
  }
  if (rc != 0) {
    close(s);
    return INVALID_SOCKET;
  }
  fcntl(s, F_SETFL, flags);
  return s;
}

}  // namespace

int AddHeader(CHttpHeaderList& headers, std::string_view name, std::string_view value) {
  try {
    headers.push_back({std::string(name), std::string(value)});
  } catch (const std::bad_alloc&) {
    return kHttpOutOfMemory;
  }
  return kHttpOk;
}

const CHttpHeader* FindHeader(const CHttpHeaderList& headers, std::string_view name) {
  for (const auto& h : headers)
    if (h.name == name) return &h;
  return nullptr;
}

const CHttpHeader* FindHeaderNoCase(const CHttpHeaderList& headers, std::string_view name) {
  for (const auto& h : headers)
    if (support::EqualNoCaseAscii(h.name, name)) return &h;
  return nullptr;
}

size_t CountHeadersNoCase(const CHttpHeaderList& headers, std::string_view name) {
  return static_cast<size_t>(
      std::count_if(headers.begin(), headers.end(),
                    [&](const CHttpHeader& h) { return support::EqualNoCaseAscii(h.name, name); }));
}

SOCKET OpenListenSocket(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return INVALID_SOCKET;
  SetCommonOptions(s);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  if (port < 0 || port > 65535 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || listen(s, 0) != 0) {
    close(s);
    return INVALID_SOCKET;
  }
  return s;
}

SOCKET OpenListenSocket(int port, const std::string& address) {
  in_addr bind_to{};
  if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &bind_to) != 1)
    return INVALID_SOCKET;
  SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return INVALID_SOCKET;
  SetCommonOptions(s);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr = bind_to;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // A backlog of 0 would refuse bursts of connections that a page opens at once.
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, SOMAXCONN) != 0) {
    close(s);
    return INVALID_SOCKET;
  }
  return s;
}

int LocalPortOf(SOCKET s) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (s < 0 || getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

SOCKET ConnectTo(const std::string& host, int port, HttpTimeout timeout) {
  if (host.empty() || port <= 0 || port > 65535) return INVALID_SOCKET;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return INVALID_SOCKET;
  SOCKET s = INVALID_SOCKET;
  for (addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next)
    s = ConnectAddress(*a, timeout);
  freeaddrinfo(found);
  return s;
}

int RecvOnce(SOCKET s, void* buffer, size_t size, HttpTimeout timeout) {
  if (s < 0 || size == 0) return 0;
  if (!WaitFor(s, POLLIN, timeout)) return 0;
  for (;;) {
    ssize_t n = recv(s, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

int RecvAll(SOCKET s, void* buffer, size_t size, HttpTimeout timeout) {
  size_t got = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (got < size) {
    int n = RecvOnce(s, bytes + got, size - got, timeout);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int>(got);
}

int SendAll(SOCKET s, const void* data, size_t length, HttpTimeout timeout) {
  if (s < 0) return 0;
  size_t sent = 0;
  const auto* bytes = static_cast<const char*>(data);
  // The socket is written at once while it takes bytes; the wait (with its time-out) comes
  // only when it is full.
  while (sent < length) {
    ssize_t n = send(s, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(s, POLLOUT, timeout)) break;
      continue;
    }
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return static_cast<int>(sent);
}

void RejectConnection(SOCKET s) {
  if (s >= 0) close(s);
}

std::string BuildResponseHeadText(const CHttpResponse& r) {
  std::string out;
  out.reserve(256);
  out += r.version + " " + std::to_string(r.status) + " " + r.reason + "\r\n";
  for (const auto& h : r.headers) out += h.name + ": " + h.value + "\r\n";
  out += "Content-Length: " + std::to_string(r.content_length) + "\r\n\r\n";
  return out;
}

std::string ResponseHeadText(const CHttpResponse& r) {
  std::string out;
  out.reserve(512);
  out += r.version + " " + std::to_string(r.status) + " " + r.reason + "\r\n";
  if (r.convert_flag) out += "Transfer-Encoding: chunked\r\n";
  for (const auto& h : r.headers) {
    if (r.convert_flag && support::EqualNoCaseAscii(h.name, "Content-Type")) {
      out += "Content-Type: text/html\r\n";
    } else if (r.convert_flag && support::EqualNoCaseAscii(h.name, "Content-Length")) {
      continue;
    } else {
      out += h.name + ": " + h.value + "\r\n";
    }
  }
  if (!r.convert_flag && !r.chunked_flag) out += "\r\n";
  return out;
}

int WriteResponseHead(CGrowBuffer* buffer, const CHttpResponse& response) {
  std::string head = ResponseHeadText(response);
  return GrowBufferAppendBytes(buffer, head.data(), static_cast<int>(head.size()));
}

void AppendChunk(std::string& out, const void* data, size_t size) {
  if (!data) size = 0;
  char head[32];
  int n = std::snprintf(head, sizeof head, size ? "\r\n%zx\r\n" : "\r\n%zx\r\n\r\n", size);
  out.append(head, static_cast<size_t>(n));
  if (size > 0) out.append(static_cast<const char*>(data), size);
}

int WriteChunk(SOCKET s, const void* data, size_t size, HttpTimeout timeout) {
  // Head and data leave in one send.
  std::string chunk;
  AppendChunk(chunk, data, size);
  int sent = SendAll(s, chunk, timeout);
  if (sent != static_cast<int>(chunk.size())) return sent > 0 ? 0 : sent;
  // The count of the data, as when head and data went out one after the other.
  return data && size > 0 ? static_cast<int>(size) : sent;
}

std::string FormatHttpDate(time_t time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (time == 0) time = std::time(nullptr);
  tm t{};
  gmtime_r(&time, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7],
                t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string BrokerHostText() { return plat::settings::Get("broker_host", "127.0.0.1"); }

int BrokerPort() {
  std::string text = plat::settings::Get("broker_port", "50001");
  char* end = nullptr;
  long port = std::strtol(text.c_str(), &end, 10);
  return (end && *end == '\0' && port >= 0 && port <= 65535) ? static_cast<int>(port) : 50001;
}

void SetBrokerHostText(std::string_view host) { plat::settings::Set("broker_host", host); }

void SetBrokerPort(int port) { plat::settings::Set("broker_port", std::to_string(port)); }

std::string BrokerListenAddress() {
  return plat::settings::Get("broker_listen_address", "127.0.0.1");
}
