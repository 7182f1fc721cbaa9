// Converting one recorder file of the largest size (10,800,128 bytes, 1.2 million samples per
// component) on a warm workspace, against two yardsticks run side by side:
//   libmseed_baseline  the same file decoded and its three files written with libmseed's packer,
//                      one FILE opened once per component;
//   io_floor           the input read once and each of our outputs written with one
//                      write, nothing else: what the machine allows for the same work;
//   io_floor_per_record  the same with one open-append-close per 4096-byte record, the
//                      older write pattern.
//
//   sismova-bench-file [Google Benchmark flags]
// Works in a fresh folder under $TMPDIR (default /tmp) and removes it at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/libmseed_reference.h"
#include "conversion/convert_file.h"
#include "conversion/workspace.h"
#include "tests/support/example_station.h"
#include "tools/recorder_synth.h"

namespace sismova::bench {
namespace {

namespace fs = std::filesystem;

// Sets the samples per component for the generated input and for the decoded-size check in
// Prepare. The byte count in the summary's heading is literal text, so it has to change along with
// this value.
constexpr std::size_t kMaxSizeSamples = 1'200'000;
// The index is the component number used throughout: entry c names the file whose bytes are in
// outputs[c]. The HH here has to match the code that Prepare passes to SetCodes, or OutputPath
// looks for files that were never written.
constexpr const char* kComponentSuffixes[3] = {"HHZ", "HHN", "HHE"};

struct Setup {
  fs::path root;
  std::string input;
  std::string oursDestination, baselineDestination, floorDestination;
  std::string outputName;  // <day of year>/<station>_<network>_<stamp>.
  // Our converter's three files as read back in Prepare; the I/O floor writes these same bytes, so
  // both do equal output work.
  std::vector<std::uint8_t> outputs[3];
  ConversionWorkspace workspace;
  DiscardingSink sink;
  LibmseedConverter baseline;
  // Sized to the input file before any timing, so the floor's read neither allocates nor grows a
  // buffer.
  std::vector<std::uint8_t> floorInput;
};

// Null until Prepare runs, which is why the clean-up tests it; the benchmark functions use it
// without a test.
Setup* setup = nullptr;

// A file that cannot be opened gives an empty vector, not an error; Prepare catches that through
// its sample count check.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// outputName already holds the day folder and the trailing dot, so destination /x/floor and
// component 0 give /x/floor/001/MAX__240101_000000.HHZ.mseed.
std::string OutputPath(const std::string& destination, int component) {
  return destination + "/" + setup->outputName + kComponentSuffixes[component] + ".mseed";
}

// Relies on Prepare having allocated the workspace and set its destination, codes and input path;
// each call then converts that same file again.
bool ConvertOurs() {
  return ConvertFile(setup->workspace, setup->sink) == FileOutcome::kConverted;
}

// The floor: what the required file operations cost with no work between them, each output with
// one write or with one open-append-close per record.
bool WriteAtFloor(bool perRecord) {
  int in = ::open(setup->input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The whole input is asked for in one read, and a short count makes the step fail instead of
  // being continued.
  const ssize_t got = ::read(in, setup->floorInput.data(), setup->floorInput.size());
  ::close(in);
  if (got != static_cast<ssize_t>(setup->floorInput.size())) return false;
  for (int c = 0; c < 3; ++c) {
    // Removing the last run's file makes every run create its files anew. Without this the
    // per-record variant, which opens with O_APPEND, would add to the old file and grow it on each
    // iteration. A missing file on the first run does no harm, as the result is not looked at.
    const std::string path = OutputPath(setup->floorDestination, c);
    ::unlink(path.c_str());
    const std::vector<std::uint8_t>& bytes = setup->outputs[c];
    if (!perRecord) {
      int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (out < 0) return false;
      const ssize_t put = ::write(out, bytes.data(), bytes.size());
      // The file is closed before the count is compared, so a short write still releases the
      // descriptor; a failing close counts as a failed step too.
      if (::close(out) != 0 || put != static_cast<ssize_t>(bytes.size())) return false;
      continue;
    }
    // Steps through whole records: 8,192 bytes at 4,096 per record means two rounds of open,
    // append and close. Each write takes a full kRecordSize, so the output's size must be a
    // multiple of it.
    for (std::size_t at = 0; at < bytes.size(); at += kRecordSize) {
      int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (out < 0 || ::write(out, bytes.data() + at, kRecordSize) != kRecordSize) return false;
      if (::close(out) != 0) return false;
    }
  }
  return true;
}

bool Prepare() {
  setup = new Setup;
  // An empty TMPDIR is treated like an unset one, since it would otherwise put the folder directly
  // under the root directory.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sismova-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in the string's own buffer, so root can be taken from pattern only
  // after this call.
  if (!::mkdtemp(pattern.data())) return false;
  setup->root = pattern;
  setup->input = (setup->root / "MAX00001.R01").string();
  synth::RecorderHeader header{"MAX", "010124", "000000", 100};
  if (!synth::WriteFileBytes(
          setup->input, synth::BuildRecorderFile(header, synth::TypicalNoise(kMaxSizeSamples, 7),
                                                 synth::TypicalNoise(kMaxSizeSamples, 8),
                                                 synth::TypicalNoise(kMaxSizeSamples, 9)))) {
    return false;
  }
  // The writers use the same relative file names, so each needs a folder of its own to keep from
  // overwriting the others.
  setup->oursDestination = (setup->root / "ours").string();
  setup->baselineDestination = (setup->root / "libmseed").string();
  setup->floorDestination = (setup->root / "floor").string();
  for (const std::string* folder :
       {&setup->oursDestination, &setup->baselineDestination, &setup->floorDestination}) {
    fs::create_directories(*folder);
  }
  // Must agree with the header above and the codes set below: station MAX, an empty network (hence
  // the two underscores), and 1 January 2024 at 00:00:00, which is day 001.
  setup->outputName = "001/MAX__240101_000000.";
  // The floor uses plain open calls, which create no folders, so the day folder has to exist
  // beforehand.
  fs::create_directories(setup->floorDestination + "/001");

  ConversionWorkspace& workspace = setup->workspace;
  if (!AllocateWorkspace(workspace, setup->sink)) return false;
  std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                setup->oursDestination.c_str());
  testing::SetCodes(workspace, "", "HH");
  // This first, untimed conversion warms the workspace and also produces the files that are read
  // back below.
  if (!SetFilePath(workspace, setup->input) || !ConvertOurs()) return false;

  setup->floorInput.resize(fs::file_size(setup->input));
  std::size_t bytes = 0;
  for (int c = 0; c < 3; ++c) {
    setup->outputs[c] = ReadBytes(OutputPath(setup->oursDestination, c));
    bytes += setup->outputs[c].size();
  }
  std::printf("input %zu bytes; our output %zu bytes in %zu records\n", setup->floorInput.size(),
              bytes, bytes / kRecordSize);

  // Untimed check that the baseline writes the same files, holding the same samples.
  if (!setup->baseline.Convert(setup->input.c_str(), setup->baselineDestination)) return false;
  for (int c = 0; c < 3; ++c) {
    std::vector<std::int32_t> ours, theirs;
    const std::vector<std::uint8_t> baseline = ReadBytes(OutputPath(setup->baselineDestination, c));
    // Decoded samples are compared, not bytes, so the two packers may divide them into records
    // differently. The size check also rejects two results that are equal only because both are
    // empty or cut short.
    if (!DecodeWithLibmseed(setup->outputs[c].data(), setup->outputs[c].size(), ours) ||
        !DecodeWithLibmseed(baseline.data(), baseline.size(), theirs) || ours != theirs ||
        ours.size() != kMaxSizeSamples) {
      std::printf("verify %s: MISMATCH\n", kComponentSuffixes[c]);
      return false;
    }
    std::printf("verify %s: ours %zu records, libmseed %zu records, same %zu samples\n",
                kComponentSuffixes[c], setup->outputs[c].size() / kRecordSize,
                baseline.size() / kRecordSize, ours.size());
  }
  // Runs both variants once untimed, so a failing file operation stops the program's preparation
  // and not a measurement.
  return WriteAtFloor(false) && WriteAtFloor(true);
}

void BM_Ours(benchmark::State& state) {
  for (auto _ : state) {
    if (!ConvertOurs()) state.SkipWithError("conversion failed");
  }
}

void BM_LibmseedBaseline(benchmark::State& state) {
  for (auto _ : state) {
    if (!setup->baseline.Convert(setup->input.c_str(), setup->baselineDestination)) {
      state.SkipWithError("baseline failed");
    }
  }
}

void BM_IoFloor(benchmark::State& state) {
  for (auto _ : state) {
    if (!WriteAtFloor(false)) state.SkipWithError("floor failed");
  }
}

void BM_IoFloorPerRecord(benchmark::State& state) {
  for (auto _ : state) {
    if (!WriteAtFloor(true)) state.SkipWithError("floor failed");
  }
}

}  // namespace
}  // namespace sismova::bench

int main(int argc, char** argv) {
  using namespace sismova::bench;
  return RunBenchmarkProgram(
      argc, argv,
      {
          .name = "sismova-bench-file",
          .prepare = Prepare,
          .registerBenchmarks =
              [] {
                // PrintSummary looks the results up by these names, so a renamed entry must be
                // renamed there as well.
                const std::pair<const char*, BenchmarkFunction> benchmarks[] = {
                    {"file/ours", BM_Ours},
                    {"file/libmseed_baseline", BM_LibmseedBaseline},
                    {"file/io_floor", BM_IoFloor},
                    {"file/io_floor_per_record", BM_IoFloorPerRecord},
                };
                RegisterFileBenchmarks(benchmarks);
              },
          .cleanUp =
              [] {
                if (setup) fs::remove_all(setup->root);
              },
          .printSummary =
              [](const SummaryReporter& reporter) {
                // Wall time is the goal; processor time (user and system, of the converting thread)
                // is shown beside it because a busy machine stretches wall time far more.
                std::printf("\nWhole file, 10,800,128 bytes, median per conversion\n");
                std::printf("%-20s %9s %9s %s\n", "", "wall", "processor", "");
                // The order fixes the indices used in the ratios below: 0 ours, 1 the baseline, 2
                // the floor, 3 the per-record floor.
                const char* names[4] = {"file/ours", "file/libmseed_baseline", "file/io_floor",
                                        "file/io_floor_per_record"};
                const char* labels[4] = {"ours", "libmseed baseline", "I/O floor",
                                         "I/O floor, per record"};
                double wall[4], cpu[4];
                for (int i = 0; i < 4; ++i) {
                  wall[i] = reporter.Seconds(names[i]);
                  cpu[i] = reporter.CpuSeconds(names[i]);
                  std::printf("%-20s %6.1f ms %6.1f ms\n", labels[i], wall[i] * 1e3, cpu[i] * 1e3);
                }
                // Ours and the floor are divisors here, so the lines are left out if either has no
                // time. The ratios run in opposite directions: with ours at 10 ms, the baseline at
                // 25 ms and the floor at 5 ms, they print 2.50x faster and 2.00x the floor.
                if (wall[0] > 0 && cpu[0] > 0 && wall[2] > 0 && cpu[2] > 0) {
                  std::printf(
                      "ours is %.2fx faster than the libmseed baseline (processor time: %.2fx)\n",
                      wall[1] / wall[0], cpu[1] / cpu[0]);
                  std::printf("ours takes %.2fx the I/O floor (processor time: %.2fx)\n",
                              wall[0] / wall[2], cpu[0] / cpu[2]);
                }
                // Tested apart from the block above, so a missing figure for one floor does not
                // suppress the comparison with the other.
                if (wall[0] > 0 && cpu[0] > 0 && wall[3] > 0 && cpu[3] > 0) {
                  std::printf("ours takes %.2fx the per-record I/O floor (processor time: %.2fx)\n",
                              wall[0] / wall[3], cpu[0] / cpu[3]);
                }
              },
      });
}
