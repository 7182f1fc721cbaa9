// Runs one batch the way the window does, one file after the other on this thread.
#pragma once

#include <functional>

#include "cli/console_output.h"
#include "cli/options.h"

namespace sismova::cli {

// Checks the fields as Start does, then that SOURCE and DESTINATION are existing folders, and
// converts every recorder file found. `stopRequested` is asked before each file; once it is true
// the batch ends there, as after a click on Stop. Returns the exit status: kExitAllConverted,
// kExitNotAllConverted or kExitUsage.
int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested);

}  // namespace sismova::cli
