#include "cli/sequential_runner.h"

#include "batch/batch_driver.h"
#include "batch/parallel_batch.h"
#include "cli/batch_report.h"
#include "cli/console_window.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested, const std::atomic<bool>* abandon) {
  ConsoleWindow window(options, output);
  ConversionWorkspace workspace;
  BatchDriver driver(window, workspace);
  BatchReport report(output, abandon);
  driver.bUseStationCode = options.bUseStationCode;
  driver.abandon = abandon;
  driver.searchObserver = &report;

  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;
  switch (driver.StartChecked(fields)) {
    case StartResult::kRefused:
      return kExitUsage;
    case StartResult::kNoFiles:
      return report.ExitStatus(driver.LastBatch());
    case StartResult::kBatchBegun:
      break;
  }
  for (;;) {
    if (window.TakeTimerTick()) {
      driver.OnTimer();
    } else if (window.TakePostedStep()) {
      if (stopRequested()) driver.OnStop();
      const std::int32_t nConvertedBefore = driver.ConvertedFiles();
      driver.OnConvertNext();
      if (driver.ConvertedFiles() > nConvertedBefore) {
        report.FileConverted(window.CurrentFile(), FoldedOutputStem(workspace));
      }
    } else {
      break;
    }
  }
  return report.ExitStatus(driver.LastBatch());
}

}  // namespace sismova::cli
