/*
 * Reduces a run to one exit status; an interrupt outranks the other failures.
 */
#include "cli/exit_status.h"

#include <algorithm>

#include "batch/batch.h"

namespace sismova::cli {

ExitStatus ExitStatusOf(const BatchResult& result, bool interrupted, bool fieldToolsWritten) {
  if (interrupted) return kExitInterrupted;
  // Stopping after 1 of 2 files leaves only good outcomes, and a file withdrawn later leaves the
  // count at 2 of 2, so both are tested.
  const bool allConverted =
      result.summary.converted == result.summary.files &&
      std::all_of(result.outcomes.begin(), result.outcomes.end(), CountsAsConverted);
  if (!allConverted || !result.searchComplete || !fieldToolsWritten) return kExitNotAllConverted;
  return kExitAllConverted;
}

}  // namespace sismova::cli
