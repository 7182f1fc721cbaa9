/*
 * Drives a BatchDriver through a window object without a real event loop: the driver's timer ticks
 * and posted steps are taken from the window and run here, one at a time. The driver, the report
 * and the field tools are connected before the start, and the last batch's summary gives the exit
 * status.
 */
#include "cli/sequential_runner.h"

#include "batch/batch_driver.h"
#include "batch/parallel_batch.h"
#include "cli/batch_report.h"
#include "cli/console_window.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested, const std::atomic<bool>* abandon) {
  FieldToolsRun fieldTools(options.fieldTools);
  FieldToolsWindow window(options, output, fieldTools);
  ConversionWorkspace workspace;
  BatchDriver driver(window, workspace);
  BatchReport report(output, abandon);
  driver.bUseStationCode = options.bUseStationCode;
  driver.abandon = abandon;
  driver.searchObserver = &report;
  driver.inspector = fieldTools.Inspector();

  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;
  // A refused start returns at once, without fieldTools.Finish; an empty search still goes through
  // it.
  switch (driver.StartChecked(fields)) {
    case StartResult::kRefused:
      return kExitUsage;
    case StartResult::kNoFiles:
      return fieldTools.Finish(report.ExitStatus(driver.LastBatch()), output);
    case StartResult::kBatchBegun:
      break;
  }
  fieldTools.FilesFound(driver.Files());
  // Ends once neither a tick nor a step is pending. A waiting tick is handled before a step.
  for (;;) {
    if (window.TakeTimerTick()) {
      driver.OnTimer();
    } else if (window.TakePostedStep()) {
      // The step below still runs after OnStop, so the batch ends inside the driver.
      if (stopRequested()) driver.OnStop();
      // Taken before the step: after the last file the label holds the completion text.
      const std::string path = driver.FileUnderCursor();
      driver.OnConvertNext();
      if (!path.empty() && driver.LastStepConverted()) {
        report.FileConverted(path, FoldedOutputStem(workspace));
      }
    } else {
      break;
    }
  }
  return fieldTools.Finish(report.ExitStatus(driver.LastBatch()), output);
}

}  // namespace sismova::cli
