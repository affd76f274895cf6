// CTimeoutTimer: the watchdog that ends a request (a dataset load, a transaction's transfer)
// that stays silent for longer than TimeOut allows. Every sign of life restarts it. Its thread
// waits until the last sign of life is one interval old; an interval that passes without Reset
// or Stop calls the callback on the watchdog thread, which must therefore only post to the
// page thread or touch thread-safe state. The thread is started by the first Start and kept
// for the requests after it (a page loads again and again); the timer joins it before it
// goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/com/types.h"

class CTimeoutTimer {
 public:
  using Callback = void (*)(void* owner, UINT id);

  CTimeoutTimer() = default;
  // Stops the watchdog and waits for its thread (the callback must not wait for the caller,
  // and must not destroy the timer).
  virtual ~CTimeoutTimer();
  CTimeoutTimer(const CTimeoutTimer&) = delete;
  CTimeoutTimer& operator=(const CTimeoutTimer&) = delete;

  // Stores the four values; starts the watchdog when it is not running. Returns id when it
  // started the watchdog, 0 when it was already running (then only the values change, and
  // the thread uses the new interval from its next wait on) or could not start.
  UINT Start(void* owner, UINT id, DWORD interval, Callback callback);
  // Starts the thread ahead of the first Start, waiting (a request then finds it ready).
  void Prepare();
  // A sign of life: the next call comes one full interval from now; a non-zero interval
  // replaces the stored.
  void Reset(DWORD interval);
  // Clears the running flag and ends the current wait; the thread waits for the next Start
  // without calling.
  void Stop();

  bool IsRunning() const;

 private:
  void Run();
  // Starts the waiting thread unless it runs; false when it cannot start. Called under lock_.
  bool StartThread();

  void* owner_ = nullptr;
  UINT id_ = 0;
  DWORD interval_ = 0;
  Callback callback_ = nullptr;
  bool running_ = false;
  bool quit_ = false;  // the timer is going: its thread ends
  mutable std::mutex lock_;
  std::condition_variable event_;
  unsigned signals_ = 0;     // counts Start, Stop and shortened intervals, which end a wait
  // The last Start, Reset or call: the quiet interval runs from here.
  std::chrono::steady_clock::time_point last_sign_;
  std::thread thread_;
};

// The transaction control's name for the same watchdog: Kick restarts the countdown (a
// non-zero interval replaces the stored one) and answers 1.
class CTrWatchdog : public CTimeoutTimer {
 public:
  int Kick(DWORD interval) {
    Reset(interval);
    return 1;
  }
};
