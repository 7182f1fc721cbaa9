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

// The run's configuration as the command line gives it. Recorder files given as SOURCE (one file
// with a recorder file's name, or several operands before DESTINATION) are the batch's files.
RunConfig ConfigOf(const ConvertOptions& options);

// Start's checks on the batch's fields (CheckStartFields), then that SOURCE is an existing folder
// (or that each file given is a recorder file: "The source is not a recorder file.") and
// DESTINATION an existing folder, then the allocation of `workspace`; each message goes through
// `sink`, or `output` for the folders. A destination inside the source folder is said and taken.
// Returns the exit status when the program ends here: kExitUsage after a failed check,
// kExitNotAllConverted when the workspace cannot be allocated ("Out of memory!").
std::optional<ExitStatus> CheckBeforeBatch(const BatchConfig& batch, ConsoleOutput& output,
                                           ConversionWorkspace& workspace, MessageSink& sink);

// How deep below the source the hint of swapped operands looks for MiniSEED.
inline constexpr int kSwappedSearchDepth = 5;

// After a search of the source that found no recorder file: when the source holds MiniSEED
// (outputs, SDS day files or their folders, by name), says that SOURCE and DESTINATION may be
// swapped. The run's counts and status stay as they are.
void HintSwappedOperands(const BatchConfig& batch, const BatchResult& result,
                         ConsoleOutput& output);

}  // namespace sismova::cli
