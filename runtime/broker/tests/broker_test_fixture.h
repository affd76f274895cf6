// Shared by the broker's server tests: a broker started on a free port over a folder of
// form documents, requests sent and answers split over loopback sockets, an origin that
// trickles its document, and a recorder of the log lines.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "runtime/broker/broker_server.h"
#include "runtime/broker/page_cache.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/http/http_wire.h"
#include "testing/loopback_server.h"

// Stops the server and starts a new one with the settings given.
#define RESTART_WITH(...)                                           \
  broker_.Release();                                                \
  plat::settings::ScopedSetting restart_settings[] = {__VA_ARGS__}; \
  broker_ = plat::MakeComObject<CPlexoBroker>();                    \
  ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK); \
  port_ = CBrokerServer::Instance().Port()

namespace broker_test {

using namespace std::chrono_literals;
using testkit::LoopbackServer;
namespace fs = std::filesystem;

inline constexpr char kForm[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<plexo><components><label id=\"l1\" left=\"1\">Hello broker</label>"
    "<button id=\"b1\" value=\"OK\"/></components></plexo>\n";

struct Answer {
  std::string raw;
  std::string head;
  std::string body;  // raw body bytes (still chunked when the answer is)
  int status = 0;
  bool HasHeader(std::string_view line) const {
    return head.find("\r\n" + std::string(line) + "\r\n") != std::string::npos;
  }
  bool HasHeaderName(std::string_view name) const {
    return head.find("\r\n" + std::string(name) + ":") != std::string::npos;
  }
};

inline Answer Split(std::string raw) {
  Answer a;
  a.raw = std::move(raw);
  size_t blank = a.raw.find("\r\n\r\n");
  a.head = a.raw.substr(0, blank == std::string::npos ? a.raw.size() : blank + 2);
  a.body = blank == std::string::npos ? "" : a.raw.substr(blank + 4);
  if (a.raw.size() > 12) a.status = std::atoi(a.raw.c_str() + 9);
  return a;
}

struct Chunks {
  std::vector<std::string> pieces;
  bool complete = false;  // ended by the terminating chunk
  std::string Joined() const {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
  }
};

// Decodes a chunked body; stops at the first malformed or missing piece.
inline Chunks Dechunk(std::string_view body) {
  Chunks c;
  size_t at = 0;
  for (;;) {
    size_t eol = body.find("\r\n", at);
    if (eol == std::string_view::npos) return c;
    size_t size = std::strtoul(std::string(body.substr(at, eol - at)).c_str(), nullptr, 16);
    at = eol + 2;
    if (size == 0) {
      c.complete = body.substr(at) == "\r\n";
      return c;
    }
    if (at + size + 2 > body.size()) return c;
    c.pieces.emplace_back(body.substr(at, size));
    at += size;
    if (body.substr(at, 2) != "\r\n") return c;
    at += 2;
  }
}

// Sends the bytes and reads until the broker closes the connection.
inline std::string Exchange(int port, std::string_view request, bool shut_write = false) {
  SOCKET s = ConnectTo("127.0.0.1", port, 2000ms);
  if (s == INVALID_SOCKET) return "<no connection>";
  if (!request.empty()) SendAll(s, request, 2000ms);
  if (shut_write) shutdown(s, SHUT_WR);
  std::string out;
  char block[16384];
  // Generous bounds: a large conversion on a loaded machine takes seconds before its first
  // byte; they only guard against a hang.
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    int n = RecvOnce(s, block, sizeof block, 30000ms);
    if (n <= 0) break;
    out.append(block, static_cast<size_t>(n));
  }
  RejectConnection(s);
  return out;
}

inline std::string Get(int port, std::string_view target, std::string_view extra_headers = {}) {
  return Exchange(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(port) + "\r\n" + std::string(extra_headers) + "\r\n");
}

inline bool WaitIdle() {
  for (int i = 0; i < 1500 && CBrokerServer::Instance().ConnectionCount() > 0; ++i)
    std::this_thread::sleep_for(20ms);
  return CBrokerServer::Instance().ConnectionCount() == 0;
}

// Waits until the file last changed long enough ago for its converted page to be kept.
inline void WaitSettled(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const int64_t changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  while (WallClockNs() <= changed + kPageSettledNs) std::this_thread::sleep_for(50ms);
}

// Reads until the peer closes: the bytes, or nullopt when `guard` passed first (a hang).
inline std::optional<std::string> ReadToClose(SOCKET s, std::chrono::seconds guard = 60s) {
  std::string out;
  char block[16384];
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(s, block, sizeof block, 0);
    if (n <= 0) return out;
    out.append(block, static_cast<size_t>(n));
  }
  return std::nullopt;
}

inline SOCKET SendRequest(int port, const std::string& target) {
  SOCKET s = ConnectTo("127.0.0.1", port, 2000ms);
  if (s != INVALID_SOCKET)
    SendAll(s,
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
            2000ms);
  return s;
}

// An origin that sends a document's bytes a little at a time and then holds its connection
// open, until the test releases it or the broker closes the connection, which it records.
class TrickleOrigin {
 public:
  TrickleOrigin(std::string type, std::string body) {
    LoopbackServer::Reply reply;
    reply.handler = [this, type = std::move(type), body = std::move(body)](int s,
                                                                           const std::string&) {
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n";
      bool open = send(s, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (size_t at = 0; open && at < body.size() && !Released(); at += kPiece) {
        const size_t n = std::min(kPiece, body.size() - at);
        open = send(s, body.data() + at, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
        Started();
        if (open) open = !PeerClosed(s, 20ms);
      }
      while (open && !Released()) open = !PeerClosed(s, 20ms);
      std::lock_guard hold(mutex_);
      closed_by_broker_ = !open;
      done_ = true;
      changed_.notify_all();
    };
    origin_.AddReply(std::move(reply));
  }
  ~TrickleOrigin() { Release(); }
  std::string Url() const { return origin_.Url("/doc"); }
  // Waits until the broker has read the first piece.
  bool WaitStarted() {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, 60s, [&] { return started_; });
  }
  // Waits until the origin's connection ended; true when the broker closed it.
  bool WaitClosedByBroker() {
    std::unique_lock hold(mutex_);
    changed_.wait_for(hold, 60s, [&] { return done_; });
    return closed_by_broker_;
  }
  void Release() {
    std::lock_guard hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr size_t kPiece = 256;
  bool Released() {
    std::lock_guard hold(mutex_);
    return released_;
  }
  void Started() {
    std::lock_guard hold(mutex_);
    started_ = true;
    changed_.notify_all();
  }
  // Waits up to `step` for the broker's side of the connection to close.
  static bool PeerClosed(int s, std::chrono::milliseconds step) {
    pollfd p{s, POLLRDHUP, 0};
    return poll(&p, 1, static_cast<int>(step.count())) > 0 &&
           (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false, released_ = false, done_ = false, closed_by_broker_ = false;
  LoopbackServer origin_;
};

class Broker : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::PromptService::SetEcho(false);
    plat::PromptService::ClearRecords();
    char pattern[] = "/tmp/plexo-broker-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ + "/forms");
    root_ = dir_ + "/forms";
    root_setting_.emplace("broker_root", root_);
    Write("a.pxm", kForm);
    broker_ = plat::MakeComObject<CPlexoBroker>();
    ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
    port_ = CBrokerServer::Instance().Port();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    broker_.Release();
    EXPECT_FALSE(CBrokerServer::Instance().Running());
    fs::remove_all(dir_);
    plat::PromptService::SetEcho(true);
  }
  void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string FileTarget(const std::string& name) const { return "/file://" + root_ + "/" + name; }
  // A new server with the settings (and the log sink) of now.
  void Restart() {
    broker_.Release();
    broker_ = plat::MakeComObject<CPlexoBroker>();
    ASSERT_EQ(broker_->StartBroker(nullptr, nullptr, nullptr), S_OK);
    port_ = CBrokerServer::Instance().Port();
  }

  plat::settings::ScopedSetting port_setting_{"broker_port", "0"};
  plat::settings::ScopedSetting timeout_setting_{"broker_request_timeout_ms", "700"};
  std::optional<plat::settings::ScopedSetting> root_setting_;
  std::string dir_, root_;
  plat::CComPtr<CPlexoBroker> broker_;
  int port_ = 0;
};

// Collects the log lines of a server started after it (a server takes its sink when it
// starts).
class LogRecorder {
 public:
  LogRecorder() {
    CBrokerServer::Instance().SetLogSink([this](const BrokerLogEntry& e) {
      std::lock_guard hold(mutex_);
      entries_.push_back(e);
      logged_.notify_all();
    });
  }
  ~LogRecorder() { CBrokerServer::Instance().SetLogSink(nullptr); }
  // Waits until `count` connections have been logged (the bound guards against a hang).
  std::vector<BrokerLogEntry> WaitFor(size_t count) {
    std::unique_lock hold(mutex_);
    logged_.wait_for(hold, 60s, [&] { return entries_.size() >= count; });
    return entries_;
  }
  // The entries logged so far, once the connections have ended.
  std::vector<BrokerLogEntry> Entries() {
    WaitIdle();
    std::lock_guard hold(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable logged_;
  std::vector<BrokerLogEntry> entries_;
};

}  // namespace broker_test
