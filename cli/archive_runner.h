// Runs one batch in the SDS archive layout (sismova-convert --layout sds).
#pragma once

#include <atomic>
#include <functional>

#include "batch/run_config.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"

namespace sismova::cli {

// RunJob with the archive's job: the recorder files found, ordered by their header start time
// (ties by path), are added to the archive under DESTINATION one after the other, with the same
// lines and counts. `stopRequested` is asked before each file; the day files then take what the
// files before held. `abandon`, when given and set, ends the run before the next file and before
// each day file is written: the day files not yet written keep their old content, and the
// recorder files whose samples they were to take do not count as converted. A file counts as
// converted once its samples are in the archive (added, or there already) and every day file
// holding them was written.
ExitStatus RunArchive(const RunConfig& config, ConsoleOutput& output,
                      const std::function<bool()>& stopRequested,
                      const std::atomic<bool>* abandon = nullptr);

}  // namespace sismova::cli
