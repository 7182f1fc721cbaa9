#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.h"

namespace sismova::platform {

namespace {

// The size of a transparent huge page on x86-64 and on most arm64 kernels.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

// How much a block of `size` bytes maps. A block of 2 MB or more ends on a huge page boundary:
// its last part is then a huge page too, one fault instead of up to 511. The unused end of that
// page is memory the block holds, less than 2 MB, and only once its block is touched that far.
std::size_t MappedSize(std::size_t size) {
  if (size >= kHugePageSize) return RoundUp(size, kHugePageSize);
  return RoundUp(size, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
}

// Maps `mapped` bytes, 2 MB-aligned when that is a whole number of huge pages. Null on failure.
std::uint8_t* Map(std::size_t mapped) {
  const int protection = PROT_READ | PROT_WRITE;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (mapped < kHugePageSize) {
    void* block = ::mmap(nullptr, mapped, protection, flags, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
  }
  // Only a 2 MB range that lies wholly inside the mapping can become a huge page, and mmap aligns
  // to the page size: map 2 MB more and unmap what lies before and after the aligned block.
  void* base = ::mmap(nullptr, mapped + kHugePageSize, protection, flags, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(base);
  const std::size_t lead =
      (kHugePageSize - reinterpret_cast<std::uintptr_t>(start) % kHugePageSize) % kHugePageSize;
  std::uint8_t* aligned = start + lead;
  if (lead > 0) ::munmap(start, lead);
  ::munmap(aligned + mapped, kHugePageSize - lead);
#ifdef MADV_HUGEPAGE
  // A hint: where huge pages are off or none is free, the block stays in ordinary pages.
  ::madvise(aligned, mapped, MADV_HUGEPAGE);
#endif
  return aligned;
}

}  // namespace

LargeBlock LargeBlock::Allocate(std::size_t size) {
  if (size == 0) return {};
  std::uint8_t* block = Map(MappedSize(size));
  if (!block) return {};
  // Under AddressSanitizer the mapped bytes past the block's end are unaddressable, so that going
  // past a buffer is reported as it was when the buffers came from calloc.
  ASAN_POISON_MEMORY_REGION(block + size, MappedSize(size) - size);
  return LargeBlock(block, size);
}

void LargeBlock::Release() {
  if (data_) {
    // The marks stay with the addresses: a later mapping there must not inherit them.
    ASAN_UNPOISON_MEMORY_REGION(data_, MappedSize(size_));
    ::munmap(data_, MappedSize(size_));
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace sismova::platform
