#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sismova {
namespace {

TEST(LargeBlockTest, IsZeroFilledWritableAndAsLargeAsAsked) {
  // Sizes below, at and across a 2 MB boundary, and one that is not a whole number of pages.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{4096}, std::size_t{2} << 20, std::size_t{10'800'128}}) {
    SCOPED_TRACE(size);
    platform::LargeBlock block = platform::LargeBlock::Allocate(size);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.size(), size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 4096, 0u);
    std::uint8_t* bytes = block.data();
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes, bytes + size, 0)), size);
    std::memset(bytes, 0xA5, size);
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes, bytes + size, 0xA5)), size);
  }
}

TEST(LargeBlockTest, MovesItsOwnershipAndAnEmptyBlockIsFalse) {
  EXPECT_FALSE(platform::LargeBlock::Allocate(0));
  EXPECT_FALSE(platform::LargeBlock());
  platform::LargeBlock first = platform::LargeBlock::Allocate(8192);
  ASSERT_TRUE(first);
  std::uint8_t* data = first.data();
  data[8191] = 7;
  platform::LargeBlock second = std::move(first);
  // The moved-from block is empty: that is the contract being tested.
  // cppcheck-suppress accessMoved
  EXPECT_FALSE(first);
  ASSERT_EQ(second.data(), data);
  EXPECT_EQ(second.data()[8191], 7);
  platform::LargeBlock third = platform::LargeBlock::Allocate(4096);
  third = std::move(second);
  EXPECT_EQ(third.data(), data);
  EXPECT_EQ(third.size(), 8192u);
}

#ifdef __SANITIZE_ADDRESS__
// The memory mapped past a block's end is there, but going into it is a fault of the caller.
TEST(LargeBlockDeathTest, GoingPastTheEndIsReportedUnderAddressSanitizer) {
  platform::LargeBlock block = platform::LargeBlock::Allocate(10'800'128);
  ASSERT_TRUE(block);
  volatile std::uint8_t* bytes = block.data();
  EXPECT_DEATH(bytes[10'800'128] = 1, "AddressSanitizer");
}
#endif

}  // namespace
}  // namespace sismova
