// Test helper: runs one of the built programs with arguments (through the shell, so they are
// quoted as on a command line) and keeps its exit status and both outputs.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace testkit {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The outputs go to files in `dir`.
inline Outcome RunProgram(const std::string& program, const std::string& args, const TempDir& dir) {
  Outcome o;
  const std::string command =
      program + " " + args + " >" + (dir / "stdout") + " 2>" + (dir / "stderr");
  int raw = std::system(command.c_str());
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = ReadFile(dir / "stdout");
  o.err = ReadFile(dir / "stderr");
  return o;
}

}  // namespace testkit
