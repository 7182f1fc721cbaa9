// Requests to end the program, from the user or the system, delivered where a host can act on
// them: on a thread of their own, never inside a signal handler. POSIX and Win32 backends side by
// side (interrupts_posix.cc, interrupts_win32.cc).
#pragma once

#include <functional>

namespace sismova::platform {

// From now on calls `onInterrupt` once for every request to end: Ctrl-C, SIGTERM and SIGHUP on
// POSIX; Ctrl-C, Ctrl-Break and the console being closed on Windows. The program is no longer
// ended by them: ending is the host's choice. Also makes a write to a pipe whose reader has gone
// fail with an error (EPIPE) instead of ending the process, so that a host can notice it and stop
// cleanly. Call once, before any other thread starts; later calls do nothing.
void WatchInterrupts(std::function<void()> onInterrupt);

}  // namespace sismova::platform
