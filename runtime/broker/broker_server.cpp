// The local broker's server (see broker_server.h): the accept thread reads requests of all
// open connections with one poll, the workers answer them. Threads share the server's
// settings through a reference-counted context, so that a stop never frees what a running
// connection still reads.
#include "runtime/broker/broker_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/sys/settings.h"
#include "runtime/convert/plexo_converter.h"
#include "support/ascii.h"

namespace {

// The accept thread looks at the running flag at least this often.
constexpr int kAcceptPollMs = 200;
// How much one read of a request takes.
constexpr size_t kReadBlock = 8192;
// Connections taken from the backlog in one turn.
constexpr int kAcceptBurst = 256;

int64_t SettingNumber(std::string_view name, int64_t fallback) {
  std::string text = plat::settings::Get(name);
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  return (text.empty() || !end || *end != '\0' || v <= 0) ? fallback : v;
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

std::vector<std::string> ForwardOrigins() {
  std::vector<std::string> out;
  std::string text = plat::settings::Get("broker_forward_origins");
  for (char& c : text) c = (c == ',' || c == '\t') ? ' ' : support::Fold(c);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    std::string item = text.substr(pos, end == std::string::npos ? end : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (item.empty()) continue;
    if (item.starts_with("http://")) item.erase(0, 7);
    while (!item.empty() && item.back() == '/') item.pop_back();
    if (item.find(':') == std::string::npos) item += ":80";
    out.push_back(item);
  }
  return out;
}

}  // namespace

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

size_t CBrokerServer::ConnectionCount() const { return open_.load(); }

size_t CBrokerServer::KeptPages() const {
  std::lock_guard hold(mutex_);
  return context_ ? context_->pages.Count() : 0;
}

size_t CBrokerServer::RecordingBytes() const {
  std::lock_guard hold(mutex_);
  return context_ ? context_->pages.RecordingBytes() : 0;
}

void CBrokerServer::SetLogSink(BrokerLogSink sink) {
  std::lock_guard hold(mutex_);
  log_ = std::move(sink);
}

int CBrokerServer::Start(const BrokerStartSettings& settings) {
  std::lock_guard hold(mutex_);
  if (listen_socket_ || accept_thread_.joinable()) return kBrokerStarted;
  support::UniqueFd s(OpenListenSocket(BrokerPort(), BrokerListenAddress()));
  if (!s) return kBrokerListenFailed;
  port_ = LocalPortOf(s.Get());
  if (port_ != BrokerPort()) SetBrokerPort(port_);

  auto context = std::make_shared<CBrokerContext>();
  context->settings = settings;
  context->log = log_;
  context->request_timeout = HttpTimeout{SettingNumber("broker_request_timeout_ms", 5000)};
  context->forward_origins = ForwardOrigins();
  context->min_send_rate = SettingNumber("broker_min_send_rate", kBrokerDefaultMinSendRate);
  context->send_window = std::chrono::milliseconds{std::min(
      SettingNumber("broker_send_window_ms", kBrokerDefaultSendWindowMs), kBrokerSendWindowMaxMs)};
  context->backlog_max = static_cast<size_t>(SettingNumber("broker_backlog_bytes", kBacklogMax));
  context->wait_for_browser = [this](CBrokerConnection* c) { return WaitForBrowser(c); };
  context->address.port = port_;
  for (std::string name : {BrokerHostText(), std::string("127.0.0.1"), std::string("localhost"),
                           BrokerListenAddress()}) {
    for (char& ch : name) ch = support::Fold(ch);
    context->address.names.push_back(name);
  }
  if (std::string root = plat::settings::Get("broker_root"); !root.empty()) {
    if (support::UniqueMalloc<char> real(realpath(root.c_str(), nullptr)); real)
      context->root = real.get();
  }
  max_connections_ =
      static_cast<size_t>(SettingNumber("broker_max_connections", kBrokerDefaultMaxConnections));
  const int workers = static_cast<int>(
      std::min<int64_t>(SettingNumber("broker_workers", kBrokerDefaultWorkers), 1024));
  sender_wake_ = support::UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!sender_wake_) return kBrokerListenFailed;
  {
    std::lock_guard sender_hold(sender_mutex_);
    stop_sender_ = false;
  }
  running_ = true;
  try {
    sender_thread_ = std::thread(&CBrokerServer::SenderLoop, this);
    {
      std::lock_guard queue_hold(queue_mutex_);
      stop_workers_ = false;
      worker_count_ = static_cast<size_t>(workers);
      free_slots_ = worker_count_;
      for (int i = 0; i < workers; ++i) {
        const uint64_t id = next_thread_++;
        threads_.emplace(id, std::thread(&CBrokerServer::WorkerLoop, this, id));
      }
    }
    accept_thread_ = std::thread(&CBrokerServer::AcceptLoop, this, s.Get(), context);
  } catch (const std::exception&) {
    running_ = false;
    StopWorkers();
    StopSender(std::move(sender_thread_));
    return kBrokerListenFailed;
  }
  context_ = context;
  listen_socket_ = std::move(s);
  return kBrokerStarted;
}

void CBrokerServer::Stop() {
  std::thread accept;
  std::thread sender;
  std::shared_ptr<CBrokerContext> context;
  support::UniqueFd s;
  {
    std::lock_guard hold(mutex_);
    running_ = false;
    s = std::move(listen_socket_);
    accept = std::move(accept_thread_);
    sender = std::move(sender_thread_);
    context = std::move(context_);
    // Shutting the listening socket down wakes the accept thread; it ends on its own.
    if (s) shutdown(s.Get(), SHUT_RDWR);
  }
  if (context) context->stopping = true;
  // Paused answers go on, and end at their next block.
  WakeSender();
  if (accept.joinable()) accept.join();
  StopWorkers();
  // Answers still going out end with the server.
  StopSender(std::move(sender));
}

void CBrokerServer::StopWorkers() {
  std::map<uint64_t, std::thread> threads;
  {
    std::lock_guard queue_hold(queue_mutex_);
    stop_workers_ = true;
    WakeAllWorkers();
    // No thread starts once the flag is raised.
    threads = std::move(threads_);
    threads_.clear();
    exited_.clear();
  }
  for (auto& [id, t] : threads) t.join();
}

void CBrokerServer::StopSender(std::thread sender) {
  {
    std::lock_guard sender_hold(sender_mutex_);
    stop_sender_ = true;
  }
  WakeSender();
  if (sender.joinable()) sender.join();
}

void CBrokerServer::WakeSender() {
  const uint64_t one = 1;
  if (sender_wake_) (void)!write(sender_wake_.Get(), &one, sizeof one);
}

void CBrokerServer::HandToSender(std::unique_ptr<CBrokerConnection> c) {
  {
    std::lock_guard hold(sender_mutex_);
    handed_.push_back(std::move(c));
  }
  WakeSender();
}

void CBrokerServer::SenderLoop() {
  std::vector<std::unique_ptr<CBrokerConnection>> sending;
  std::vector<CBrokerConnection*> paused;
  std::vector<pollfd> polls;
  auto finish = [&](size_t i) {
    FinishConnection(sending[i].get());
    sending[i] = std::move(sending.back());
    sending.pop_back();
    --open_;
  };
  auto resume = [&](size_t i) {
    Resume(paused[i]);
    paused[i] = paused.back();
    paused.pop_back();
  };
  for (;;) {
    {
      std::lock_guard hold(sender_mutex_);
      for (auto& c : handed_) sending.push_back(std::move(c));
      handed_.clear();
      paused.insert(paused.end(), paused_handed_.begin(), paused_handed_.end());
      paused_handed_.clear();
      if (stop_sender_) break;
    }
    // A paused answer goes on at once when the broker stops.
    for (size_t i = paused.size(); i-- > 0;)
      if (paused[i]->server->stopping) resume(i);
    polls.clear();
    polls.push_back({sender_wake_.Get(), POLLIN, 0});
    // A hand-over and the stop wake the thread; otherwise the next window's end does.
    auto now = std::chrono::steady_clock::now();
    int wait = -1;
    auto watch = [&](const CBrokerConnection* c) {
      polls.push_back({c->socket.Get(), POLLOUT, 0});
      if (auto end = SendWindowEnd(c)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - now).count();
        left = std::clamp<int64_t>(left, 0, INT_MAX);
        wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
      }
    };
    for (const auto& c : sending) watch(c.get());
    for (const CBrokerConnection* c : paused) watch(c);
    if (poll(polls.data(), polls.size(), wait) < 0 && errno != EINTR) break;
    if (polls[0].revents & POLLIN) {
      uint64_t count = 0;
      (void)!read(sender_wake_.Get(), &count, sizeof count);
    }
    now = std::chrono::steady_clock::now();
    // Paused answers first (their polls follow those of the answers being sent): one that
    // may go on is handed back to its thread, which owns it.
    for (size_t i = paused.size(); i-- > 0;) {
      auto end = SendWindowEnd(paused[i]);
      if ((polls[1 + sending.size() + i].revents || (end && now >= *end)) &&
          (!ContinueSending(paused[i], now) || MayResume(paused[i])))
        resume(i);
    }
    for (size_t i = sending.size(); i-- > 0;) {
      auto end = SendWindowEnd(sending[i].get());
      if ((polls[i + 1].revents || (end && now >= *end)) && !ContinueSending(sending[i].get(), now))
        finish(i);
    }
  }
  std::lock_guard hold(sender_mutex_);
  // Answers still paused (none once the workers have been joined, unless poll failed) go on,
  // and no answer pauses any more.
  stop_sender_ = true;
  paused.insert(paused.end(), paused_handed_.begin(), paused_handed_.end());
  paused_handed_.clear();
  while (!paused.empty()) resume(paused.size() - 1);
  for (auto& c : handed_) sending.push_back(std::move(c));
  handed_.clear();
  while (!sending.empty()) {
    sending.back()->note +=
        sending.back()->note.empty() ? "the broker stopped" : "; the broker stopped";
    finish(sending.size() - 1);
  }
}

void CBrokerServer::WakeAllWorkers() {
  for (IdleWorker* w : idle_) {
    w->woken = true;
    w->wake.notify_one();
  }
  idle_.clear();
  slot_free_.notify_all();
}

bool CBrokerServer::EnsureTaker() {
  if (ready_.empty() || free_slots_ == 0 || stop_workers_) return true;
  // The request goes to the thread that went idle last: its thread, its memory and the core
  // it ran on are still warm from its last answer, where the one idle longest would start
  // cold. Requests one after the other are then answered by one thread, as fast as a single
  // thread converts; a burst wakes as many threads as it needs.
  if (!idle_.empty()) {
    IdleWorker* worker = idle_.back();
    idle_.pop_back();
    worker->woken = true;
    worker->wake.notify_one();
    return true;
  }
  // Every thread is busy or paused: one more takes the place. Threads that ended since are
  // joined first (they have left their loop, so this does not wait).
  for (uint64_t id : exited_) {
    auto t = threads_.find(id);
    if (t == threads_.end()) continue;
    t->second.join();
    threads_.erase(t);
  }
  exited_.clear();
  try {
    const uint64_t id = next_thread_++;
    threads_.emplace(id, std::thread(&CBrokerServer::WorkerLoop, this, id));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void CBrokerServer::Hand(std::unique_ptr<CBrokerConnection> c) {
  std::lock_guard hold(queue_mutex_);
  ready_.push_back(std::move(c));
  // Without a thread now, the request waits for the next one that goes idle.
  EnsureTaker();
}

void CBrokerServer::WorkerLoop(uint64_t id) {
  IdleWorker self;
  for (;;) {
    std::unique_ptr<CBrokerConnection> c;
    {
      std::unique_lock hold(queue_mutex_);
      while (!stop_workers_ && (ready_.empty() || free_slots_ == 0)) {
        // More threads idle than there are places: this one ends.
        if (idle_.size() >= worker_count_) {
          exited_.push_back(id);
          return;
        }
        self.woken = false;
        idle_.push_back(&self);
        self.wake.wait(hold, [&] { return self.woken; });
      }
      if (ready_.empty()) return;
      c = std::move(ready_.front());
      ready_.pop_front();
      if (free_slots_ > 0) --free_slots_;
    }
    bool sending = false;
    if (c->server->stopping) {
      c->note = "the broker stopped";
    } else {
      sending = ServeConnection(c.get());
    }
    {
      std::lock_guard hold(queue_mutex_);
      ++free_slots_;
      // A paused answer waiting to go on may take the place; else this thread takes the next
      // request.
      slot_free_.notify_one();
    }
    if (sending) {
      HandToSender(std::move(c));
      continue;
    }
    c.reset();
    --open_;
  }
}

bool CBrokerServer::WaitForBrowser(CBrokerConnection* c) {
  {
    std::lock_guard hold(queue_mutex_);
    if (stop_workers_ || c->server->stopping) return false;
    ++free_slots_;
    if (!EnsureTaker()) {
      --free_slots_;
      return false;
    }
    slot_free_.notify_one();
  }
  {
    // A sender that has ended lets nothing go on: the answer then goes on at once.
    std::lock_guard hold(sender_mutex_);
    if (!stop_sender_) {
      std::lock_guard pause_hold(c->pause_mutex);
      c->paused = true;
      paused_handed_.push_back(c);
    }
  }
  WakeSender();
  {
    std::unique_lock hold(c->pause_mutex);
    c->resumed.wait(hold, [&] { return !c->paused; });
  }
  std::unique_lock hold(queue_mutex_);
  slot_free_.wait(hold, [&] { return free_slots_ > 0 || stop_workers_; });
  if (free_slots_ > 0) --free_slots_;
  return true;
}

void CBrokerServer::Resume(CBrokerConnection* c) {
  std::lock_guard hold(c->pause_mutex);
  c->paused = false;
  c->resumed.notify_one();
}

void CBrokerServer::Admit(support::UniqueFd s, const sockaddr_in& peer,
                          const std::shared_ptr<CBrokerContext>& context,
                          std::chrono::steady_clock::time_point now,
                          std::vector<Pending>& pending) {
  // Only this machine may use the broker: its first address, or the loopback address.
  if (context->local_address && peer.sin_addr.s_addr != *context->local_address &&
      peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
    return;
  }
  // Closing a connection never waits: the listening socket's linger time is not inherited.
  linger none{0, 0};
  setsockopt(s.Get(), SOL_SOCKET, SO_LINGER, &none, sizeof none);
  setsockopt(s.Get(), SOL_SOCKET, SO_SNDBUF, &kBrowserSendBuffer, sizeof kBrowserSendBuffer);
  auto c = std::make_unique<CBrokerConnection>();
  c->socket = std::move(s);
  c->server = context;
  c->accepted = now;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  c->peer = text;
  if (open_.load() >= max_connections_) {
    // Over the cap: a short answer at once, without waiting for the request.
    static const std::string kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/plain\r\n"
        "Retry-After: 1\r\nContent-Length: 24\r\n\r\nThe broker is too busy.\n";
    send(c->socket.Get(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    c->status = 503;
    c->note = "too many connections";
    LogConnection(c.get());
    return;
  }
  ++open_;
  pending.push_back({std::move(c), now + context->request_timeout});
}

void CBrokerServer::AcceptLoop(int listen_socket, std::shared_ptr<CBrokerContext> context) {
  fcntl(listen_socket, F_SETFL, fcntl(listen_socket, F_GETFL) | O_NONBLOCK);
  context->local_address = ResolveLocalAddress();
  std::vector<Pending> pending;
  std::vector<pollfd> polls;
  char block[kReadBlock];
  auto close_pending = [&](size_t i, bool log) {
    if (log && !pending[i].c->text.empty()) LogConnection(pending[i].c.get());
    pending[i] = std::move(pending.back());
    pending.pop_back();
    --open_;
  };
  // Reads what connection i sent so far; a complete request goes to the workers.
  auto read_arrived = [&](size_t i) {
    CBrokerConnection* c = pending[i].c.get();
    ssize_t n = recv(c->socket.Get(), block, sizeof block, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      // The peer left before its request was complete.
      c->note = c->text.empty() ? "no request" : "incomplete request";
      close_pending(i, true);
      return;
    }
    c->text.append(block, static_cast<size_t>(n));
    RequestState state = ExamineRequest(c->text, &c->framing);
    if (state == RequestState::kIncomplete) return;
    Hand(std::move(pending[i].c));
    pending[i] = std::move(pending.back());
    pending.pop_back();
  };
  while (Running() && !context->stopping) {
    polls.clear();
    polls.push_back({listen_socket, POLLIN, 0});
    auto now = std::chrono::steady_clock::now();
    int wait = kAcceptPollMs;
    for (const Pending& p : pending) {
      polls.push_back({p.c->socket.Get(), POLLIN, 0});
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count();
      wait = static_cast<int>(std::clamp<int64_t>(left, 0, wait));
    }
    int ready = poll(polls.data(), polls.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    if (polls[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    now = std::chrono::steady_clock::now();
    // Requests arriving, from the last to the first, so that removing one keeps the indexes
    // of those still to be looked at.
    for (size_t i = pending.size(); i-- > 0;) {
      CBrokerConnection* c = pending[i].c.get();
      const short events = polls[i + 1].revents;
      if (events & (POLLIN | POLLHUP | POLLERR)) {
        read_arrived(i);
      } else if (now >= pending[i].deadline) {
        // Browsers open spare connections that never send anything: those go unlogged.
        c->note = "no complete request in time";
        close_pending(i, true);
      }
    }
    if (!(polls[0].revents & POLLIN)) continue;
    // Everything the backlog holds is taken at once, so that a client behind a burst of
    // connections does not wait one poll turn per connection.
    for (int taken = 0; taken < kAcceptBurst; ++taken) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      support::UniqueFd s(
          accept4(listen_socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
      if (!s) {
        // Out of descriptors: wait a little rather than spin.
        if (errno == EMFILE || errno == ENFILE) poll(nullptr, 0, 50);
        break;
      }
      const size_t before = pending.size();
      Admit(std::move(s), peer, context, now, pending);
      // A browser sends its request right after connecting: it is often here already.
      if (pending.size() > before) read_arrived(pending.size() - 1);
    }
  }
  while (!pending.empty()) close_pending(pending.size() - 1, false);
  // Requests that no worker took are dropped with the server.
  std::lock_guard hold(queue_mutex_);
  for (auto& c : ready_) {
    c->note = "the broker stopped";
    --open_;
  }
  ready_.clear();
}
