// Downloads over libcurl, which the first network download opens (curl_lib.h); files are read
// here without it. Each binding runs on one worker thread (its own, or that of a transfer
// slot, which keeps its thread and handles from one download to the next) that drives a multi
// handle (so Abort can wake it at once) and posts every notification to the starting thread's
// message loop; the callback is therefore only ever called on that thread.
// Redirects are followed here, one hop at a time, so that each can be reported and its target
// checked.
// The worker appends what it receives to a run of bytes, and the page thread reads the bytes
// where they lie: what arrived while the page thread was busy reaches it in one task (as
// chunks of up to kDeliveryBlock bytes, or as one chunk when the request keeps its data), so a
// fast transfer costs one task per turn of the page thread, not one per piece the transfer
// library hands over. Data that is kept stays in its one run, which moves (grows) only while
// no delivery reads it. Otherwise a delivery takes the run whole and the worker fills a second
// one meanwhile; the run delivered is emptied and filled again, so a long download keeps
// touching the same memory. At most kMaxInFlight bytes wait for the page thread: a transfer
// that outruns the page thread's decoding waits for a delivery (the connection's flow control
// then holds the sender back) instead of gathering the whole answer in memory.
#include "platform/web/url_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sys/message_loop.h"
#include "platform/sys/output_file.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/curl_lib.h"
#include "platform/web/url.h"
#include "support/ascii.h"
#include "support/large_buffer.h"

namespace plat::web {
namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kFileChunk = 65536;
// The most bytes delivered in one chunk of data that is not kept: big enough that a fast
// transfer takes few calls, small enough that each call soon makes room for the transfer.
constexpr size_t kDeliveryBlock = 256 * 1024;
// The most room reserved at once from the length an answer states (a length is only the
// sender's word): past it the run grows as the bytes come.
constexpr size_t kKeptRoomAhead = size_t{64} << 20;
// The largest run a transfer slot keeps for its next download (its capacity): an answer of a
// few thousand rows; the run of a larger one goes as the download ends.
constexpr size_t kSlotRunRoom = size_t{8} << 20;
// The most bytes received and not yet delivered, and how often a transfer waiting for the page
// thread checks that the page thread is still there.
constexpr size_t kMaxInFlight = 8 * 1024 * 1024;
// What the transfer reads from the connection at once: a large answer then takes a sixteenth
// of the reads and write calls the library's 16 KiB would take.
constexpr size_t kReceiveBuffer = 256 * 1024;
constexpr auto kDrainProbe = std::chrono::milliseconds(100);

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DWORD SettingMs(std::string_view name, DWORD fallback) {
  std::string text = settings::Get(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 10);
  return end && *end == 0 && value > 0 ? static_cast<DWORD>(value) : fallback;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HRESULT FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return S_OK;
    case CURLE_OPERATION_TIMEDOUT:
      return INET_E_CONNECTION_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
      return INET_E_CANNOT_CONNECT;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT:
      return INET_E_INVALID_URL;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return INET_E_SECURITY_PROBLEM;
    default:
      return INET_E_DOWNLOAD_FAILURE;
  }
}

std::atomic<size_t> g_live_bindings{0};
// Transfers handed to a thread whose thread has not yet let go of them.
std::atomic<size_t> g_running_transfers{0};
// How long the transfers still running once a program's wait is over get to end after they
// are stopped: a stopped transfer wakes at once, so only one stuck in a call that cannot be
// woken takes this long.
constexpr auto kStopBound = std::chrono::seconds(5);

// The downloads whose callback has not yet heard their stop, each with its URL and when it
// began: what a program waits for before it captures a page or exits, and stops after its
// bound. A binding is listed from its start until its stop has been told (or can no longer be,
// its page thread gone) or it goes; it is alive while listed, so that it may be aborted under
// the list's lock.
struct RunningList {
  struct Entry {
    IBinding* binding;
    std::u16string url;
    std::chrono::steady_clock::time_point began;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
};
RunningList& TheRunningList() {
  static RunningList* list = new RunningList;  // never destroyed: threads may use it at exit
  return *list;
}

void ListRunning(IBinding* binding, const std::u16string& url) {
  RunningList& list = TheRunningList();
  std::lock_guard lock(list.mutex);
  list.entries.push_back({binding, url, std::chrono::steady_clock::now()});
}

void UnlistRunning(IBinding* binding) {
  RunningList& list = TheRunningList();
  std::lock_guard lock(list.mutex);
  std::erase_if(list.entries,
                [binding](const RunningList::Entry& e) { return e.binding == binding; });
}

// Threads that let go of their own binding or slot as they ended cannot join themselves: each
// is kept here until another thread joins it, so that a program can wait for every transfer
// thread to be gone before it exits. Made once and never destroyed: a joinable thread must not
// be destroyed by the exit.
struct EndedThreads {
  std::mutex mutex;
  std::vector<std::thread> threads;
};
EndedThreads& TheEndedThreads() {
  static EndedThreads* ended = new EndedThreads;
  return *ended;
}

// Keeps the calling thread's own handle; the threads kept before it, which have ended or are
// about to, are joined on the way so the list stays short in a long-running process.
void KeepEndedThread(std::thread self) {
  std::vector<std::thread> earlier;
  {
    EndedThreads& ended = TheEndedThreads();
    std::lock_guard lock(ended.mutex);
    earlier.swap(ended.threads);
    ended.threads.push_back(std::move(self));
  }
  for (std::thread& thread : earlier) thread.join();
}

BindDouble& TheBindDouble() {
  static BindDouble bind_double;
  return bind_double;
}

// The transfer library takes a receive buffer of kReceiveBuffer bytes for every download, from
// the allocator of the thread that runs it. A block that large comes from fresh pages until
// the allocator has had one back (then it serves such blocks from the thread's own heap), and
// fresh pages fault one at a time as the first answer is read into them. A slot's thread that
// has no transfer yet takes and gives back such a block, then touches one in its heap, so that
// its first download reads into pages already there, as every later one does. This only fills
// idle time: a transfer handed over (`wanted`) goes first, since faulting the pages ahead of it
// would only delay it by as many faults as its reads take.
void WarmReceiveBuffer(const std::atomic<bool>& wanted) {
  constexpr size_t kSize = kReceiveBuffer + 64 * 1024;  // the buffer and what comes before it
  constexpr size_t kPage = 4096;
  if (wanted.load(std::memory_order_relaxed)) return;
  // Through a volatile pointer, so that the compiler keeps the pair.
  void* volatile first = std::malloc(kSize);
  std::free(first);
  auto* block = static_cast<volatile char*>(std::malloc(kSize));
  if (!block) return;
  for (size_t at = 0; at < kSize && !wanted.load(std::memory_order_relaxed); at += kPage)
    block[at] = 0;
  std::free(const_cast<char*>(block));
}

}  // namespace

// A transfer slot's thread: it runs one transfer at a time with the slot's handles until the
// slot goes. The slot makes the first handles before it starts the thread, so that a transfer
// handed over at once does not wait for the new thread to make them.
struct TransferSlot::State {
  ~State() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
  }

  using Job = std::function<void(CURL* easy, CURLM* multi)>;

  // Hands a transfer to the thread: false when it is busy, going or was never started.
  bool Take(Job run, IBinding* binding) {
    {
      std::lock_guard lock(mutex);
      if (!started || busy || quit) return false;
      busy = true;
      job = std::move(run);
      running = binding;
    }
    handed.store(true, std::memory_order_relaxed);
    wake.notify_all();
    return true;
  }

  void Loop() {
    WarmReceiveBuffer(handed);
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return quit || job; });
      if (!job) break;
      Job run = std::move(job);
      job = nullptr;
      lock.unlock();
      run(easy && multi ? easy : nullptr, easy && multi ? multi : nullptr);
      // The binding is let go of here, outside the lock: it may be its last reference.
      run = nullptr;
      // The next transfer gets a fresh handle, made now, so that nothing of this one (its
      // options, its cookie settings, the page's cookie jar) carries over to it; the multi
      // handle and the connections it keeps stay.
      if (easy) curl_easy_cleanup(easy);
      easy = curl_easy_init();
      CComPtr<IBinding> done;
      lock.lock();
      done = std::move(running);
      busy = false;
      lock.unlock();
      done.Release();
      --g_running_transfers;
      lock.lock();
    }
  }

  // The emptied run that a download ended with, for the next download on the slot (null for
  // none).
  std::unique_ptr<support::LargeBytes> TakeRun() {
    std::lock_guard lock(mutex);
    return std::move(kept_run);
  }
  // Keeps the run of a download that has ended, emptied, unless it is too large or the run
  // kept already is as large; what is not kept (that run, or the smaller one kept before) is
  // left to the caller's pointer.
  void KeepRun(std::unique_ptr<support::LargeBytes>& run) {
    if (!run || run->capacity() == 0 || run->capacity() > kSlotRunRoom) return;
    run->clear();
    std::lock_guard lock(mutex);
    if (!kept_run || kept_run->capacity() < run->capacity()) std::swap(kept_run, run);
  }

  CURL* easy = nullptr;  // the slot's thread's own once it has started
  CURLM* multi = nullptr;
  std::unique_ptr<support::LargeBytes> kept_run;  // under mutex
  std::mutex mutex;
  std::condition_variable wake;
  Job job;
  CComPtr<IBinding> running;  // the binding whose transfer runs, to abort when the slot goes
  bool started = false;
  bool busy = false;
  bool quit = false;
  std::atomic<bool> handed{false};  // a transfer has been handed over: the warm-up gives way
  std::thread thread;
};

TransferSlot::TransferSlot() : state_(std::make_shared<State>()) {
  // The stand-in for the network answers every request itself: no thread would be used.
  if (TheBindDouble()) return;
  GlobalInit();
  state_->easy = curl_easy_init();
  state_->multi = curl_multi_init();
  try {
    state_->thread = std::thread([state = state_] { state->Loop(); });
    state_->started = true;
  } catch (const std::system_error&) {
    // Without the thread every download runs on a thread of its own.
  }
}

TransferSlot::~TransferSlot() {
  CComPtr<IBinding> running;
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    running = state_->running;
  }
  state_->wake.notify_all();
  if (running) running->Abort();
  if (state_->thread.joinable()) {
    // A slot let go of by its own thread (a transfer's last reference) cannot wait for that
    // thread: it ends on its own, seeing the quit, with the state it shares, and is joined
    // later by another thread (EndDownloads).
    if (state_->thread.get_id() == std::this_thread::get_id())
      KeepEndedThread(std::move(state_->thread));
    else
      state_->thread.join();
  }
}

namespace {

// Counts the live bindings. A base before the object's own, so that a binding leaves the count
// only once it and everything it held are gone, the live objects' count included.
struct BindingCount {
  BindingCount() { ++g_live_bindings; }
  ~BindingCount() { --g_live_bindings; }
};

class Binding : private BindingCount, public ComObject<IBinding, IBindingKeptData> {
 public:
  Binding(BindRequest request, IBindStatusCallback* callback, MessageLoop* loop)
      : request_(std::move(request)), callback_(callback), poster_(loop->GetPoster()) {}

  // The transfer runs on the request's slot when it is free, else on a thread of its own.
  void Begin() {
    CComPtr<Binding> self(this);
    ListRunning(this, request_.url);
    ++g_running_transfers;
    if (TransferSlot* slot = request_.slot) {
      slot_ = slot->SharedState();
      if (slot->GetState()->Take([self](CURL* easy, CURLM* multi) { self->Run(easy, multi); },
                                 this)) {
        return;
      }
      slot_.reset();
    }
    // The thread lets go of the binding before it counts its transfer ended.
    worker_ = std::thread([self]() mutable {
      self->Run(nullptr, nullptr);
      self.Release();
      --g_running_transfers;
    });
  }

  HRESULT Abort() override {
    if (aborted_.exchange(true) || stop_delivered_) return S_FALSE;
    {
      std::lock_guard lock(pending_mutex_);  // a transfer waiting for a delivery wakes
    }
    drained_.notify_all();
    std::lock_guard lock(multi_mutex_);
    if (multi_) curl_multi_wakeup(multi_);
    return S_OK;
  }

  // The bytes delivered so far go at once, not with the binding: a callback that stops the
  // keeping has taken what it still needs of them. Bytes received after them move to a run of
  // their own, unless a delivery that pumped this call still reads the run (then it goes when
  // it has been delivered, as the runs of data that is not kept do).
  HRESULT StopKeeping() override {
    std::unique_ptr<support::LargeBytes> delivered;
    {
      std::lock_guard lock(pending_mutex_);
      if (!keeping_) return S_OK;
      keeping_ = false;
      if (readers_ > 1 || run_taken_ == 0) return S_OK;
      auto rest = std::make_unique<support::LargeBytes>();
      const size_t after = run_->size() - run_taken_;
      if (after > 0 && !rest->Append(run_->data() + run_taken_, after)) return S_OK;
      delivered = std::exchange(run_, std::move(rest));
      run_taken_ = 0;
    }
    return S_OK;
  }

 protected:
  // The worker posted the stop as its last act, so the page thread does not wait for it to
  // end: whichever thread lets go of the binding last joins it or lets it go.
  ~Binding() override {
    UnlistRunning(this);
    if (worker_.joinable()) {
      if (worker_.get_id() == std::this_thread::get_id())
        KeepEndedThread(std::move(worker_));  // the worker let go of the last reference
      else
        worker_.join();
    }
  }

 private:
  // Worker side --------------------------------------------------------------------------

  // A page thread that has gone away hears nothing more: the transfer then ends.
  void Post(std::function<void(Binding&)> step) {
    CComPtr<Binding> self(this);
    if (!poster_.Post([self, step = std::move(step)] { step(*self); })) {
      aborted_ = true;
      loop_gone_ = true;
    }
  }

  // `easy` and `multi`: the slot's handles, kept between transfers; null: made here.
  void Run(CURL* easy, CURLM* multi) {
    Post([](Binding& b) { b.DeliverStart(); });
    TakeSlotRun();
    std::u16string text;
    HRESULT hr = FileUrlPath(request_.url) ? RunFile(&text) : RunHttp(&text, easy, multi);
    if (SUCCEEDED(hr)) {
      DWORD flags = BSCF_LASTDATANOTIFICATION | (chunks_ == 0 ? BSCF_FIRSTDATANOTIFICATION : 0);
      DWORD total = static_cast<DWORD>(received_);
      Post([flags, total](Binding& b) { b.DeliverLast(flags, total); });
    }
    Post([hr, text](Binding& b) { b.DeliverStop(hr, text); });
    // With the page thread gone nothing will deliver the stop: let go of the callback here,
    // which may hold this binding in turn.
    if (loop_gone_) {
      UnlistRunning(this);
      callback_.Release();
    }
  }

  // Adds one chunk to the run waiting for the page thread, and posts its delivery unless one
  // is already on the way (that one takes this chunk too); false stops the transfer (aborted,
  // over the size bound or out of memory). Waits while kMaxInFlight bytes are not yet
  // delivered, and while the run would have to move under a delivery that reads it.
  bool Chunk(const char* data, size_t size) {
    if (aborted_) return false;
    if (size == 0) return true;
    if (request_.max_bytes && received_ + size > request_.max_bytes) {
      too_large_ = true;
      return false;
    }
    received_ += size;
    ++chunks_;
    bool post = false;
    {
      std::unique_lock lock(pending_mutex_);
      for (;;) {
        if (aborted_) return false;
        // A run of unknown length starts with room for one read of the transfer.
        if (readers_ == 0 && run_->capacity() == 0) run_->Reserve(std::max(size, kReceiveBuffer));
        const bool room = in_flight_ == 0 || in_flight_ + size <= kMaxInFlight;
        const bool still = readers_ == 0 || run_->size() + size <= run_->capacity();
        if (room && still) break;
        if (drained_.wait_for(lock, kDrainProbe) == std::cv_status::timeout) {
          lock.unlock();
          Post([](Binding&) {});  // a page thread that has gone away drains nothing
          lock.lock();
        }
      }
      if (!run_->Append(data, size)) {
        out_of_memory_ = true;
        return false;
      }
      in_flight_ += size;
      pending_max_ = static_cast<ULONG>(content_length_ > 0 ? content_length_ : 0);
      post = !delivery_posted_;
      delivery_posted_ = true;
    }
    if (post) Post([](Binding& b) { b.DeliverPending(); });
    return true;
  }

  // A download on a slot receives into the run the slot kept from the one before it.
  void TakeSlotRun() {
    const std::shared_ptr<TransferSlot::State> slot = slot_.lock();
    std::unique_ptr<support::LargeBytes> kept = slot ? slot->TakeRun() : nullptr;
    if (!kept) return;
    std::lock_guard lock(pending_mutex_);
    if (run_->capacity() == 0 && readers_ == 0) std::swap(run_, kept);
  }

  // Room for the answer of the length stated: all of it when the data is kept (up to
  // kKeptRoomAhead), else what may wait for the page thread.
  void ReserveRun(long long length) {
    if (length <= 0) return;
    uint64_t room = static_cast<uint64_t>(length);
    if (request_.max_bytes) room = std::min<uint64_t>(room, request_.max_bytes);
    std::lock_guard lock(pending_mutex_);
    room = std::min<uint64_t>(room, keeping_ ? kKeptRoomAhead : kMaxInFlight + kReceiveBuffer);
    // Without the room the bytes still arrive, by growing the run.
    if (readers_ == 0) run_->Reserve(run_->size() + static_cast<size_t>(room));
  }

  HRESULT RunFile(std::u16string* text) {
    auto path = FileUrlPath(request_.url);
    // Non-blocking, so that a named pipe cannot hold the worker; regular files read as usual.
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      const int error = errno;
      *text = u"cannot open " + utf8::ToUtf16(*path) + u": " +
              utf8::ToUtf16(std::generic_category().message(error));
      return INET_E_RESOURCE_NOT_FOUND;
    }
    struct stat info {};
    HRESULT hr = S_OK;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      *text = u"not a file: " + utf8::ToUtf16(*path);
      hr = INET_E_RESOURCE_NOT_FOUND;
    }
    plat::NoteInputFile(fd);
    content_length_ = info.st_size;
    if (SUCCEEDED(hr)) ReserveRun(content_length_);
    std::string buffer(kFileChunk, '\0');
    while (SUCCEEDED(hr)) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) {
        hr = INET_E_DOWNLOAD_FAILURE;
        *text = u"read error";
      } else if (n == 0) {
        break;
      } else if (!Chunk(buffer.data(), static_cast<size_t>(n))) {
        hr = too_large_ || out_of_memory_ ? E_OUTOFMEMORY : E_ABORT;
      }
    }
    ::close(fd);
    if (too_large_) *text = u"download larger than the allowed size";
    if (out_of_memory_) *text = u"out of memory for the download";
    return hr;
  }

  static size_t OnCurlWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Binding*>(user);
    size_t n = size * count;
    if (self->discard_body_) return n;
    return self->Chunk(data, n) ? n : 0;
  }

  static size_t OnCurlHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Binding*>(user);
    size_t n = size * count;
    std::string line(data, n);
    if (line != "\r\n" && line != "\n") {
      self->headers_ += line;
      return n;
    }
    long status = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
      self->headers_.clear();
      return n;
    }
    self->discard_body_ = IsRedirect(status) || status >= 400;
    if (!self->discard_body_) {
      curl_off_t length = -1;
      curl_easy_getinfo(self->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      self->content_length_ = length;
      self->ReserveRun(length);
      std::u16string headers = utf8::ToUtf16(self->headers_);
      DWORD code = static_cast<DWORD>(status);
      self->Post([code, headers](Binding& b) { b.DeliverResponse(code, headers); });
    }
    self->headers_.clear();
    return n;
  }

  HRESULT RunHttp(std::u16string* text, CURL* kept_easy, CURLM* kept_multi) {
    std::string url = utf8::FromUtf16(request_.url);
    const bool kept = kept_easy && kept_multi;
    easy_ = kept ? kept_easy : curl_easy_init();
    CURLM* multi = kept ? kept_multi : curl_multi_init();
    if (!easy_ || !multi) {
      if (easy_) curl_easy_cleanup(easy_);
      if (multi) curl_multi_cleanup(multi);
      easy_ = nullptr;
      // Without the library no handle can be made: the download fails with its cause.
      std::string why = CurlLoadError();
      if (why.empty()) return E_OUTOFMEMORY;
      *text = utf8::ToUtf16(why);
      return INET_E_DOWNLOAD_FAILURE;
    }
    {
      std::lock_guard lock(multi_mutex_);
      multi_ = multi;
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& h : request_.headers) headers = web::curl_slist_append(headers, h.c_str());
    if (request_.bind_flags & BINDF_PRAGMA_NO_CACHE) {
      headers = web::curl_slist_append(headers, "Pragma: no-cache");
      headers = web::curl_slist_append(headers, "Cache-Control: no-cache");
    }
    headers = web::curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // The machine's own addresses are never reached through a proxy.
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBuffer));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &OnCurlWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &OnCurlHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
    // An answer that announces more than the bound is refused at its head.
    if (request_.max_bytes)
      curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(request_.max_bytes));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(SettingMs("download_connect_timeout_ms", 30000)));
    DWORD timeout =
        request_.timeout_ms ? request_.timeout_ms : SettingMs("download_timeout_ms", 300000);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    if (request_.cookies) {
      curl_easy_setopt(easy_, CURLOPT_SHARE, request_.cookies->Handle());
      curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
    }
    if (request_.verb == "POST") {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.body.size()));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request_.body.c_str());
    } else if (request_.verb != "GET") {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request_.verb.c_str());
    }

    HRESULT hr = S_OK;
    for (int hop = 0;; ++hop) {
      curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
      discard_body_ = false;
      headers_.clear();
      error[0] = 0;
      CURLcode code = Perform(multi);
      if (aborted_) {
        hr = E_ABORT;
        break;
      }
      if (out_of_memory_) {
        hr = E_OUTOFMEMORY;
        *text = u"out of memory for the download";
        break;
      }
      if (too_large_ || code == CURLE_FILESIZE_EXCEEDED) {
        too_large_ = true;
        hr = E_OUTOFMEMORY;
        *text = u"download larger than the allowed size";
        break;
      }
      if (code != CURLE_OK) {
        hr = FromCurl(code);
        *text = utf8::ToUtf16(error[0] ? error : web::curl_easy_strerror(code));
        break;
      }
      long status = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      if (IsRedirect(status)) {
        char* target = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &target);
        std::u16string next = target ? utf8::ToUtf16(target) : std::u16string();
        auto origin = GetUrlOrigin(next);
        if (!target || hop >= kMaxRedirects || !origin ||
            (origin->scheme != u"http" && origin->scheme != u"https")) {
          hr = INET_E_REDIRECT_FAILED;
          *text = next.empty() ? u"redirect without a target" : u"redirect refused: " + next;
          break;
        }
        Post([next](Binding& b) { b.DeliverProgress(0, 0, BINDSTATUS_REDIRECTING, next); });
        url = target;
        if (request_.verb == "POST" && status <= 303) curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        continue;
      }
      if (status >= 400) {
        hr = status == 404 || status == 410 ? INET_E_RESOURCE_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
        *text = u"HTTP " + utf8::ToUtf16(std::to_string(status));
      }
      break;
    }
    {
      std::lock_guard lock(multi_mutex_);
      multi_ = nullptr;
    }
    // The slot's handles are its own to clean up.
    if (!kept) {
      curl_multi_cleanup(multi);
      curl_easy_cleanup(easy_);
    }
    easy_ = nullptr;
    web::curl_slist_free_all(headers);
    return hr;
  }

  CURLcode Perform(CURLM* multi) {
    curl_multi_add_handle(multi, easy_);
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done && !aborted_) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          done = true;
        }
      }
      if (!done) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, easy_);
    return result;
  }

  // Page-thread side -----------------------------------------------------------------------

  bool Delivering() const { return !aborted_ && !stop_delivered_; }

  void DeliverStart() {
    if (!Delivering()) return;
    if (FAILED(callback_->OnStartBinding(0, this))) Abort();
  }

  void DeliverProgress(ULONGLONG progress, ULONG max, ULONG status, const std::u16string& text) {
    if (!Delivering()) return;
    callback_->OnProgress(static_cast<ULONG>(progress), max, status,
                          text.empty() ? nullptr : text.c_str());
  }

  void DeliverResponse(DWORD status, const std::u16string& headers) {
    if (!Delivering()) return;
    if (auto negotiate = ComQuery<IHttpNegotiate>(callback_))
      negotiate->OnResponse(status, headers.c_str());
  }

  // Everything received since the last delivery, read where it lies: kept data in its run,
  // as one chunk; else in the run taken whole from the worker, chunk by chunk, each making
  // room for the transfer as it is delivered.
  void DeliverPending() {
    const uint8_t* base = nullptr;
    size_t from = 0, to = 0;
    ULONG max = 0;
    bool kept = false;
    std::unique_ptr<support::LargeBytes> taken;
    {
      std::lock_guard lock(pending_mutex_);
      kept = keeping_;
      from = run_taken_;
      to = run_->size();
      if (kept) {
        ++readers_;  // the run stays where it is until this delivery ends
        base = run_->data();
        run_taken_ = to;
      } else if (from < to) {
        taken = std::move(run_);
        run_ = spare_ ? std::move(spare_) : std::make_unique<support::LargeBytes>();
        base = taken->data();
        run_taken_ = 0;
      }
      max = pending_max_;
      delivery_posted_ = false;
    }
    for (size_t at = from; at < to;) {
      const size_t n = kept ? to - at : std::min(kDeliveryBlock, to - at);
      delivered_ += n;
      DWORD flags =
          delivered_ == n ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
      if (kept) flags |= BSCF_KEPTDATA;
      DeliverProgress(delivered_, max, BINDSTATUS_DOWNLOADINGDATA, request_.url);
      DeliverData(flags, static_cast<DWORD>(delivered_), base + at, n);
      at += n;
      {
        std::lock_guard lock(pending_mutex_);
        in_flight_ -= n;
      }
      drained_.notify_all();
    }
    {
      std::lock_guard lock(pending_mutex_);
      if (kept) --readers_;
      // The run delivered is filled again by the worker, unless the transfer stopped meanwhile.
      if (taken && !spare_ && !stop_delivered_) {
        taken->clear();
        spare_ = std::move(taken);
      }
    }
    drained_.notify_all();
  }

  // The last, empty chunk: with kept data it lies at the end of the run, which no longer
  // changes (the transfer has ended).
  void DeliverLast(DWORD flags, DWORD total) {
    DeliverProgress(total, total, BINDSTATUS_ENDDOWNLOADDATA, {});
    const uint8_t* end = nullptr;
    {
      std::lock_guard lock(pending_mutex_);
      if (keeping_ && run_->size() == total) {
        end = run_->data() + run_->size();
        flags |= BSCF_KEPTDATA;
      }
    }
    DeliverData(flags, total, end, 0);
  }

  void DeliverData(DWORD flags, DWORD total, const uint8_t* bytes, size_t size) {
    if (!Delivering()) return;
    static constexpr BYTE kNone = 0;
    HRESULT hr =
        callback_->OnDataAvailable(flags, total, bytes ? bytes : &kNone, static_cast<DWORD>(size));
    if (flags & BSCF_LASTDATANOTIFICATION) last_delivered_ = true;
    if (FAILED(hr)) Abort();
  }

  void DeliverStop(HRESULT hr, const std::u16string& text) {
    if (stop_delivered_) return;
    if (aborted_ && !last_delivered_) hr = E_ABORT;
    stop_delivered_ = true;
    {
      // Bytes that are not kept have all been handed over by now: their room goes before the
      // stop report, which may run long (the browser makes the whole page there).
      std::lock_guard lock(pending_mutex_);
      spare_.reset();
      if (!keeping_ && readers_ == 0) {
        run_->Release();
        run_taken_ = 0;
      }
    }
    CComPtr<IBindStatusCallback> callback = std::move(callback_);
    callback->OnStopBinding(hr, text.empty() ? nullptr : text.c_str());
    // The page has heard the end, and done what it does with it.
    UnlistRunning(this);
    // The transfer has ended and the callback has read what it kept: the run goes now (to the
    // slot, for its next download, when it is kept there), unless a delivery that pumped this
    // stop still reads it (then it goes with the binding).
    std::unique_ptr<support::LargeBytes> ended;
    {
      std::lock_guard lock(pending_mutex_);
      if (readers_ == 0) {
        ended = std::exchange(run_, std::make_unique<support::LargeBytes>());
        run_taken_ = 0;
      }
      spare_.reset();
    }
    if (const std::shared_ptr<TransferSlot::State> slot = slot_.lock()) slot->KeepRun(ended);
  }

  const BindRequest request_;
  // The slot the transfer runs on, set before it starts there; none for a thread of its own.
  std::weak_ptr<TransferSlot::State> slot_;
  CComPtr<IBindStatusCallback> callback_;
  const MessageLoop::Poster poster_;
  std::thread worker_;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> stop_delivered_{false};
  bool last_delivered_ = false;  // page thread
  ULONGLONG delivered_ = 0;      // page thread: bytes handed to the callback so far
  // The bytes received (those in front of run_taken_ taken by a delivery), an emptied run to
  // fill next, the deliveries reading the run now, whether delivered bytes are kept, the bytes
  // received and not yet delivered, and the length the answer stated.
  std::mutex pending_mutex_;
  std::condition_variable drained_;  // a delivery has ended, or the binding is aborted
  std::unique_ptr<support::LargeBytes> run_ = std::make_unique<support::LargeBytes>();
  std::unique_ptr<support::LargeBytes> spare_;
  size_t run_taken_ = 0;
  int readers_ = 0;
  bool keeping_ = request_.keep_data;
  size_t in_flight_ = 0;
  ULONG pending_max_ = 0;
  bool delivery_posted_ = false;
  bool loop_gone_ = false;  // worker thread
  std::mutex multi_mutex_;
  CURLM* multi_ = nullptr;
  // Worker thread only.
  CURL* easy_ = nullptr;
  std::string headers_;
  bool discard_body_ = false;
  bool too_large_ = false;
  bool out_of_memory_ = false;
  ULONGLONG received_ = 0;
  size_t chunks_ = 0;
  long long content_length_ = -1;
};

}  // namespace

// The share handle is made by the first download that sends or keeps the jar's cookies: a
// page whose downloads are all files never opens the transfer library for it.
struct CookieJar::State {
  CURLSH* Make() {
    std::call_once(made, [this] {
      GlobalInit();
      CURLSH* made_share = curl_share_init();
      if (!made_share) return;
      curl_share_setopt(made_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(made_share, CURLSHOPT_USERDATA, this);
      curl_share_setopt(
          made_share, CURLSHOPT_LOCKFUNC,
          +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
            static_cast<State*>(user)->locks[data].lock();
          });
      curl_share_setopt(
          made_share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
            static_cast<State*>(user)->locks[data].unlock();
          });
      share.store(made_share, std::memory_order_release);
    });
    return share.load(std::memory_order_acquire);
  }

  std::once_flag made;
  std::atomic<CURLSH*> share{nullptr};  // set once made and set up
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

CookieJar::CookieJar() : state_(std::make_unique<State>()) {}

CookieJar::~CookieJar() {
  if (CURLSH* share = state_->share.load()) curl_share_cleanup(share);
}

void* CookieJar::Handle() const { return state_->Make(); }

std::vector<std::string> CookieJar::List() const {
  std::vector<std::string> out;
  // A jar no download has used holds no cookies.
  CURLSH* share = state_->share.load(std::memory_order_acquire);
  if (!share) return out;
  CURL* easy = curl_easy_init();
  if (!easy) return out;
  curl_easy_setopt(easy, CURLOPT_SHARE, share);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_slist* list = nullptr;
  curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
  for (curl_slist* item = list; item; item = item->next) out.emplace_back(item->data);
  web::curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return out;
}

std::optional<std::u16string_view> ResponseHeader(std::u16string_view head,
                                                  std::u16string_view name) {
  auto trim = [](std::u16string_view text) {
    while (!text.empty() && support::IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (support::IsBlank(text.back()) || text.back() == u'\r'))
      text.remove_suffix(1);
    return text;
  };
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find(u'\n', at);
    if (end == std::u16string_view::npos) end = head.size();
    const std::u16string_view line = head.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos) continue;
    if (support::EqualNoCaseAscii(trim(line.substr(0, colon)), name))
      return trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

void SetBindDouble(BindDouble bind_double) { TheBindDouble() = std::move(bind_double); }

size_t LiveDownloads() { return g_live_bindings.load(); }

std::chrono::milliseconds DownloadWait() {
  return std::chrono::milliseconds(SettingMs("download_wait_ms", kDownloadWaitDefaultMs));
}

std::vector<std::u16string> WaitForDownloads(std::chrono::milliseconds bound) {
  RunningList& list = TheRunningList();
  // The latest end of a bound among the downloads still within theirs; none when every
  // download listed has run past its bound (or none is listed).
  auto within = [&](std::chrono::steady_clock::time_point now) {
    std::optional<std::chrono::steady_clock::time_point> latest;
    std::lock_guard lock(list.mutex);
    for (const RunningList::Entry& e : list.entries) {
      if (now < e.began + bound)
        latest = std::max(latest.value_or(e.began + bound), e.began + bound);
    }
    return latest;
  };
  MessageLoop* loop = MessageLoop::Current();
  while (loop) {
    const auto now = std::chrono::steady_clock::now();
    const auto latest = within(now);
    if (!latest) break;
    loop->PumpUntil([&] { return !within(std::chrono::steady_clock::now()); },
                    std::chrono::ceil<std::chrono::milliseconds>(*latest - now));
  }
  std::vector<std::u16string> late;
  std::lock_guard lock(list.mutex);
  for (const RunningList::Entry& e : list.entries) late.push_back(e.url);
  return late;
}

DownloadsEnd EndDownloads(std::chrono::milliseconds bound) {
  DownloadsEnd end;
  end.stopped = WaitForDownloads(bound);
  if (!end.stopped.empty()) {
    RunningList& list = TheRunningList();
    std::lock_guard lock(list.mutex);
    for (const RunningList::Entry& e : list.entries) e.binding->Abort();
  }
  // Every transfer has ended or been stopped: its thread lets go of it at once.
  auto ended = [] { return g_running_transfers.load() == 0; };
  if (MessageLoop* loop = MessageLoop::Current()) {
    loop->PumpUntil(ended, kStopBound);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    while (!ended() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<std::thread> threads;
  {
    EndedThreads& kept = TheEndedThreads();
    std::lock_guard lock(kept.mutex);
    threads.swap(kept.threads);
  }
  for (std::thread& thread : threads) thread.join();
  end.threads_left = !ended();
  return end;
}

HRESULT BindToUrl(const BindRequest& request, IBindStatusCallback* callback, IBinding** binding) {
  if (binding) *binding = nullptr;
  if (!callback) return E_POINTER;
  MessageLoop* loop = MessageLoop::Current();
  if (!loop) return E_UNEXPECTED;
  auto origin = GetUrlOrigin(request.url);
  if (!origin) return INET_E_INVALID_URL;
  if (origin->scheme == u"file") {
    if (!FileUrlPath(request.url)) return INET_E_INVALID_URL;
  } else if (origin->scheme != u"http" && origin->scheme != u"https") {
    return INET_E_UNKNOWN_PROTOCOL;
  }
  if (const BindDouble& stand_in = TheBindDouble()) return stand_in(request, callback, binding);
  // A file is read here: only a network download needs the transfer library.
  if (origin->scheme != u"file") GlobalInit();
  CComPtr<Binding> object = MakeComObject<Binding>(request, callback, loop);
  object->Begin();
  if (binding) *binding = CComPtr<IBinding>(object).Detach();
  return S_OK;
}

}  // namespace plat::web
