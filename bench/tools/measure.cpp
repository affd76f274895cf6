// Runs a program with its output discarded and writes into a file its exit, wall time, CPU time
// and peak resident size: "ok seconds cpu_seconds peak_mb".
//
// A process started from another inherits that one's resident size as its first peak (the
// copy made at the start counts until the program replaces it), so a benchmark that links
// many libraries measures its children through this small program instead of directly.
//
//   measure_peak OUT PROGRAM [ARG...]
#include <fstream>
#include <string>
#include <vector>

#include "bench/spawn.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const plexo_bench::ProcessRun run =
      plexo_bench::RunMeasured(std::vector<std::string>(argv + 2, argv + argc));
  std::ofstream(argv[1]) << run.ok << " " << run.seconds << " " << run.cpu_seconds << " "
                         << run.peak_mb << "\n";
  return 0;
}
