#include "cli/batch_runner.h"

#include "batch/batch.h"
#include "cli/console_view.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "cli/stop_request.h"
#include "conversion/workspace.h"

namespace sismova::cli {

ExitStatus RunBatch(const ConvertOptions& options, ConsoleOutput& output,
                    const std::function<bool()>& stopRequested, const std::atomic<bool>* abandon) {
  OptionSettings settings(options);
  ConsoleSink sink(output);
  ConversionWorkspace workspace;
  const StartFields fields = ReadStartFields(settings);
  if (auto status = CheckBeforeBatch(fields, output, workspace, sink)) return *status;

  // The search stops at the program's own stop request (Ctrl-C).
  ConsoleView view(output, abandon, [] { return StopRequested(); });
  FieldToolsRun fieldTools(options.fieldTools);
  if (auto status = fieldTools.CheckBeforeBatch(output)) return *status;
  ObserverList observers;
  observers.Add(view);
  observers.Add(fieldTools.Account());
  Batch batch(workspace, settings, observers);
  batch.searchObserver = &view;
  batch.abandon = abandon;
  batch.inspector = fieldTools.Inspector();
  if (batch.StartChecked(fields) == StartResult::kBatchBegun) {
    batch.Run(options.jobs, stopRequested);
  }
  return fieldTools.Finish(view.StatusOf(batch.LastBatch()), output);
}

}  // namespace sismova::cli
