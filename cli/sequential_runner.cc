#include "cli/sequential_runner.h"

#include "batch/batch_driver.h"
#include "cli/console_window.h"
#include "conversion/workspace.h"

namespace sismova::cli {

int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested) {
  ConsoleWindow window(options, output);
  ConversionWorkspace workspace;
  BatchDriver driver(window, workspace);
  driver.bUseStationCode = options.bUseStationCode;

  if (!driver.CheckStartFields()) return kExitUsage;
  // The window's Start takes a missing source as an empty one; on the command line it is a typing
  // error to be told about. The window creates only the day folders below the destination.
  if (window.QueryPathKind(options.strSource) != platform::PathKind::Folder) {
    output.Message(options.strSource, "The source is not an existing folder.");
    return kExitUsage;
  }
  if (window.QueryPathKind(options.strDestination) != platform::PathKind::Folder) {
    output.Message(options.strDestination, "The destination is not an existing folder.");
    return kExitUsage;
  }
  if (!AllocateWorkspace(workspace, window)) return kExitNotAllConverted;

  switch (driver.OnStart()) {
    case StartResult::kRefused:
      return kExitUsage;
    case StartResult::kNoFiles:
      return kExitAllConverted;
    case StartResult::kBatchBegun:
      break;
  }
  for (;;) {
    if (window.TakeTimerTick()) {
      driver.OnTimer();
    } else if (window.TakePostedStep()) {
      if (stopRequested()) driver.OnStop();
      driver.OnConvertNext();
    } else {
      break;
    }
  }
  const BatchSummary& summary = driver.LastBatch();
  return summary.nConvertedFiles == summary.nFiles ? kExitAllConverted : kExitNotAllConverted;
}

}  // namespace sismova::cli
