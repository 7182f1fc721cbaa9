#include "conversion/sample_extremes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sismova {
namespace {

TEST(SampleExtremesTest, FoundAtEveryPositionOfEveryLength) {
  // Lengths on both sides of the widened loop's steps, the extremes at each position in turn:
  // a pass that drops its first or last lanes, or a tail, misses one of them.
  for (const std::int64_t length : {1, 2, 7, 8, 9, 16, 17, 31, 33, 512}) {
    for (std::int64_t at = 0; at < length; ++at) {
      std::vector<std::int32_t> samples(static_cast<std::size_t>(length), 100);
      samples[static_cast<std::size_t>(at)] = -8'388'608;
      samples[static_cast<std::size_t>((at + length / 2) % length)] = 8'388'607;
      const SampleExtremes e = ExtremesOf(samples.data(), length);
      EXPECT_EQ(e.lowest, length == 1 ? 8'388'607 : -8'388'608) << length << " " << at;
      EXPECT_EQ(e.highest, 8'388'607) << length << " " << at;
    }
  }
  const std::int32_t negative[] = {-5, -9, -7};
  const SampleExtremes e = ExtremesOf(negative, 3);
  EXPECT_EQ(e.lowest, -9);
  EXPECT_EQ(e.highest, -5);
}

}  // namespace
}  // namespace sismova
