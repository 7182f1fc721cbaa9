#include "archive/sample_digest.h"

namespace sismova::archive {

std::uint64_t SampleDigest(std::span<const std::int32_t> samples) {
  // FNV-1a a whole sample at a time, on four interleaved lanes so that the multiplications do not
  // wait on each other. Each step is a bijection of its lane, so a single sample that differs
  // always changes the digest.
  constexpr std::uint64_t kPrime = 0x100000001b3u;
  std::uint64_t lanes[4] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u, 0x9ce484222325cbf2u,
                            0x2325cbf29ce48422u};
  std::size_t i = 0;
  for (; i + 4 <= samples.size(); i += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      lanes[k] = (lanes[k] ^ static_cast<std::uint32_t>(samples[i + k])) * kPrime;
    }
  }
  for (; i < samples.size(); ++i) {
    lanes[i % 4] = (lanes[i % 4] ^ static_cast<std::uint32_t>(samples[i])) * kPrime;
  }
  std::uint64_t digest = samples.size();
  for (const std::uint64_t lane : lanes) digest = (digest ^ lane) * kPrime + (lane >> 29);
  return digest;
}

}  // namespace sismova::archive
