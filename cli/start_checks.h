// What every run checks before its batch, in this order, with the same messages and statuses.
#pragma once

#include <optional>

#include "batch/batch.h"
#include "batch/run_config.h"
#include "batch/start_fields.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova::cli {

// The run's configuration as the command line gives it.
RunConfig ConfigOf(const ConvertOptions& options);

// Start's checks on `fields` (CheckStartFields), then that SOURCE and DESTINATION are existing
// folders, then the allocation of `workspace`; each message goes through `sink`, or `output` for
// the folders. Returns the exit status when the program ends here: kExitUsage after a failed
// check, kExitNotAllConverted when the workspace cannot be allocated ("Out of memory!").
std::optional<ExitStatus> CheckBeforeBatch(const StartFields& fields, ConsoleOutput& output,
                                           ConversionWorkspace& workspace, MessageSink& sink);

}  // namespace sismova::cli
