/*
 * Gives each block a single owner: a move empties its source, so the memory is released only once.
 */
#include "platform/memory.h"

#include <utility>

namespace sismova::platform {

LargeBlock::~LargeBlock() {
  Release();
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    // Must come first: overwriting the pointer would leak the old block.
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace sismova::platform
