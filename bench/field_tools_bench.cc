// What --plot and --verify cost on top of converting a file of the largest size (10,800,128 bytes,
// 1.2 million samples per component, warm workspace), and our record reader against libmseed's
// on the same 1,791 records:
//   convert         ConvertFile, as sismova-convert runs it for every file
//   quick_look      the picture of the file rendered and written beside its outputs
//   verify          the three outputs read back from disk, decoded and checked sample by sample
//   decode/ours     the records decoded in memory with the field tools' reader
//   decode/libmseed the same records decoded with libmseed
// and what --availability costs against a batch's conversions, for a day of 10-minute files and a
// year of one-hour files (100 Hz):
//   convert/10min, convert/1h  ConvertFile of one such file
//   facts/10min, facts/1h      its three streams taken from the workspace, samples decoded and
//                              full-scale ones counted per day (--availability alone)
//   facts/.../decoded          the same from samples already decoded (with --verify or --plot)
//   availability/day, /year    the batch's streams built from those facts, then formatted as JSON,
//                              CSV and the picture
//
//   sismova-bench-field-tools [Google Benchmark flags]
// Works in a fresh folder under $TMPDIR (default /tmp) and removes it at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/libmseed_reference.h"
#include "conversion/convert_file.h"
#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "fieldtools/availability_forms.h"
#include "fieldtools/output_verifier.h"
#include "fieldtools/quick_look.h"
#include "tests/support/example_station.h"
#include "tools/recorder_synth.h"

namespace sismova::bench {
namespace {

namespace fs = std::filesystem;
using namespace fieldtools;

constexpr std::size_t kMaxSizeSamples = 1'200'000;

struct Setup {
  fs::path root;
  ConversionWorkspace workspace;
  DiscardingSink sink;
  std::string outputs[3];
  std::string channels[3];
  std::string picturePath;
  std::string svg;
  std::vector<std::uint8_t> records;  // the three outputs, one after the other
  OutputVerifier verifier;
  std::vector<std::int32_t> decoded;
};

Setup* setup = nullptr;

// A recorder file of a batch's usual length, converted in a workspace of its own, and the facts
// of a whole batch of such files that follow each other.
struct BatchFile {
  ConversionWorkspace workspace;
  std::vector<StreamRecording> batch;
};
BatchFile* tenMinutes = nullptr;
BatchFile* oneHour = nullptr;

bool PrepareBatchFile(BatchFile& file, const char* name, std::int32_t seconds, int nFiles) {
  const std::size_t count = static_cast<std::size_t>(seconds) * 100;
  const std::string input = (setup->root / name).string();
  if (!synth::WriteFileBytes(
          input,
          synth::BuildRecorderFile({"ABC", "010124", "000000", 100}, synth::TypicalNoise(count, 1),
                                   synth::TypicalNoise(count, 2), synth::TypicalNoise(count, 3)))) {
    return false;
  }
  ConversionWorkspace& w = file.workspace;
  if (!AllocateWorkspace(w, setup->sink)) return false;
  std::snprintf(w.szDestination, sizeof w.szDestination, "%s", setup->root.c_str());
  testing::SetExampleCodes(w);
  if (!SetFilePath(w, input) || ConvertFile(w, setup->sink) != FileOutcome::kConverted)
    return false;
  const std::vector<StreamRecording> streams = StreamRecordingsOf(w, "");
  for (int f = 0; f < nFiles; ++f) {
    for (StreamRecording s : streams) {
      s.startMicros += static_cast<std::int64_t>(f) * seconds * kMicrosPerSecond;
      // A gap now and then, as a real batch has.
      if (f % 97 == 13) s.startMicros += kMicrosPerSecond;
      s.path = "/card/F" + std::to_string(f) + ".R01";
      file.batch.push_back(std::move(s));
    }
  }
  return true;
}

template <BatchFile** file>
bool ConvertBatchFile() {
  return ConvertFile((*file)->workspace, setup->sink) == FileOutcome::kConverted;
}

template <BatchFile** file>
bool TakeFacts() {
  return StreamRecordingsOf((*file)->workspace, "").size() == 3;
}

// The same with the samples already decoded, as --verify and --plot have them.
template <BatchFile** file>
bool TakeFactsDecoded() {
  static std::vector<std::int32_t> samples[3];
  static const std::int32_t* pointers[3];
  const ConversionWorkspace& w = (*file)->workspace;
  if (samples[0].size() != static_cast<std::size_t>(w.nSampleCount)) {
    for (std::uint8_t c = 0; c < 3; ++c) {
      samples[c].resize(static_cast<std::size_t>(w.nSampleCount));
      DecodeSamples(w, c, 0, w.nSampleCount, samples[c].data());
      pointers[c] = samples[c].data();
    }
  }
  return StreamRecordingsOf(w, "", pointers).size() == 3;
}

template <BatchFile** file>
bool BuildAndFormat() {
  const std::vector<StreamAvailability> streams = BuildAvailability((*file)->batch);
  const std::size_t bytes = FormatAvailabilityJson(streams).size() +
                            FormatAvailabilityCsv(streams).size() +
                            RenderAvailabilitySvg(streams).size();
  return streams.size() == 3 && bytes > 0;
}

bool Convert() {
  return ConvertFile(setup->workspace, setup->sink) == FileOutcome::kConverted;
}

// The file's samples, decoded once from the workspace's input buffer (as the inspector does for
// every file; that decoding is part of neither figure).
const std::int32_t* Samples(int component) {
  static std::vector<std::int32_t> samples[3];
  if (samples[component].empty()) {
    const ConversionWorkspace& w = setup->workspace;
    samples[component].resize(static_cast<std::size_t>(w.nSampleCount));
    DecodeSamples(w, static_cast<std::uint8_t>(component), 0, w.nSampleCount,
                  samples[component].data());
  }
  return samples[component].data();
}

bool DrawQuickLook() {
  const ConversionWorkspace& w = setup->workspace;
  QuickLookTrace trace;
  trace.station = w.szStationCode;
  trace.network = "XY";
  trace.channelId = "HH";
  trace.samplesPerSecond = w.nSampleRate;
  trace.startTicks = ToTicks({w.wYear, w.wDayOfYear, w.bHour, w.bStartMinute, w.bStartSecond});
  for (int c = 0; c < 3; ++c) trace.components[c] = Samples(c);
  trace.sampleCount = static_cast<std::size_t>(w.nSampleCount);
  RenderQuickLook(trace, setup->svg);
  std::FILE* file = std::fopen(setup->picturePath.c_str(), "wb");
  if (!file) return false;
  const bool written =
      std::fwrite(setup->svg.data(), 1, setup->svg.size(), file) == setup->svg.size();
  return std::fclose(file) == 0 && written;
}

bool VerifyOutputs() {
  const ConversionWorkspace& w = setup->workspace;
  for (int c = 0; c < 3; ++c) {
    const ExpectedTrace expected{
        w.szStationCode,
        "XY",
        setup->channels[c],
        w.nSampleRate,
        ToTicks({w.wYear, w.wDayOfYear, w.bHour, w.bStartMinute, w.bStartSecond}),
        Samples(c),
        static_cast<std::size_t>(w.nSampleCount)};
    if (!setup->verifier.Verify(setup->outputs[c].c_str(), expected).Passed()) return false;
  }
  return true;
}

bool DecodeOurs() {
  static std::int32_t samples[kMaxRecordSamples];
  DecodedHeader header;
  const RecordFormat window;
  for (std::size_t at = 0; at < setup->records.size(); at += window.length) {
    if (!DecodeRecord(setup->records.data() + at, window, header, samples).empty()) return false;
  }
  return true;
}

bool Prepare() {
  setup = new Setup;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sismova-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  setup->root = pattern;
  const std::string input = (setup->root / "MAX00001.R01").string();
  synth::RecorderHeader header{"MAX", "010124", "000000", 100};
  if (!synth::WriteFileBytes(
          input, synth::BuildRecorderFile(header, synth::TypicalNoise(kMaxSizeSamples, 7),
                                          synth::TypicalNoise(kMaxSizeSamples, 8),
                                          synth::TypicalNoise(kMaxSizeSamples, 9)))) {
    return false;
  }
  ConversionWorkspace& workspace = setup->workspace;
  if (!AllocateWorkspace(workspace, setup->sink)) return false;
  std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s", setup->root.c_str());
  testing::SetExampleCodes(workspace);
  if (!SetFilePath(workspace, input) || !Convert()) return false;

  char szStem[kOutputStemSize];
  FormOutputStem(workspace, szStem, sizeof szStem);
  const std::string stem = (setup->root / szStem).string();
  setup->picturePath = stem + ".svg";
  for (int c = 0; c < 3; ++c) {
    setup->channels[c] = std::string("HH") + "ZNE"[c];
    setup->outputs[c] = stem + "." + setup->channels[c] + ".mseed";
    std::ifstream file(setup->outputs[c], std::ios::binary);
    setup->records.insert(setup->records.end(), std::istreambuf_iterator<char>(file),
                          std::istreambuf_iterator<char>());
  }
  // Untimed: every step works on this file before any is timed.
  if (!DrawQuickLook() || !VerifyOutputs() || !DecodeOurs() ||
      !DecodeWithLibmseed(setup->records.data(), setup->records.size(), setup->decoded) ||
      setup->decoded.size() != 3 * kMaxSizeSamples) {
    return false;
  }
  tenMinutes = new BatchFile;
  oneHour = new BatchFile;
  if (!PrepareBatchFile(*tenMinutes, "TEN00001.R01", 600, 144) ||
      !PrepareBatchFile(*oneHour, "HOUR0001.R01", 3'600, 8'760)) {
    return false;
  }
  std::printf("%llu records in the three outputs; the picture has %llu bytes\n",
              static_cast<unsigned long long>(setup->records.size() / RecordFormat{}.length),
              static_cast<unsigned long long>(setup->svg.size()));
  return true;
}

template <bool (*Step)()>
void BM_Step(benchmark::State& state) {
  for (auto _ : state) {
    if (!Step()) state.SkipWithError("step failed");
  }
}

bool DecodeLibmseed() {
  return DecodeWithLibmseed(setup->records.data(), setup->records.size(), setup->decoded);
}

void PrintSummary(const SummaryReporter& reporter) {
  // Wall time is what the user waits; processor time is what a busy machine disturbs
  // least.
  const double convert = reporter.Seconds("field/convert");
  const double convertCpu = reporter.CpuSeconds("field/convert");
  auto percent = [](double part, double whole) { return whole > 0 ? 100 * part / whole : 0; };
  std::printf(
      "\nA maximum-size file (medians of 5 runs)   wall ms  processor ms  %% of "
      "conversion\n");
  std::printf("%-38s %8.1f %13.1f\n", "conversion", convert * 1e3, convertCpu * 1e3);
  for (const auto& [name, label] :
       {std::pair{"field/quick_look", "--plot: quick look, written"},
        std::pair{"field/verify", "--verify: three outputs read back"}}) {
    const double seconds = reporter.Seconds(name), cpu = reporter.CpuSeconds(name);
    std::printf("%-38s %8.1f %13.1f  %5.1f wall, %5.1f processor\n", label, seconds * 1e3,
                cpu * 1e3, percent(seconds, convert), percent(cpu, convertCpu));
  }
  const double perSample = 1e9 / (3.0 * static_cast<double>(kMaxSizeSamples));
  const double ours = reporter.Seconds("field/decode/ours");
  const double theirs = reporter.Seconds("field/decode/libmseed");
  std::printf("Decoding in memory: ours %.2f ns/sample, libmseed %.2f ns/sample (%.1fx)\n",
              ours * perSample, theirs * perSample, ours > 0 ? theirs / ours : 0);

  // --availability against the batch's conversions, in processor time: each file's facts, then
  // the whole batch built and formatted (JSON, CSV and picture, each once) at the end.
  std::printf(
      "\n--availability, processor ms   conversions   facts alone / decoded   built+formatted   "
      "%% of batch alone / decoded\n");
  for (const auto& [label, suffix, batch, nFiles] :
       {std::tuple{"a day of 10-minute files", "10min", "day", 144},
        std::tuple{"a year of one-hour files", "1h", "year", 8'760}}) {
    const double convertFile = reporter.CpuSeconds(std::string("field/convert/") + suffix);
    const double alone = reporter.CpuSeconds(std::string("field/facts/") + suffix) * nFiles;
    const double decoded =
        reporter.CpuSeconds(std::string("field/facts/") + suffix + "/decoded") * nFiles;
    const double built = reporter.CpuSeconds(std::string("field/availability/") + batch);
    const double conversions = convertFile * nFiles;
    std::printf("%-30s %11.0f %13.1f / %-7.1f %15.1f %14.2f / %.2f\n", label, conversions * 1e3,
                alone * 1e3, decoded * 1e3, built * 1e3, percent(alone + built, conversions),
                percent(decoded + built, conversions));
  }
}

}  // namespace
}  // namespace sismova::bench

int main(int argc, char** argv) {
  using namespace sismova::bench;
  return RunBenchmarkProgram(
      argc, argv,
      {
          .name = "sismova-bench-field-tools",
          .prepare = Prepare,
          .registerBenchmarks =
              [] {
                const std::pair<const char*, BenchmarkFunction> benchmarks[] = {
                    {"field/convert", BM_Step<Convert>},
                    {"field/quick_look", BM_Step<DrawQuickLook>},
                    {"field/verify", BM_Step<VerifyOutputs>},
                    {"field/decode/ours", BM_Step<DecodeOurs>},
                    {"field/decode/libmseed", BM_Step<DecodeLibmseed>},
                    {"field/convert/10min", BM_Step<ConvertBatchFile<&tenMinutes>>},
                    {"field/facts/10min", BM_Step<TakeFacts<&tenMinutes>>},
                    {"field/availability/day", BM_Step<BuildAndFormat<&tenMinutes>>},
                    {"field/convert/1h", BM_Step<ConvertBatchFile<&oneHour>>},
                    {"field/facts/1h", BM_Step<TakeFacts<&oneHour>>},
                    {"field/availability/year", BM_Step<BuildAndFormat<&oneHour>>},
                    {"field/facts/1h/decoded", BM_Step<TakeFactsDecoded<&oneHour>>},
                    {"field/facts/10min/decoded", BM_Step<TakeFactsDecoded<&tenMinutes>>},
                };
                RegisterFileBenchmarks(benchmarks);
              },
          .cleanUp =
              [] {
                if (setup) std::filesystem::remove_all(setup->root);
              },
          .printSummary = PrintSummary,
      });
}
