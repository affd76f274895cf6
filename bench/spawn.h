// Starting the outside programs that the benchmarks compare with or drive (xmllint, nginx,
// wrk, a fresh copy of the benchmark itself), with their output sent to a file or discarded.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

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

}  // namespace plexo_bench
