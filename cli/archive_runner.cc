#include "cli/archive_runner.h"

#include "archive/archive_job.h"
#include "cli/batch_runner.h"

namespace sismova::cli {

ExitStatus RunArchive(const ConvertOptions& options, ConsoleOutput& output,
                      const std::function<bool()>& stopRequested,
                      const std::atomic<bool>* abandon) {
  FieldToolsRun fieldTools(options.fieldTools);
  // Files are read and encoded ahead on the workers; each is added in time order.
  archive::ArchiveJob job({options.destination, options.location, options.fieldTools.choice.verify,
                           options.fieldTools.choice.plot},
                          &fieldTools.Account(), fieldTools.Facts(), abandon);
  return RunJob(options, job, fieldTools, output, stopRequested, abandon);
}

}  // namespace sismova::cli
