// Synthetic recorder files, for the samples in the README, the tests, the benchmarks and the
// fuzzers' seeds. Samples are 24-bit signed values (-8,388,608 to 8,388,607).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sismova::synth {

struct RecorderHeader {
  std::string station = "ABC";  // up to 5 characters at offset 8, padded with spaces
  std::string date = "290805";  // DDMMYY at offset 27
  std::string time = "092615";  // HHMMSS at offset 34
  std::uint16_t sampleRate = 100;
};

// The bytes of a recorder file holding the three components (of equal length).
std::vector<std::uint8_t> BuildRecorderFile(const RecorderHeader& header,
                                            const std::vector<std::int32_t>& z,
                                            const std::vector<std::int32_t>& n,
                                            const std::vector<std::int32_t>& e);

// Signals, reproducible from their seed.
// Typical seismic noise: about 92 % of differences fit 8 bits, the rest 16 bits.
std::vector<std::int32_t> TypicalNoise(std::size_t count, std::uint32_t seed);
// Differences of 8, 16 and 32 bits in equal shares, in random order.
std::vector<std::int32_t> MixedDifferences(std::size_t count, std::uint32_t seed);
// Jumps between the ends of the 24-bit range.
std::vector<std::int32_t> FullScaleExtremes(std::size_t count, std::uint32_t seed);
std::vector<std::int32_t> Constant(std::size_t count, std::int32_t value);

// Writes `bytes` to `path`, replacing it. Returns false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace sismova::synth
