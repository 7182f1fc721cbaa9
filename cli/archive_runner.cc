#include "cli/archive_runner.h"

#include "archive/archive_job.h"
#include "cli/batch_runner.h"

namespace sismova::cli {

ExitStatus RunArchive(const RunConfig& config, ConsoleOutput& output,
                      const std::function<bool()>& stopRequested,
                      const std::atomic<bool>* abandon) {
  FieldToolsRun fieldTools(config.fieldTools, config.location);
  // Files are read and encoded ahead on the workers; each is added in time order.
  archive::ArchiveJob job(config, fieldTools.KeepsAccount() ? &fieldTools.Account() : nullptr,
                          fieldTools.Facts(), abandon);
  return RunJob(config, job, fieldTools, output, stopRequested, abandon);
}

}  // namespace sismova::cli
