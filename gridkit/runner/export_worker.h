// The worker thread of a grid's export: runs its body once on a thread of its own, keeps the
// body's exit code and, when the body has returned, runs the end notice on the worker (a
// message posted to the page thread or the progress dialog). The page thread waits for it
// while delivering its messages and queued tasks: the worker may be waiting for the page
// thread (a progress report, records asked of the page thread, an event handler run there).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace gridkit {

class ExportWorker {
 public:
  explicit ExportWorker(std::function<int()> body, std::function<void(int code)> ended = {});
  ~ExportWorker();  // joins
  ExportWorker(const ExportWorker&) = delete;
  ExportWorker& operator=(const ExportWorker&) = delete;

  bool Running() const { return running_.load(); }
  int ExitCode() const { return exit_code_.load(); }
  // Page thread: waits for the body to end, delivering the thread's messages and queued
  // tasks meanwhile, then joins.
  void JoinPumping();
  // Joins without delivering (the body no longer needs the page thread, or it has ended).
  void Join();

 private:
  std::atomic<bool> running_{true};
  std::atomic<int> exit_code_{0};
  std::thread thread_;  // last: started once the members it uses stand
};

}  // namespace gridkit
