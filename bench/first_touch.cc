// What the first touch of the workspace's memory costs, by the way the memory is obtained: calloc
// (mapped 4 KB page by page on first touch), mmap with MAP_POPULATE (every page mapped by the one
// call), and platform::LargeBlock (2 MB-aligned, with transparent huge pages where the system
// offers them). Each way obtains a block of the workspace's size, writes one byte per 4 KB page,
// and releases it; the ways take turns, and the median of the runs is printed with the minor
// page faults that one run took.
//
//   sismova-bench-first-touch [RUNS]
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "conversion/workspace.h"
#include "platform/memory.h"

namespace {

// The workspace's buffers: the input image and the record buffer.
constexpr std::size_t kWorkspaceBytes = sismova::kInputBufferSize + sismova::kRecordSize;

void TouchPages(std::uint8_t* block) {
  for (std::size_t at = 0; at < kWorkspaceBytes; at += 4096) block[at] = 1;
  block[kWorkspaceBytes - 1] = 1;
  // The stores must happen although nothing reads them before the block is released.
  asm volatile("" : : "r"(block) : "memory");
}

bool TouchCalloc() {
  auto* block = static_cast<std::uint8_t*>(std::calloc(kWorkspaceBytes, 1));
  if (!block) return false;
  TouchPages(block);
  std::free(block);
  return true;
}

bool TouchPopulated() {
  void* block = ::mmap(nullptr, kWorkspaceBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) return false;
  TouchPages(static_cast<std::uint8_t*>(block));
  ::munmap(block, kWorkspaceBytes);
  return true;
}

bool TouchLargeBlock() {
  sismova::platform::LargeBlock block = sismova::platform::LargeBlock::Allocate(kWorkspaceBytes);
  if (!block) return false;
  TouchPages(block.data());
  return true;
}

long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Way {
  const char* label;
  bool (*touch)();
  std::vector<double> ms;
  std::vector<long> faults;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  if (runs < 1) {
    std::fprintf(stderr, "usage: sismova-bench-first-touch [RUNS]\n");
    return 2;
  }
  // A fixed threshold keeps glibc from raising it after the first free, which would serve every
  // later calloc from the heap, mapped already and cleared by memset.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  Way ways[] = {{"calloc, 4 KB pages", TouchCalloc, {}, {}},
                {"mmap with MAP_POPULATE", TouchPopulated, {}, {}},
                {"LargeBlock (huge pages)", TouchLargeBlock, {}, {}}};
  for (int run = 0; run < runs; ++run) {
    for (Way& way : ways) {
      const long faults = MinorFaults();
      const auto start = std::chrono::steady_clock::now();
      if (!way.touch()) {
        std::fprintf(stderr, "%s: no memory\n", way.label);
        return 1;
      }
      const std::chrono::duration<double, std::milli> elapsed =
          std::chrono::steady_clock::now() - start;
      way.ms.push_back(elapsed.count());
      way.faults.push_back(MinorFaults() - faults);
    }
  }
  std::printf("First touch of %zu bytes (the workspace), median of %d runs\n", kWorkspaceBytes,
              runs);
  for (Way& way : ways) {
    std::sort(way.ms.begin(), way.ms.end());
    std::sort(way.faults.begin(), way.faults.end());
    std::printf("%-26s %7.2f ms %7ld faults\n", way.label, way.ms[way.ms.size() / 2],
                way.faults[way.faults.size() / 2]);
  }
  return 0;
}
