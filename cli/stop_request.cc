#include "cli/stop_request.h"

#include <atomic>
#include <cstdlib>

#include "platform/interrupts.h"

namespace sismova::cli {

namespace {

// Set by the watcher thread, read by the runner and the workers of a parallel batch.
std::atomic<bool> gStopRequested{false};
std::atomic<int> gInterrupts{0};

}  // namespace

void InstallStopOnInterrupt(std::function<void(int nInterrupts)> onInterrupt) {
  platform::WatchInterrupts([onInterrupt = std::move(onInterrupt)] {
    gStopRequested = true;
    const int nInterrupts = ++gInterrupts;
    if (onInterrupt) onInterrupt(nInterrupts);
    if (nInterrupts >= 2) std::_Exit(kExitInterrupted);
  });
}

bool StopRequested() {
  return gStopRequested;
}

void RequestStop() {
  gStopRequested = true;
}

}  // namespace sismova::cli
