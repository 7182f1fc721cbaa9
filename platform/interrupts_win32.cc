#include <windows.h>

#include "platform/interrupts.h"

namespace sismova::platform {

namespace {

std::function<void()>* gOnInterrupt = nullptr;

// The system runs a console control handler on a thread of its own already.
BOOL WINAPI OnConsoleEvent(DWORD) {
  (*gOnInterrupt)();
  return TRUE;
}

}  // namespace

void WatchInterrupts(std::function<void()> onInterrupt) {
  if (gOnInterrupt) return;
  // Lives as long as the process: the handler may run until its very end.
  gOnInterrupt = new std::function<void()>(std::move(onInterrupt));
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace sismova::platform
