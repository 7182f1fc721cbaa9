// Runs one batch in the window's day-of-year layout, with as many jobs as the options say.
#pragma once

#include <atomic>
#include <functional>

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/options.h"

namespace sismova::cli {

// Checks the fields as Start does, then that SOURCE and DESTINATION are existing folders, and
// converts every recorder file found with options.jobs workers (one: on this thread, one file
// after the other, as the window does), with the same outputs, lines and counts whatever the
// jobs. `stopRequested` is asked before each file; once it is true the batch ends there, as after
// a click on Stop. `abandon`, when given and set, abandons the files being converted at their next
// record (ConvertFile). Returns the exit status: ConsoleView::StatusOf's, or kExitUsage.
ExitStatus RunBatch(const ConvertOptions& options, ConsoleOutput& output,
                    const std::function<bool()>& stopRequested,
                    const std::atomic<bool>* abandon = nullptr);

}  // namespace sismova::cli
