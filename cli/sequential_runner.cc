#include "cli/sequential_runner.h"

#include "batch/batch_driver.h"
#include "cli/console_window.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested) {
  ConsoleWindow window(options, output);
  ConversionWorkspace workspace;
  BatchDriver driver(window, workspace);
  driver.bUseStationCode = options.bUseStationCode;

  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;
  switch (driver.StartChecked(fields)) {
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
