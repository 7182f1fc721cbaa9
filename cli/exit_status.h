// The exit statuses of sismova-convert.
#pragma once

namespace sismova::cli {

enum ExitStatus : int {
  kExitAllConverted = 0,  // every file found converted, or none found
  kExitNotAllConverted = 1,
  kExitUsage = 2,  // bad options, a failed Start check, a missing folder
  // After a second interrupt, as shells report a process ended by SIGINT.
  kExitInterrupted = 130,
};

}  // namespace sismova::cli
