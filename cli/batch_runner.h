// Runs one batch of sismova-convert, in either layout: the checks, the search with its progress,
// the files by the layout's job, the field tools, and the exit status all of it comes to.
#pragma once

#include <atomic>
#include <functional>

#include "batch/file_job.h"
#include "batch/run_config.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/field_tools.h"

namespace sismova::cli {

// Checks the fields as Start does, then that SOURCE and DESTINATION are existing folders, and
// has `job` work on every recorder file found with config.batch.jobs workers (one: on this thread,
// one file after the other, as the window does), with the same outputs, lines and counts whatever
// the jobs. A folder the search cannot list is said, and the run is then no success.
// `stopRequested` is asked where the job's order says; once it is true (or `abandon` is set) the
// batch ends there, as after a click on Stop. `fieldTools` writes its report and availability at
// the end. Returns ExitStatusOf's status, or kExitUsage after a failed check.
ExitStatus RunJob(const RunConfig& config, FileJob& job, FieldToolsRun& fieldTools,
                  ConsoleOutput& output, const std::function<bool()>& stopRequested,
                  const std::atomic<bool>* abandon);

// RunJob in the window's day-of-year layout. `abandon`, when given and set, abandons the files
// being converted at their next record (ConvertFile).
ExitStatus RunBatch(const RunConfig& config, ConsoleOutput& output,
                    const std::function<bool()>& stopRequested,
                    const std::atomic<bool>* abandon = nullptr);

}  // namespace sismova::cli
