// The request watchdog: one thread per timer, kept from its first Start until the timer goes,
// that waits on a condition variable until the last sign of life is one interval old and
// between requests waits for the next Start. Start, Stop and a shorter interval bump a signal
// count so the waiting thread can tell their wake-up from a timed-out wait; a sign of life
// only moves the deadline.
#include "common/timeout_timer.h"

#include <chrono>

CTimeoutTimer::~CTimeoutTimer() {
  {
    std::lock_guard lock(lock_);
    running_ = false;
    quit_ = true;
    ++signals_;
  }
  event_.notify_all();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // only to avoid a self-join; the header forbids this use
    else
      thread_.join();
  }
}

UINT CTimeoutTimer::Start(void* owner, UINT id, DWORD interval, Callback callback) {
  {
    std::lock_guard lock(lock_);
    owner_ = owner;
    id_ = id;
    interval_ = interval;
    callback_ = callback;
    if (running_) return 0;
    running_ = true;
    ++signals_;
    last_sign_ = std::chrono::steady_clock::now();
    // A request after the first finds the thread waiting for it; the first starts it.
    if (!thread_.joinable()) {
      if (!StartThread()) {
        running_ = false;
        return 0;
      }
      return id;
    }
  }
  event_.notify_all();
  return id;
}

void CTimeoutTimer::Prepare() {
  std::lock_guard lock(lock_);
  StartThread();  // when it cannot start, the first Start tries again
}

bool CTimeoutTimer::StartThread() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// A sign of life only moves the deadline: the waiting thread sees it when its wait ends and
// waits on to the new deadline, so a download's every chunk costs no wake-up of that thread.
// A shorter interval wakes it, since its wait may now end later than the new deadline.
void CTimeoutTimer::Reset(DWORD interval) {
  bool wake = false;
  {
    std::lock_guard lock(lock_);
    if (interval != 0) {
      wake = interval < interval_;
      interval_ = interval;
    }
    last_sign_ = std::chrono::steady_clock::now();
  }
  if (wake) event_.notify_all();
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

void CTimeoutTimer::Run() {
  std::unique_lock lock(lock_);
  while (!quit_) {
    if (!running_) {
      event_.wait(lock, [&] { return running_ || quit_; });
      continue;
    }
    const unsigned signals = signals_;
    const auto deadline = last_sign_ + std::chrono::milliseconds(interval_);
    const bool ended = event_.wait_until(lock, deadline, [&] { return signals_ != signals; });
    if (ended || !running_) continue;
    // A sign of life during the wait moved the deadline: the wait goes on to it.
    if (std::chrono::steady_clock::now() < last_sign_ + std::chrono::milliseconds(interval_))
      continue;
    // The next quiet interval begins with this call.
    last_sign_ = std::chrono::steady_clock::now();
    Callback callback = callback_;
    void* owner = owner_;
    UINT id = id_;
    lock.unlock();
    if (callback) callback(owner, id);
    lock.lock();
  }
}
