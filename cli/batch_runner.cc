#include "cli/batch_runner.h"

#include "batch/batch.h"
#include "batch/conversion_job.h"
#include "cli/console_view.h"
#include "cli/start_checks.h"
#include "cli/stop_request.h"
#include "conversion/workspace.h"

namespace sismova::cli {

ExitStatus RunJob(const RunConfig& config, FileJob& job, FieldToolsRun& fieldTools,
                  ConsoleOutput& output, const std::function<bool()>& stopRequested,
                  const std::atomic<bool>* abandon) {
  ConsoleSink sink(output);
  ConversionWorkspace workspace;
  if (auto status = CheckBeforeBatch(config.batch, output, workspace, sink)) return *status;
  const std::string& pictures =
      config.plotFolder.empty() ? config.batch.fields.destination : config.plotFolder;
  if (auto status = CheckFieldToolsPlaces(config.fieldTools, pictures, output)) return *status;

  // The search stops at the program's own stop request (Ctrl-C).
  ConsoleView view(output, [] { return StopRequested(); });
  ObserverList observers;
  observers.Add(view);
  observers.Add(fieldTools.Account());
  Batch batch(workspace, observers, job, {.search = &view, .samples = fieldTools.Samples()});
  auto interrupted = [abandon] { return abandon && abandon->load(); };
  if (batch.Start(config.batch, sink) == StartResult::kBatchBegun) {
    batch.Run([&] { return stopRequested() || interrupted(); });
  }
  HintSwappedOperands(config.batch, batch.Result(), output);
  const bool written = fieldTools.Finish(output);
  return ExitStatusOf(batch.Result(), interrupted(), written);
}

ExitStatus RunBatch(const RunConfig& config, ConsoleOutput& output,
                    const std::function<bool()>& stopRequested, const std::atomic<bool>* abandon) {
  FieldToolsRun fieldTools(config.fieldTools);
  // The metrics count each day's samples as the files pass, which takes the files in time order:
  // a file system lists a folder in an order of its own.
  ConversionJob job(fieldTools.Inspector(), abandon, fieldTools.Samples() != nullptr);
  return RunJob(config, job, fieldTools, output, stopRequested, abandon);
}

}  // namespace sismova::cli
