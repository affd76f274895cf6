// A stand-in for the application server: a loopback HTTP server that answers each path from a
// scripted table of replies (text replies, data frames, 0xFF envelopes and blocks, with the
// custom reply headers, chunked or not, in slow pieces, silent, redirecting or cut off) and
// records every request (method, URL, headers, body) for the test to check. Each connection
// is served on its own thread, so a silent reply does not hold up the next request.
// The builders below write the reply formats byte by byte from their layout tables.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testkit {

class AppServerDouble {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  struct Reply {
    int status = 200;
    Headers headers;  // sent as given, after Content-Type, before the framing header
    std::string body;
    bool chunked = false;                // Transfer-Encoding: chunked, one HTTP chunk per piece
    size_t piece_size = 0;               // the body in pieces of this size (0: one piece)
    std::chrono::milliseconds pause{0};  // before every piece (a slow server)
    bool silent = false;          // reads the request and sends nothing until the client leaves
    size_t cut_after = SIZE_MAX;  // closes the connection after this many body bytes
    std::string location;         // a redirect (status 302 unless another 3xx is given)
    // The body from byte `hold_at` on waits until `go` is set (or the double stops), so that a
    // test can let the client act on what came before, however busy the machine.
    size_t hold_at = SIZE_MAX;
    std::shared_ptr<std::atomic<bool>> go;
  };

  struct Request {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // before the "?"
    std::string query;   // after the "?", without it
    Headers headers;
    std::string body;
    // The first header of that name (any letter case), or "" when there is none.
    std::string Header(std::string_view name) const;
  };

  AppServerDouble();
  ~AppServerDouble();
  AppServerDouble(const AppServerDouble&) = delete;
  AppServerDouble& operator=(const AppServerDouble&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(std::string_view path = "/") const;

  // Every request for the path (the query does not count) gets this reply, until the path is
  // scripted again. A path without a reply gets 404.
  void Script(std::string path, Reply reply);
  // The next request for the path gets this reply (before the scripted one), once.
  void ScriptOnce(std::string path, Reply reply);

  std::vector<Request> Requests() const;
  // Waits (at most `timeout`) until `count` requests have been read.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Run();
  void Serve(int socket);
  bool Pause(std::chrono::milliseconds time);
  bool Stopping() const;

  int listen_socket_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Shared, so that a connection serves a scripted reply without a copy of its body.
  std::map<std::string, std::shared_ptr<const Reply>> replies_;
  std::map<std::string, std::vector<Reply>> once_;
  std::vector<Request> requests_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

// ---- The reply formats, written independently of the readers ----

// A data frame: 0xFE, marker, version, two-digit type, 40-byte name, position, kind 'F',
// compression ('L' with zlib and the unpacked length), encryption blank, reserved blanks,
// "%10d" payload length at offset 118, the payload.
std::string FrameBytes(int type, std::string_view payload, bool compress = false,
                       char position = 'F', std::string_view name = "");

// The result part of an envelope block with the length L of everything after the first
// 11 bytes already known: 0xFF, L, 0xFF, 'E', d, 0xFF, code, message region.
// A whole envelope block: the result part, then 0xFF, the part count, and one part
// 0xFF, letter, ten-digit h, 0xFF, h bytes of body.
std::string EnvelopeBlock(long code, std::string_view message_region, char letter,
                          std::string_view body, long part_count = 1);

// A text reply: the header line, the data lines, an empty line and the result line.
std::string TextReply(std::string_view header, const std::vector<std::string>& rows,
                      std::string_view result_line = "SUCC,,,,");

}  // namespace testkit
