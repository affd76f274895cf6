// One connection of the local broker (see broker_connection.h): the request's framing and
// origin checks, the routes, the fetch-event handler that streams and converts the target,
// and the broker's own answers.
#include "runtime/broker/broker_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/base/sys_helper.h"
#include "runtime/broker/frame_page.h"
#include "runtime/broker/index_page.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/zstream.h"
#include "support/ascii.h"

extern const plat::ResourceModule kResourceModule_runtime_convert;

namespace {

// How often a conversion asks whether its browser is still there.
constexpr std::chrono::milliseconds kPeerCheckInterval{20};
// A worker waiting for a browser to take its backlog looks at the stop flag this often.
constexpr std::chrono::milliseconds kSendWaitStep{100};
// A kept page's chunks are made a few at a time, about this many bytes.
constexpr size_t kKeptPageSendMax = 64 * 1024;
constexpr int kInflateChunk = 4096;
// A compressed document is inflated this many bytes of it at a time (at most about a
// megabyte of text), and between two pieces the browser's close is looked for.
constexpr int kInflateInputMax = 1024;
constexpr size_t kLogLineMax = 300;
// A parser's message goes on the log line and the error page cut to this many bytes.
constexpr size_t kParserMessageMax = 400;
constexpr size_t kMaxLengthDigits = 18;
// Marks a request that the broker forwards, so that a chain through itself is refused.
constexpr std::string_view kViaToken = "plexo-broker";

std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = support::Fold(ch);
  return out;
}

// The IANA name of the code page that pages leave in, for the Content-Type's charset.
std::string CharsetOf(UINT code_page) {
  switch (code_page) {
    case 949:
      return "EUC-KR";
    case 932:
      return "Shift_JIS";
    case 936:
      return "GBK";
    case 950:
      return "Big5";
    case 65001:
      return "UTF-8";
    default:
      return "windows-" + std::to_string(code_page);
  }
}

int CollectBodyData(int, const void* data, int length, int phase, void* user) {
  if (phase == kHttpPhaseData && data && length > 0)
    GrowBufferAppendBytes(static_cast<CGrowBuffer*>(user), data, length);
  return 1;
}

}  // namespace

// ---- Request framing and origin checks ---------------------------------------------------

RequestState ExamineRequest(std::string_view text, RequestFraming* f) {
  *f = RequestFraming{};
  auto refuse = [&](int status, const char* why) {
    f->status = status;
    f->why = why;
    return RequestState::kRefused;
  };
  size_t blank = text.find("\r\n\r\n");
  if (blank == std::string_view::npos) {
    return text.size() >= kRequestHeadMax ? refuse(400, "request head too long")
                                          : RequestState::kIncomplete;
  }
  f->head_end = blank + 4;
  if (f->head_end > kRequestHeadMax) return refuse(400, "request head too long");
  std::string_view head = text.substr(0, blank + 2);
  size_t pos = head.find("\r\n");
  if (pos == std::string_view::npos) return refuse(400, "no request line");
  // Method, target and version, one blank between each: a blank inside the target would
  // otherwise reach the origin as part of its request line.
  std::string_view line = head.substr(0, pos);
  size_t b1 = line.find(' '), b2 = line.rfind(' ');
  std::string_view version = b2 == std::string_view::npos ? "" : line.substr(b2 + 1);
  if (b1 == std::string_view::npos || b1 == 0 || b2 == b1 || b2 != line.find(' ', b1 + 1) ||
      version.size() != 8 || !version.starts_with("HTTP/") || !support::IsDigit(version[5]) ||
      version[6] != '.' || !support::IsDigit(version[7]))
    return refuse(400, "a request line that is not method, target and version");
  pos += 2;
  int lengths = 0, hosts = 0;
  while (pos < head.size()) {
    size_t eol = head.find("\r\n", pos);
    std::string_view line = head.substr(pos, eol - pos);
    pos = eol + 2;
    if (line.find('\n') != std::string_view::npos) return refuse(400, "a bare LF in the head");
    if (line.front() == ' ' || line.front() == '\t') return refuse(400, "a folded header line");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the parser skips it; it is not forwarded
    std::string_view name = line.substr(0, colon);
    for (char c : name)
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
        return refuse(400, "a header name with a blank");
    std::string_view value = Trim(line.substr(colon + 1));
    if (support::EqualNoCaseAscii(name, "Content-Length")) {
      if (++lengths > 1) return refuse(400, "two Content-Length headers");
      if (value.empty() || value.size() > kMaxLengthDigits ||
          !std::all_of(value.begin(), value.end(), [](char c) { return support::IsDigit(c); }))
        return refuse(400, "a Content-Length that is not one number");
      f->body_length = static_cast<size_t>(std::strtoull(std::string(value).c_str(), nullptr, 10));
    } else if (support::EqualNoCaseAscii(name, "Transfer-Encoding")) {
      return refuse(400, "a request body with a transfer coding");
    } else if (support::EqualNoCaseAscii(name, "Host")) {
      if (++hosts > 1) return refuse(400, "two Host headers");
    }
  }
  if (f->body_length > kRequestBodyMax) return refuse(413, "request body too long");
  return text.size() >= f->head_end + f->body_length ? RequestState::kComplete
                                                     : RequestState::kIncomplete;
}

int CheckRequestOrigin(const CHttpHeaderList& headers, const BrokerAddress& address,
                       std::string* why) {
  auto own = [&](std::string_view value, bool with_scheme) {
    std::string v = Lower(Trim(value));
    if (with_scheme) {
      if (!v.starts_with("http://")) return false;
      v.erase(0, 7);
    }
    std::string port = std::to_string(address.port);
    port.insert(port.begin(), ':');
    for (const std::string& name : address.names)
      if (v == name + port || (!with_scheme && v == name)) return true;
    return false;
  };
  if (CountHeadersNoCase(headers, "Host") > 1) {
    *why = "two Host headers";
    return 400;
  }
  // The browser must name the broker: a page of another site whose name points at this
  // machine (DNS rebinding) would otherwise read the broker's answers as its own.
  if (const CHttpHeader* host = FindHeaderNoCase(headers, "Host");
      host && !own(host->value, false)) {
    *why = "a foreign Host header";
    return 403;
  }
  // Another site's page may make the browser send requests here; the broker answers only
  // its own pages and what the user typed or clicked.
  if (const CHttpHeader* origin = FindHeaderNoCase(headers, "Origin");
      origin && !own(origin->value, true)) {
    *why = "a request from another site's page";
    return 403;
  }
  if (const CHttpHeader* site = FindHeaderNoCase(headers, "Sec-Fetch-Site");
      site && support::EqualNoCaseAscii(Trim(site->value), "cross-site")) {
    *why = "a cross-site request";
    return 403;
  }
  for (const auto& h : headers) {
    if (support::EqualNoCaseAscii(h.name, "Via") &&
        Lower(h.value).find(kViaToken) != std::string::npos) {
      *why = "a request that came through the broker";
      return 403;
    }
  }
  return 0;
}

// ---- Shared state of the server --------------------------------------------------------------

CPathTree* CBrokerContext::Table() {
  std::lock_guard hold(table_mutex_);
  if (shared_table_) return shared_table_.get();
  if (table_tried_) return table_ok_ ? table_.Tree().get() : nullptr;
  // The mapping table a runtime control loaded for the process serves the broker as well;
  // a broker on its own compiles one of its own.
  if ((shared_table_ = GetGlobalPlexMapTree())) return shared_table_.get();
  table_tried_ = true;
  std::string text;
  if (!settings.transmap_url.empty()) {
    CHttpClient client;
    client.SetStopFlag(&stopping);
    CUrlParts parts;
    std::string url = settings.transmap_url;
    bool allowed = client.ParseUrl(url, parts) == kHttpOk;
    if (allowed && support::StartsWithNoCaseAscii(parts.scheme, "file:")) {
      std::string resolved;
      allowed = FileAllowed(CHttpClient::FilePathOf(parts), &resolved);
      url = "file://" + EncodePath(resolved);
    }
    CGrowBuffer* buffer = GrowBufferCreate(16384, 0);
    // Only a whole answer is a table: a cut one could still compile, to fewer rules.
    if (allowed && buffer &&
        client.AnsweredWhole(client.Request("GET", url, &CollectBodyData, buffer))) {
      uint32_t length = 0;
      BYTE* data = GrowBufferGetData(buffer, &length);
      if (data) text.assign(reinterpret_cast<const char*>(data), length);
    }
    GrowBufferFree(buffer);
  }
  std::u16string error;
  if (!text.empty() && table_.CreateRoots() == 0)
    table_ok_ = CompilePlexMapText(table_, text.data(), text.size(), &error) == kPlexMapCompiled;
  if (!table_ok_) {
    // No table from the page: the conversions use the built-in one.
    table_.Destroy();
    table_ok_ = CompileBuiltinPlexMap(table_, &error) == kPlexMapCompiled;
  }
  return table_ok_ ? table_.Tree().get() : nullptr;
}

bool CBrokerContext::FileAllowed(const std::string& path, std::string* resolved,
                                 bool* missing) const {
  if (root.empty() || path.empty() || path.find('\0') != std::string::npos) return false;
  auto inside = [&](const std::string& canonical) {
    return canonical.size() > root.size() && canonical.compare(0, root.size(), root) == 0 &&
           (canonical[root.size()] == '/' || root == "/");
  };
  support::UniqueMalloc<char> real(realpath(path.c_str(), nullptr));
  if (!real) {
    if (missing && errno == ENOENT) {
      size_t slash = path.rfind('/');
      std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      if (support::UniqueMalloc<char> parent(realpath(folder.c_str(), nullptr)); parent) {
        std::string canonical(parent.get());
        *missing = canonical == root || inside(canonical);
      }
    }
    return false;
  }
  std::string canonical(real.get());
  if (!inside(canonical)) return false;
  *resolved = canonical;
  return true;
}

bool CBrokerContext::ForwardAllowed(const CUrlParts& target) const {
  if (forward_origins.empty()) return true;
  const std::string key = Lower(target.host) + ":" + std::to_string(target.port ? target.port : 80);
  return std::find(forward_origins.begin(), forward_origins.end(), key) != forward_origins.end();
}

bool CBrokerContext::IsSelf(const CUrlParts& target) const {
  if ((target.port ? target.port : 80) != address.port) return false;
  const std::string host = Lower(target.host);
  for (const std::string& name : address.names)
    if (host == name) return true;
  // Any other name of this machine on the broker's port: its loopback addresses, the
  // wildcard address, the machine's own address.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(target.host.c_str(), nullptr, &hints, &found) != 0) return false;
  bool self = false;
  for (addrinfo* a = found; a && !self; a = a->ai_next) {
    in_addr_t ip = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    self = (ntohl(ip) >> 24) == 127 || ip == INADDR_ANY || (local_address && ip == *local_address);
  }
  freeaddrinfo(found);
  return self;
}

CBrokerConnection::CBrokerConnection() = default;
CBrokerConnection::~CBrokerConnection() {
  if (recorded_reserved > 0 && server) server->pages.ReleaseRecording(recorded_reserved);
}

// ---- Sending ---------------------------------------------------------------------------------

namespace {

// Ends the recording of the page: its bytes go back to the shared budget.
void StopRecording(CBrokerConnection* c) {
  c->record_page = false;
  std::string().swap(c->recorded);
  c->server->pages.ReleaseRecording(c->recorded_reserved);
  c->recorded_reserved = 0;
}

void DropAnswer(CBrokerConnection* c, std::string_view why) {
  c->peer_gone = true;
  c->halt = true;
  c->out.clear();
  c->out.shrink_to_fit();
  StopRecording(c);
  c->note = c->note.empty() ? std::string(why) : c->note + "; " + std::string(why);
}

// A conversion may run for seconds before its first byte goes out, so the connection is
// watched for its close while the page is made: a peer that closed (or reset) its side
// makes the socket report end-of-file or a hang-up, and the conversion stops at its next
// step. The kernel is asked at most once per kPeerCheckInterval.
bool PeerLeft(CBrokerConnection* c) {
  if (c->peer_gone) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - c->peer_checked < kPeerCheckInterval) return false;
  c->peer_checked = now;
  pollfd p{c->socket.Get(), POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  DropAnswer(c, "the browser left: it closed the connection before the page was complete");
  return true;
}

bool Unsent(const CBrokerConnection* c) {
  return c->backlog_at < c->backlog.size() || c->page != nullptr;
}

// The rule for a browser that does not take its answer: once it has held unsent bytes for a
// whole window, it must have taken at least the minimum rate over that window, or it is
// dropped. A paused or slow browser keeps its page; one that stopped reading, or reads a
// byte now and then to hold a connection, ends.
bool TooSlow(CBrokerConnection* c, std::chrono::steady_clock::time_point now) {
  const CBrokerContext& server = *c->server;
  if (!c->window_start || now - *c->window_start < server.send_window) return false;
  const int64_t window_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - *c->window_start).count();
  const int64_t taken = c->bytes - c->window_bytes;
  // Divided rather than multiplied, so that no rate setting overflows.
  if (taken * 1000 / window_ms >= server.min_send_rate) {
    c->window_start = now;
    c->window_bytes = c->bytes;
    return false;
  }
  DropAnswer(c, "the browser stopped reading (it took " + std::to_string(taken) + " bytes in " +
                    std::to_string(window_ms) + " ms, less than " +
                    std::to_string(server.min_send_rate) + " bytes per second)");
  return true;
}

bool PumpOnce(CBrokerConnection* c, size_t page_budget = SIZE_MAX);

// Waits until the socket takes more bytes, the rate rule drops the browser, the broker stops
// or `until` comes; then sends what the socket takes. -1 when the answer ended.
int WaitToSend(CBrokerConnection* c, std::chrono::steady_clock::time_point until) {
  if (c->server->stopping) {
    DropAnswer(c, "the broker stopped");
    return -1;
  }
  auto now = std::chrono::steady_clock::now();
  if (c->window_start) until = std::min(until, *c->window_start + c->server->send_window);
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  pollfd p{c->socket.Get(), POLLOUT, 0};
  if (poll(&p, 1, static_cast<int>(std::clamp<int64_t>(wait, 0, INT_MAX))) > 0 &&
      (p.revents & (POLLERR | POLLHUP))) {
    DropAnswer(c, "the browser closed the connection");
    return -1;
  }
  if (!PumpOnce(c) || TooSlow(c, std::chrono::steady_clock::now())) return -1;
  return 0;
}

// Sends what the socket takes now without waiting: the backlog first, then the chunks of a
// kept page still to go, at most `page_budget` bytes of it. False when the browser closed
// the connection.
bool PumpOnce(CBrokerConnection* c, size_t page_budget) {
  const size_t page_start = c->page_at;
  for (;;) {
    if (c->backlog_at == c->backlog.size()) {
      c->backlog.clear();
      c->backlog_at = 0;
      if (!c->page) break;
      if (c->page_at - page_start >= page_budget) break;
      // The next few chunks of the kept page, the terminating one after its last.
      const std::string& body = c->page->body;
      while (c->page_at < body.size() && c->backlog.size() < kKeptPageSendMax) {
        const size_t n = std::min(kChunkMax, body.size() - c->page_at);
        AppendChunk(c->backlog, body.data() + c->page_at, n);
        c->page_at += n;
      }
      if (c->page_at == body.size()) {
        AppendChunk(c->backlog, nullptr, 0);
        c->page.reset();
      }
    }
    const ssize_t n = ::send(c->socket.Get(), c->backlog.data() + c->backlog_at,
                             c->backlog.size() - c->backlog_at, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      DropAnswer(c, "the browser closed the connection");
      return false;
    }
    c->backlog_at += static_cast<size_t>(n);
    c->bytes += n;
  }
  // A browser that took everything keeps up; the window is timed again from its next stall.
  if (!Unsent(c)) {
    c->window_start.reset();
  } else if (!c->window_start) {
    c->window_start = std::chrono::steady_clock::now();
    c->window_bytes = c->bytes;
  }
  return true;
}

// Bytes of the backlog the browser has not taken.
size_t BacklogHeld(const CBrokerConnection* c) { return c->backlog.size() - c->backlog_at; }

// Sends what the connection holds as far as the socket takes it now, and applies the rate
// rule. Once the backlog reaches its bound the answer pauses: the thread gives its worker's
// place back until the browser has taken half of it, so that what is made for a browser that
// does not read stays within the bound and costs no worker. False when the browser left or
// was dropped.
bool PushBacklog(CBrokerConnection* c) {
  // A worker sends a kept page's first chunks only: the sender thread sends the rest as the
  // browser takes it, so that a large page to many browsers does not hold the workers.
  if (!PumpOnce(c, kKeptPageSendMax) || TooSlow(c, std::chrono::steady_clock::now())) return false;
  while (Unsent(c) && BacklogHeld(c) > c->server->backlog_max) {
    const auto paused = std::chrono::steady_clock::now();
    if (c->server->wait_for_browser && c->server->wait_for_browser(c)) {
      if (c->peer_gone) return false;
      // The origin did not keep the answer waiting meanwhile.
      if (c->client) c->client->ExtendDeadline(std::chrono::steady_clock::now() - paused);
      continue;
    }
    // The answer cannot pause now: the thread waits for the browser itself.
    if (WaitToSend(c, std::chrono::steady_clock::now() + kSendWaitStep) < 0) return false;
  }
  return true;
}

// The backlog, ready for more bytes at its end: what the browser took is dropped once it is
// half of it.
std::string& OpenBacklog(CBrokerConnection* c) {
  if (c->backlog_at > 0 && c->backlog_at * 2 >= c->backlog.size()) {
    c->backlog.erase(0, c->backlog_at);
    c->backlog_at = 0;
  }
  return c->backlog;
}

// Queues an answer's bytes behind those not yet taken and sends what the socket takes. -1
// when the browser left or was dropped: nothing more is sent, converted or kept, and the log
// says why.
int Send(CBrokerConnection* c, std::string_view bytes) {
  if (c->peer_gone) return -1;
  OpenBacklog(c).append(bytes);
  return PushBacklog(c) ? static_cast<int>(bytes.size()) : -1;
}

// Sends a held-back head together with the next bytes, in one send. A HEAD answer sends the
// head alone, with the blank line that ends it, and drops the bytes.
int SendWithHead(CBrokerConnection* c, std::string bytes) {
  if (c->head_only) {
    if (c->pending_head.empty()) return 1;
    std::string head = std::move(c->pending_head);
    c->pending_head.clear();
    head += "\r\n";
    return Send(c, head) == static_cast<int>(head.size()) ? 1 : -1;
  }
  if (!c->pending_head.empty()) {
    bytes.insert(0, c->pending_head);
    c->pending_head.clear();
  }
  int n = Send(c, bytes);
  return n == static_cast<int>(bytes.size()) ? n : -1;
}

// One chunk of the body; no data is the terminating chunk. `end` sends the terminating chunk
// with this one.
int Chunk(CBrokerConnection* c, const void* data, size_t size, bool end = false) {
  if (c->terminated) return 0;
  std::string chunk;
  AppendChunk(chunk, data, size);
  if (!data || size == 0) c->terminated = true;
  if (end && !c->terminated) {
    AppendChunk(chunk, nullptr, 0);
    c->terminated = true;
  }
  c->chunk_sent = true;
  return SendWithHead(c, std::move(chunk));
}

// Converted bytes are gathered and leave in chunks of kChunkMax; `all` sends the rest too,
// and `end` the terminating chunk with the last of it. The chunks of one call go out with
// one send: a page of megabytes is not written 8 KB per system call.
int FlushOutput(CBrokerConnection* c, bool all, bool end = false) {
  const size_t whole = all ? c->out.size() : c->out.size() / kChunkMax * kChunkMax;
  if (whole == 0) return 1;
  if (c->terminated) return 0;
  c->chunk_sent = true;
  int result;
  if (c->head_only) {
    // Only the head goes out; the page is dropped.
    if (end) c->terminated = true;
    result = SendWithHead(c, std::string());
  } else if (c->peer_gone) {
    result = -1;
  } else {
    // Framed straight into the backlog, so that the page is copied once on its way to the
    // socket.
    std::string& backlog = OpenBacklog(c);
    backlog.reserve(backlog.size() + c->pending_head.size() + whole + whole / kChunkMax * 16 + 32);
    const size_t before = backlog.size();
    backlog.append(c->pending_head);
    c->pending_head.clear();
    for (size_t at = 0; at < whole; at += kChunkMax)
      AppendChunk(backlog, c->out.data() + at, std::min(kChunkMax, whole - at));
    if (end) {
      AppendChunk(backlog, nullptr, 0);
      c->terminated = true;
    }
    const size_t added = backlog.size() - before;
    result = PushBacklog(c) ? static_cast<int>(added) : -1;
  }
  if (c->peer_gone) return -1;  // the answer was dropped with its backlog
  c->out.erase(0, whole);
  return result;
}

}  // namespace

bool AnswerUnsent(const CBrokerConnection* c) { return !c->peer_gone && Unsent(c); }

bool MayResume(const CBrokerConnection* c) {
  return c->peer_gone || c->server->stopping || BacklogHeld(c) <= c->server->backlog_max / 2;
}

bool ContinueSending(CBrokerConnection* c, std::chrono::steady_clock::time_point now) {
  if (c->peer_gone) return false;
  if (c->server->stopping) {
    DropAnswer(c, "the broker stopped");
    return false;
  }
  if (!PumpOnce(c) || TooSlow(c, now)) return false;
  return Unsent(c);
}

std::optional<std::chrono::steady_clock::time_point> SendWindowEnd(const CBrokerConnection* c) {
  if (!c->window_start) return std::nullopt;
  return *c->window_start + c->server->send_window;
}

namespace {

std::string OwnHead(int status, std::string_view type, size_t length, bool location) {
  CHttpResponse r;
  r.version = "HTTP/1.1";
  r.status = status;
  r.reason = std::string(ReasonOf(status));
  r.content_length = static_cast<int64_t>(length);
  AddHeader(r.headers, "Server", kBrokerServerName);
  AddHeader(r.headers, "Date", FormatHttpDate(0));
  AddHeader(r.headers, "Connection", "close");
  AddHeader(r.headers, "Accept-Ranges", "bytes");
  AddHeader(r.headers, "Content-Type", type);
  if (location) AddHeader(r.headers, "Location", kBrokerLocation);
  return BuildResponseHeadText(r);
}

void SendOwnAnswer(CBrokerConnection* c, int status, std::string_view type, std::string_view body) {
  std::string answer = OwnHead(status, type, body.size(), status == 200);
  if (!c->head_only) answer += body;
  if (Send(c, answer) > 0) c->status = status;
  c->head_sent = true;
}

void SendDefaultScript(CBrokerConnection* c) {
  DWORD size = 0;
  auto script = CSysHelper::LoadKorvaneResource(&kResourceModule_runtime_convert,
                                                CSysHelper::kDefaultScript, &size);
  if (!script) {
    SendErrorAnswer(c, 500, "the built-in script is missing");
    return;
  }
  SendOwnAnswer(c, 200, "application/x-javascript", std::string_view(script.get(), size));
}

}  // namespace

std::string_view ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 413:
      return "Content Too Large";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Error";
  }
}

void SendErrorAnswer(CBrokerConnection* c, int status, std::string_view why,
                     std::string_view detail) {
  const std::string target = c->request && c->request->url ? *c->request->url : std::string();
  c->note = std::string(why) + (target.empty() ? "" : ": " + target);
  if (!detail.empty()) c->note += ": " + std::string(detail);
  if (c->head_sent) return;  // the answer has begun; it can only be cut
  c->pending_head.clear();
  SendOwnAnswer(c, status, "text/html; charset=UTF-8",
                ErrorPage(status, ReasonOf(status), why, target, detail));
}

// ---- Conversion ------------------------------------------------------------------------

namespace {

int SendForwardedHead(CBrokerConnection* c, const CHttpResponse& origin);

// Names the page's charset in the held-back head: the browser cannot guess the ANSI code
// page, and Unicode pages go out as UTF-8 behind a byte-order mark.
void NameCharset(CBrokerConnection* c, bool utf8) {
  c->utf8_output = utf8;
  const std::string plain = "\r\nContent-Type: text/html\r\n";
  size_t at = c->pending_head.find(plain);
  if (at != std::string::npos) {
    c->pending_head.insert(at + plain.size() - 2,
                           "; charset=" + (utf8 ? "UTF-8" : CharsetOf(GetACP())));
  }
}

int OnConverterOutput(void* host, const WCHAR* text, const PlexoSourcePosition*) {
  auto* c = static_cast<CBrokerConnection*>(host);
  // The body is ended by the broker once the document is complete; no text (and empty
  // text) adds nothing, so that a piece written early cannot cut the page short.
  if (!c || !text || !*text || c->terminated || c->failed) return 0;
  if (c->server->stopping || PeerLeft(c)) {
    c->halt = true;  // the document stops at its next block
    return -1;
  }
  size_t from = c->out.size();
  if (c->first_output) {
    c->first_output = false;
    auto* converter =
        c->document ? dynamic_cast<CPlexoConverter*>(c->document->Converter()) : nullptr;
    NameCharset(c, converter && converter->UnicodePage());
    if (c->utf8_output) c->out += "\xEF\xBB\xBF";
  }
  if (c->utf8_output)
    plat::utf8::Encode(text, c->out);
  else
    c->out += plat::text::FromUtf16(text, CP_ACP);
  if (c->record_page) {
    const size_t more = c->out.size() - from;
    if (c->recorded.size() + more > kPageCacheEntryMax ||
        !c->server->pages.ReserveRecording(more)) {
      StopRecording(c);
    } else {
      c->recorded_reserved += more;
      c->recorded.append(c->out, from);
    }
  }
  return FlushOutput(c, false);
}

// Answers a converted local file from its kept page: the head as for a conversion, then the
// page in the same chunks as the conversion sent. The file itself is not read, and the page
// is not copied: its chunks are made as the browser takes them.
int SendKeptPage(CBrokerConnection* c, const CHttpResponse& file,
                 const std::shared_ptr<const ConvertedPage>& page) {
  if (SendForwardedHead(c, file) < 1) return -1;
  c->first_output = false;
  NameCharset(c, page->utf8);
  c->chunk_sent = true;
  c->terminated = true;
  if (c->head_only) return SendWithHead(c, std::string());
  std::string head = std::move(c->pending_head);
  c->pending_head.clear();
  c->page = page;
  c->page_at = 0;
  return Send(c, head) < 0 ? -1 : 1;
}

// Keeps the page just converted from a local file when nothing else went into it and the file
// did not change while it was read.
void KeepConvertedPage(CBrokerConnection* c, bool fetched_entities) {
  if (!c->record_page || fetched_entities || c->fetched_more || c->failed || c->server->stopping ||
      !c->terminated || !c->file_identity) {
    return;
  }
  if (IdentityOfFile(c->file_path) != c->file_identity) return;
  ConvertedPage page;
  page.identity = *c->file_identity;
  page.table = c->page_source.table;
  page.type = c->page_type;
  page.utf8 = c->utf8_output;
  page.code_page = c->page_source.code_page;
  page.body = std::move(c->recorded);
  StopRecording(c);
  c->server->pages.Store(c->file_path, std::move(page), c->file_read_ns);
}

int OnConverterDownload(void* host, const WCHAR* url, CGrowBuffer* buffer) {
  auto* c = static_cast<CBrokerConnection*>(host);
  if (!c || !url || !buffer) return -1;
  c->fetched_more = true;
  CHttpClient client;
  client.SetStopFlag(&c->server->stopping);
  const std::string& base = c->server->settings.base_url;
  // Without a base from the page, relative nested documents resolve against the page's own
  // URL.
  client.SetBaseUrl(!base.empty() ? base : c->request->url.value_or(""));
  std::string target = plat::text::FromUtf16(url, CP_ACP);
  CUrlParts parts;
  if (client.ParseUrl(target, parts) != kHttpOk) return -1;
  if (support::StartsWithNoCaseAscii(parts.scheme, "file:")) {
    std::string resolved;
    if (!c->server->FileAllowed(CHttpClient::FilePathOf(parts), &resolved)) return -1;
    target = "file://" + EncodePath(resolved);
  } else if (!c->server->ForwardAllowed(parts) || c->server->IsSelf(parts)) {
    return -1;
  }
  return client.AnsweredWhole(client.Request("GET", target, &CollectBodyData, buffer)) ? 1 : -1;
}

// The parser's message on one line, cut to kParserMessageMax bytes, for the log and the page.
std::string OneLine(std::u16string_view text) {
  std::string line = plat::utf8::FromUtf16(text);
  for (char& ch : line)
    if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
  std::string out;
  for (char ch : line)
    if (ch != ' ' || (!out.empty() && out.back() != ' ')) out += ch;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > kParserMessageMax) {
    size_t cut = kParserMessageMax;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

void ShowConversionError(CBrokerConnection* c, std::u16string_view detail) {
  c->failed = true;
  c->note = "conversion failed";
  if (!c->document) {
    c->parser_message = OneLine(detail);
    return;
  }
  if (!detail.empty()) c->document->AppendError(detail);
  c->parser_message = OneLine(c->document->ErrorText());
  c->note += ": " + c->request->url.value_or("") + ": " + c->parser_message;
  c->document->AppendError(u"XML Page : ");
  c->document->AppendError(plat::text::ToUtf16(c->request->url.value_or(""), CP_ACP));
  MessageBoxW(c->server->settings.owner, c->document->ErrorText().c_str(),
              kBrokerParserErrorCaption, MB_OK);
}

int FeedDocument(CBrokerConnection* c, const void* data, int length) {
  if (!c->document) {
    c->failed = true;
    c->note = "no converter";
    MessageBoxW(c->server->settings.owner, u"", kBrokerNoConverterCaption, MB_OK);
    return -1;
  }
  if (c->failed || c->peer_gone || c->server->stopping) return -1;
  if (!data || length <= 0) return 1;
  if (c->document->Parse(data, length, 1) != kPlexoDocOk) {
    // A conversion stopped because the browser left or the broker stops is no fault of the
    // document.
    if (!c->peer_gone && !c->server->stopping) ShowConversionError(c, u"");
    return -1;
  }
  return 1;
}

int FeedCompressed(CBrokerConnection* c, const void* data, int length) {
  if (!data || length <= 0) return c->failed || c->peer_gone ? -1 : 1;
  if (c->peer_gone) return -1;
  if (!c->inflater) {
    c->inflater = std::make_unique<CZStream>();
    if (c->inflater->InitInflate(kInflateChunk) != 1) {
      ShowConversionError(c, plat::text::ToUtf16(c->inflater->GetErrorText() + "\r\n", CP_UTF8));
      return -1;
    }
  }
  // A piece at a time, so that what one call inflates stays bounded whatever block the body
  // was read in.
  const auto* bytes = static_cast<const BYTE*>(data);
  for (int at = 0; at < length; at += kInflateInputMax) {
    if (c->server->stopping || PeerLeft(c)) return -1;
    int n = std::min(kInflateInputMax, length - at);
    const BYTE* out = c->inflater->Inflate(bytes + at, &n);
    if (out && n > 0 && FeedDocument(c, out, n) < 1) return -1;
    int error = c->inflater->GetError();
    if (error < 0 || error >= kZErrTrailingData) {
      ShowConversionError(c, plat::text::ToUtf16(c->inflater->GetErrorText() + "\r\n", CP_UTF8));
      return -1;
    }
  }
  return 1;
}

bool IsHopHeader(std::string_view name) {
  for (std::string_view hop :
       {"Connection", "Keep-Alive", "Proxy-Connection", "Content-Length", "Transfer-Encoding"})
    if (support::EqualNoCaseAscii(name, hop)) return true;
  return false;
}

// The origin's head as the browser gets it: cookies go to the jar, the connection is closed
// after the answer, a length is given where the body is passed on unchanged, and a body that
// is not passed on is announced as empty. A chunked head is held back until its first chunk.
int SendForwardedHead(CBrokerConnection* c, const CHttpResponse& origin) {
  CHttpResponse head;
  head.version = origin.version;
  head.status = origin.status;
  head.reason = origin.reason;
  head.convert_flag = origin.convert_flag;
  head.chunked_flag = origin.chunked_flag;
  for (const auto& h : origin.headers) {
    if (support::EqualNoCaseAscii(h.name, "Set-Cookie") ||
        support::EqualNoCaseAscii(h.name, "Set-Cookie2")) {
      if (!c->origin.empty()) c->server->cookies.Store(c->origin, h.value);
      continue;
    }
    if (IsHopHeader(h.name)) continue;
    // One spelling of the names the writer of the head looks for.
    const bool type = support::EqualNoCaseAscii(h.name, "Content-Type");
    AddHeader(head.headers, type ? "Content-Type" : h.name, h.value);
  }
  if (origin.chunked_flag && !origin.convert_flag)
    AddHeader(head.headers, "Transfer-Encoding", "chunked");
  AddHeader(head.headers, "Connection", "close");
  const bool body_follows =
      origin.status < 300 && origin.status != 204 && c->request->method != "HEAD";
  if (!origin.convert_flag && !origin.chunked_flag) {
    if (!body_follows && c->request->method != "HEAD")
      AddHeader(head.headers, "Content-Length", "0");
    else if (origin.has_content_length)
      AddHeader(head.headers, "Content-Length", std::to_string(origin.content_length));
  }
  c->status = origin.status;
  c->head_sent = true;
  if (origin.convert_flag || origin.chunked_flag) {
    c->pending_head = ResponseHeadText(head);
    return 1;
  }
  return Send(c, ResponseHeadText(head)) > 0 ? 1 : -1;
}

int OnHead(CBrokerConnection* c, const CHttpResponse* response) {
  c->response = response;
  if (response->convert_flag && response->status < 300) {
    CPathTree* table = c->server->Table();
    if (table && c->file_identity) {
      const CHttpHeader* type = FindHeaderNoCase(response->headers, "Content-Type");
      c->page_type = type ? type->value : std::string();
      c->page_source = PageSource{*c->file_identity, table, c->page_type, GetACP()};
      if (auto page = c->server->pages.Find(c->file_path, c->page_source)) {
        SendKeptPage(c, *response, page);
        return -1;  // the file need not be read
      }
      c->record_page = true;
    }
    // The origin sends no body to a HEAD request: its head is passed on unconverted.
    if (c->head_only && c->file_path.empty()) return SendForwardedHead(c, *response);
    auto document = std::make_unique<CPlexoDocument>();
    if (!table || document->Create(table, c, nullptr, u"", &OnConverterOutput,
                                   &OnConverterDownload) != kPlexoDocOk) {
      SendErrorAnswer(c, 500, "no mapping table to convert the document with");
      return -1;
    }
    document->SetStopFlag(&c->halt);
    c->document = std::move(document);
  }
  return SendForwardedHead(c, *response);
}

int OnEnd(CBrokerConnection* c) {
  bool fetched_entities = false;
  if (c->peer_gone && !c->pending_head.empty()) {
    // The browser left before the first byte of the page: nothing was answered.
    c->pending_head.clear();
    c->head_sent = false;
    c->status = 0;
  }
  // A conversion cut short because the browser left or the broker stops is not the
  // document's fault: nothing is checked or shown for it.
  const bool abandoned = c->peer_gone || c->server->stopping;
  if (c->document) {
    if (!c->failed && !abandoned && c->inflater && !c->inflater->StreamEnded()) {
      ShowConversionError(
          c, plat::text::ToUtf16(c->inflater->GetErrorText(kZErrTruncated) + "\r\n", CP_UTF8));
    }
    // A document that ends before its root closes is not well-formed either.
    if (!c->failed && !abandoned && c->document->Parse(nullptr, 0, 0) != kPlexoDocOk)
      ShowConversionError(c, u"");
    fetched_entities = c->document->EntityFetches() > 0;
    c->document->Close();
    c->document.reset();
  }
  c->inflater.reset();
  const bool body_failed = c->client && c->client->LastFailure() != HttpFailure::kNone;
  if (body_failed) StopRecording(c);
  // The terminating chunk of a finished page leaves with its last bytes.
  if (c->response && c->response->convert_flag && !c->failed)
    FlushOutput(c, true, c->head_sent && !body_failed);
  if (!c->pending_head.empty() && (body_failed || c->failed || c->server->stopping) &&
      !c->chunk_sent) {
    // Nothing of the body went out: the browser gets the failure instead of a cut answer.
    c->out.clear();
    c->head_sent = false;
    c->pending_head.clear();
    return 1;
  }
  const bool chunked_out = c->response && (c->response->convert_flag || c->response->chunked_flag);
  // A converted page, and a chunked head whose body was not passed on, end with the
  // terminating chunk; a failed conversion stays unfinished, so that the browser sees it cut.
  if (c->head_sent && chunked_out && !c->terminated && !c->failed && !body_failed &&
      (c->response->convert_flag || c->response->status >= 300)) {
    Chunk(c, nullptr, 0);
  }
  // A head still held back gets its blank line: the answer is cut, not garbled.
  if (!c->pending_head.empty()) SendWithHead(c, "\r\n");
  KeepConvertedPage(c, fetched_entities);
  c->response = nullptr;
  return 1;
}

int OnBrokerFetchEvent(int, const void* data, int length, int phase, void* user) {
  auto* c = static_cast<CBrokerConnection*>(user);
  if (phase != kHttpPhaseEnd && (c->server->stopping || c->peer_gone)) return -1;
  // Reading and converting a document sends nothing for a while: a browser that left stops
  // the work here.
  if ((phase == kHttpPhaseDocument || phase == kHttpPhaseCompressed) && PeerLeft(c)) return -1;
  switch (phase) {
    case kHttpPhaseHead:
      return OnHead(c, static_cast<const CHttpResponse*>(data));
    case kHttpPhaseData:
      if (!c->response) return -1;
      if (c->response->chunked_flag) {
        // No data is the end of the origin's chunked body.
        return Chunk(c, data, data ? static_cast<size_t>(length) : 0) > 0 ? 1 : -1;
      }
      if (!data || length <= 0) return 1;
      if (c->head_only) return -1;  // the head went out; the body is not read further
      return Send(c, std::string_view(static_cast<const char*>(data), length));
    case kHttpPhaseDocument:
      return FeedDocument(c, data, length);
    case kHttpPhaseCompressed:
      return FeedCompressed(c, data, length);
    case kHttpPhaseEnd:
      return OnEnd(c);
    default:
      return 1;
  }
}

// ---- Routes ----------------------------------------------------------------------------

constexpr std::string_view kNoFolderServed =
    "no folder is served: start the broker with --root DIR (or set PLEXO_BROKER_ROOT) to serve "
    "the form documents of DIR";

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the path names the served folder itself.
bool IsServedRoot(const CBrokerContext& server, const std::string& path) {
  support::UniqueMalloc<char> real(realpath(path.c_str(), nullptr));
  return real && server.root == real.get();
}

// The status for a fetch that produced no answer.
int StatusOfFailure(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::kRefused:
      return 403;
    case HttpFailure::kNotFound:
    case HttpFailure::kNotAFile:
      return 404;
    case HttpFailure::kTimeout:
      return 504;
    case HttpFailure::kStopped:
      return 503;
    default:
      return 502;
  }
}

std::string BaseUrl(const CBrokerConnection* c);

// A target that is no URL the broker can follow, but a usual slip: a path or file name
// without "file:///" before it ("/orders.pxm"), or a file URL with two slashes, whose first
// folder became a host name ("/file://home/u/orders.pxm"). Such a request gets a page saying
// what the broker expected, with the URL probably meant and a link to the index page.
bool AnswerUrlMistake(CBrokerConnection* c, const std::string& url) {
  const std::string lower = Lower(url);
  std::string why, expected, path;
  int status = 0;
  if (lower.starts_with("file://") && !lower.starts_with("file:///")) {
    const std::string_view rest = std::string_view(url).substr(7);
    const std::string_view host = rest.substr(0, rest.find('/'));
    // "file://localhost/..." names this machine, and "file://c:/..." a drive.
    const bool drive = host.size() == 2 && support::IsAlpha(host[0]) && host[1] == ':';
    if (host.empty() || drive || support::EqualNoCaseAscii(host, "localhost")) return false;
    status = 400;
    why = "a file URL with two slashes, which makes its first folder a host name";
    expected =
        "The broker expected a file URL with three slashes after its address: "
        "file:///PATH, where PATH is the full path of a form document in its folder.";
    path = "/" + std::string(rest);
  } else if (lower.find(':') == std::string::npos || lower.find(':') > lower.find('/')) {
    // No scheme at all: a file name or a path.
    status = 404;
    why = "a target without file:/// or http:// before it";
    expected =
        "The broker expected a URL after its address: file:///PATH of a form document "
        "in its folder, or an http:// URL of a page to fetch.";
    path = url.starts_with('/') ? url : c->server->root.empty() ? "" : c->server->root + "/" + url;
  } else {
    return false;
  }
  // The file probably meant, when the broker serves it.
  std::string suggestion, resolved;
  if (!path.empty() && c->server->FileAllowed(path, &resolved))
    suggestion = FormPageUrl(BaseUrl(c), resolved);
  c->note = why + ": " + url;
  const std::string page =
      UrlMistakePage(status, ReasonOf(status), why, url, expected, suggestion, BaseUrl(c));
  SendOwnAnswer(c, status, "text/html; charset=UTF-8", page);
  return true;
}

void Fetch(CBrokerConnection* c, CBrokerRequest& request) {
  if (AnswerUrlMistake(c, *request.url)) return;
  CUrlParts target;
  if (c->client->ParseUrl(*request.url, target) != kHttpOk) {
    SendErrorAnswer(c, 404, "no target");
    return;
  }
  // The browser's cookies and credentials belong to the broker's address, not to the
  // origin; the origin gets the cookies it set itself through the broker. The body's
  // framing is written anew from the one length that was checked.
  std::erase_if(request.headers, [](const CHttpHeader& h) {
    for (std::string_view name :
         {"Cookie", "Authorization", "Proxy-Authorization", "Proxy-Connection", "Content-Length",
          "Transfer-Encoding", "Origin", "Via"})
      if (support::EqualNoCaseAscii(h.name, name)) return true;
    return false;
  });
  if (request.body_length > 0)
    AddHeader(request.headers, "Content-Length", std::to_string(request.body_length));
  if (support::StartsWithNoCaseAscii(target.scheme, "file:")) {
    if (c->server->root.empty()) {
      SendErrorAnswer(c, 403, kNoFolderServed);
      return;
    }
    std::string resolved;
    bool missing = false;
    const std::string path = CHttpClient::FilePathOf(target);
    const bool allowed = c->server->FileAllowed(path, &resolved, &missing);
    if (allowed ? IsFolder(resolved) : IsServedRoot(*c->server, path)) {
      SendErrorAnswer(c, 403, "a folder");
      return;
    }
    if (!allowed && missing) {
      SendErrorAnswer(c, 404, "no such file");
      return;
    }
    if (!allowed) {
      // Often a path typed as written in a guide: the page says which folder is served.
      constexpr std::string_view kOutside = "a file outside the broker's folder";
      c->note = std::string(kOutside) + ": " + *request.url;
      SendOwnAnswer(c, 403, "text/html; charset=UTF-8",
                    OutsideFolderPage(403, ReasonOf(403), kOutside, *request.url, c->server->root,
                                      BaseUrl(c)));
      return;
    }
    // The file that was checked is the file that is read.
    request.url = "file://" + EncodePath(resolved);
    // Its identity is taken before the file is opened (whatever its type, which is known
    // only then): a file replaced between here and the end of its conversion does not match
    // again at the end, so a page from the other file is never kept under this one.
    c->file_path = resolved;
    c->file_read_ns = WallClockNs();
    c->file_identity = IdentityOfFile(resolved);
  } else {
    if (c->server->IsSelf(target)) {
      SendErrorAnswer(c, 403, "a target that is the broker itself");
      return;
    }
    if (!c->server->ForwardAllowed(target)) {
      SendErrorAnswer(c, 403, "an origin the broker does not forward to");
      return;
    }
    c->origin = OriginKey(target);
    std::string cookies = c->server->cookies.HeaderFor(c->origin);
    if (!cookies.empty()) AddHeader(request.headers, "Cookie", cookies);
    AddHeader(request.headers, "Via", "1.1 " + std::string(kViaToken));
  }
  int status = c->client->Dispatch(request, &OnBrokerFetchEvent, c);
  if (!c->head_sent && c->peer_gone) {
    c->status = 0;  // nothing went out: there is nobody to answer
  } else if (!c->head_sent && c->server->stopping) {
    // The stop cut the answer before its first byte: the browser may try again later.
    SendErrorAnswer(c, 503, "the broker stopped");
  } else if (!c->head_sent && c->failed) {
    // The conversion failed before any byte of the page went out: a local document is the
    // broker's own failure, an origin's document a bad answer of the origin.
    SendErrorAnswer(c, c->file_path.empty() ? 502 : 500, "the form document cannot be converted",
                    c->parser_message);
  } else if (!c->head_sent) {
    HttpFailure failure = c->client->LastFailure();
    std::string why = c->client->LastError();
    if (why.empty()) why = "no answer (status " + std::to_string(status) + ")";
    SendErrorAnswer(c, StatusOfFailure(failure), why);
  } else if (c->client->LastFailure() != HttpFailure::kNone && c->note.empty()) {
    c->note = c->client->LastError();
  }
}

}  // namespace

namespace {

// The target of the request line as received, before the Referer rules read it.
std::string_view RawTarget(std::string_view text) {
  std::string_view line = text.substr(0, text.find("\r\n"));
  size_t b1 = line.find(' ');
  if (b1 == std::string_view::npos) return {};
  size_t b2 = line.find(' ', b1 + 1);
  return line.substr(b1 + 1, b2 == std::string_view::npos ? std::string_view::npos : b2 - b1 - 1);
}

std::string BaseUrl(const CBrokerConnection* c) {
  return "http://" + BrokerHostText() + ":" + std::to_string(c->server->address.port) + "/";
}

}  // namespace

std::string FirstLine(std::string_view text) {
  return plat::utf8::Printable(
      text.substr(0, std::min({text.find('\r'), text.find('\n'), kLogLineMax})));
}

bool ServeConnection(CBrokerConnection* c) {
  CHttpClient client;
  client.SetStopFlag(&c->server->stopping);
  c->client = &client;
  c->request_line = FirstLine(c->text);
  CBrokerRequest request;
  c->request = &request;
  if (c->framing.status != 0) {
    SendErrorAnswer(c, c->framing.status, c->framing.why);
  } else {
    std::string_view text(c->text);
    int parsed = CHttpClient::ParseRequest(text.substr(0, c->framing.head_end), request);
    // The body is the one the checked length announced, whatever the spelling of its name.
    if (c->framing.body_length > 0) {
      request.body = std::string(text.substr(c->framing.head_end, c->framing.body_length));
      request.body_length = static_cast<int32_t>(request.body->size());
    } else {
      request.body.reset();
      request.body_length = 0;
    }
    std::string why;
    const int refusal = CheckRequestOrigin(request.headers, c->server->address, &why);
    const bool command = Lower(text.substr(0, text.find('\n'))).find("?cmd=") != std::string::npos;
    const std::string_view raw = RawTarget(text);
    c->head_only = request.method == "HEAD";
    if (refusal != 0) {
      SendErrorAnswer(c, refusal, why);
    } else if (raw == "/favicon.ico") {
      // Browsers ask for it on every visit: a quiet answer, no error page, no note.
      SendOwnAnswer(c, 404, "text/plain", "");
    } else if (raw == "/") {
      SendOwnAnswer(c, 200, "text/html; charset=UTF-8", IndexPage(c->server->root, BaseUrl(c)));
    } else if (request.kind == kCmdDefaultScript) {
      SendDefaultScript(c);
    } else if (request.parameter_flag == 1 && request.wnd != 0) {
      SendOwnAnswer(c, 200, "text/html",
                    FramePage(request, BrokerHostText(), c->server->address.port));
    } else if (parsed == kHttpOk && request.url && !request.url->empty()) {
      Fetch(c, request);
    } else if (command) {
      SendErrorAnswer(c, 400, "a command the broker does not know, or without its frame");
    } else {
      SendErrorAnswer(c, 404, "no target");
    }
  }
  c->request = nullptr;
  c->client = nullptr;
  if (AnswerUnsent(c)) return true;
  FinishConnection(c);
  return false;
}

void FinishConnection(CBrokerConnection* c) {
  c->backlog.clear();
  c->page.reset();
  c->socket.Reset();
  LogConnection(c);
}

void LogConnection(CBrokerConnection* c) {
  if (!c->server->log) return;
  BrokerLogEntry entry;
  entry.peer = c->peer;
  entry.request_line = c->request_line.empty() ? FirstLine(c->text) : c->request_line;
  entry.status = c->status;
  entry.bytes = c->bytes;
  entry.time = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - c->accepted);
  // A note quotes the request's target, which may carry any byte.
  entry.note = plat::utf8::Printable(c->note);
  c->server->log(entry);
}
