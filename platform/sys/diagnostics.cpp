#include "platform/sys/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

std::optional<std::string> CaptureFilePath(std::string_view asked_name) {
  const std::string folder = settings::Get("diagnostics_folder");
  if (folder.empty()) return std::nullopt;
  const size_t slash = asked_name.find_last_of("/\\");
  if (slash != std::string_view::npos) asked_name.remove_prefix(slash + 1);
  if (asked_name.empty() || asked_name == "." || asked_name == ".." ||
      asked_name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return folder + "/" + std::string(asked_name);
}

bool AppendCaptureFile(std::string_view asked_name, std::span<const uint8_t> bytes) {
  const std::optional<std::string> path = CaptureFilePath(asked_name);
  if (!path) return false;
  const int fd =
      ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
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
