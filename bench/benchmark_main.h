// The main of every Google Benchmark program here: Google Benchmark's own options read, the
// program's preparation, its benchmarks registered and run through a SummaryReporter, its clean-up,
// then its summary printed from the reporter's figures.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

#include "bench/summary_reporter.h"

namespace sismova::bench {

struct BenchmarkProgram {
  const char* name;  // for the failure message
  // Makes what the benchmarks run on; false stops the program before any run, with status 1.
  std::function<bool()> prepare;
  std::function<void()> registerBenchmarks;
  // After the runs, whether the preparation succeeded or not.
  std::function<void()> cleanUp;
  std::function<void(const SummaryReporter&)> printSummary;
};

// Exit status: 0 once the summary is printed, 1 when the preparation failed, 2 for an option that
// Google Benchmark does not know.
inline int RunBenchmarkProgram(int argc, char** argv, const BenchmarkProgram& program) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const bool prepared = program.prepare();
  SummaryReporter reporter;
  if (prepared) {
    program.registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  if (program.cleanUp) program.cleanUp();
  if (!prepared) {
    std::fprintf(stderr, "%s: preparation failed\n", program.name);
    return 1;
  }
  program.printSummary(reporter);
  return 0;
}

}  // namespace sismova::bench
