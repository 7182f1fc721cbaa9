// Packing one component of 1.2 million samples into 4096-byte records in memory: our
// EncodeComponent (Steim-1) and EncodeComponentSteim2 against libmseed's msr_pack of the same
// encoding on the same arrays, for three kinds of signal.
//
//   sismova-bench-encoder [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/libmseed_reference.h"
#include "conversion/mseed_record.h"
#include "conversion/steim1.h"
#include "conversion/steim2.h"
#include "conversion/workspace.h"
#include "tests/support/example_station.h"
#include "tools/recorder_synth.h"

namespace sismova::bench {
namespace {

// The length of each signal and the divisor of each per-sample figure, in the counters as in the
// summary tables.
constexpr std::size_t kComponentSamples = 1'200'000;

// One input for all four encoders. The name ends each benchmark's name, and the summary looks its
// times up by it, so names must differ from one another.
struct Signal {
  const char* name;
  std::vector<std::int32_t> samples;
};

// Built at the first call and kept until the program ends. Registered benchmarks hold pointers to
// the elements, so the vector must not change once registration has begun.
std::vector<Signal>& Signals() {
  static std::vector<Signal> signals = {
      {"typical_noise", synth::TypicalNoise(kComponentSamples, 11)},
      {"mixed_8_16_32", synth::MixedDifferences(kComponentSamples, 12)},
      {"full_scale", synth::FullScaleExtremes(kComponentSamples, 13)},
  };
  return signals;
}

// Serialises each record into memory, as the output file target would before its write.
class MemoryTarget : public RecordTarget {
 public:
  // SerializeRecord has to come first, as the bytes appended are those in pRecordBuffer. The
  // result is true for each record, so the encoders meet no write failure here.
  bool WriteRecord(ConversionWorkspace& workspace) override {
    SerializeRecord(workspace);
    out.Append(workspace.pRecordBuffer.get(), kRecordSize);
    return true;
  }
  // Gathers the records of one encoding end to end; the encode functions set `used` back to 0
  // before they start.
  RecordBytes out;
};

// The one workspace both of our encoders share, allocated at the first call and never freed.
// Whatever one encoding leaves changed in it, the next one sees, so each encode function sets the
// fields it depends on.
ConversionWorkspace& Workspace() {
  static ConversionWorkspace* workspace = [] {
    auto* w = new ConversionWorkspace;
    DiscardingSink sink;
    if (!AllocateWorkspace(*w, sink)) std::abort();
    // The codes, start time and rate stay the same for all runs, so only the samples differ
    // between signals. Day 241 of 2005 is 29 August.
    std::strcpy(w->szStationCode, "ABC");
    testing::SetCodes(*w, "", "HH");
    w->wYear = 2005;
    w->wDayOfYear = 241;
    w->bHour = 9;
    w->bStartMinute = 26;
    w->bStartSecond = 15;
    w->nSampleRate = 100;
    return w;
  }();
  return *workspace;
}

// Encodes the samples as Steim-1 into `target`, replacing what an earlier run left there. Without
// the reset of `used`, the records of all iterations would add up and the record count would
// depend on how often the benchmark ran.
void EncodeOurs(const std::vector<std::int32_t>& samples, MemoryTarget& target) {
  ConversionWorkspace& workspace = Workspace();
  workspace.nSampleCount = static_cast<std::int32_t>(samples.size());
  workspace.bComponent = 0;
  target.out.used = 0;
  // A failed encoding ends the program, so that its time cannot enter the results.
  if (!EncodeComponent(workspace, samples.data(), target)) std::abort();
}

// The Steim-2 counterpart of EncodeOurs, which differs in needing another record format for the
// length of the call.
void EncodeOursSteim2(const std::vector<std::int32_t>& samples, MemoryTarget& target) {
  ConversionWorkspace& workspace = Workspace();
  workspace.recordFormat = kSdsDefaultFormat;
  workspace.nSampleCount = static_cast<std::int32_t>(samples.size());
  workspace.bComponent = 0;
  target.out.used = 0;
  std::int32_t tooWideAt = -1;
  const Steim2Result result = EncodeComponentSteim2(workspace, samples.data(), target, tooWideAt);
  // Put back before the result is looked at: EncodeOurs uses the same workspace and sets no format
  // itself, so it would otherwise run with the Steim-2 one.
  workspace.recordFormat = RecordFormat{};
  // Steim-2 holds differences of at most 30 bits, -536870912 to 536870911, so a signal for this
  // benchmark has to stay within them.
  if (result != Steim2Result::kWritten) std::abort();
}

void EncodeLibmseedSteim2(const std::vector<std::int32_t>& samples, RecordBytes& out) {
  out.used = 0;
  // The packer returns a count of samples; anything but the full number aborts, as a partly packed
  // signal would look faster than it is.
  if (PackSteim2WithLibmseed(samples.data(), samples.size(), out) !=
      static_cast<std::int64_t>(samples.size())) {
    std::abort();
  }
}

void EncodeLibmseed(const std::vector<std::int32_t>& samples, RecordBytes& out) {
  out.used = 0;
  if (PackWithLibmseed(samples.data(), samples.size(), out) !=
      static_cast<std::int64_t>(samples.size())) {
    std::abort();
  }
}

// The rate counter multiplies the samples by the iterations and divides by the time; kInvert turns
// that into seconds per sample. At 1.2 ms an iteration, 0.0012 / 1,200,000 gives 1e-9, which is 1
// ns.
void SetPerSampleCounter(benchmark::State& state) {
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(kComponentSamples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The target is made outside the timed loop and reused, so its construction is not measured with
// each iteration.
void BM_Ours(benchmark::State& state, const Signal* signal) {
  MemoryTarget target;
  for (auto _ : state) {
    EncodeOurs(signal->samples, target);
    // Makes the output count as used, so the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(target.out.bytes.data());
  }
  SetPerSampleCounter(state);
  // `used` holds the bytes of the last iteration alone: 40,960 bytes would be 10 records of 4096.
  state.counters["records"] = static_cast<double>(target.out.used / kRecordSize);
}

void BM_Libmseed(benchmark::State& state, const Signal* signal) {
  RecordBytes out;
  for (auto _ : state) {
    EncodeLibmseed(signal->samples, out);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  SetPerSampleCounter(state);
  state.counters["records"] = static_cast<double>(out.used / kRecordSize);
}

// Sets no record counter; the Steim-2 record counts are printed by VerifyBothDecode.
void BM_OursSteim2(benchmark::State& state, const Signal* signal) {
  MemoryTarget target;
  for (auto _ : state) {
    EncodeOursSteim2(signal->samples, target);
    benchmark::DoNotOptimize(target.out.bytes.data());
  }
  SetPerSampleCounter(state);
}

void BM_LibmseedSteim2(benchmark::State& state, const Signal* signal) {
  RecordBytes out;
  for (auto _ : state) {
    EncodeLibmseedSteim2(signal->samples, out);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  SetPerSampleCounter(state);
}

// Once, untimed: both encodings must decode, with libmseed, to the samples they were given.
bool VerifyBothDecode() {
  // A mismatch does not end the loop, so each signal gets its printed lines. A false result makes
  // RunBenchmarkProgram return 1 without timing anything.
  bool ok = true;
  for (const Signal& signal : Signals()) {
    MemoryTarget ours;
    RecordBytes theirs;
    EncodeOurs(signal.samples, ours);
    EncodeLibmseed(signal.samples, theirs);
    std::vector<std::int32_t> fromOurs, fromTheirs;
    const bool oursOk = DecodeWithLibmseed(ours.out.bytes.data(), ours.out.used, fromOurs);
    const bool theirsOk = DecodeWithLibmseed(theirs.bytes.data(), theirs.used, fromTheirs);
    // Compares decoded samples and not record bytes, so the two encoders may divide the samples
    // among records differently and still agree.
    const bool same = oursOk && theirsOk && fromOurs == signal.samples && fromTheirs == fromOurs;
    std::printf("verify %-14s ours %zu records, libmseed %zu records: %s\n", signal.name,
                ours.out.used / kRecordSize, theirs.used / kRecordSize,
                same ? "same samples" : "MISMATCH");
    ok = ok && same;
    MemoryTarget ours2;
    RecordBytes theirs2;
    EncodeOursSteim2(signal.samples, ours2);
    EncodeLibmseedSteim2(signal.samples, theirs2);
    std::vector<std::int32_t> fromOurs2, fromTheirs2;
    const bool same2 = DecodeWithLibmseed(ours2.out.bytes.data(), ours2.out.used, fromOurs2) &&
                       DecodeWithLibmseed(theirs2.bytes.data(), theirs2.used, fromTheirs2) &&
                       fromOurs2 == signal.samples && fromTheirs2 == fromOurs2;
    std::printf("verify %-14s Steim-2: ours %zu records, libmseed %zu records: %s\n", signal.name,
                ours2.out.used / kRecordSize, theirs2.used / kRecordSize,
                same2 ? "same samples" : "MISMATCH");
    ok = ok && same2;
  }
  return ok;
}

}  // namespace
}  // namespace sismova::bench

// Verification serves as the preparation step, so the signals and the shared workspace already
// exist when the first timed run starts.
int main(int argc, char** argv) {
  using namespace sismova::bench;
  return RunBenchmarkProgram(
      argc, argv,
      {
          .name = "sismova-bench-encoder",
          .prepare = VerifyBothDecode,
          .registerBenchmarks =
              [] {
                for (const Signal& signal : Signals()) {
                  // The prefix and signal name, as in "encode/ours/typical_noise", must match what
                  // printSummary asks for. Each benchmark repeats five times and reports only
                  // aggregates such as the median.
                  benchmark::RegisterBenchmark((std::string("encode/ours/") + signal.name).c_str(),
                                               BM_Ours, &signal)
                      ->Unit(benchmark::kMillisecond)
                      ->Repetitions(5)
                      ->ReportAggregatesOnly(true);
                  benchmark::RegisterBenchmark(
                      (std::string("encode/libmseed/") + signal.name).c_str(), BM_Libmseed, &signal)
                      ->Unit(benchmark::kMillisecond)
                      ->Repetitions(5)
                      ->ReportAggregatesOnly(true);
                  benchmark::RegisterBenchmark(
                      (std::string("encode/ours_steim2/") + signal.name).c_str(), BM_OursSteim2,
                      &signal)
                      ->Unit(benchmark::kMillisecond)
                      ->Repetitions(5)
                      ->ReportAggregatesOnly(true);
                  benchmark::RegisterBenchmark(
                      (std::string("encode/libmseed_steim2/") + signal.name).c_str(),
                      BM_LibmseedSteim2, &signal)
                      ->Unit(benchmark::kMillisecond)
                      ->Repetitions(5)
                      ->ReportAggregatesOnly(true);
                }
              },
          .cleanUp = {},
          .printSummary =
              [](const SummaryReporter& reporter) {
                std::printf(
                    "\nSteim-1, one component of %zu samples, 4096-byte records in memory\n"
                    "(processor time of the encoding thread, median of 5 runs)\n",
                    kComponentSamples);
                std::printf("%-16s %14s %16s %8s\n", "signal", "ours ns/sample",
                            "libmseed ns/sample", "ratio");
                for (const Signal& signal : Signals()) {
                  const double ours =
                      reporter.CpuSeconds(std::string("encode/ours/") + signal.name);
                  const double theirs =
                      reporter.CpuSeconds(std::string("encode/libmseed/") + signal.name);
                  // Both times must be above zero, since ours divides theirs in the ratio;
                  // otherwise the signal gets no row.
                  if (ours <= 0 || theirs <= 0) continue;
                  // Turns seconds per encoding into nanoseconds per sample: 1e9 / 1,200,000 is
                  // about 833.3, so 0.0012 s prints as 1.00.
                  const double perSample = 1e9 / static_cast<double>(kComponentSamples);
                  // A ratio above 1 means our encoder took less time: 0.0036 s against our 0.0012
                  // s prints 3.0x.
                  std::printf("%-16s %14.2f %18.2f %7.1fx\n", signal.name, ours * perSample,
                              theirs * perSample, theirs / ours);
                }
                std::printf("\nSteim-2, the same samples, 4096-byte big-endian records\n");
                std::printf("%-16s %14s %16s %8s %16s\n", "signal", "ours ns/sample",
                            "libmseed ns/sample", "ratio", "Steim-1 ns/sample");
                for (const Signal& signal : Signals()) {
                  const double ours =
                      reporter.CpuSeconds(std::string("encode/ours_steim2/") + signal.name);
                  const double theirs =
                      reporter.CpuSeconds(std::string("encode/libmseed_steim2/") + signal.name);
                  const double steim1 =
                      reporter.CpuSeconds(std::string("encode/ours/") + signal.name);
                  // The Steim-1 time is only an extra column, so it does not decide whether the
                  // row is printed.
                  if (ours <= 0 || theirs <= 0) continue;
                  const double perSample = 1e9 / static_cast<double>(kComponentSamples);
                  std::printf("%-16s %14.2f %18.2f %7.1fx %16.2f\n", signal.name, ours * perSample,
                              theirs * perSample, theirs / ours, steim1 * perSample);
                }
              },
      });
}
