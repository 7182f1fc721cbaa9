// The exit statuses of sismova-convert.
#pragma once

namespace sismova {
struct BatchResult;
}  // namespace sismova

namespace sismova::cli {

enum ExitStatus : int {
  kExitAllConverted = 0,  // every file found converted, or none found
  kExitNotAllConverted = 1,
  kExitUsage = 2,  // bad options, a failed Start check, a missing folder
  // After a second interrupt, as shells report a process ended by SIGINT.
  kExitInterrupted = 130,
};

// The exit status of a run whose batch ended with `result` (an empty one when none began):
// kExitInterrupted once the files being converted were abandoned; kExitNotAllConverted when a file
// found was not converted or was taken back later (a day file not written), the search missed a
// folder or was stopped, or the report or the availability could not be written;
// kExitAllConverted otherwise.
ExitStatus ExitStatusOf(const BatchResult& result, bool interrupted, bool fieldToolsWritten);

}  // namespace sismova::cli
