#include "cli/stop_request.h"

#include <csignal>
#include <cstdlib>

namespace sismova::cli {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
  if (gInterrupted) std::_Exit(kExitInterrupted);
  gInterrupted = 1;
  // Some platforms reset the handler when it runs; the second interrupt must still reach it.
  std::signal(SIGINT, OnInterrupt);
}

}  // namespace

void InstallStopOnInterrupt() {
  std::signal(SIGINT, OnInterrupt);
}

bool StopRequested() {
  return gInterrupted != 0;
}

}  // namespace sismova::cli
