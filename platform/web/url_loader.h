// URL downloads with bind-status callbacks: a binding fetches an http, https or file: URL
// on a worker thread and tells its callback, on the page thread that started it (through
// that thread's message loop), that it started, where it was redirected, how far it got,
// each chunk of data (the first and the last flagged) and how it stopped. Posts carry a
// body. Cookies are kept per page in a cookie jar. Abort is safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/com/unknown.h"

// Flags of OnDataAvailable.
constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x01;
constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x02;
constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x04;
// Set on the chunks of a download whose request keeps its data (BindRequest::keep_data): the
// chunk lies directly after every byte delivered before it, so the `total` bytes received so
// far end where the chunk ends and may all be read there for the length of the call.
constexpr DWORD BSCF_KEPTDATA = 0x00010000;

// Status codes of OnProgress.
constexpr ULONG BINDSTATUS_REDIRECTING = 3;
constexpr ULONG BINDSTATUS_BEGINDOWNLOADDATA = 4;
constexpr ULONG BINDSTATUS_DOWNLOADINGDATA = 5;
constexpr ULONG BINDSTATUS_ENDDOWNLOADDATA = 6;

// Bind flags.
constexpr DWORD BINDF_ASYNCHRONOUS = 0x00000001;
constexpr DWORD BINDF_ASYNCSTORAGE = 0x00000002;
constexpr DWORD BINDF_GETNEWESTVERSION = 0x00000010;
constexpr DWORD BINDF_NOWRITECACHE = 0x00000020;
constexpr DWORD BINDF_PULLDATA = 0x00000080;
constexpr DWORD BINDF_PRAGMA_NO_CACHE = 0x00002000;
constexpr DWORD BINDF_DIRECT_READ = 0x00020000;

// Bind verbs.
constexpr DWORD BINDVERB_GET = 0;
constexpr DWORD BINDVERB_POST = 1;

// What a callback tells about the request it wants (the verb and its options); the fields
// that the controls fill or clear.
struct BINDINFO {
  ULONG cbSize;
  LPWSTR szExtraInfo;
  DWORD grfBindInfoF;
  DWORD dwBindVerb;
  LPWSTR szCustomVerb;
  DWORD cbstgmedData;
  DWORD dwOptions;
  DWORD dwOptionsFlags;
  DWORD dwCodePage;
};

// Results of a binding besides S_OK, E_ABORT and E_OUTOFMEMORY.
constexpr HRESULT INET_E_INVALID_URL = MakeHresult(0x800C0002);
constexpr HRESULT INET_E_CANNOT_CONNECT = MakeHresult(0x800C0004);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = MakeHresult(0x800C0005);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = MakeHresult(0x800C000B);
constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = MakeHresult(0x800C000D);
constexpr HRESULT INET_E_SECURITY_PROBLEM = MakeHresult(0x800C000E);
constexpr HRESULT INET_E_REDIRECT_FAILED = MakeHresult(0x800C0014);
// INET_E_DOWNLOAD_FAILURE (0x800C0008) comes from platform/com/types.h.

// A running download.
struct IBinding : IUnknown {
  // Stops the download: S_OK the first time, S_FALSE when it was already stopped or
  // aborted. Any thread. The callback then hears no more data and stops with E_ABORT.
  virtual HRESULT Abort() = 0;
};
PLAT_INTERFACE_IID(IBinding, IUnknown, "79EAC9C0-BAF9-11CE-8C82-00AA004BA90B");

// Answered by a binding whose request keeps its data.
struct IBindingKeptData : IUnknown {
  // The bytes delivered are kept no longer: the chunks after this call come without
  // BSCF_KEPTDATA, and the binding drops what it delivered, at once: once this returns, none
  // of those bytes may be read, not even those of the notification that called it. Page
  // thread.
  virtual HRESULT StopKeeping() = 0;
};
PLAT_INTERFACE_IID(IBindingKeptData, IUnknown, "247D59F6-D7D2-4FD1-8FFC-D99FDB81F502");

// What a download tells its owner, always on the thread that started it, in this order:
// OnStartBinding; OnProgress (redirects, then data progress); OnDataAvailable for each
// chunk, the first flagged BSCF_FIRSTDATANOTIFICATION and the last, which may be empty,
// BSCF_LASTDATANOTIFICATION; finally OnStopBinding once. A failing answer to
// OnStartBinding or OnDataAvailable aborts the download. The binding holds a reference on
// the callback until OnStopBinding has returned.
struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding(DWORD reserved, IBinding* binding) = 0;
  virtual HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code,
                             LPCWSTR status_text) = 0;
  // `total` counts every byte received so far, this chunk included.
  virtual HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, LPCWSTR text) = 0;
};
PLAT_INTERFACE_IID(IBindStatusCallback, IUnknown, "79EAC9C1-BAF9-11CE-8C82-00AA004BA90B");

// Answered by a callback that wants the HTTP answer's status and headers: called once, for
// the final answer (not for redirects), before its data.
struct IHttpNegotiate : IUnknown {
  virtual HRESULT OnResponse(DWORD status_code, LPCWSTR response_headers) = 0;
};
PLAT_INTERFACE_IID(IHttpNegotiate, IUnknown, "79EAC9D2-BAF9-11CE-8C82-00AA004BA90B");

namespace plat::web {

// The cookies of one page, shared by all its downloads.
class CookieJar {
 public:
  CookieJar();
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // The jar's cookies, one per line in the Netscape cookie-file form.
  std::vector<std::string> List() const;
  void* Handle() const;  // the transfer library's share handle

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A transfer thread with the transfer library's handles, made before the downloads that use
// it and kept between them: a control that downloads again and again makes one as it is placed
// on a page, so that none of its downloads waits for the transfer library's one-time set-up
// (made here), for a thread to start or for handles to be set up. One download at a time runs
// on it (BindRequest::slot); a download started while it is busy runs on a thread of its own,
// as one without a slot does. When it goes, the download running on it is aborted and its
// thread joined. One made while a BindDouble is set starts no thread. Not copied. The run of
// bytes that a download's answer filled stays with the slot, emptied, for the next download
// (up to a few MiB): a page that loads again and again receives into memory already there,
// and the end of a download gives no pages back.
class TransferSlot {
 public:
  TransferSlot();
  ~TransferSlot();
  TransferSlot(const TransferSlot&) = delete;
  TransferSlot& operator=(const TransferSlot&) = delete;

  struct State;
  State* GetState() const { return state_.get(); }
  // Held by a download that runs on the slot, which gives the slot its emptied run of bytes as
  // it ends (when the slot is still there).
  std::weak_ptr<State> SharedState() const { return state_; }

 private:
  // Shared with the slot's thread, which holds it until it ends.
  std::shared_ptr<State> state_;
};

struct BindRequest {
  std::u16string url;  // absolute: http, https or file
  DWORD bind_flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION |
                     BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
  // "GET", or "POST" with the body.
  std::string verb = "GET";
  std::string body;
  // Extra request headers, each "Name: value".
  std::vector<std::string> headers;
  std::shared_ptr<CookieJar> cookies;  // none: cookies are neither sent nor kept
  // More bytes than this stop the download with E_OUTOFMEMORY; 0 sets no bound.
  ULONGLONG max_bytes = 0;
  // The answer's bytes stay in one run until the binding has stopped (or the callback stops
  // the keeping), each chunk delivered with BSCF_KEPTDATA where it follows the bytes before
  // it, so that the callback reads the answer where it arrived instead of copying it. The run
  // may move between calls: a callback keeps offsets into it, not pointers. Everything that
  // arrived while the page thread was busy comes as one chunk.
  bool keep_data = false;
  // Time for the whole download; 0 takes the "download_timeout_ms" setting (default
  // 300000). Connecting is bounded by "download_connect_timeout_ms" (default 30000).
  DWORD timeout_ms = 0;
  // The thread the transfer runs on; none: a thread of its own. It must stay until BindToUrl
  // has returned (a download still running on it when it goes is aborted and waited for).
  TransferSlot* slot = nullptr;
};

// Starts a download for the callback on the calling thread, which must have a message loop
// and pump it. Refused at once: E_UNEXPECTED without a loop, E_POINTER without a callback,
// INET_E_UNKNOWN_PROTOCOL for a scheme other than http, https and file, INET_E_INVALID_URL
// for a URL without an origin. Redirects are followed (ten at most, to http and https
// only), each told by OnProgress(BINDSTATUS_REDIRECTING, target); a POST answered by 301,
// 302 or 303 continues as a GET. An HTTP answer of 400 or above stops the download with
// INET_E_RESOURCE_NOT_FOUND (404, 410) or INET_E_DOWNLOAD_FAILURE, without its data.
HRESULT BindToUrl(const BindRequest& request, IBindStatusCallback* callback,
                  IBinding** binding = nullptr);

// The downloads whose binding still lives. A finished download's transfer thread lets go of
// its binding a moment after the stop it posted, so a count of live objects taken just after
// a download may still see it; none are left once this is 0.
size_t LiveDownloads();
// How long a program waits for the downloads still running before it goes on without them
// (plexo-host before it captures a page or reads a value, every program before it exits):
// setting "download_wait_ms", default kDownloadWaitDefaultMs.
constexpr DWORD kDownloadWaitDefaultMs = 60000;
std::chrono::milliseconds DownloadWait();
// Pumps the calling thread's loop until every download has ended (its callback has heard its
// stop) or has run for `bound` since it began; answers the URLs of those still running, each
// past its bound.
std::vector<std::u16string> WaitForDownloads(std::chrono::milliseconds bound);
// What EndDownloads did.
struct DownloadsEnd {
  std::vector<std::u16string> stopped;  // the downloads still running after their bound
  // A transfer thread still ran a moment after the stop: the exit must not take down what it
  // reads (the settings, the journal of inputs), so the process has to end without its
  // destructors.
  bool threads_left = false;
};
// What a program calls before it exits: waits as WaitForDownloads does, aborts the downloads
// still running then, pumps until their transfer threads have let go of them (a few seconds
// at most), and joins the transfer threads that let go of their own binding or slot as they
// ended.
DownloadsEnd EndDownloads(std::chrono::milliseconds bound);

// An in-process stand-in for the network, for fuzz targets that drive a reader through its
// download: while one is set, every request that passes BindToUrl's checks goes to it
// instead of the transfer library or the file system, and it answers the callback as a
// binding would (on the calling thread's loop, in the order above). Set it once, before
// the first download; an empty function restores the real transfer.
using BindDouble = std::function<HRESULT(const BindRequest&, IBindStatusCallback*, IBinding**)>;
void SetBindDouble(BindDouble bind_double);

// The value of the first header of that name in a response head as IHttpNegotiate::OnResponse
// receives it: names compared without regard to ASCII case, blanks around name and value
// and the line's CR removed. nullopt when the head has no such header.
std::optional<std::u16string_view> ResponseHeader(std::u16string_view head,
                                                  std::u16string_view name);

}  // namespace plat::web
