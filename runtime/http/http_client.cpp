// The runtime's HTTP client: one request per connection over a plain socket, the answer
// handed to the event handler as it arrives; "file:" URLs are served from disk with the same
// events. Every wait is bounded and every length read from the peer is checked.
#include "runtime/http/http_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include "platform/com/dispatch.h"
#include "platform/sys/files.h"
#include "platform/sys/output_file.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "support/ascii.h"
#include "support/owners.h"

namespace {

constexpr size_t kReceiveBlock = 8192;
// A body whose length is known, or that ends with the connection, is read in blocks of this
// size: a reply of 100 KB takes two reads rather than thirteen.
constexpr size_t kBodyBlock = 64 * 1024;
// A head that does not end within this many bytes is not an answer.
constexpr size_t kMaxResponseHead = 64 * 1024;
// Interim (1xx) answers skipped before the real head.
constexpr int kMaxInterimHeads = 16;
// Chunk-size lines with extensions longer than this are refused.
constexpr size_t kMaxChunkLine = 4096;
constexpr int kMaxChunkDigits = 15;

constexpr std::string_view kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)";

HttpTimeout TimeoutSetting(std::string_view name, int64_t fallback_ms) {
  std::string text = plat::settings::Get(name);
  char* end = nullptr;
  long long ms = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || !end || *end != '\0' || ms <= 0) ms = fallback_ms;
  return HttpTimeout{ms};
}

// Bytes that would break the request line (blanks, controls, CR LF) go out percent-encoded,
// so that a URL taken from a document cannot add lines to the request.
void AppendTarget(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string CHttpClient::BuildRequestText(const CBrokerRequest& request) {
  const CUrlParts& t = request.target;
  std::string out;
  out.reserve(256);
  out += request.method + " ";
  AppendTarget(out, t.path.empty() ? std::string_view("/") : std::string_view(t.path));
  if (t.query) {
    out += '?';
    AppendTarget(out, *t.query);
  }
  out += " " + request.version + "\r\n";
  for (const auto& h : request.headers) {
    if (h.name == "Host") {
      out += "Host: " + t.host;
      if (t.port) {
        out += ':';
        out += std::to_string(t.port);
      }
      out += "\r\n";
    } else if (h.name == "Accept-Encoding") {
      // Bodies are handed on as they come and form documents are converted from them, so
      // the origin is asked for them uncompressed, whoever made the request.
      out += "Accept-Encoding: identity\r\n";
    } else {
      out += h.name + ": " + h.value + "\r\n";
    }
  }
  out += "\r\n";
  if (request.body && request.body_length > 0)
    out.append(*request.body, 0, std::min<size_t>(request.body->size(), request.body_length));
  return out;
}

namespace {

// "Content-Length" digits (blanks around them allowed); nullopt when it is not a number.
std::optional<int64_t> ParseLength(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.empty() || v.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The status line: version, status, reason (blanks included). False when it holds no
// three-digit status.
bool ParseStatusLine(std::string_view line, CHttpResponse& r) {
  size_t b1 = line.find(' ');
  if (b1 == std::string_view::npos) return false;
  r.version = std::string(line.substr(0, std::min<size_t>(b1, 9)));
  std::string_view rest = line.substr(b1 + 1);
  size_t b2 = rest.find(' ');
  std::string_view code = rest.substr(0, b2);
  r.reason = b2 == std::string_view::npos ? std::string() : std::string(rest.substr(b2 + 1));
  if (code.size() != 3 ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  r.status = std::atoi(std::string(code).c_str());
  return r.status >= 100;
}

// One header line of an answer. False for a line that is not a header: no name, a blank or
// control byte in the name, or a CR or NUL in the value (it would reach the browser).
bool ParseHeaderLine(std::string_view line, CHttpResponse& r, int& phase, std::string* why) {
  size_t colon = line.find(':');
  auto bad = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (colon == std::string_view::npos || colon == 0) return bad("a header line without a name");
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  for (char c : name)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
      return bad("a header name with a blank");
  for (char c : value)
    if (c == '\r' || c == '\0' || c == '\n') return bad("a header value with CR or NUL");
  if (support::EqualNoCaseAscii(name, "Content-Length")) {
    auto n = ParseLength(value);
    if (!n) return bad("a Content-Length that is not a number");
    if (r.has_content_length && r.content_length != *n) return bad("two different Content-Lengths");
    r.content_length = *n;
    r.has_content_length = true;
    return true;
  }
  if (support::EqualNoCaseAscii(name, "Content-Type")) {
    // Only the first 24 characters behind the value's first character count, with case.
    std::string_view type = value.empty() ? value : value.substr(1);
    if (type.starts_with(kFormDocumentType)) {
      r.convert_flag = 1;
      phase = kHttpPhaseDocument;
    } else if (type.starts_with(kCompressedDocumentType.substr(0, 24))) {
      r.convert_flag = 1;
      phase = kHttpPhaseCompressed;
    } else {
      r.convert_flag = 0;
      phase = kHttpPhaseData;
    }
  } else if (support::EqualNoCaseAscii(name, "Transfer-Encoding")) {
    std::string_view v = value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (support::EqualNoCaseAscii(v, "chunked")) {
      r.chunked_flag = 1;
    } else if (!support::EqualNoCaseAscii(v, "identity")) {
      return bad("a transfer coding other than chunked");
    }
  }
  if (AddHeader(r.headers, name, value) != kHttpOk) throw std::bad_alloc();
  return true;
}

const std::map<std::string, std::string>& BuiltInTypes() {
  static const std::map<std::string, std::string> kTypes = {
      {".pxm", "application/x-plexos-xml"},
      {".pxd", "application/x-plexos-deflate"},
      {".ktm", "application/x-korvane-transmap"},
      {".htm", "text/html"},
      {".html", "text/html"},
      {".txt", "text/plain"},
      {".xml", "text/xml"},
      {".xsl", "text/xml"},
      {".css", "text/css"},
      {".js", "application/x-javascript"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".pdf", "application/pdf"},
      {".zip", "application/x-zip-compressed"},
  };
  return kTypes;
}

// /etc/mime.types: "type ext ext ..." lines, "#" comments; read once.
const std::map<std::string, std::string>& SystemTypes() {
  static const std::map<std::string, std::string> kTypes = [] {
    std::map<std::string, std::string> types;
    auto text = plat::files::ReadWhole("/etc/mime.types", 4 << 20);
    if (!text) return types;
    size_t pos = 0;
    while (pos < text->size()) {
      size_t eol = text->find('\n', pos);
      std::string_view line(text->data() + pos,
                            (eol == std::string::npos ? text->size() : eol) - pos);
      pos = eol == std::string::npos ? text->size() : eol + 1;
      line = line.substr(0, line.find('#'));
      std::string type;
      size_t i = 0;
      while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (start == i) break;
        std::string word(line.substr(start, i - start));
        if (type.empty())
          type = word;
        else
          types.emplace("." + word, type);
      }
    }
    return types;
  }();
  return kTypes;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

int64_t ParseChunkSize(std::string_view text, size_t& consumed) {
  consumed = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  size_t lf = text.find('\n', i);
  if (lf == std::string_view::npos) return -2;
  std::string_view line = text.substr(i, lf - i);
  if (line.ends_with('\r')) line.remove_suffix(1);
  int64_t size = 0;
  int digits = 0;
  size_t k = 0;
  for (; k < line.size(); ++k) {
    char c = line[k];
    int v = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (v < 0) break;
    if (++digits > kMaxChunkDigits) return -1;
    size = size * 16 + v;
  }
  if (digits == 0) return -1;
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
  if (k < line.size() && line[k] != ';') return -1;  // only extensions may follow the size
  consumed = lf + 1;
  return size;
}

bool ParseResponseHead(std::string_view head, CHttpResponse& response, int& phase,
                       std::string* why) {
  response = CHttpResponse{};
  phase = kHttpPhaseData;
  bool first = true;
  for (size_t pos = 0; pos < head.size();) {
    size_t lf = head.find('\n', pos);
    std::string_view line = head.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
    pos = lf == std::string_view::npos ? head.size() : lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    if (first) {
      if (!ParseStatusLine(line, response) ||
          line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
        if (why) *why = "no status line";
        response = CHttpResponse{};
        return false;
      }
      first = false;
    } else if (!ParseHeaderLine(line, response, phase, why)) {
      response = CHttpResponse{};
      return false;
    }
  }
  if (first) {
    if (why) *why = "no status line";
    return false;
  }
  // A chunked body's length is the chunks': a length beside it is not passed on.
  if (response.chunked_flag) {
    response.has_content_length = false;
    response.content_length = 0;
  }
  return true;
}

int DecodeChunkedBody(std::string& buffer, const std::function<bool(std::string&)>& fill,
                      const std::function<int(const char*, size_t)>& deliver, size_t piece) {
  size_t at = 0;
  for (;;) {
    buffer.erase(0, at);
    at = 0;
    size_t consumed = 0;
    int64_t size;
    while ((size = ParseChunkSize(buffer, consumed)) == -2) {
      if (buffer.size() > kMaxChunkLine) return -1;
      if (!fill(buffer)) return 0;
    }
    if (size < 0) return -1;
    at = consumed;
    if (size == 0) return 1;
    for (int64_t left = size; left > 0;) {
      if (at == buffer.size()) {
        buffer.clear();
        at = 0;
        if (!fill(buffer)) return 0;
      }
      // A chunk that fits one piece and is complete in the buffer goes over whole.
      if (left <= static_cast<int64_t>(piece) && buffer.size() - at < static_cast<size_t>(left)) {
        if (!fill(buffer)) return 0;
        continue;
      }
      size_t n = std::min<size_t>({buffer.size() - at, piece, static_cast<size_t>(left)});
      int go = deliver(buffer.data() + at, n);
      at += n;
      left -= static_cast<int64_t>(n);
      if (go < 1) return 0;
    }
  }
}

CHttpClient::CHttpClient()
    : send_timeout_(TimeoutSetting("http_send_timeout_ms", 5000)),
      recv_timeout_(TimeoutSetting("http_recv_timeout_ms", 10000)),
      fetch_timeout_(TimeoutSetting("http_fetch_timeout_ms", 300000)) {}

void CHttpClient::Fail(HttpFailure failure, std::string text) {
  failure_ = failure;
  last_error_ = std::move(text);
}

int CHttpClient::Receive(SOCKET s, void* buffer, size_t size) {
  using std::chrono::steady_clock;
  const auto until = std::min(steady_clock::now() + recv_timeout_, deadline_);
  for (;;) {
    if (stop_ && stop_->load()) {
      Fail(HttpFailure::kStopped, "The broker is stopping");
      return 0;
    }
    auto left = std::chrono::duration_cast<HttpTimeout>(until - steady_clock::now());
    if (left.count() <= 0) {
      Fail(HttpFailure::kTimeout, "No answer from the origin in time");
      return 0;
    }
    // Bytes already there are taken at once; the wait comes only when there are none.
    ssize_t n = recv(s, buffer, size, MSG_DONTWAIT);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
      return static_cast<int>(n);
    // Short waits, so that the stop flag is seen soon.
    pollfd p{s, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 250)));
    if (ready < 0 && errno != EINTR) return -1;
  }
}

int CHttpClient::SetBaseUrl(std::string_view url) {
  CUrlParts parts;
  int rc = ParseUrl(url, parts);
  if (rc != kHttpOk) return rc;
  StripFileName(parts.path);
  base_ = std::move(parts);
  return kHttpOk;
}

int CHttpClient::Fire(int socket, const void* data, int length, int phase) {
  return handler_ ? handler_(socket, data, length, phase, user_) : 1;
}

int CHttpClient::Request(std::string_view method, std::string_view url, HttpEventHandler handler,
                         void* user) {
  CBrokerRequest request;
  int status = kHttpStatusUnreachable;
  try {
    request.method = std::string(method);
    request.version = "HTTP/1.1";
    request.url = std::string(url);
    AddHeader(request.headers, "Accept", "*/*");
    AddHeader(request.headers, "Accept-Encoding", "identity");  // see BuildRequestText
    AddHeader(request.headers, "Host", BrokerHostText());       // the target's host when sent
    AddHeader(request.headers, "Connection", "Keep-Alive");
    AddHeader(request.headers, "User-Agent", kUserAgent);
  } catch (const std::bad_alloc&) {
    Fail(HttpFailure::kUnreachable, "Out of memory");
    return status;
  }
  status = Dispatch(request, handler, user);
  const CUrlParts& t = request.target;
  last_url_ = t.scheme + "//" + t.host + (t.port ? ":" + std::to_string(t.port) : "") + t.path;
  return status;
}

int CHttpClient::Dispatch(CBrokerRequest& request, HttpEventHandler handler, void* user) {
  handler_ = handler;
  user_ = user;
  last_error_.clear();
  failure_ = HttpFailure::kNone;
  deadline_ = std::chrono::steady_clock::now() + fetch_timeout_;
  int status = kHttpStatusUnreachable;
  try {
    if (!request.url || ParseUrl(*request.url, request.target) != kHttpOk) {
      Fail(HttpFailure::kRefused, "No URL to fetch");
    } else if (support::EqualNoCaseAscii(request.target.scheme, "file:")) {
      status = ServeFile(request.target);
    } else {
      status = FetchFromOrigin(request);
    }
  } catch (const std::bad_alloc&) {
    Fail(HttpFailure::kUnreachable, "Out of memory");
  }
  handler_ = nullptr;
  user_ = nullptr;
  return status;
}

int CHttpClient::FetchFromOrigin(CBrokerRequest& request) {
  const CUrlParts& t = request.target;
  if (support::EqualNoCaseAscii(t.scheme, "https:")) {
    Fail(HttpFailure::kRefused,
         "Cannot fetch " + *request.url +
             ": https is not supported by the runtime's HTTP client (no TLS)");
    return kHttpStatusUnreachable;
  }
  if (!t.scheme.empty() && !support::EqualNoCaseAscii(t.scheme, "http:")) {
    Fail(HttpFailure::kRefused,
         "Cannot fetch " + *request.url + ": unsupported scheme " + t.scheme);
    return kHttpStatusUnreachable;
  }
  if (t.host.empty()) {
    Fail(HttpFailure::kRefused, "Cannot fetch " + *request.url + ": no host");
    return kHttpStatusUnreachable;
  }
  std::string text = BuildRequestText(request);
  int port = t.port ? t.port : 80;
  support::UniqueFd s(ConnectTo(t.host, port, send_timeout_));
  if (!s) {
    Fail(HttpFailure::kUnreachable, "Cannot connect to " + t.host + ":" + std::to_string(port));
    return kHttpStatusUnreachable;
  }
  if (SendAll(s.Get(), text, send_timeout_) != static_cast<int>(text.size())) {
    Fail(HttpFailure::kUnreachable,
         "Cannot send the request to " + t.host + ":" + std::to_string(port));
    return kHttpStatusUnreachable;
  }
  return ReadOriginAnswer(s.Get(), request.method, t.host + ":" + std::to_string(port));
}

int CHttpClient::ReadAnswer(SOCKET s, std::string_view method, HttpEventHandler handler,
                            void* user) {
  handler_ = handler;
  user_ = user;
  last_error_.clear();
  failure_ = HttpFailure::kNone;
  deadline_ = std::chrono::steady_clock::now() + fetch_timeout_;
  int status = kHttpStatusNoAnswer;
  try {
    status = ReadOriginAnswer(s, method, "on the socket");
  } catch (const std::bad_alloc&) {
    Fail(HttpFailure::kUnreachable, "Out of memory");
  }
  handler_ = nullptr;
  user_ = nullptr;
  return status;
}

int CHttpClient::ReadOriginAnswer(SOCKET s, std::string_view method, const std::string& origin) {
  CHttpResponse response;
  std::string rest;
  int phase = kHttpPhaseData;
  int status = kHttpStatusNoAnswer;
  if (ReadResponseHead(s, response, rest, phase)) {
    status = response.status;
    // The record stays valid until the end event has returned.
    int go = Fire(s, &response, static_cast<int>(sizeof response), kHttpPhaseHead);
    // 204 answers and answers to HEAD have no body, whatever their headers say.
    bool has_body = status < 300 && status != 204 && method != "HEAD";
    if (go >= 1 && has_body) ReadBody(s, response, rest, phase);
  } else if (failure_ == HttpFailure::kNone) {
    Fail(HttpFailure::kMalformed, "The origin " + origin + " sent no HTTP answer");
  }
  Fire(s, nullptr, 0, kHttpPhaseEnd);
  return status;
}

bool CHttpClient::ReadResponseHead(SOCKET s, CHttpResponse& response, std::string& rest,
                                   int& phase) {
  response = CHttpResponse{};
  std::string head;
  char block[kReceiveBlock];
  size_t line_start = 0;
  size_t head_end = std::string::npos;
  int interim_heads = 0;
  // A peer that trickles its head is given three receive time-outs for all of it, interim
  // heads included.
  auto head_deadline = std::chrono::steady_clock::now() + 3 * recv_timeout_;
  for (;;) {
    for (size_t lf; head_end == std::string::npos &&
                    (lf = head.find('\n', line_start)) != std::string::npos;) {
      std::string_view line(head.data() + line_start, lf - line_start);
      if (line.empty() || line == "\r") head_end = lf + 1;
      line_start = lf + 1;
    }
    if (head_end == std::string::npos && head.size() <= kMaxResponseHead) {
      if (std::chrono::steady_clock::now() >= head_deadline) {
        Fail(HttpFailure::kTimeout, "No complete answer head from the origin in time");
        return false;
      }
      int n = Receive(s, block, sizeof block);
      if (n <= 0) {
        if (failure_ == HttpFailure::kNone && !head.empty())
          Fail(HttpFailure::kMalformed, "The origin's answer head is cut");
        if (failure_ == HttpFailure::kNone)
          Fail(HttpFailure::kMalformed, "No answer from the origin");
        return false;
      }
      head.append(block, static_cast<size_t>(n));
      continue;
    }
    if (head_end == std::string::npos || head_end > kMaxResponseHead) {
      Fail(HttpFailure::kMalformed, "The origin's answer head is too long");
      return false;
    }
    std::string why;
    if (!ParseResponseHead(std::string_view(head).substr(0, head_end), response, phase, &why)) {
      Fail(HttpFailure::kMalformed, "The origin's answer is not HTTP: " + why);
      return false;
    }
    if (response.status >= 200) break;
    // An interim answer (100 Continue, 102, 103 ...) has no body: the real head follows it.
    // A switch of protocols is refused: the connection stays HTTP.
    if (response.status == 101) {
      Fail(HttpFailure::kMalformed, "The origin's answer switches protocols");
      response = CHttpResponse{};
      return false;
    }
    if (++interim_heads > kMaxInterimHeads) {
      Fail(HttpFailure::kMalformed, "The origin sent too many interim answers");
      response = CHttpResponse{};
      return false;
    }
    head.erase(0, head_end);
    line_start = 0;
    head_end = std::string::npos;
    response = CHttpResponse{};
  }
  rest = head.substr(head_end);
  return true;
}

void CHttpClient::ReadBody(SOCKET s, const CHttpResponse& response, std::string& buffer,
                           int phase) {
  if (response.chunked_flag) {
    bool ran_dry = false;
    auto fill = [&](std::string& into) {
      char block[kReceiveBlock];
      int n = Receive(s, block, sizeof block);
      if (n <= 0) {
        ran_dry = true;
        return false;
      }
      into.append(block, static_cast<size_t>(n));
      return true;
    };
    auto deliver = [&](const char* data, size_t n) {
      return Fire(s, data, static_cast<int>(n), phase);
    };
    int r = DecodeChunkedBody(buffer, fill, deliver, kReceiveBlock);
    // The call without data tells that the body is complete: only after the last chunk.
    if (r == 1) {
      Fire(s, nullptr, 0, phase);
    } else if (r < 0) {
      Fail(HttpFailure::kMalformed, "The origin's chunked body has a bad chunk size");
    } else if (ran_dry && failure_ == HttpFailure::kNone) {
      // A handler that stops is no failure; a body the origin ends early is (a time-out or
      // the stop flag has said so already).
      Fail(HttpFailure::kCut, "The origin's chunked body ended before its last chunk");
    }
    return;
  }
  bool known = response.has_content_length;
  int64_t remaining = response.content_length;
  if (!buffer.empty()) {
    // Bytes beyond an announced length are not part of the body.
    size_t n = known ? std::min<size_t>(buffer.size(), remaining) : buffer.size();
    if (n > 0) {
      int go = Fire(s, buffer.data(), static_cast<int>(n), phase);
      remaining -= static_cast<int64_t>(n);
      if (go < 1) return;
    }
  }
  if (known && remaining <= 0) return;
  // The handler gets its data with a NUL after it.
  std::unique_ptr<char[]> storage(new char[kBodyBlock + 1]);
  char* block = storage.get();
  while (!known || remaining > 0) {
    size_t want = known ? std::min<int64_t>(kBodyBlock, remaining) : kBodyBlock;
    int n = Receive(s, block, want);
    if (n <= 0) {
      // Without a length the body ends when the origin closes; short of its length, or
      // with the connection broken, it was cut.
      if (failure_ == HttpFailure::kNone && (known || n < 0)) {
        Fail(HttpFailure::kCut, known ? "The origin closed the connection after " +
                                            std::to_string(response.content_length - remaining) +
                                            " of " + std::to_string(response.content_length) +
                                            " body bytes"
                                      : "The origin's connection broke during the body");
      }
      break;
    }
    block[n] = '\0';
    remaining -= n;
    if (Fire(s, block, n, phase) < 1) break;
  }
}

int CHttpClient::ServeFile(const CUrlParts& target) {
  std::string path = FilePathOf(target);
  if (path.empty() || path.find('\0') != std::string::npos) {
    Fail(HttpFailure::kRefused, "No file path in the URL");
    return kHttpStatusUnreachable;
  }
  // Opened without waiting: a pipe without a writer would otherwise block the open.
  support::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd || fstat(fd.Get(), &st) != 0) {
    Fail(HttpFailure::kNotFound, "Cannot read the file " + path);
    return kHttpStatusUnreachable;
  }
  plat::NoteInputFile(fd.Get());
  if (!S_ISREG(st.st_mode)) {
    Fail(HttpFailure::kNotAFile, "Not a file: " + path);
    return kHttpStatusUnreachable;
  }
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  // The head announces the size the file reports. A file whose first read yields more than
  // that (the kernel's /proc files report 0) or less (its /sys files report 4096) is
  // refused before the head; later reads stop at the size.
  char block[kReceiveBlock];
  auto read_some = [&](size_t want) {
    ssize_t n;
    do n = read(fd.Get(), block, want);
    while (n < 0 && errno == EINTR);
    return n;
  };
  ssize_t first = read_some(static_cast<size_t>(std::min<int64_t>(st.st_size + 1, sizeof block)));
  if (first < 0) {
    Fail(HttpFailure::kNotFound, "Cannot read the file " + path);
    return kHttpStatusUnreachable;
  }
  if (first > st.st_size || (first < st.st_size && first < static_cast<ssize_t>(sizeof block))) {
    Fail(HttpFailure::kNotAFile, "The file's bytes do not match its size: " + path);
    return kHttpStatusUnreachable;
  }
  CHttpResponse r;
  r.version = "HTTP/1.1";
  r.status = 200;
  r.reason = "OK";
  r.content_length = st.st_size;
  r.has_content_length = true;
  std::string type = GetContentType(path).value_or("text/plain");
  AddHeader(r.headers, "Server", kBrokerServerName);
  AddHeader(r.headers, "Date", FormatHttpDate(0));
  AddHeader(r.headers, "Last-Modified", FormatHttpDate(st.st_mtime));
  AddHeader(r.headers, "Cache-Control", "no-cache");
  AddHeader(r.headers, "Connection", "close");
  AddHeader(r.headers, "Accept-Ranges", "bytes");
  AddHeader(r.headers, "Location", kBrokerLocation);
  AddHeader(r.headers, "Content-Type", type);
  int phase = kHttpPhaseData;
  if (type == kFormDocumentType) {
    r.convert_flag = 1;
    phase = kHttpPhaseDocument;
  } else if (type == kCompressedDocumentType) {
    r.convert_flag = 1;
    phase = kHttpPhaseCompressed;
  }
  if (Fire(fd.Get(), &r, static_cast<int>(sizeof r), kHttpPhaseHead) >= 0) {
    int64_t served = 0;
    for (ssize_t n = first;;) {
      if (stop_ && stop_->load()) {
        Fail(HttpFailure::kStopped, "The broker is stopping");
        break;
      }
      if (n < 0) {
        Fail(HttpFailure::kCut, "Cannot read the file " + path);
        break;
      }
      if (n == 0) {
        // The head announced the size the file had when it was opened.
        if (served < r.content_length)
          Fail(HttpFailure::kCut, "The file " + path + " became shorter while it was read");
        break;
      }
      served += n;
      if (Fire(fd.Get(), block, static_cast<int>(n), phase) < 0) break;
      // Reads stop at the announced length; one byte past it tells a file that grew.
      int64_t left = r.content_length - served;
      if (left == 0) {
        if (read_some(1) != 0)
          Fail(HttpFailure::kCut, "The file " + path + " became longer while it was read");
        break;
      }
      n = read_some(static_cast<size_t>(std::min<int64_t>(left, sizeof block)));
    }
  }
  Fire(fd.Get(), nullptr, 0, kHttpPhaseEnd);
  return 200;
}

std::optional<std::string> CHttpClient::GetContentType(std::string_view path) {
  std::string_view tail = path.size() > 14 ? path.substr(path.size() - 14) : path;
  size_t dot = tail.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(tail.substr(dot));
  if (auto value =
          plat::registry::ReadString(HKEY_CLASSES_ROOT, plat::utf8::ToUtf16(ext), u"Content Type");
      value && !value->empty())
    return plat::utf8::FromUtf16(*value);
  std::string key = LowerAscii(ext);
  if (auto it = BuiltInTypes().find(key); it != BuiltInTypes().end()) return it->second;
  if (auto it = SystemTypes().find(key); it != SystemTypes().end()) return it->second;
  return std::nullopt;
}
