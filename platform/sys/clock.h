// The process clock: milliseconds on a monotonic count that window timers, GetTickCount
// and timeouts on the page thread read. A test installs a manual clock and steps it, so
// time-driven behaviour (timers, delays, auto-repeat) is deterministic.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/com/types.h"

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual uint64_t NowMs() const = 0;
};

// The steady clock of the machine.
class SteadyClock : public Clock {
 public:
  uint64_t NowMs() const override;
};

// A clock that stands still until Advance is called; starts at 1000 so that a zero time
// stays distinguishable from "now".
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint64_t start_ms = 1000) : now_(start_ms) {}
  uint64_t NowMs() const override { return now_.load(); }
  void Advance(uint64_t ms) { now_ += ms; }

 private:
  std::atomic<uint64_t> now_;
};

// The clock in use (the steady clock unless one is installed).
const Clock& CurrentClock();
uint64_t NowMs();

// Installs a clock for its lifetime and restores the previous one after; the clock must
// outlive the scope.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

}  // namespace plat

// Milliseconds of the process clock, wrapping at 2^32 like the platform's call.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
