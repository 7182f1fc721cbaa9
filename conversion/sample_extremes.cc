#include "conversion/sample_extremes.h"

#include "platform/compiler.h"

namespace sismova {

// Widened, 8 samples an instruction with AVX2: it runs on every stretch the encoders read.
SISMOVA_VECTOR_CLONES
SampleExtremes ExtremesOf(const std::int32_t* samples, std::int64_t count) {
  std::int32_t lowest = samples[0], highest = samples[0];
  for (std::int64_t i = 1; i < count; ++i) {
    lowest = samples[i] < lowest ? samples[i] : lowest;
    highest = samples[i] > highest ? samples[i] : highest;
  }
  return {lowest, highest};
}

}  // namespace sismova
