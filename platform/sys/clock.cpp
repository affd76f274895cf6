// The process clock: an atomic pointer to the installed clock, the steady clock by default.
#include "platform/sys/clock.h"

#include <chrono>

namespace plat {
namespace {

const SteadyClock& DefaultClock() {
  static const SteadyClock clock;
  return clock;
}

std::atomic<const Clock*> current_clock{nullptr};

}  // namespace

uint64_t SteadyClock::NowMs() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

const Clock& CurrentClock() {
  const Clock* clock = current_clock.load();
  return clock ? *clock : DefaultClock();
}

uint64_t NowMs() { return CurrentClock().NowMs(); }

ScopedClock::ScopedClock(const Clock& clock) : previous_(current_clock.exchange(&clock)) {}

ScopedClock::~ScopedClock() { current_clock.store(previous_); }

}  // namespace plat

DWORD GetTickCount() { return static_cast<DWORD>(plat::NowMs()); }
ULONGLONG GetTickCount64() { return plat::NowMs(); }
