#include "common/timeout_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Counter {
  std::atomic<int> calls{0};
  std::atomic<UINT> id{0};
  static void Callback(void* owner, UINT id) {
    auto* self = static_cast<Counter*>(owner);
    self->id = id;
    ++self->calls;
  }
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(LoadWatchdog, CallsOncePerQuietIntervalUntilStopped) {
  Counter counter;
  CTimeoutTimer timer;
  EXPECT_EQ(timer.Start(&counter, 50001, 20, &Counter::Callback), 50001u);
  EXPECT_EQ(timer.Start(&counter, 7, 20, &Counter::Callback), 0u);  // already running
  ASSERT_TRUE(WaitFor([&] { return counter.calls >= 2; }, 5000ms));
  EXPECT_EQ(counter.id, 7u);  // the values of the second Start took over
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  // A call already under way when Stop came may still land; no later one does (a running
  // watchdog would call about fifteen times in this wait).
  const int at_stop = counter.calls;
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(counter.calls, at_stop + 1);
}

TEST(LoadWatchdog, ResetBeginsANewFullInterval) {
  Counter counter;
  CTimeoutTimer timer;
  constexpr auto kInterval = 1000ms;
  ASSERT_EQ(timer.Start(&counter, 1, static_cast<DWORD>(kInterval.count()), &Counter::Callback),
            1u);
  // Resets for twice the interval. The widest gap between two resets is measured: a loaded
  // machine may stall this thread, and only gaps shorter than the interval prove anything.
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  std::chrono::steady_clock::duration widest{};
  while (std::chrono::steady_clock::now() - start < 2 * kInterval) {
    std::this_thread::sleep_for(50ms);
    const auto now = std::chrono::steady_clock::now();
    widest = std::max(widest, now - last);
    last = now;
    timer.Reset(0);
  }
  if (widest < kInterval) {
    EXPECT_EQ(counter.calls, 0);  // no quiet interval passed
  }
  timer.Reset(10);  // a shorter interval from the next wait on
  const int before = counter.calls;
  EXPECT_TRUE(WaitFor([&] { return counter.calls > before; }, 10000ms));
}

// The dataset's callback stops the timer at the first call; the timer can start again.
TEST(LoadWatchdog, CallbackMayStopAndTimerRestarts) {
  struct Owner {
    CTimeoutTimer timer;
    std::atomic<int> calls{0};
  } owner;
  auto stop_on_first = [](void* p, UINT) {
    auto* o = static_cast<Owner*>(p);
    o->timer.Stop();
    ++o->calls;
  };
  ASSERT_EQ(owner.timer.Start(&owner, 50001, 10, stop_on_first), 50001u);
  ASSERT_TRUE(WaitFor([&] { return !owner.timer.IsRunning(); }, 5000ms));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(owner.calls, 1);
  ASSERT_EQ(owner.timer.Start(&owner, 50001, 10, stop_on_first), 50001u);
  ASSERT_TRUE(WaitFor([&] { return owner.calls == 2; }, 5000ms));
}

}  // namespace

// A page loads again and again: the watchdog's thread stays from one request to the next
// instead of a thread being started for each.
TEST(LoadWatchdog, OneThreadServesRequestAfterRequest) {
  struct Owner {
    CTimeoutTimer timer;
    std::mutex lock;
    std::vector<std::thread::id> callers;
  } owner;
  auto record = [](void* p, UINT) {
    auto* o = static_cast<Owner*>(p);
    o->timer.Stop();
    std::lock_guard hold(o->lock);
    o->callers.push_back(std::this_thread::get_id());
  };
  auto calls = [&] {
    std::lock_guard hold(owner.lock);
    return owner.callers.size();
  };
  for (size_t request = 1; request <= 3; ++request) {
    ASSERT_EQ(owner.timer.Start(&owner, 50001, 5, record), 50001u);
    ASSERT_TRUE(WaitFor([&] { return calls() == request; }, 5000ms));
    ASSERT_TRUE(WaitFor([&] { return !owner.timer.IsRunning(); }, 5000ms));
  }
  std::lock_guard hold(owner.lock);
  EXPECT_NE(owner.callers[0], std::this_thread::get_id());
  EXPECT_EQ(owner.callers[1], owner.callers[0]);
  EXPECT_EQ(owner.callers[2], owner.callers[0]);
}
