// One connection of the local broker: the request it received, read and checked once, and
// the answer it gets (the built-in script, a frame page, the fetched target with its form
// documents converted and streamed in chunks, or a short error page). Also what every
// connection of one running server shares: its settings, the mapping table, the cookie jar,
// the pages kept for unchanged local form documents (page_cache.h).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "runtime/broker/cookie_jar.h"
#include "runtime/broker/page_cache.h"
#include "runtime/convert/map_table.h"
#include "runtime/http/http_client.h"
#include "support/owners.h"

class CPlexoDocument;
class CZStream;
struct CBrokerConnection;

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
  std::string request_line;  // as received, cut and escaped (plat::utf8::Printable)
  int status = 0;            // status sent to the browser, 0 when nothing was sent
  int64_t bytes = 0;         // bytes sent to the browser
  std::chrono::milliseconds time{0};
  std::string note;  // why the connection ended without a normal answer, or empty; escaped
};
using BrokerLogSink = std::function<void(const BrokerLogEntry&)>;

// Captions of the broker's message boxes.
inline constexpr char16_t kBrokerParserErrorCaption[] = u"XML Parser Error";
inline constexpr char16_t kBrokerNoConverterCaption[] = u"Failed Create XML Converter.";

// A request head must arrive within this many bytes; a body (forwarded to the origin) within
// the second bound.
constexpr size_t kRequestHeadMax = 8192;
constexpr size_t kRequestBodyMax = 1u << 20;
// Converted text and forwarded chunks go out in chunks of at most this many bytes.
constexpr size_t kChunkMax = 8192;

// A connection holds at most about this many bytes that its browser has not taken yet
// ("broker_backlog_bytes"). A conversion or a forwarded body that reaches the bound pauses:
// its thread gives its worker's place back and waits, holding no more than the bound, until
// the browser has taken half of it (see CBrokerContext::wait_for_browser). Its input (a file
// or an origin's socket) waits meanwhile, so that a browser that does not read costs the
// broker neither time nor more memory nor disk.
constexpr size_t kBacklogMax = 256 * 1024;
// The kernel's send buffer of a browser's connection, fixed rather than grown by the kernel
// (up to megabytes), so that what a browser that does not read costs stays near the bound.
// Loopback traffic needs no more.
constexpr int kBrowserSendBuffer = 64 * 1024;
// A browser that holds unsent bytes must take at least this many bytes per second over a
// window of this length, or it is dropped: slow and paused readers keep their page, a reader
// that stopped ends.
constexpr int64_t kBrokerDefaultMinSendRate = 8192;
constexpr int64_t kBrokerDefaultSendWindowMs = 30000;
// A longer window is taken as this one, so that its end is a time the clock can hold.
constexpr int64_t kBrokerSendWindowMaxMs = 24 * 3600 * 1000;

// The names under which the browser reaches the broker, and its port.
struct BrokerAddress {
  std::vector<std::string> names;  // lower case: the host setting, 127.0.0.1, localhost, ...
  int port = 0;
};

// What the server's connections share.
struct CBrokerContext {
  BrokerStartSettings settings;
  std::string root;  // canonical folder of "file:" targets, empty when none is served
  std::optional<in_addr_t> local_address;
  HttpTimeout request_timeout{5000};
  BrokerAddress address;
  // Origins ("host:port", lower case) the broker forwards to; empty: any.
  std::vector<std::string> forward_origins;
  BrokerLogSink log;
  CBrokerCookieJar cookies;
  // Pages of local form documents, answered again while their file is unchanged.
  CConvertedPageCache pages;
  // The rate a browser must take its answer at, measured over the window, once it holds
  // unsent bytes ("broker_min_send_rate", "broker_send_window_ms").
  int64_t min_send_rate = kBrokerDefaultMinSendRate;
  std::chrono::milliseconds send_window{kBrokerDefaultSendWindowMs};
  // Unsent bytes at which an answer being made pauses ("broker_backlog_bytes").
  size_t backlog_max = kBacklogMax;
  // Called by the thread making an answer that reached backlog_max: gives its worker's place
  // to the next request and returns once the browser took half of the backlog, left or was
  // dropped, or the broker stops. False when the answer cannot pause now (the broker stops,
  // or no thread can take the place): the caller then waits for the browser itself.
  std::function<bool(CBrokerConnection*)> wait_for_browser;
  // Raised when the server stops: fetches and conversions end at their next wait or block.
  std::atomic<bool> stopping{false};

  // The compiled mapping table, made on the first conversion and then only read.
  CPathTree* Table();

  // True when the local file lies inside the root; `resolved` is then its canonical path.
  // `missing` tells a file that does not exist in a folder inside the root.
  bool FileAllowed(const std::string& path, std::string* resolved, bool* missing = nullptr) const;
  // True when the broker may forward to the target's origin.
  bool ForwardAllowed(const CUrlParts& target) const;
  // True when the target is the broker itself (its port on one of its names or on an
  // address of this machine).
  bool IsSelf(const CUrlParts& target) const;

 private:
  std::mutex table_mutex_;
  bool table_tried_ = false;
  CPlexMapTable table_;
  bool table_ok_ = false;
  std::shared_ptr<CPathTree> shared_table_;  // the process-wide table, when one was loaded
};

// How far a request has arrived, read once without regard to the letter case of names.
enum class RequestState { kIncomplete, kComplete, kRefused };
struct RequestFraming {
  size_t head_end = 0;     // offset of the body
  size_t body_length = 0;  // from the one valid "Content-Length"
  int status = 0;          // for kRefused: 400, or 413 for a body beyond kRequestBodyMax
  std::string why;
};
// Examines the bytes received so far. A head longer than kRequestHeadMax, two
// "Content-Length" headers, one that is not a plain decimal number, any "Transfer-Encoding",
// a header name with a blank or control byte, a folded line, or two "Host" headers are
// refused with 400: a request is forwarded only when its framing has one reading.
RequestState ExamineRequest(std::string_view text, RequestFraming* framing);

// Checks the parsed head against the broker's own address: 0 when it may be served, else
// the status of the refusal (403 for a foreign Host, a foreign Origin, a cross-site fetch or a
// request that came through the broker already) and the reason.
int CheckRequestOrigin(const CHttpHeaderList& headers, const BrokerAddress& address,
                       std::string* why);

// One accepted connection.
struct CBrokerConnection {
  support::UniqueFd socket;
  std::shared_ptr<CBrokerContext> server;
  std::string peer;
  std::string text;  // the request as received
  RequestFraming framing;
  std::chrono::steady_clock::time_point accepted;

  // Set while the answer is written.
  CHttpClient* client = nullptr;
  CBrokerRequest* request = nullptr;
  const CHttpResponse* response = nullptr;
  std::unique_ptr<CPlexoDocument> document;
  std::unique_ptr<CZStream> inflater;
  std::string pending_head;  // a chunked head held back until its first chunk or its end
  std::string out;           // converted bytes not yet sent
  bool head_sent = false;
  bool chunk_sent = false;
  bool terminated = false;  // the chunked body has its terminating chunk
  bool failed = false;      // a conversion failed: the body is left unfinished
  bool head_only = false;   // a HEAD request: the head goes out, the body never
  bool peer_gone = false;   // the browser closed or stopped reading
  std::chrono::steady_clock::time_point peer_checked;  // when its close was last looked for
  // Bytes of the answer the browser has not taken yet, and a kept page whose chunks follow
  // them (made as they go out; page_at is the offset of the next chunk).
  std::string backlog;
  size_t backlog_at = 0;
  // Raised when the answer is dropped or the broker stops: the conversion ends at its next
  // block, not at the end of what it was given.
  std::atomic<bool> halt{false};
  // Raised by the thread making the answer when it pauses, lowered by the sender thread once
  // the answer may go on; while it is raised, only the sender touches the connection.
  std::mutex pause_mutex;
  std::condition_variable resumed;
  bool paused = false;
  std::shared_ptr<const ConvertedPage> page;
  size_t page_at = 0;
  // Since when the browser holds unsent bytes, and what it had taken then.
  std::optional<std::chrono::steady_clock::time_point> window_start;
  int64_t window_bytes = 0;
  std::string parser_message;  // why the conversion failed, on one line
  bool first_output = true;
  bool utf8_output = false;
  int status = 0;
  int64_t bytes = 0;
  std::string request_line;
  std::string note;
  std::string origin;  // cookie-jar key of the fetched origin, empty for files
  // A local file being answered: its path and identity when the request began. Its
  // converted page is recorded while it may be kept; a kept page answers instead of the
  // conversion.
  std::string file_path;
  std::optional<FileIdentity> file_identity;
  int64_t file_read_ns = 0;
  PageSource page_source;
  std::string page_type;
  bool record_page = false;
  bool fetched_more = false;  // the conversion downloaded a nested document
  std::string recorded;
  size_t recorded_reserved = 0;  // bytes of the page cache's recording budget held

  CBrokerConnection();
  ~CBrokerConnection();
};

// Answers a complete (or refused) request. True when the answer is made but the browser has
// not taken all of it yet: the caller goes on with ContinueSending while the socket takes
// bytes. Otherwise the socket is closed and the connection reported to the log on return.
bool ServeConnection(CBrokerConnection* c);
// True while the answer has bytes the browser has not taken.
bool AnswerUnsent(const CBrokerConnection* c);
// True when a paused answer may go on: its browser took half of the backlog, left or was
// dropped, or the broker stops.
bool MayResume(const CBrokerConnection* c);
// Sends what the socket takes now and applies the rate rule; false when the connection is
// finished (everything sent, the browser left or was dropped, the broker stops).
bool ContinueSending(CBrokerConnection* c, std::chrono::steady_clock::time_point now);
// When the rate rule next looks at the connection; none while nothing is unsent.
std::optional<std::chrono::steady_clock::time_point> SendWindowEnd(const CBrokerConnection* c);
// Closes the socket and reports the connection to the log.
void FinishConnection(CBrokerConnection* c);
// Answers with a short error page and `Connection: close`; the note for the log says why.
// `detail` (a parser's message) follows the reason on the page and in the note.
void SendErrorAnswer(CBrokerConnection* c, int status, std::string_view why,
                     std::string_view detail = {});
// The reason phrase of the statuses the broker answers with itself.
std::string_view ReasonOf(int status);
// The first line of a request for the log: cut, and escaped as plat::utf8::Printable does.
std::string FirstLine(std::string_view text);
// Reports the finished connection to the server's log sink.
void LogConnection(CBrokerConnection* c);
