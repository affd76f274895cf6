#include "platform/sys/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/sys/thread.h"

namespace {

using namespace std::chrono_literals;

TEST(MessageLoop, PostedTasksRunInOrderOnThePageThread) {
  plat::MessageLoop loop;
  EXPECT_EQ(plat::MessageLoop::Current(), &loop);
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread worker([&] {
    EXPECT_FALSE(loop.IsLoopThread());
    for (int i = 0; i < 5; ++i)
      loop.Post([&, i] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
      });
  });
  worker.join();
  EXPECT_TRUE(loop.PumpUntil([&] { return order.size() == 5; }, 2000ms));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (DWORD id : threads) EXPECT_EQ(id, GetCurrentThreadId());
}

TEST(MessageLoop, InvokeRunsOnThePageThreadAndWaits) {
  plat::MessageLoop loop;
  std::atomic<bool> returned{false};
  DWORD ran_on = 0;
  std::thread worker([&] {
    EXPECT_TRUE(loop.Invoke([&] { ran_on = GetCurrentThreadId(); }));
    returned = true;
  });
  EXPECT_TRUE(loop.PumpUntil([&] { return returned.load(); }, 2000ms));
  worker.join();
  EXPECT_EQ(ran_on, GetCurrentThreadId());

  // On the page thread itself it runs at once, without pumping.
  bool inline_ran = false;
  EXPECT_TRUE(loop.Invoke([&] { inline_ran = true; }));
  EXPECT_TRUE(inline_ran);
}

TEST(MessageLoop, InvokeAnswersFalseWhenTheLoopGoesAwayFirst) {
  std::optional<plat::MessageLoop> loop(std::in_place);
  std::atomic<int> answer{-1};
  bool ran = false;
  std::thread worker([&] { answer = loop->Invoke([&] { ran = true; }) ? 1 : 0; });
  while (loop->PendingCount() == 0) std::this_thread::sleep_for(1ms);
  loop.reset();
  worker.join();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(plat::MessageLoop::Current(), nullptr);
}

TEST(MessageLoop, PostersOutliveTheirLoop) {
  plat::MessageLoop::Poster poster;
  int runs = 0;
  {
    plat::MessageLoop loop;
    poster = loop.GetPoster();
    EXPECT_TRUE(poster.Post([&] { ++runs; }));
    loop.RunPending();
  }
  EXPECT_FALSE(poster.Post([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(plat::MessageLoop::Poster().Post([] {}));
}

TEST(MessageLoop, PumpingIsBoundedAndRunPendingLeavesNewPosts) {
  plat::MessageLoop loop;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(loop.PumpUntil([] { return false; }, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_FALSE(loop.PumpOnce(10ms));

  int runs = 0;
  loop.Post([&] {
    ++runs;
    loop.Post([&] { ++runs; });
  });
  EXPECT_EQ(loop.RunPending(), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(loop.PendingCount(), 1u);
  EXPECT_TRUE(loop.PumpOnce(0ms));
  EXPECT_EQ(runs, 2);
}

TEST(MessageLoop, RunReturnsOnQuitFromAnotherThread) {
  plat::MessageLoop loop;
  int runs = 0;
  loop.Post([&] { ++runs; });
  std::thread worker([&] {
    loop.Post([&] { ++runs; });
    loop.Quit();
  });
  loop.Run();
  worker.join();
  loop.RunPending();
  EXPECT_EQ(runs, 2);
}

}  // namespace
