#include <windows.h>

#include "platform/memory.h"

namespace sismova::platform {

// Committed memory reads as zeros and is mapped page by page on first touch. Large pages
// (MEM_LARGE_PAGES) would need the "Lock pages in memory" privilege, which users do not have.
LargeBlock LargeBlock::Allocate(std::size_t size) {
  if (size == 0) return {};
  void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!block) return {};
  return LargeBlock(static_cast<std::uint8_t*>(block), size);
}

void LargeBlock::Release() {
  if (data_) ::VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace sismova::platform
