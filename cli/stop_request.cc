#include "cli/stop_request.h"

#include "platform/interrupts.h"

namespace sismova::cli {

namespace {

// Set by the watcher thread, read by the runner and the workers of a parallel batch.
std::atomic<bool> gStopRequested{false};
std::atomic<bool> gAbandonRequested{false};
std::atomic<int> gInterrupts{0};

}  // namespace

void InstallStopOnInterrupt(std::function<void(int interrupts)> onInterrupt) {
  platform::WatchInterrupts([onInterrupt = std::move(onInterrupt)] {
    const int interrupts = ++gInterrupts;
    // Told first: once a flag is set, the run may end before anything else is said.
    if (onInterrupt) onInterrupt(interrupts);
    gStopRequested = true;
    if (interrupts >= 2) gAbandonRequested = true;
  });
}

bool StopRequested() {
  return gStopRequested;
}

void RequestStop() {
  gStopRequested = true;
}

const std::atomic<bool>& AbandonRequested() {
  return gAbandonRequested;
}

}  // namespace sismova::cli
