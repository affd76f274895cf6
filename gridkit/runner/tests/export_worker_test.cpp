// An export's worker: its exit code and end notice, and the page thread's wait that keeps
// running the tasks the worker asks of it (run-and-wait), so that neither waits for ever.
#include "gridkit/runner/export_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sys/message_loop.h"

namespace {

TEST(ExportWorker, KeepsTheCodeAndTellsTheEndOnTheWorker) {
  std::thread::id ended_on;
  int ended_code = -1;
  gridkit::ExportWorker worker([] { return 13; },
                               [&](int code) {
                                 ended_on = std::this_thread::get_id();
                                 ended_code = code;
                               });
  worker.Join();
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(worker.ExitCode(), 13);
  EXPECT_EQ(ended_code, 13);
  EXPECT_NE(ended_on, std::this_thread::get_id());
}

TEST(ExportWorker, ThePageThreadRunsWhatTheWorkerAsksWhileItWaits) {
  plat::MessageLoop loop;
  const std::thread::id page = std::this_thread::get_id();
  std::thread::id ran_on;
  gridkit::ExportWorker worker([&] {
    // Run-and-wait: returns once the page thread has run the task.
    const bool ran = loop.Invoke([&] { ran_on = std::this_thread::get_id(); });
    return ran ? 1 : 2;
  });
  worker.JoinPumping();
  EXPECT_EQ(worker.ExitCode(), 1);
  EXPECT_EQ(ran_on, page);
}

}  // namespace
