// Runs a program with its output discarded and writes into a file its exit, wall time, CPU time
// and peak resident size: "ok seconds cpu_seconds peak_mb".
//
// A process started from another inherits that one's resident size as its first peak (the
// copy made at the start counts until the program replaces it), so a benchmark that links
// many libraries measures its children through this small program instead of directly.
//
//   measure_peak OUT PROGRAM [ARG...]
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench/spawn.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::vector<std::string> args(argv + 2, argv + argc);
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mb = 0;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = plexo_bench::SpawnQuiet(args);
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    auto in_seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    cpu_seconds = in_seconds(usage.ru_utime) + in_seconds(usage.ru_stime);
    peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  std::ofstream(argv[1]) << ok << " " << seconds << " " << cpu_seconds << " " << peak_mb << "\n";
  return 0;
}
