// The local broker's server: one per process, shared by every broker object. An accept
// thread takes connections from this machine; each connection gets its own thread, reads one
// request and answers it with the built-in script, a frame page, or the fetched target, whose
// form documents are converted on the fly and streamed back in chunks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/types.h"
#include "runtime/http/http_wire.h"

// What the broker object that starts the server hands it. The server keeps its own copy, so
// the values stay valid after that object is released.
struct BrokerStartSettings {
  std::string base_url;      // base of the converter's nested downloads (ANSI text)
  std::string transmap_url;  // mapping table of the conversions; empty: the built-in one
  HWND owner = nullptr;      // owner of the broker's message boxes
};

// One answered (or refused) connection, for the request log.
struct BrokerLogEntry {
  std::string peer;          // dotted address of the peer
  std::string request_line;  // as received, cut and with control bytes replaced
  int status = 0;            // status sent to the browser, 0 when nothing was sent
  int64_t bytes = 0;         // bytes sent to the browser
  std::chrono::milliseconds time{0};
  std::string note;  // why the connection ended without a normal answer, or empty
};
using BrokerLogSink = std::function<void(const BrokerLogEntry&)>;

// Results of CBrokerServer::Start.
constexpr int kBrokerStarted = 0;
constexpr int kBrokerListenFailed = 1;

// Captions of the broker's message boxes.
inline constexpr char16_t kBrokerParserErrorCaption[] = u"XML Parser Error";
inline constexpr char16_t kBrokerNoConverterCaption[] = u"Failed Create XML Converter.";

struct CBrokerContext;
struct CBrokerConnection;

class CBrokerServer {
 public:
  static CBrokerServer& Instance();

  // Opens the listening socket on the broker listen address and port and starts the accept
  // thread. 0 when the server runs or already ran (the settings are then left alone); 1 when
  // the socket cannot be opened. A port of 0 takes a free one, which becomes the broker port.
  int Start(const BrokerStartSettings& settings);
  // Stops accepting (the listening socket is shut down, which ends the accept thread), then
  // joins the accept thread and every connection thread once it has finished its request.
  void Stop();

  bool Running() const;
  // The port the server listens on; 0 when it is stopped.
  int Port() const;
  // Connection threads not yet joined.
  size_t ConnectionCount() const;
  // Every finished connection is reported here (from its own thread); null for none.
  void SetLogSink(BrokerLogSink sink);

 private:
  CBrokerServer() = default;
  void AcceptLoop(SOCKET listen_socket, std::shared_ptr<CBrokerContext> context);
  void Reap(bool all);

  mutable std::mutex mutex_;
  SOCKET listen_socket_ = INVALID_SOCKET;
  std::thread accept_thread_;
  bool running_ = false;  // guarded by mutex_; the accept loop reads it through Running()
  int port_ = 0;
  BrokerLogSink log_;
  mutable std::mutex connections_mutex_;
  std::vector<std::unique_ptr<CBrokerConnection>> connections_;
};

// Settings read when the server starts:
//   "broker_root"               folder whose files the broker serves as "file:" targets;
//                               empty (the default): no local file is served.
//   "broker_request_timeout_ms" how long a connection may take to send its request
//                               (default 5000).
// Beside them the broker host, port and listen address of http_wire.h.
