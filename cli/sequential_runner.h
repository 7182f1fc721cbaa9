// Runs one batch the way the window does, one file after the other on this thread.
#pragma once

#include <atomic>
#include <functional>

#include "cli/console_output.h"
#include "cli/options.h"

namespace sismova::cli {

// Checks the fields as Start does, then that SOURCE and DESTINATION are existing folders, and
// converts every recorder file found. `stopRequested` is asked before each file; once it is true
// the batch ends there, as after a click on Stop. `abandon`, when given and set, abandons the file
// being converted at its next record (ConvertFile). Returns the exit status: that of
// BatchReport::ExitStatus, or kExitUsage.
int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested,
                  const std::atomic<bool>* abandon = nullptr);

}  // namespace sismova::cli
