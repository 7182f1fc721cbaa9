// A console reporter that also keeps each benchmark's wall and processor time per iteration, so
// that a bench can print its figures side by side once every run is done.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sismova::bench {

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median (reported after the single runs) stands for the benchmark.
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds_[name] = run.GetAdjustedRealTime() / unit;
      cpuSeconds_[name] = run.GetAdjustedCPUTime() / unit;
    }
  }

  // Wall seconds per iteration of the benchmark `name`, or 0 when it did not run.
  double Seconds(const std::string& name) const { return Find(seconds_, name); }
  // Processor seconds of this thread per iteration: what a busy machine disturbs least.
  double CpuSeconds(const std::string& name) const { return Find(cpuSeconds_, name); }

 private:
  static double Find(const std::map<std::string, double>& times, const std::string& name) {
    auto found = times.find(name);
    return found == times.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpuSeconds_;
};

using BenchmarkFunction = void (*)(benchmark::State&);

// Registers benchmarks that each time one whole file: milliseconds of wall time, five
// repetitions, the medians reported.
template <std::size_t N>
void RegisterFileBenchmarks(const std::pair<const char*, BenchmarkFunction> (&benchmarks)[N]) {
  for (auto [name, function] : benchmarks) {
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

}  // namespace sismova::bench
