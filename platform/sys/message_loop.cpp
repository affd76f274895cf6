// The page thread's queue: a mutex-guarded deque of closures and a condition variable that
// wakes the pumping thread. Invoke waits on a completion that is also signalled when its
// task is dropped unrun, so a caller never waits on a loop that has gone away.
#include "platform/sys/message_loop.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/sys/thread.h"

namespace plat {

struct MessageLoop::Poster::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Task> queue;
  bool closing = false;
  bool quit = false;
};

namespace {

thread_local MessageLoop* current_loop = nullptr;

// Shared by an Invoke caller and its queued task.
struct InvokeState {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool ran = false;
};

// Owned by the queued closure only: signals the caller when the closure goes away, whether
// it ran or was dropped with the queue.
struct InvokeCompletion {
  explicit InvokeCompletion(std::shared_ptr<InvokeState> s) : state(std::move(s)) {}
  ~InvokeCompletion() {
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->done_changed.notify_all();
  }
  std::shared_ptr<InvokeState> state;
};

}  // namespace

MessageLoop::MessageLoop()
    : thread_id_(GetCurrentThreadId()),
      previous_(current_loop),
      state_(std::make_shared<Poster::State>()) {
  current_loop = this;
}

MessageLoop::~MessageLoop() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    dropped.swap(state_->queue);
  }
  dropped.clear();  // outside the lock: dropping an Invoke task wakes its caller
  if (current_loop == this) current_loop = previous_;
}

MessageLoop* MessageLoop::Current() { return current_loop; }

bool MessageLoop::IsLoopThread() const { return GetCurrentThreadId() == thread_id_; }

bool MessageLoop::Post(Task task) {
  Poster poster;
  poster.state_ = state_;
  return poster.Post(std::move(task));
}

bool MessageLoop::Poster::Post(Task task) const {
  if (!task || !state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return false;
    state_->queue.push_back(std::move(task));
  }
  state_->changed.notify_all();
  return true;
}

MessageLoop::Poster MessageLoop::GetPoster() const {
  Poster poster;
  poster.state_ = state_;
  return poster;
}

bool MessageLoop::Invoke(Task task) {
  if (!task) return false;
  if (IsLoopThread()) {
    task();
    return true;
  }
  auto state = std::make_shared<InvokeState>();
  auto completion = std::make_shared<InvokeCompletion>(state);
  bool posted = Post([completion = std::move(completion), task = std::move(task)] {
    task();
    std::lock_guard lock(completion->state->mutex);
    completion->state->ran = true;
  });
  if (!posted) return false;
  std::unique_lock lock(state->mutex);
  state->done_changed.wait(lock, [&] { return state->done; });
  return state->ran;
}

bool MessageLoop::TakeTask(Task* task, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  if (!state_->changed.wait_until(lock, deadline, [&] { return !state_->queue.empty(); }))
    return false;
  *task = std::move(state_->queue.front());
  state_->queue.pop_front();
  return true;
}

size_t MessageLoop::RunPending() {
  size_t count = PendingCount();
  size_t ran = 0;
  for (; ran < count; ++ran) {
    Task task;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->queue.empty()) break;
      task = std::move(state_->queue.front());
      state_->queue.pop_front();
    }
    task();
  }
  return ran;
}

bool MessageLoop::PumpOnce(std::chrono::milliseconds wait) {
  Task task;
  if (!TakeTask(&task, std::chrono::steady_clock::now() + wait)) return false;
  task();
  return true;
}

bool MessageLoop::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // done() may turn true on another thread without a task being posted, so the wait is
  // cut into short slices and done() asked again after each.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    Task task;
    if (TakeTask(&task, std::min(deadline, now + kSlice))) task();
  }
  return true;
}

void MessageLoop::Run() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->quit; });
      if (state_->quit) {
        state_->quit = false;
        return;
      }
      task = std::move(state_->queue.front());
      state_->queue.pop_front();
    }
    task();
  }
}

void MessageLoop::Quit() {
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
  }
  state_->changed.notify_all();
}

size_t MessageLoop::PendingCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace plat
