#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.h"

namespace sismova::platform {

namespace {

// The size of a transparent huge page on x86-64 and on most arm64 kernels.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

}  // namespace

LargeBlock LargeBlock::Allocate(std::size_t size) {
  if (size == 0) return {};
  // Only a 2 MB range that lies wholly inside the mapping can become a huge page, and mmap aligns
  // to 4 KB: map 2 MB more than needed and unmap what lies before and after the aligned block.
  const std::size_t mapped = size + kHugePageSize;
  void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return {};
  auto* start = static_cast<std::uint8_t*>(base);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  auto* aligned = start + ((kHugePageSize - address % kHugePageSize) % kHugePageSize);
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  // The kernel unmaps whole pages: the end is rounded up to one, as the mapping's own end is.
  const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::uint8_t* end = aligned + (size + pageSize - 1) / pageSize * pageSize;
  std::uint8_t* mappedEnd = start + mapped;
  if (mappedEnd > end) ::munmap(end, static_cast<std::size_t>(mappedEnd - end));
#ifdef MADV_HUGEPAGE
  // A hint: where huge pages are off or none is free, the block stays in 4 KB pages.
  ::madvise(aligned, size, MADV_HUGEPAGE);
#endif
  return LargeBlock(aligned, size);
}

void LargeBlock::Release() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace sismova::platform
