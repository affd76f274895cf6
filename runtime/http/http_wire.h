// The runtime's HTTP/1.1 wire, shared by the local broker and the runtime's HTTP client:
// socket routines bounded in time, the header, URL, request and response records, and the
// writers of response heads, chunks and dates. All text on the wire is narrow; lines end in
// CR LF.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

struct CGrowBuffer;

// Result codes of the wire's parsers (the runtime's small integer results).
constexpr int kHttpOk = 0;
constexpr int kHttpOutOfMemory = 3;
constexpr int kHttpNoUrlText = 19;
constexpr int kHttpNoTarget = 20;

// One header; a record keeps its headers in arrival order.
struct CHttpHeader {
  std::string name;
  std::string value;  // as read, a leading blank included
};
using CHttpHeaderList = std::vector<CHttpHeader>;

// A URL taken apart. The path begins with "/" whenever an authority was parsed.
struct CUrlParts {
  std::string scheme;  // with its colon ("http:", "file:"), empty when the URL has none
  std::string host;
  std::string path;
  std::optional<std::string> query;  // the text after "?"
  int32_t port = 0;                  // 0 when the URL names none
};

// The "cmd" kinds of broker requests.
constexpr int32_t kCmdNone = 0;
constexpr int32_t kCmdPlexo = 1;
constexpr int32_t kCmdScript = 2;
constexpr int32_t kCmdHtml = 3;
constexpr int32_t kCmdNoCtrl = 4;
constexpr int32_t kCmdDefaultScript = 5;

// A request: what the broker read from the browser, or what the client sends to an origin.
struct CBrokerRequest {
  CHttpHeaderList headers;
  CUrlParts target;  // filled when the request is dispatched
  std::string method;
  std::string version;
  std::optional<std::string> url;
  std::optional<std::string> body;
  int32_t body_length = 0;
  int32_t kind = kCmdNone;
  int32_t wnd = 0;
  int32_t parameter_flag = 0;  // 1 when the request line's "?cmd=" named a kind and a frame
};

// An answer: the origin's head as the client read it, or one of the broker's own answers.
struct CHttpResponse {
  CHttpHeaderList headers;
  int32_t convert_flag = 0;  // 1 when the body is a form document to convert
  std::string version;
  std::string reason;
  int32_t status = 0;
  int64_t content_length = 0;       // from "Content-Length", 0 when absent
  bool has_content_length = false;  // "Content-Length: 0" is a length, not an absence
  int32_t chunked_flag = 0;         // 1 when the origin's body is chunked
};

// Appends a header; 0, or 3 when memory runs out (nothing added then).
int AddHeader(CHttpHeaderList& headers, std::string_view name, std::string_view value);
// The value of the first header of exactly this name, or none.
const CHttpHeader* FindHeader(const CHttpHeaderList& headers, std::string_view name);
// The first header of this name compared without regard to case (header names are
// case-insensitive on the wire), or none; and how many there are.
const CHttpHeader* FindHeaderNoCase(const CHttpHeaderList& headers, std::string_view name);
size_t CountHeadersNoCase(const CHttpHeaderList& headers, std::string_view name);

// ---- Sockets -----------------------------------------------------------------------------
// Every wait is bounded; a time-out of 0 means 5 seconds. Counts of 0 or less mean a refused
// or failed transfer (or a wait that ran out); callers stop on them.
using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
using HttpTimeout = std::chrono::milliseconds;

// TCP socket listening on INADDR_ANY:port; INVALID_SOCKET on failure.
SOCKET OpenListenSocket(int port);
// TCP socket listening on the dotted IPv4 address and port (port 0: one the system chooses);
// INVALID_SOCKET on failure or when the address is not a dotted IPv4 address.
SOCKET OpenListenSocket(int port, const std::string& address);
// The port a bound socket has, 0 when it cannot be read.
int LocalPortOf(SOCKET s);
// Connected TCP socket to host:port, host as dotted IPv4 text or a name resolved by
// getaddrinfo (first address that connects); INVALID_SOCKET on failure. The connect itself
// waits at most `timeout`.
SOCKET ConnectTo(const std::string& host, int port, HttpTimeout timeout = HttpTimeout{0});
// One recv of at most `size` bytes once the socket is readable; 0 when the wait ran out.
int RecvOnce(SOCKET s, void* buffer, size_t size, HttpTimeout timeout);
// Receives until `size` bytes arrived, the peer closes or fails, or a wait ends without data.
int RecvAll(SOCKET s, void* buffer, size_t size, HttpTimeout timeout);
// Sends until everything is out, a send fails, or a wait for writability ends.
int SendAll(SOCKET s, const void* data, size_t length, HttpTimeout timeout);
inline int SendAll(SOCKET s, std::string_view text, HttpTimeout timeout) {
  return SendAll(s, text.data(), text.size(), timeout);
}
void RejectConnection(SOCKET s);

// ---- Writers -----------------------------------------------------------------------------
// The Server and Location values of the broker's own answers. The Location host is a
// placeholder that names no server.
inline constexpr std::string_view kBrokerServerName = "Plexos-Broker/1.0";
inline constexpr std::string_view kBrokerLocation = "http://plexos-broker.invalid";

// Head of one of the broker's own answers: status line, the headers, "Content-Length", and
// the blank line.
std::string BuildResponseHeadText(const CHttpResponse& response);
// Head of a forwarded answer. With the convert flag the body becomes chunked text/html;
// with the convert or chunked flag the closing blank line is left to the first chunk, whose
// head begins with CR LF.
std::string ResponseHeadText(const CHttpResponse& response);
// Appends ResponseHeadText to the buffer; 1, or 0 when the buffer refused it.
int WriteResponseHead(CGrowBuffer* buffer, const CHttpResponse& response);
// Appends one chunk as WriteChunk sends it.
void AppendChunk(std::string& out, const void* data, size_t size);
// Sends one chunk: "\r\n<size in lower-case hex>\r\n" and the data; size 0 (or no data) is
// the terminating chunk, "\r\n0\r\n\r\n". Returns the count of the last send.
int WriteChunk(SOCKET s, const void* data, size_t size, HttpTimeout timeout);
// "Wed, 7 Jan 2009 08:05:09 GMT" of the time, or of now when the time is 0.
std::string FormatHttpDate(time_t time);

// ---- The broker's address ------------------------------------------------------------------
// The process-wide broker host text (setting "broker_host", default "127.0.0.1") and port
// (setting "broker_port", default 50001; 0 asks the system for a free port when the broker
// starts, which then writes the port it got back here). The runtime control sets both.
std::string BrokerHostText();
int BrokerPort();
void SetBrokerHostText(std::string_view host);
void SetBrokerPort(int port);
// The address the broker listens on (setting "broker_listen_address"): the loopback address
// unless a setting names another one.
std::string BrokerListenAddress();
