#include "cli/sequential_runner.h"

#include "batch/batch_driver.h"
#include "cli/console_window.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

int RunSequential(const ConvertOptions& options, ConsoleOutput& output,
                  const std::function<bool()>& stopRequested) {
  FieldToolsRun fieldTools(options.fieldTools);
  FieldToolsWindow window(options, output, fieldTools);
  ConversionWorkspace workspace;
  BatchDriver driver(window, workspace);
  driver.bUseStationCode = options.bUseStationCode;
  driver.inspector = fieldTools.Inspector();

  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;
  switch (driver.StartChecked(fields)) {
    case StartResult::kRefused:
      return kExitUsage;
    case StartResult::kNoFiles:
      return fieldTools.Finish(kExitAllConverted, output);
    case StartResult::kBatchBegun:
      break;
  }
  fieldTools.FilesFound(driver.Files());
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
  return fieldTools.Finish(
      summary.nConvertedFiles == summary.nFiles ? kExitAllConverted : kExitNotAllConverted, output);
}

}  // namespace sismova::cli
