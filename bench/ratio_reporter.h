// The benchmarks' common end: runs the registered benchmarks through a console reporter that
// keeps each run's time and rates, then lets the program print its ratios from them.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plexo_bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // Aggregates of repetitions keep their own names ("BM_X/8_median").
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (run.run_type != Run::RT_Iteration) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Adjusted real time of a benchmark by its full name, 0 when it did not run.
  double Time(const std::string& name) const { return Find(times_, name); }
  // Items per second of a benchmark by its function name, 0 when it did not run.
  double Rate(const std::string& name) const { return Find(rates_, name); }

 private:
  static double Find(const std::map<std::string, double>& values, const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
  std::map<std::string, double> rates_;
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
