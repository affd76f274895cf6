// The load watchdog: a thread that waits on a condition variable for one interval at a
// time. Reset and Stop bump a signal count so the waiting thread can tell their wake-up
// from a timed-out wait.
#include "dataset/control/load_watchdog.h"

#include <chrono>

CTimeoutTimer::~CTimeoutTimer() {
  Stop();
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();  // only to avoid a self-join; the header forbids this use
    else
      m_thread.join();
  }
}

UINT CTimeoutTimer::Start(void* owner, UINT id, DWORD interval, Callback callback) {
  std::unique_lock lock(m_lock);
  m_owner = owner;
  m_id = id;
  m_interval = interval;
  m_callback = callback;
  if (m_running) return 0;
  // A previous thread was told to stop; let it finish before a new one begins.
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id()) {
      m_thread.detach();
    } else {
      lock.unlock();
      m_thread.join();
      lock.lock();
      if (m_running) return 0;
    }
  }
  m_running = true;
  ++m_signals;
  unsigned generation = ++m_generation;
  try {
    m_thread = std::thread([this, generation] { Run(generation); });
  } catch (const std::system_error&) {
    m_running = false;
    return 0;
  }
  return id;
}

void CTimeoutTimer::Reset(DWORD interval) {
  {
    std::lock_guard lock(m_lock);
    if (interval != 0) m_interval = interval;
    ++m_signals;
  }
  m_event.notify_all();
}

void CTimeoutTimer::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_running = false;
    ++m_signals;
  }
  m_event.notify_all();
}

bool CTimeoutTimer::IsRunning() const {
  std::lock_guard lock(m_lock);
  return m_running;
}

void CTimeoutTimer::Run(unsigned generation) {
  std::unique_lock lock(m_lock);
  // A thread left behind by a restart from its own callback ends at its next look.
  while (m_running && m_generation == generation) {
    unsigned signals = m_signals;
    bool ended = m_event.wait_for(lock, std::chrono::milliseconds(m_interval),
                                  [&] { return m_signals != signals; });
    if (!ended && m_running && m_generation == generation) {
      Callback callback = m_callback;
      void* owner = m_owner;
      UINT id = m_id;
      lock.unlock();
      if (callback) callback(owner, id);
      lock.lock();
    }
  }
}
