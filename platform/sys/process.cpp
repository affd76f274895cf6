// Outside programs started with posix_spawn (no shell), and the desktop's opener on top.
#include "platform/sys/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sys/settings.h"

extern char** environ;

namespace plat {
namespace {

constexpr char kOpenerSetting[] = "desktop_opener";
constexpr char kDefaultOpener[] = "xdg-open";

std::mutex records_mutex;
std::vector<std::string> records;
// Openers that still ran when DesktopOpen returned, reaped by later calls.
std::vector<pid_t> running_openers;

void ReapOpeners() {
  std::lock_guard lock(records_mutex);
  std::erase_if(running_openers, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& args, pid_t* pid,
                  std::string* error) {
  if (program.empty()) {
    *error = "no program named";
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // posix_spawnp reports a program it could not run (missing, not executable) as its result.
  int rc = ::posix_spawnp(pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    *error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

bool WaitProgram(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (std::chrono::milliseconds pause{1};;
       pause = std::min(pause * 2, std::chrono::milliseconds{50})) {
    int raw = 0;
    pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return true;
    }
    if (done < 0 && errno != EINTR) {
      *status = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

bool DesktopOpen(const std::string& target, std::string* error) {
  ReapOpeners();
  if (target.empty()) {
    *error = "nothing to open";
    return false;
  }
  std::optional<std::string> chosen = settings::Find(kOpenerSetting);
  if (settings::Testing() && !chosen) {
    std::lock_guard lock(records_mutex);
    records.push_back(target);
    return true;
  }
  const std::string opener = chosen && !chosen->empty() ? *chosen : kDefaultOpener;
  // A target that starts with '-' would be read as an option of the opener.
  std::string argument = target[0] == '-' ? "./" + target : target;
  pid_t pid = 0;
  if (!StartProgram(opener, {argument}, &pid, error)) return false;
  int status = 0;
  if (!WaitProgram(pid, kDesktopOpenerWait, &status)) {
    std::lock_guard lock(records_mutex);
    running_openers.push_back(pid);
    return true;
  }
  if (status != 0) {
    *error = "the desktop opener " + opener + " could not open " + target + " (exit status " +
             std::to_string(status) + ")";
    return false;
  }
  return true;
}

std::vector<std::string> DesktopOpenRecords() {
  std::lock_guard lock(records_mutex);
  return records;
}

}  // namespace plat
