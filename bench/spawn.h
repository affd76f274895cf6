// Starting the outside programs that the benchmarks compare with or drive (xmllint, nginx,
// wrk, a fresh copy of the benchmark itself), with their output sent to a file or discarded.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace plexo_bench {

// Starts the program (looked up on PATH) with standard output into `out` (empty: discarded)
// and standard error discarded; its process id, or -1 when it could not start.
inline pid_t SpawnQuiet(const std::vector<std::string>& args, const std::string& out = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

struct ProcessRun {
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time, which other load on the machine leaves alone
  double peak_mb = 0;      // peak resident size
};

// Runs a program with its output discarded: its exit, wall time, CPU time and peak resident
// size. A child inherits the resident size of the process that starts it as its first peak:
// peaks are the program's own only when this runs in a small process.
inline ProcessRun RunMeasured(const std::vector<std::string>& args) {
  ProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnQuiet(args);
  if (pid < 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

}  // namespace plexo_bench
