// The local broker's server: one per process, shared by every broker object. One thread
// accepts connections from this machine and reads their requests, all at once and each
// within its time-out; a bounded number of workers answers the complete ones (see
// broker_connection.h), and one sender thread sends what browsers have not taken yet, so
// that a slow reader holds no worker. An answer whose browser does not take it pauses: its
// thread waits without a worker's place, which goes to a thread that takes the next request,
// and the sender lets it go on as the browser reads. Connections beyond the cap are answered
// 503 at once.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/broker/broker_connection.h"

// Results of CBrokerServer::Start.
constexpr int kBrokerStarted = 0;
constexpr int kBrokerListenFailed = 1;

// Defaults of the pool's settings.
constexpr int kBrokerDefaultWorkers = 16;
constexpr int kBrokerDefaultMaxConnections = 4096;

class CBrokerServer {
 public:
  static CBrokerServer& Instance();

  // Opens the listening socket on the broker listen address and port and starts the accept
  // thread and the workers. 0 when the server runs or already ran (the settings are then
  // left alone); 1 when the socket cannot be opened. A port of 0 takes a free one, which
  // becomes the broker port.
  int Start(const BrokerStartSettings& settings);
  // Stops: no more connections are accepted, requests still arriving are dropped, running
  // fetches and conversions end at their next wait or block, and every thread is joined.
  void Stop();

  bool Running() const;
  // The port the server listens on; 0 when it is stopped.
  int Port() const;
  // Connections accepted and not yet closed (reading, waiting for a worker, or answered).
  size_t ConnectionCount() const;
  // Converted pages of local form documents kept for their next request.
  size_t KeptPages() const;
  // Bytes of pages being recorded by conversions in progress.
  size_t RecordingBytes() const;
  // Every finished connection is reported here (from the thread that closed it); null for
  // none. Connections that sent nothing are not reported.
  void SetLogSink(BrokerLogSink sink);

 private:
  // A connection still sending its request.
  struct Pending {
    std::unique_ptr<CBrokerConnection> c;
    std::chrono::steady_clock::time_point deadline;
  };

  CBrokerServer() = default;
  void AcceptLoop(int listen_socket, std::shared_ptr<CBrokerContext> context);
  // Takes an accepted connection: refused when it is not from this machine, answered 503
  // when the server holds its cap of connections, else read from now on.
  void Admit(support::UniqueFd s, const sockaddr_in& peer,
             const std::shared_ptr<CBrokerContext>& context,
             std::chrono::steady_clock::time_point now, std::vector<Pending>& pending);
  void WorkerLoop(uint64_t id);
  void Hand(std::unique_ptr<CBrokerConnection> c);
  // Makes sure that a request waiting while a worker's place is free is taken: wakes an idle
  // thread, or starts one (queue_mutex_ held). False when no thread could be started.
  bool EnsureTaker();
  // The pause of an answer whose backlog is full (CBrokerContext::wait_for_browser).
  bool WaitForBrowser(CBrokerConnection* c);
  // Lets a paused answer go on.
  static void Resume(CBrokerConnection* c);
  // Answers made but not yet taken by their browsers go out from one thread, as each socket
  // takes bytes, so that a browser that reads slowly or not at all holds no worker.
  void SenderLoop();
  void HandToSender(std::unique_ptr<CBrokerConnection> c);
  void WakeSender();
  void StopSender(std::thread sender);
  // Raises the workers' stop flag and joins every thread that answers requests.
  void StopWorkers();

  mutable std::mutex mutex_;
  support::UniqueFd listen_socket_;
  std::thread accept_thread_;
  std::shared_ptr<CBrokerContext> context_;
  bool running_ = false;
  int port_ = 0;
  BrokerLogSink log_;

  // A worker waiting for a request.
  struct IdleWorker {
    std::condition_variable wake;
    bool woken = false;
  };
  // Wakes every waiting worker, so that each looks at the stop flag (queue_mutex_ held).
  void WakeAllWorkers();

  // Complete requests waiting for a worker, and the threads waiting for one, the one that
  // went idle last at the back: it is woken first. A thread answers a request only while it
  // holds one of the workers' places; a paused answer's thread gives its place back and
  // waits for a free one (slot_free_) when it goes on. Threads beyond those the places need
  // end once idle; their ids wait in exited_ to be joined.
  std::mutex queue_mutex_;
  std::deque<std::unique_ptr<CBrokerConnection>> ready_;
  std::vector<IdleWorker*> idle_;
  bool stop_workers_ = false;
  size_t worker_count_ = kBrokerDefaultWorkers;
  size_t free_slots_ = 0;
  std::condition_variable slot_free_;
  std::map<uint64_t, std::thread> threads_;
  uint64_t next_thread_ = 0;
  std::vector<uint64_t> exited_;

  std::thread sender_thread_;
  support::UniqueFd sender_wake_;  // an eventfd: a connection was handed over, or stop
  std::mutex sender_mutex_;
  std::vector<std::unique_ptr<CBrokerConnection>> handed_;
  std::vector<CBrokerConnection*> paused_handed_;  // answers that paused, still owned by their thread
  bool stop_sender_ = false;
  std::atomic<size_t> open_{0};
  size_t max_connections_ = kBrokerDefaultMaxConnections;
};

// Settings read when the server starts:
//   "broker_root"               folder whose files the broker serves as "file:" targets;
//                               empty (the default): no local file is served.
//   "broker_request_timeout_ms" how long a connection may take to send its request
//                               (default 5000).
//   "broker_workers"            requests answered at once (default 16); answers paused for
//                               their browser do not count.
//   "broker_max_connections"    connections open at once; more are answered 503 (default 4096):
//                               one that is still sending its request holds no thread.
//   "broker_min_send_rate"      bytes per second a browser must take its answer at, once it
//                               holds unsent bytes (default 8192) ...
//   "broker_send_window_ms"     ... measured over this window (default 30000, at most a
//                               day); a slower browser is dropped.
//   "broker_backlog_bytes"      unsent bytes at which an answer pauses until its browser
//                               reads (default 256 KiB).
//   "broker_forward_origins"    origins ("host:port", or "host" for port 80, separated by
//                               commas or blanks) the broker forwards to; empty (the
//                               default): any.
// Beside them the broker host, port and listen address of http_wire.h and the time-outs of
// the HTTP client (http_client.h).
