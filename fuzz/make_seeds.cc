// Writes the fuzzers' seed corpus: a few small recorder files (one sample group; noise; full-scale
// jumps long enough for two records per component; odd header fields; a file cut inside its
// header) and a few encoder inputs (one sample, mixed differences, the maximum length).
//
//   sismova-fuzz-seeds CORPUS_FOLDER   (writes CORPUS_FOLDER/convert_file and
//   .../encoder_round_trip)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/recorder_synth.h"

namespace {

namespace synth = sismova::synth;

bool Recorder(const std::string& path, const synth::RecorderHeader& header, std::size_t count,
              std::vector<std::int32_t> (*signal)(std::size_t, std::uint32_t),
              std::size_t extraBytes = 0) {
  auto bytes =
      synth::BuildRecorderFile(header, signal(count, 1), signal(count, 2), signal(count, 3));
  bytes.resize(bytes.size() + extraBytes, 0xA5);
  return synth::WriteFileBytes(path, bytes);
}

// An encoder input: scale, 24-bit count - 1, 16-bit rate - 1, step, then the pattern.
bool EncoderInput(const std::string& path, std::uint8_t scale, std::uint32_t count,
                  std::uint16_t rate, std::int8_t step, const std::vector<std::int32_t>& pattern) {
  std::vector<std::uint8_t> bytes = {scale,
                                     static_cast<std::uint8_t>(count - 1),
                                     static_cast<std::uint8_t>((count - 1) >> 8),
                                     static_cast<std::uint8_t>((count - 1) >> 16),
                                     static_cast<std::uint8_t>(rate - 1),
                                     static_cast<std::uint8_t>((rate - 1) >> 8),
                                     static_cast<std::uint8_t>(step)};
  for (std::int32_t value : pattern) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value >> 16));
  }
  return synth::WriteFileBytes(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sismova-fuzz-seeds CORPUS_FOLDER\n");
    return 2;
  }
  const std::string convert = std::string(argv[1]) + "/convert_file";
  const std::string encoder = std::string(argv[1]) + "/encoder_round_trip";
  std::filesystem::create_directories(convert);
  std::filesystem::create_directories(encoder);

  auto header = synth::RecorderHeader{};
  bool ok = Recorder(convert + "/one_group.r01", header, 1, synth::TypicalNoise);
  ok &= Recorder(convert + "/noise.r01", header, 200, synth::TypicalNoise, 5);
  ok &= Recorder(convert + "/two_records.r01", {"STA01", "311299", "235958", 250}, 1000,
                 synth::FullScaleExtremes);
  ok &= Recorder(convert + "/odd_header.r01", {"A B", "001370", "2x5960", 1}, 40,
                 synth::MixedDifferences);
  auto cut = synth::BuildRecorderFile(header, {0}, {0}, {0});
  cut.resize(100);
  ok &= synth::WriteFileBytes(convert + "/cut_header.r01", cut);

  ok &= EncoderInput(encoder + "/one_sample", 0, 1, 100, 0, {-8388608});
  ok &= EncoderInput(encoder + "/mixed", 0, 5000, 128, 3, synth::MixedDifferences(64, 4));
  ok &= EncoderInput(encoder + "/extremes", 0, 3000, 1000, -1, synth::FullScaleExtremes(32, 5));
  ok &=
      EncoderInput(encoder + "/maximum_length", 15, 1'200'000, 100, 1, synth::TypicalNoise(100, 6));
  if (!ok) {
    std::fprintf(stderr, "sismova-fuzz-seeds: cannot write the corpus under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
