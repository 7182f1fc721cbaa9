// Ctrl-C as the Stop button: the first interrupt asks the batch to end between two files, a
// second one ends the program at once.
#pragma once

namespace sismova::cli {

// Exit status after a second interrupt, as shells report a process ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

void InstallStopOnInterrupt();
// True once an interrupt has arrived.
bool StopRequested();

}  // namespace sismova::cli
