// The runtime's own HTTP/1.1 client: one request per connection, the answer handed to an
// event handler as head, body pieces and end while it arrives, "file:" URLs served from disk
// through the same events. It also holds the URL routines and the broker's request parser.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/http/http_wire.h"

// Phases of the event handler.
constexpr int kHttpPhaseHead = 0;        // data: the CHttpResponse record
constexpr int kHttpPhaseEnd = 1;         // no data
constexpr int kHttpPhaseData = 2;        // an ordinary body
constexpr int kHttpPhaseDocument = 3;    // a form document ("application/x-plexos-xml")
constexpr int kHttpPhaseCompressed = 4;  // a compressed form document

// Statuses the client makes up itself.
constexpr int kHttpStatusNoAnswer = 0;
constexpr int kHttpStatusUnreachable = 404;

inline constexpr std::string_view kFormDocumentType = "application/x-plexos-xml";
inline constexpr std::string_view kCompressedDocumentType = "application/x-plexos-deflate";

// Why a fetch gave no usable answer; the broker turns these into its own answers.
enum class HttpFailure {
  kNone,
  kRefused,      // a target the client does not fetch (scheme, no host, no path)
  kUnreachable,  // no connection, or the request could not be sent
  kTimeout,      // no complete answer within the receive or the fetch time-out
  kMalformed,    // an answer that is not HTTP: bad status line, header or chunk framing
  kNotFound,     // a "file:" target that does not exist or cannot be read
  kNotAFile,     // a "file:" target that is a folder, a pipe or a device
  kStopped,      // the stop flag was raised
  kCut,          // the body ended early: the origin closed or reset the connection short of
                 // its Content-Length or before the last chunk, or reading a file failed
};

// (socket or open file, data, length, phase, user data) -> a result below 1 stops the body.
using HttpEventHandler = int (*)(int socket, const void* data, int length, int phase, void* user);

class CHttpClient {
 public:
  CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // Parses the URL (relative to the current base) and keeps it, without its file name, as
  // the base of later relative URLs. 0, or the error of ParseUrl.
  int SetBaseUrl(std::string_view url);
  const std::optional<CUrlParts>& Base() const { return base_; }

  // Fetches the URL with the client's fixed request headers; returns the HTTP status (404
  // when the origin cannot be reached or the URL cannot be fetched, 0 when no answer came).
  int Request(std::string_view method, std::string_view url, HttpEventHandler handler, void* user);
  // Fetches the request's url (relative to the base) with the request's own headers.
  int Dispatch(CBrokerRequest& request, HttpEventHandler handler, void* user);
  // Reads an answer from a socket whose request was sent (head, body and end events, as a
  // fetch makes them); `method` is the request's. Returns the status, 0 when none came.
  int ReadAnswer(SOCKET s, std::string_view method, HttpEventHandler handler, void* user);

  // The target of the last Request, as scheme "//" host [":" port] path.
  const std::string& LastUrl() const { return last_url_; }
  // Why the last fetch failed before reaching the origin (empty when it did not).
  const std::string& LastError() const { return last_error_; }
  // What went wrong with the last fetch: before the head (no head event then), or in the
  // body (the body was cut); kNone when the answer came whole.
  HttpFailure LastFailure() const { return failure_; }
  // True when the last fetch, which gave `status`, answered with success (below 300) and
  // its whole body: what a caller may store or compile.
  bool AnsweredWhole(int status) const {
    return status > 0 && status < 300 && failure_ == HttpFailure::kNone;
  }

  // A flag that, once raised, ends every wait of this client within a quarter second.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

  // Time-outs: sending the request and connecting (default 5 s), each receive (default
  // 10 s), and the whole fetch from the origin, head and body (default 300 s, so that an
  // origin that drips its answer cannot hold a connection for ever). The settings
  // "http_send_timeout_ms", "http_recv_timeout_ms" and "http_fetch_timeout_ms" override them.
  void SetTimeouts(HttpTimeout send, HttpTimeout receive) {
    send_timeout_ = send;
    recv_timeout_ = receive;
  }
  void SetFetchTimeout(HttpTimeout fetch) { fetch_timeout_ = fetch; }
  // Moves the running fetch's deadline on by the time its handler held the answer back
  // (the broker pausing for a browser that does not read): that time is not the origin's.
  void ExtendDeadline(std::chrono::steady_clock::duration by) { deadline_ += by; }

  // ---- URL routines --------------------------------------------------------------------
  // 0, or 19 when there is no text. A URL without a scheme is resolved against the base.
  int ParseUrl(std::string_view url, CUrlParts& parts) const;
  static void StripFileName(std::string& path);
  static void ResolvePath(std::string_view base, std::string& path);
  // Percent-decodes; a result that is UTF-8 with a multi-byte sequence becomes ANSI text.
  // Returns the length of the result.
  static int DecodeUrlPath(std::string_view encoded, std::string& out);
  // The local file that a "file:" URL's parts name.
  static std::string FilePathOf(const CUrlParts& target);

  // ---- The broker's request parser --------------------------------------------------------
  // 0; 20 when the request names no target; 3 when memory runs out. The text ends at its
  // first NUL, as the broker terminates what it received; the body is taken from the bytes
  // after the head, never more than there are.
  static int ParseRequest(std::string_view text, CBrokerRequest& request);

  // The bytes sent to the origin for a request whose target is parsed: request line with
  // path and query, the request's headers ("Host" naming the target), the blank line, the body.
  static std::string BuildRequestText(const CBrokerRequest& request);

  // The content type registered for the path's file extension, or none.
  static std::optional<std::string> GetContentType(std::string_view path);

 private:
  int FetchFromOrigin(CBrokerRequest& request);
  int ServeFile(const CUrlParts& target);
  int ReadOriginAnswer(SOCKET s, std::string_view method, const std::string& origin);
  bool ReadResponseHead(SOCKET s, CHttpResponse& response, std::string& rest, int& phase);
  void ReadBody(SOCKET s, const CHttpResponse& response, std::string& buffer, int phase);
  int Fire(int socket, const void* data, int length, int phase);
  // One receive bounded by the receive time-out, the fetch deadline and the stop flag.
  int Receive(SOCKET s, void* buffer, size_t size);
  void Fail(HttpFailure failure, std::string text);

  std::optional<CUrlParts> base_;
  HttpEventHandler handler_ = nullptr;
  void* user_ = nullptr;
  std::string last_url_;
  std::string last_error_;
  HttpFailure failure_ = HttpFailure::kNone;
  HttpTimeout send_timeout_;
  HttpTimeout recv_timeout_;
  HttpTimeout fetch_timeout_;
  std::chrono::steady_clock::time_point deadline_;
  const std::atomic<bool>* stop_ = nullptr;
};

// Parses a response head (status line and header lines up to, not including, the blank
// line; lines end in LF or CR LF) into the record and the data phase. False, with the
// reason, for a head that is not HTTP: no three-digit status, a header line without a name
// or with a CR or NUL inside, framing that contradicts itself (two different lengths).
// Header names are compared without regard to case; "Content-Type" values as written.
bool ParseResponseHead(std::string_view head, CHttpResponse& response, int& phase,
                       std::string* why = nullptr);

// Decodes a chunked body from `buffer`, which starts with what is already there; `fill`
// appends more bytes (false: no more), `deliver` takes each piece of chunk data (a result
// below 1 stops). Chunks longer than `piece` are handed over in pieces of at most that.
// Returns 1 when the terminating chunk was read, 0 when `deliver` stopped or `fill` ran dry,
// -1 for a malformed size line.
int DecodeChunkedBody(std::string& buffer, const std::function<bool(std::string&)>& fill,
                      const std::function<int(const char*, size_t)>& deliver, size_t piece);

// Reads one chunk-size line from the start of `text` (CR and LF before the first digit are
// skipped: they end the previous chunk's data). Returns the size, or -1 for a line that is
// not a hexadecimal size (optionally followed by ";" extensions) ended by CR LF; `consumed`
// is the count of characters through the LF. -2 when the line is not complete yet.
int64_t ParseChunkSize(std::string_view text, size_t& consumed);
