#include "platform/sys/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/sys/settings.h"

namespace plat::diag {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::function<void(std::string_view)>& Receiver() {
  static std::function<void(std::string_view)> receiver;
  return receiver;
}

}  // namespace

bool Enabled() {
  {
    std::lock_guard<std::mutex> hold(Lock());
    if (Receiver()) return true;
  }
  return !settings::Get("diagnostics").empty();
}

void Write(std::string_view text) {
  std::lock_guard<std::mutex> hold(Lock());
  if (Receiver()) {
    Receiver()(text);
    return;
  }
  const std::string where = settings::Get("diagnostics");
  if (where.empty()) return;
  if (where == "stderr") {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  if (std::FILE* file = std::fopen(where.c_str(), "ab")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

ScopedReceiver::ScopedReceiver(std::function<void(std::string_view)> receiver) {
  std::lock_guard<std::mutex> hold(Lock());
  previous_ = std::exchange(Receiver(), std::move(receiver));
}

ScopedReceiver::~ScopedReceiver() {
  std::lock_guard<std::mutex> hold(Lock());
  Receiver() = std::move(previous_);
}

}  // namespace plat::diag
