/*
 * Builds recorder files in memory from three sample series, generates such series and writes bytes
 * to disk. A caller makes one signal per component, passes the three with a RecorderHeader to
 * BuildRecorderFile and hands the result to WriteFileBytes. The layout is a 128-byte header, then
 * 9-byte groups of one z, one n and one e sample. The random generators stay within the 24-bit
 * limits; Constant takes its value as given, so its caller has to.
 */
#include "tools/recorder_synth.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace sismova::synth {

namespace {

constexpr std::int32_t kMin24 = -(1 << 23);
constexpr std::int32_t kMax24 = (1 << 23) - 1;

std::int32_t Clamp24(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kMin24, kMax24));
}

// Writes 24 bits, lowest byte first, with the range shifted to start at 0: -8388608 becomes 00 00
// 00, 0 becomes 00 00 80 and 8388607 becomes FF FF FF. A sample outside that range would lose its
// upper bits.
void PutSample(std::uint8_t* at, std::int32_t sample) {
  std::uint32_t raw = static_cast<std::uint32_t>(sample + (1 << 23));  // offset binary
  at[0] = static_cast<std::uint8_t>(raw);
  at[1] = static_cast<std::uint8_t>(raw >> 8);
  at[2] = static_cast<std::uint8_t>(raw >> 16);
}

void PutField(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& text,
              std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
  }
}

}  // namespace

std::vector<std::uint8_t> BuildRecorderFile(const RecorderHeader& header,
                                            const std::vector<std::int32_t>& z,
                                            const std::vector<std::int32_t>& n,
                                            const std::vector<std::int32_t>& e) {
  // Samples beyond the shortest series are dropped, so each group is complete.
  const std::size_t count = std::min({z.size(), n.size(), e.size()});
  std::vector<std::uint8_t> bytes(128 + 9 * count, 0);
  PutField(bytes, 0, "HEADER1", 7);
  PutField(bytes, 8, header.station, 5);
  PutField(bytes, 27, header.date, 6);
  PutField(bytes, 34, header.time, 6);
  bytes[66] = static_cast<std::uint8_t>(header.sampleRate);
  bytes[67] = static_cast<std::uint8_t>(header.sampleRate >> 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* group = bytes.data() + 128 + 9 * i;
    PutSample(group, z[i]);
    PutSample(group + 3, n[i]);
    PutSample(group + 6, e[i]);
  }
  return bytes;
}

std::vector<std::int32_t> TypicalNoise(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> small(-100, 100);
  std::uniform_int_distribution<int> large(-20000, 20000);
  std::vector<std::int32_t> samples(count);
  std::int64_t value = 0;
  for (auto& sample : samples) {
    std::int64_t step = percent(random) < 92 ? small(random) : large(random);
    // Steps stay within 20000 either way, so the value stays within 16 * 20000 = 320000, far
    // inside the limits of Clamp24.
    value = value * 15 / 16 + step;  // drifts back towards zero
    sample = Clamp24(value);
  }
  return samples;
}

std::vector<std::int32_t> MixedDifferences(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<int> d8(-128, 127);
  std::uniform_int_distribution<int> d16(-32768, 32767);
  std::uniform_int_distribution<int> d32(-4'000'000, 4'000'000);
  std::vector<std::int32_t> samples(count);
  std::int64_t value = 0;
  for (auto& sample : samples) {
    int k = kind(random);
    std::int64_t step = k == 0 ? d8(random) : k == 1 ? d16(random) : d32(random);
    value = Clamp24(value + step);
    // A walk that reaches a limit goes on from halfway, 8388607 becoming 4194303, since at the
    // limit clamping would swallow each outward step.
    if (value == kMax24 || value == kMin24) value /= 2;
    sample = static_cast<std::int32_t>(value);
  }
  return samples;
}

std::vector<std::int32_t> FullScaleExtremes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, 3);
  std::vector<std::int32_t> samples(count);
  for (auto& sample : samples) {
    // Neighbours such as kMin24 and kMax24 differ by 16777215, more than a signed 24-bit
    // difference can hold.
    switch (pick(random)) {
      case 0:
        sample = kMin24;
        break;
      case 1:
        sample = kMax24;
        break;
      case 2:
        sample = kMin24 + 1;
        break;
      default:
        sample = 0;
        break;
    }
  }
  return samples;
}

std::vector<std::int32_t> Constant(std::size_t count, std::int32_t value) {
  return std::vector<std::int32_t>(count, value);
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // An empty vector's data() may be null, which fwrite must never be given.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a failed write; its result counts
  // too, because buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

}  // namespace sismova::synth
