// Ctrl-C as the Stop button. The first interrupt (Ctrl-C, SIGTERM or SIGHUP; on Windows Ctrl-C,
// Ctrl-Break or the console closing) asks the run to end after the files being converted; a second
// one abandons those files at their next record. A standard output that can no longer be written
// stops the run as the first interrupt does.
#pragma once

#include <atomic>
#include <functional>

namespace sismova::cli {

// Starts watching for interrupts. `onInterrupt` is told of each one, with the number that have
// arrived so far, on a thread of its own (never inside a signal handler), so it may write to the
// console; the flags below are set when it returns.
void InstallStopOnInterrupt(std::function<void(int interrupts)> onInterrupt = {});
// True once an interrupt has arrived or RequestStop was called.
bool StopRequested();
// Stops the run as the first interrupt does, for a reason of the program's own.
void RequestStop();
// Set at the second interrupt: the files being converted are to be abandoned (ConvertFile's
// `abandon`).
const std::atomic<bool>& AbandonRequested();

}  // namespace sismova::cli
