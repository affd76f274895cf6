// The benchmarks' common end: runs the registered benchmarks through a console reporter that
// keeps every repetition's time and rates, then lets the program print its ratios from the
// medians (a benchmark registered with Repetitions(n) gives n runs; one run is its own median).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plexo_bench {

// The median of some values, 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.str();
      times_[name].push_back(run.GetAdjustedRealTime());
      cpu_times_[name].push_back(run.GetAdjustedCPUTime());
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) {
        rates_[name].push_back(rate->second);
        if (name != run.run_name.function_name)
          rates_[run.run_name.function_name].push_back(rate->second);
      }
      for (const auto& [key, counter] : run.counters)
        counters_[name + ":" + key].push_back(counter);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Median adjusted real time of a benchmark by its full name, 0 when it did not run.
  double Time(const std::string& name) const { return Find(times_, name); }
  // Median adjusted CPU time of a benchmark by its full name, 0 when it did not run: for a
  // ratio of two single-threaded runs on a shared machine, where waits for a core are noise.
  double CpuTime(const std::string& name) const { return Find(cpu_times_, name); }
  // Median items per second of a benchmark by its full or function name, 0 when it did not run.
  double Rate(const std::string& name) const { return Find(rates_, name); }
  // Median of a user counter of a benchmark by its full name, 0 when absent.
  double Counter(const std::string& name, const std::string& counter) const {
    return Find(counters_, name + ":" + counter);
  }

 private:
  static double Find(const std::map<std::string, std::vector<double>>& values,
                     const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? 0 : Median(it->second);
  }
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> cpu_times_;
  std::map<std::string, std::vector<double>> rates_;
  std::map<std::string, std::vector<double>> counters_;
};

// The body of a benchmark program's main: runs everything, then prints the ratios.
inline int RunAndPrint(int argc, char** argv,
                       const std::function<void(const RatioReporter&)>& print_ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace plexo_bench
