// The local broker's server (see broker_server.h): accept thread, connection threads, the
// fetch-event handler that streams and converts the target, the frame page and the built-in
// script. Threads share the server's settings through a reference-counted context, so that a
// stop never frees what a running connection still reads.
#include "runtime/broker/broker_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/com/dispatch.h"
#include "platform/sys/prompt.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/base/sys_helper.h"
#include "runtime/convert/builtin_plexmap.h"
#include "runtime/http/http_client.h"
#include "runtime/convert/map_table.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/zstream.h"

extern const plat::ResourceModule kResourceModule_runtime_convert;

namespace {

// A request head must arrive within this many bytes; a body (forwarded to the origin) within
// the second bound. Anything longer is refused by closing the connection.
constexpr size_t kRequestHeadMax = 8192;
constexpr size_t kRequestBodyMax = 1u << 20;
// Converted text goes out in chunks of at most this many bytes.
constexpr size_t kChunkMax = 8192;
constexpr HttpTimeout kSendTimeout = std::chrono::seconds(1);
// The accept loop looks at the running flag and reaps finished connections this often.
constexpr int kAcceptPollMs = 200;
constexpr int kInflateChunk = 4096;
// Cookies the broker keeps per origin, and the longest one it keeps.
constexpr size_t kCookiesPerOrigin = 64;
constexpr size_t kCookieMax = 4096;
constexpr size_t kLogLineMax = 300;

constexpr std::string_view kAgencyObject =
    "<object id=\"_agency_\" classid=\"CLSID:A088C94F-CFE1-43E4-963E-FB46E521259F\"></object>";

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Percent-encodes everything of a path but unreserved characters and "/".
std::string EncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '/' ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v);
}

int64_t SettingMs(std::string_view name, int64_t fallback) {
  std::string text = plat::settings::Get(name);
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  return (text.empty() || !end || *end != '\0' || v <= 0) ? fallback : v;
}

// The cookies of the origins the broker fetches from, kept here instead of in the browser:
// every origin reaches the browser under the broker's own address, so cookies that the
// browser kept would go to every origin alike.
class CBrokerCookieJar {
 public:
  std::string HeaderFor(const std::string& origin) {
    std::lock_guard hold(mutex_);
    auto it = jar_.find(origin);
    if (it == jar_.end()) return {};
    std::string out;
    for (const auto& [name, value] : it->second) {
      if (!out.empty()) out += "; ";
      out += name + "=" + value;
    }
    return out;
  }

  // One "Set-Cookie" value: "name=value" and attributes; Max-Age of 0 or less removes it.
  void Store(const std::string& origin, std::string_view set_cookie) {
    if (set_cookie.size() > kCookieMax) return;
    size_t semi = set_cookie.find(';');
    std::string pair = Trim(set_cookie.substr(0, semi));
    size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return;
    std::string name = Trim(std::string_view(pair).substr(0, eq));
    std::string value = Trim(std::string_view(pair).substr(eq + 1));
    bool remove = false;
    for (std::string_view rest = semi == std::string_view::npos ? "" : set_cookie.substr(semi + 1);
         !rest.empty();) {
      size_t next = rest.find(';');
      std::string attribute = Trim(rest.substr(0, next));
      rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
      if (plat::StartsWithNoCaseAscii(attribute, "max-age=") &&
          std::atol(attribute.c_str() + 8) <= 0) {
        remove = true;
      }
    }
    std::lock_guard hold(mutex_);
    auto& cookies = jar_[origin];
    std::erase_if(cookies, [&](const auto& c) { return c.first == name; });
    if (!remove && cookies.size() < kCookiesPerOrigin) cookies.emplace_back(name, value);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> jar_;
};

std::string OriginKey(const CUrlParts& target) {
  std::string scheme = target.scheme;
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme + "//" + target.host + ":" + std::to_string(target.port ? target.port : 80);
}

}  // namespace

// What every thread of one running server shares.
struct CBrokerContext {
  BrokerStartSettings settings;
  std::string root;  // canonical folder of "file:" targets, empty when none is served
  std::optional<in_addr_t> local_address;
  HttpTimeout request_timeout{5000};
  int port = 0;
  BrokerLogSink log;
  CBrokerCookieJar cookies;

  // The compiled mapping table, made on the first conversion and then only read.
  CPathTree* Table();

  // True when the local file lies inside the root; `resolved` is then its canonical path.
  // `missing` tells a file that does not exist in a folder inside the root.
  bool FileAllowed(const std::string& path, std::string* resolved, bool* missing = nullptr) const;

 private:
  std::mutex table_mutex_;
  bool table_tried_ = false;
  CPlexMapTable table_;
  bool table_ok_ = false;
};

struct CBrokerConnection {
  SOCKET socket = INVALID_SOCKET;
  std::shared_ptr<CBrokerContext> server;
  CHttpClient* client = nullptr;
  CBrokerRequest* request = nullptr;
  const CHttpResponse* response = nullptr;
  std::unique_ptr<CPlexoDocument> document;
  std::thread thread;
  std::atomic<bool> done{false};

  // The answer's state.
  std::unique_ptr<CZStream> inflater;
  bool head_sent = false;
  bool terminated = false;  // the chunked body has its terminating chunk
  bool failed = false;      // a conversion failed: the body is left unfinished
  bool first_output = true;
  bool utf8_output = false;
  int status = 0;
  int64_t bytes = 0;
  std::string peer;
  std::string request_line;
  std::string note;
  std::string origin;  // cookie-jar key of the fetched origin, empty for files
};

namespace {

int Send(CBrokerConnection* c, const void* data, size_t length) {
  int n = SendAll(c->socket, data, length, kSendTimeout);
  if (n > 0) c->bytes += n;
  return n;
}

int Chunk(CBrokerConnection* c, const void* data, size_t size) {
  if (c->terminated) return 0;
  int n = WriteChunk(c->socket, data, size, kSendTimeout);
  if (n > 0) c->bytes += static_cast<int64_t>(size) + 8;
  if (!data || size == 0) c->terminated = true;
  return n;
}

// Head of one of the broker's own answers.
std::string OwnHead(int status, std::string_view reason, std::string_view type, size_t length) {
  CHttpResponse r;
  r.version = "HTTP/1.1";
  r.status = status;
  r.reason = std::string(reason);
  r.content_length = static_cast<int64_t>(length);
  AddHeader(r.headers, "Server", kBrokerServerName);
  AddHeader(r.headers, "Date", FormatHttpDate(0));
  AddHeader(r.headers, "Connection", "close");
  AddHeader(r.headers, "Accept-Ranges", "bytes");
  AddHeader(r.headers, "Content-Type", type);
  AddHeader(r.headers, "Location", kBrokerLocation);
  return BuildResponseHeadText(r);
}

void SendOwnAnswer(CBrokerConnection* c, int status, std::string_view reason, std::string_view type,
                   std::string_view body) {
  std::string head = OwnHead(status, reason, type, body.size());
  if (Send(c, head.data(), head.size()) == static_cast<int>(head.size())) {
    c->status = status;
    if (!body.empty()) Send(c, body.data(), body.size());
  }
}

void Refuse(CBrokerConnection* c, std::string note) {
  c->note = std::move(note);
  SendOwnAnswer(c, 403, "Forbidden", "text/plain", "Forbidden\r\n");
}

void SendDefaultScript(CBrokerConnection* c) {
  DWORD size = 0;
  auto script = CSysHelper::LoadKorvaneResource(&kResourceModule_runtime_convert,
                                                CSysHelper::kDefaultScript, &size);
  if (!script) {
    c->note = "built-in script missing";
    return;
  }
  SendOwnAnswer(c, 200, "OK", "application/x-javascript", std::string_view(script.get(), size));
}

// The iframe source of a NOCTRL frame page is the url itself: only http(s) URLs, or URLs
// relative to the broker, may go there, so that no script URL runs in the broker's origin.
bool SafeFrameUrl(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  size_t colon = url.find(':');
  size_t stop = url.find_first_of("/?#");
  if (colon == std::string_view::npos || (stop != std::string_view::npos && stop < colon))
    return true;
  return plat::StartsWithNoCaseAscii(url, "http:") || plat::StartsWithNoCaseAscii(url, "https:");
}

std::string FramePage(const CBrokerRequest& request, const std::string& host, int port) {
  std::string url = request.url.value_or("");
  std::string src;
  if (request.kind == kCmdNoCtrl) {
    src = SafeFrameUrl(url) ? url : "about:blank";
  } else {
    src = "http://" + host + ":" + std::to_string(port) + "/" + url;
  }
  std::string page;
  page += "<html>\r\n<head>\r\n";
  page += std::string(kAgencyObject) + "\r\n<script>_agency_.RegFrameProvider('" +
          std::to_string(request.wnd) + "')</script>\r\n";
  page +=
      "<script lang=javascript>\r\n"
      "function FrameInitialize(pt)\r\n"
      "{\r\n"
      "try {pt.frame = frame; pt.opener=opener; _agency_.Window2=pt.window;}\r\n"
      "catch(e) {alert(e + ':FrameInitialize(' + pt.window.location.href + ')');}\r\n"
      "}\r\n"
      "</script>\r\n"
      "</head>\r\n";
  page += "<body scroll=no leftmargin=0 rightmargin=0 topmargin=0 bottommargin=0>\r\n";
  page += "<iframe src='" + HtmlEscape(src) + "' width=100% height=100%>\r\n";
  page += "</body>\r\n</html>";
  return page;
}

// ---- Conversion ------------------------------------------------------------------------

int OnConverterOutput(void* host, const WCHAR* text, const PlexoSourcePosition*) {
  auto* c = static_cast<CBrokerConnection*>(host);
  // The body is ended by the broker once the document is complete; no text (and empty
  // text) adds nothing, so that a piece written early cannot cut the page short.
  if (!c || !text || !*text || c->terminated || c->failed) return 0;
  std::string bytes;
  if (c->first_output) {
    c->first_output = false;
    auto* converter =
        c->document ? dynamic_cast<CPlexoConverter*>(c->document->Converter()) : nullptr;
    // Unicode pages go out as UTF-8 behind a byte-order mark, which tells the browser.
    c->utf8_output = converter && converter->UnicodePage();
    if (c->utf8_output) bytes = "\xEF\xBB\xBF";
  }
  bytes += plat::text::FromUtf16(text, c->utf8_output ? CP_UTF8 : CP_ACP);
  int result = 0;
  for (size_t at = 0; at < bytes.size(); at += kChunkMax) {
    size_t n = std::min(kChunkMax, bytes.size() - at);
    result = Chunk(c, bytes.data() + at, n);
    if (result <= 0) break;
  }
  return result;
}

int CollectBodyData(int, const void* data, int length, int phase, void* user) {
  if (phase == kHttpPhaseData && data && length > 0)
    GrowBufferAppendBytes(static_cast<CGrowBuffer*>(user), data, length);
  return 1;
}

int OnConverterDownload(void* host, const WCHAR* url, CGrowBuffer* buffer) {
  auto* c = static_cast<CBrokerConnection*>(host);
  if (!c || !url || !buffer) return -1;
  CHttpClient client;
  const std::string& base = c->server->settings.base_url;
  // Without a base from the page, relative nested documents resolve against the page's own
  // URL.
  client.SetBaseUrl(!base.empty() ? base : c->request->url.value_or(""));
  std::string target = plat::text::FromUtf16(url, CP_ACP);
  CUrlParts parts;
  if (client.ParseUrl(target, parts) != kHttpOk) return -1;
  if (plat::StartsWithNoCaseAscii(parts.scheme, "file:")) {
    std::string resolved;
    if (!c->server->FileAllowed(CHttpClient::FilePathOf(parts), &resolved)) return -1;
    target = "file://" + EncodePath(resolved);
  }
  int status = client.Request("GET", target, &CollectBodyData, buffer);
  return status < 300 ? 1 : -1;
}

void ShowConversionError(CBrokerConnection* c, std::u16string_view detail) {
  c->failed = true;
  c->note = "conversion failed";
  if (!c->document) return;
  if (!detail.empty()) c->document->AppendError(detail);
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
  if (c->failed) return -1;
  if (!data || length <= 0) return 1;
  if (c->document->Parse(data, length, 1) != kPlexoDocOk) {
    ShowConversionError(c, u"");
    return -1;
  }
  return 1;
}

int FeedCompressed(CBrokerConnection* c, const void* data, int length) {
  if (!data || length <= 0) return c->failed ? -1 : 1;
  if (!c->inflater) {
    c->inflater = std::make_unique<CZStream>();
    if (c->inflater->InitInflate(kInflateChunk) != 1) {
      ShowConversionError(c, plat::text::ToUtf16(c->inflater->GetErrorText() + "\r\n", CP_UTF8));
      return -1;
    }
  }
  int n = length;
  const BYTE* out = c->inflater->Inflate(data, &n);
  if (out && n > 0 && FeedDocument(c, out, n) < 1) return -1;
  int error = c->inflater->GetError();
  if (error < 0 || error >= kZErrTrailingData) {
    ShowConversionError(c, plat::text::ToUtf16(c->inflater->GetErrorText() + "\r\n", CP_UTF8));
    return -1;
  }
  return 1;
}

// The origin's head as the browser gets it: cookies go to the jar, the connection is closed
// after the answer, a length is given where the body is passed on unchanged, and a body that
// is not passed on is announced as empty.
int SendForwardedHead(CBrokerConnection* c, const CHttpResponse& origin) {
  CHttpResponse head;
  head.version = origin.version;
  head.status = origin.status;
  head.reason = origin.reason;
  head.convert_flag = origin.convert_flag;
  head.chunked_flag = origin.chunked_flag;
  for (const auto& h : origin.headers) {
    if (h.name == "Set-Cookie" || h.name == "Set-Cookie2") {
      if (!c->origin.empty()) c->server->cookies.Store(c->origin, h.value);
      continue;
    }
    if (h.name == "Connection" || h.name == "Keep-Alive" || h.name == "Proxy-Connection") continue;
    // A converted body is chunked by the broker itself; the origin's coding is not repeated.
    if (origin.convert_flag && h.name == "Transfer-Encoding") continue;
    AddHeader(head.headers, h.name, h.value);
  }
  AddHeader(head.headers, "Connection", "close");
  const bool body_follows =
      origin.status < 300 && origin.status != 204 && c->request->method != "HEAD";
  if (!origin.convert_flag && !origin.chunked_flag) {
    if (!body_follows && c->request->method != "HEAD")
      AddHeader(head.headers, "Content-Length", "0");
    else if (origin.has_content_length)
      AddHeader(head.headers, "Content-Length", std::to_string(origin.content_length));
  }
  CGrowBuffer* buffer = GrowBufferCreate(512, 0);
  if (!buffer) return -1;
  WriteResponseHead(buffer, head);
  uint32_t length = 0;
  BYTE* data = GrowBufferGetData(buffer, &length);
  int sent = data ? Send(c, data, length) : 0;
  GrowBufferFree(buffer);
  if (sent <= 0) return -1;
  c->head_sent = true;
  c->status = origin.status;
  return 1;
}

int OnHead(CBrokerConnection* c, const CHttpResponse* response) {
  c->response = response;
  if (response->convert_flag && response->status < 300) {
    CPathTree* table = c->server->Table();
    auto document = std::make_unique<CPlexoDocument>();
    if (!table || document->Create(table, c, nullptr, u"", &OnConverterOutput,
                                   &OnConverterDownload) != kPlexoDocOk) {
      // Without a table nothing could be converted: the browser gets a plain failure.
      c->note = "no mapping table";
      SendOwnAnswer(c, 500, "Internal Server Error", "text/plain", "No mapping table\r\n");
      return -1;
    }
    c->document = std::move(document);
  }
  return SendForwardedHead(c, *response);
}

int OnEnd(CBrokerConnection* c) {
  if (c->document) {
    if (!c->failed && c->inflater && !c->inflater->StreamEnded()) {
      ShowConversionError(
          c, plat::text::ToUtf16(c->inflater->GetErrorText(kZErrTruncated) + "\r\n", CP_UTF8));
    }
    // A document that ends before its root closes is not well-formed either.
    if (!c->failed && c->document->Parse(nullptr, 0, 0) != kPlexoDocOk) ShowConversionError(c, u"");
    c->document->Close();
    c->document.reset();
  }
  c->inflater.reset();
  const bool chunked_out = c->response && (c->response->convert_flag || c->response->chunked_flag);
  // A converted page, and a chunked head whose body was not passed on, end with the
  // terminating chunk; a failed conversion stays unfinished, so that the browser sees it cut.
  if (c->head_sent && chunked_out && !c->terminated && !c->failed &&
      (c->response->convert_flag || c->response->status >= 300)) {
    Chunk(c, nullptr, 0);
  }
  c->response = nullptr;
  return 1;
}

int OnBrokerFetchEvent(int, const void* data, int length, int phase, void* user) {
  auto* c = static_cast<CBrokerConnection*>(user);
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
      return Send(c, data, static_cast<size_t>(length));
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

// ---- The connection thread ---------------------------------------------------------------

// "Content-Length" of a request head, by the parser's rule (the exact name).
size_t RequestBodyLength(std::string_view head) {
  size_t at = 0;
  while ((at = head.find("\r\nContent-Length:", at)) != std::string_view::npos) {
    at += 17;
    size_t end = head.find("\r\n", at);
    long long n = std::atoll(std::string(head.substr(at, end - at)).c_str());
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  return 0;
}

// Reads the head (and a body the head announces) within the time-out. False when the peer
// sends nothing, too much, or not a complete head in time.
bool ReceiveRequest(CBrokerConnection* c, std::string* text) {
  auto deadline = std::chrono::steady_clock::now() + c->server->request_timeout;
  size_t head_end = std::string::npos;
  size_t want = kRequestHeadMax;
  char block[8192];
  while (text->size() < want) {
    auto left =
        std::chrono::duration_cast<HttpTimeout>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;  // a body cut by the time-out stays cut
    size_t room = std::min(sizeof block, want - text->size());
    int n = RecvOnce(c->socket, block, room, left);
    if (n <= 0) break;
    text->append(block, static_cast<size_t>(n));
    if (head_end == std::string::npos) {
      size_t blank = text->find("\r\n\r\n");
      if (blank == std::string::npos) continue;
      head_end = blank + 4;
      size_t body = RequestBodyLength(std::string_view(*text).substr(0, head_end));
      if (body > kRequestBodyMax) {
        c->note = "request body too long";
        return false;
      }
      want = head_end + body;
    }
  }
  if (head_end == std::string::npos) {
    c->note = text->empty() ? "no request" : "incomplete or oversized request head";
    return false;
  }
  return true;
}

std::string FirstLine(std::string_view text) {
  std::string line(text.substr(0, std::min({text.find('\r'), text.find('\n'), kLogLineMax})));
  for (char& ch : line)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  return line;
}

// The browser must name the broker: a page of another site whose name points at this
// machine (DNS rebinding) would otherwise read the broker's answers as its own.
bool HostAllowed(const CBrokerRequest& request, const CBrokerContext& server) {
  const CHttpHeader* host = FindHeader(request.headers, "Host");
  if (!host) return true;
  std::string value = Trim(host->value);
  for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string port = ":" + std::to_string(server.port);
  std::string names[] = {BrokerHostText(), "127.0.0.1", "localhost", BrokerListenAddress()};
  for (std::string& name : names) {
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (value == name || value == name + port) return true;
  }
  return false;
}

void Fetch(CBrokerConnection* c, CBrokerRequest& request) {
  CUrlParts target;
  if (c->client->ParseUrl(*request.url, target) != kHttpOk) return;
  // The browser's cookies and credentials belong to the broker's address, not to the
  // origin; the origin gets the cookies it set itself through the broker.
  std::erase_if(request.headers, [](const CHttpHeader& h) {
    return h.name == "Cookie" || h.name == "Authorization" || h.name == "Proxy-Authorization" ||
           h.name == "Proxy-Connection";
  });
  if (plat::StartsWithNoCaseAscii(target.scheme, "file:")) {
    std::string resolved;
    bool missing = false;
    if (!c->server->FileAllowed(CHttpClient::FilePathOf(target), &resolved, &missing)) {
      // A missing file gets no answer, as any target that cannot be fetched.
      if (missing)
        c->note = "no such file";
      else
        Refuse(c, "file outside the broker's folder");
      return;
    }
    // The file that was checked is the file that is read.
    request.url = "file://" + EncodePath(resolved);
  } else {
    c->origin = OriginKey(target);
    std::string cookies = c->server->cookies.HeaderFor(c->origin);
    if (!cookies.empty()) AddHeader(request.headers, "Cookie", cookies);
  }
  int status = c->client->Dispatch(request, &OnBrokerFetchEvent, c);
  if (!c->head_sent && c->note.empty()) {
    c->note = c->client->LastError().empty() ? "no answer (status " + std::to_string(status) + ")"
                                             : c->client->LastError();
  }
}

void ServeConnection(CBrokerConnection* c) {
  auto started = std::chrono::steady_clock::now();
  CHttpClient client;
  c->client = &client;
  std::string text;
  if (ReceiveRequest(c, &text)) {
    c->request_line = FirstLine(text);
    CBrokerRequest request;
    int parsed = CHttpClient::ParseRequest(text, request);
    c->request = &request;
    if (!HostAllowed(request, *c->server)) {
      Refuse(c, "foreign Host header");
    } else if (request.kind == kCmdDefaultScript) {
      SendDefaultScript(c);
    } else if (request.parameter_flag == 1 && request.wnd != 0) {
      std::string page = FramePage(request, BrokerHostText(), c->server->port);
      SendOwnAnswer(c, 200, "OK", "text/html", page);
    } else if (parsed == kHttpOk && request.url) {
      Fetch(c, request);
    } else {
      c->note = "no target";
    }
    c->request = nullptr;
  } else {
    c->request_line = FirstLine(text);
  }
  c->client = nullptr;
  RejectConnection(c->socket);
  c->socket = INVALID_SOCKET;
  if (c->server->log) {
    BrokerLogEntry entry;
    entry.peer = c->peer;
    entry.request_line = c->request_line;
    entry.status = c->status;
    entry.bytes = c->bytes;
    entry.time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    entry.note = c->note;
    c->server->log(entry);
  }
}

std::optional<in_addr_t> ResolveLocalAddress() {
  char name[80] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  in_addr_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

}  // namespace

CPathTree* CBrokerContext::Table() {
  std::lock_guard hold(table_mutex_);
  if (table_tried_) return table_ok_ ? table_.Tree().get() : nullptr;
  table_tried_ = true;
  std::string text;
  if (!settings.transmap_url.empty()) {
    CHttpClient client;
    CUrlParts parts;
    std::string url = settings.transmap_url;
    bool allowed = client.ParseUrl(url, parts) == kHttpOk;
    if (allowed && plat::StartsWithNoCaseAscii(parts.scheme, "file:")) {
      std::string resolved;
      allowed = FileAllowed(CHttpClient::FilePathOf(parts), &resolved);
      url = "file://" + EncodePath(resolved);
    }
    CGrowBuffer* buffer = GrowBufferCreate(16384, 0);
    if (allowed && buffer && client.Request("GET", url, &CollectBodyData, buffer) < 300) {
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
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    if (missing && errno == ENOENT) {
      size_t slash = path.rfind('/');
      std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      if (char* parent = realpath(folder.c_str(), nullptr)) {
        std::string canonical(parent);
        free(parent);
        *missing = canonical == root || inside(canonical);
      }
    }
    return false;
  }
  std::string canonical(real);
  free(real);
  if (!inside(canonical)) return false;
  *resolved = canonical;
  return true;
}

CBrokerServer& CBrokerServer::Instance() {
  static CBrokerServer* server = new CBrokerServer();  // lives as long as the process
  return *server;
}

bool CBrokerServer::Running() const {
  std::lock_guard hold(mutex_);
  return running_;
}

int CBrokerServer::Port() const {
  std::lock_guard hold(mutex_);
  return running_ ? port_ : 0;
}

size_t CBrokerServer::ConnectionCount() const {
  std::lock_guard hold(connections_mutex_);
  return connections_.size();
}

void CBrokerServer::SetLogSink(BrokerLogSink sink) {
  std::lock_guard hold(mutex_);
  log_ = std::move(sink);
}

int CBrokerServer::Start(const BrokerStartSettings& settings) {
  std::lock_guard hold(mutex_);
  if (listen_socket_ != INVALID_SOCKET || accept_thread_.joinable()) return kBrokerStarted;
  SOCKET s = OpenListenSocket(BrokerPort(), BrokerListenAddress());
  if (s == INVALID_SOCKET) return kBrokerListenFailed;
  port_ = LocalPortOf(s);
  if (port_ != BrokerPort()) SetBrokerPort(port_);

  // Documents made without a converter (those of the connections) get the form converter.
  InstallPlexoConverter();
  auto context = std::make_shared<CBrokerContext>();
  context->settings = settings;
  context->port = port_;
  context->log = log_;
  context->request_timeout = HttpTimeout{SettingMs("broker_request_timeout_ms", 5000)};
  if (std::string root = plat::settings::Get("broker_root"); !root.empty()) {
    if (char* real = realpath(root.c_str(), nullptr)) {
      context->root = real;
      free(real);
    }
  }
  running_ = true;
  try {
    accept_thread_ = std::thread(&CBrokerServer::AcceptLoop, this, s, context);
  } catch (const std::exception&) {
    running_ = false;
    RejectConnection(s);
    return kBrokerListenFailed;
  }
  listen_socket_ = s;
  return kBrokerStarted;
}

void CBrokerServer::Stop() {
  std::thread accept;
  SOCKET s;
  {
    std::lock_guard hold(mutex_);
    running_ = false;
    s = listen_socket_;
    listen_socket_ = INVALID_SOCKET;
    accept = std::move(accept_thread_);
    // Shutting the listening socket down wakes the accept thread; it ends on its own.
    if (s != INVALID_SOCKET) shutdown(s, SHUT_RDWR);
  }
  if (accept.joinable()) accept.join();
  RejectConnection(s);
  Reap(true);
}

void CBrokerServer::Reap(bool all) {
  std::vector<std::unique_ptr<CBrokerConnection>> finished;
  {
    std::lock_guard hold(connections_mutex_);
    auto split = std::partition(connections_.begin(), connections_.end(),
                                [&](const auto& c) { return !all && !c->done.load(); });
    std::move(split, connections_.end(), std::back_inserter(finished));
    connections_.erase(split, connections_.end());
  }
  for (auto& c : finished)
    if (c->thread.joinable()) c->thread.join();
}

void CBrokerServer::AcceptLoop(SOCKET listen_socket, std::shared_ptr<CBrokerContext> context) {
  context->local_address = ResolveLocalAddress();
  const in_addr_t loopback = htonl(INADDR_LOOPBACK);
  while (Running()) {
    Reap(false);
    pollfd p{listen_socket, POLLIN, 0};
    int ready = poll(&p, 1, kAcceptPollMs);
    if (ready <= 0) continue;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    SOCKET s = accept4(listen_socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (s < 0) continue;
    // Only this machine may use the broker: its first address, or the loopback address.
    if (context->local_address && peer.sin_addr.s_addr != *context->local_address &&
        peer.sin_addr.s_addr != loopback) {
      RejectConnection(s);
      continue;
    }
    auto c = std::make_unique<CBrokerConnection>();
    c->socket = s;
    c->server = context;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    c->peer = text;
    CBrokerConnection* raw = c.get();
    try {
      std::lock_guard hold(connections_mutex_);
      connections_.push_back(std::move(c));
      raw->thread = std::thread([raw] {
        ServeConnection(raw);
        raw->done = true;
      });
    } catch (const std::exception&) {
      // No thread: the connection is closed unanswered and forgotten.
      std::lock_guard hold(connections_mutex_);
      RejectConnection(raw->socket);
      std::erase_if(connections_, [raw](const auto& e) { return e.get() == raw; });
    }
  }
}
