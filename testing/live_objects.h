// Test helper: the process's live COM objects once every download has let go of its binding.
// A finished download's transfer thread releases its binding a moment after the stop it
// posted, so a count taken at once may still include it, or lose it between two counts.
#pragma once

#include <chrono>
#include <thread>

#include "platform/com/unknown.h"
#include "platform/web/url_loader.h"

namespace testkit {

inline long SettledComObjects() {
  // The bound only guards against a binding that never goes; the test's count then fails.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (plat::web::LiveDownloads() > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return plat::LiveComObjects();
}

}  // namespace testkit
