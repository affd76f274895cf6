// The page thread's message queue: other threads hand work to the page thread by posting a
// closure (Post) or by running one there and waiting for it (Invoke); the page thread runs
// the queue in order by pumping it. Tests pump explicitly, until a condition or a time bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/com/types.h"

namespace plat {

class MessageLoop {
 public:
  using Task = std::function<void()>;

  // The loop of the calling thread, which becomes its page thread. A thread has at most one
  // loop at a time.
  MessageLoop();
  // Drops what was not run; an Invoke still waiting then answers false.
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The loop of the calling thread, or null when it has none.
  static MessageLoop* Current();
  bool IsLoopThread() const;
  DWORD ThreadId() const { return thread_id_; }

  // Queues a task behind those already queued; any thread. False once the loop is closing.
  bool Post(Task task);

  // For threads that may outlive the loop: posts like Post, and answers false once the loop
  // has gone away.
  class Poster {
   public:
    Poster() = default;
    bool Post(Task task) const;

   private:
    friend class MessageLoop;
    struct State;
    std::shared_ptr<State> state_;
  };
  Poster GetPoster() const;
  // Runs the task on the page thread and waits for it to finish: at once when called there,
  // else queued like Post. False when the loop closed before running it.
  bool Invoke(Task task);

  // Page thread only. Runs the tasks queued when the call begins (not those they post);
  // returns how many ran.
  size_t RunPending();
  // Waits at most `wait` for a task and runs one; true when one ran.
  bool PumpOnce(std::chrono::milliseconds wait);
  // Runs tasks as they come until done() answers true or `timeout` has passed; done() is
  // asked after every task and every few milliseconds while none comes. Returns done().
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Runs tasks until Quit is called (from any thread, or by a task).
  void Run();
  void Quit();

  size_t PendingCount() const;

 private:
  bool TakeTask(Task* task, std::chrono::steady_clock::time_point deadline);

  const DWORD thread_id_;
  MessageLoop* previous_;  // the thread's loop before this one
  // The queue, shared with the posters.
  std::shared_ptr<Poster::State> state_;
};

}  // namespace plat
