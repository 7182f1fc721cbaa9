#include "cli/stop_request.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace sismova::cli {

namespace {

// Set by the handler, read by the workers of a parallel batch: a lock-free atomic is safe for both.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  if (gInterrupted) std::_Exit(kExitInterrupted);
  gInterrupted = true;
  // Some platforms reset the handler when it runs; the second interrupt must still reach it.
  std::signal(SIGINT, OnInterrupt);
}

}  // namespace

void InstallStopOnInterrupt() {
  std::signal(SIGINT, OnInterrupt);
}

bool StopRequested() {
  return gInterrupted;
}

}  // namespace sismova::cli
