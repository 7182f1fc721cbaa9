#include "cli/archive_runner.h"

#include "archive/archive_job.h"
#include "cli/batch_runner.h"

namespace sismova::cli {

ExitStatus RunArchive(const RunConfig& config, ConsoleOutput& output,
                      const std::function<bool()>& stopRequested,
                      const std::atomic<bool>* abandon) {
  // A dry run writes nothing, so neither pictures nor reports are made (nor their places tried).
  RunConfig run = config;
  if (run.dryRun) {
    run.fieldTools = {};
    run.plotFolder.clear();
  }
  // The availability and the metrics describe the archive's day files after the run.
  FieldToolsRun fieldTools(run.fieldTools, run.location, run.batch.fields.destination);
  // Files are read and encoded ahead on the workers; each is added in time order.
  archive::ArchiveJob job(run, &fieldTools.Account(), fieldTools.Facts(), abandon);
  const ExitStatus status = RunJob(run, job, fieldTools, output, stopRequested, abandon);
  if (run.dryRun) output.Line("Dry run: nothing was written.");
  return status;
}

}  // namespace sismova::cli
