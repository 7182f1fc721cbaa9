#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> countAllocations{false};
std::atomic<long> allocationCount{0};
}  // namespace

// GCC warns that a delete replaced here may meet a new that is not; both go to malloc and free.
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (countAllocations) ++allocationCount;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer takes it): left to the runtime, its block would
// come from the sanitizer's new and go back through the free below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (countAllocations) ++allocationCount;
  return std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace sismova::testing {

void StartCountingAllocations() {
  allocationCount = 0;
  countAllocations = true;
}

long StopCountingAllocations() {
  countAllocations = false;
  return allocationCount.load();
}

}  // namespace sismova::testing
