// Runs one batch in the SDS archive layout (sismova-convert --layout sds).
#pragma once

#include <functional>

#include "cli/console_output.h"
#include "cli/options.h"

namespace sismova::cli {

// Checks the fields as the other runners do, finds the recorder files, orders them by their
// header start time (ties by path), and adds each to the archive under DESTINATION, one after the
// other, with the same lines and counts. `stopRequested` is asked before each file; the day files
// then take what the files before held. Returns the exit status: kExitAllConverted when every file
// is in the archive (added, or there already) and every day file was written,
// kExitNotAllConverted otherwise, kExitUsage after a failed check.
int RunArchive(const ConvertOptions& options, ConsoleOutput& output,
               const std::function<bool()>& stopRequested);

}  // namespace sismova::cli
