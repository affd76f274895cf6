// The request watchdog: a thread that waits on a condition variable for one interval at a
// time. Reset and Stop bump a signal count so the waiting thread can tell their wake-up
// from a timed-out wait.
#include "common/timeout_timer.h"

#include <chrono>

CTimeoutTimer::~CTimeoutTimer() {
  Stop();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // only to avoid a self-join; the header forbids this use
    else
      thread_.join();
  }
}

UINT CTimeoutTimer::Start(void* owner, UINT id, DWORD interval, Callback callback) {
  std::unique_lock lock(lock_);
  owner_ = owner;
  id_ = id;
  interval_ = interval;
  callback_ = callback;
  if (running_) return 0;
  // A previous thread was told to stop; let it finish before a new one begins.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      lock.unlock();
      thread_.join();
      lock.lock();
      if (running_) return 0;
    }
  }
  running_ = true;
  ++signals_;
  unsigned generation = ++generation_;
  try {
    thread_ = std::thread([this, generation] { Run(generation); });
  } catch (const std::system_error&) {
    running_ = false;
    return 0;
  }
  return id;
}

void CTimeoutTimer::Reset(DWORD interval) {
  {
    std::lock_guard lock(lock_);
    if (interval != 0) interval_ = interval;
    ++signals_;
  }
  event_.notify_all();
}

void CTimeoutTimer::Stop() {
  {
    std::lock_guard lock(lock_);
    running_ = false;
    ++signals_;
  }
  event_.notify_all();
}

bool CTimeoutTimer::IsRunning() const {
  std::lock_guard lock(lock_);
  return running_;
}

void CTimeoutTimer::Run(unsigned generation) {
  std::unique_lock lock(lock_);
  // A thread left behind by a restart from its own callback ends at its next look.
  while (running_ && generation_ == generation) {
    unsigned signals = signals_;
    bool ended = event_.wait_for(lock, std::chrono::milliseconds(interval_),
                                  [&] { return signals_ != signals; });
    if (!ended && running_ && generation_ == generation) {
      Callback callback = callback_;
      void* owner = owner_;
      UINT id = id_;
      lock.unlock();
      if (callback) callback(owner, id);
      lock.lock();
    }
  }
}
