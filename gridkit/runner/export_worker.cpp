// The worker thread of a grid's export (export_worker.h).
#include "gridkit/runner/export_worker.h"

#include <chrono>

#include "platform/sys/message_loop.h"
#include "platform/win/message_queue.h"

namespace gridkit {

ExportWorker::ExportWorker(std::function<int()> body, std::function<void(int code)> ended)
    : thread_([this, body = std::move(body), ended = std::move(ended)] {
        const int code = body();
        exit_code_.store(code);
        running_.store(false);
        if (ended) ended(code);
      }) {}

ExportWorker::~ExportWorker() { Join(); }

void ExportWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void ExportWorker::JoinPumping() {
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  while (Running()) {
    plat::win::PumpPending();
    if (loop) {
      loop->PumpOnce(std::chrono::milliseconds(5));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Join();
}

}  // namespace gridkit
