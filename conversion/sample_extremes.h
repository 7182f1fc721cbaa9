// The smallest and the largest of a stretch of samples: what the full-scale check and the quality
// metrics' counts both need of every stretch the encoders read, found once.
#pragma once

#include <cstdint>

namespace sismova {

struct SampleExtremes {
  std::int32_t lowest = 0, highest = 0;
};

// The extremes of `count` samples (count > 0).
SampleExtremes ExtremesOf(const std::int32_t* samples, std::int64_t count);

}  // namespace sismova
