// The samples of a recorder file read straight from its bytes, byte by byte and apart from the
// converter's own decoding, so that a fault in the converter's decoding shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sismova::testing {

// Component `component` (0 = Z, 1 = N, 2 = E) of every complete sample group after the 128-byte
// header of the `size` bytes at `bytes`.
inline std::vector<std::int32_t> RawSamples(const std::uint8_t* bytes, std::size_t size,
                                            int component) {
  std::vector<std::int32_t> samples;
  for (std::size_t at = 128; at + 9 <= size; at += 9) {
    const std::uint8_t* b = bytes + at + 3 * component;
    samples.push_back((b[0] | b[1] << 8 | b[2] << 16) - (1 << 23));
  }
  return samples;
}

}  // namespace sismova::testing
