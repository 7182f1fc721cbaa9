/*
 * Converts a batch on several workers and reports it on the console: the start fields are read and
 * checked, the source is searched, the list goes to RunParallelBatch, and the summary becomes the
 * exit status. ConsoleBatchHost links the two sides: the batch calls back with a file's index, and
 * the host looks up its path and passes the news to the output, the report and the field tools.
 * The list must therefore be filled before the batch starts and keep its order until it returns.
 */
#include "cli/parallel_runner.h"

#include "batch/batch_driver.h"
#include "batch/control_ids.h"
#include "batch/find_source_files.h"
#include "batch/parallel_batch.h"
#include "cli/batch_report.h"
#include "cli/console_window.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

namespace {

// The console as a parallel batch's host; the batch makes one call at a time.
class ConsoleBatchHost : public ParallelBatchHost {
 public:
  ConsoleBatchHost(const SourceFileList& files, ConsoleOutput& output, BatchReport& report,
                   const std::function<bool()>& stopRequested, FieldToolsRun& fieldTools)
      : files_(files),
        output_(output),
        report_(report),
        stopRequested_(stopRequested),
        fieldTools_(fieldTools) {}

  bool StopRequested() override { return stopRequested_(); }
  void FileStarted(std::size_t index) override { output_.FileStarted(files_[index]); }
  void FilesDone(std::int32_t nDone) override { output_.FilesDone(nDone); }
  void FileReported(std::size_t index, bool bConverted, const std::vector<BatchMessage>& messages,
                    const std::string& outputStem) override {
    output_.FileReport(files_[index], messages);
    if (bConverted) report_.FileConverted(files_[index], outputStem);
    for (const BatchMessage& m : messages) {
      // A message is about the file it names: a file that replaces an earlier one's outputs
      // speaks of that file too.
      const std::size_t named = fieldTools_.IndexOf(m.subject);
      // An IndexOf result below FileCount() is a file of this batch; anything else falls back to
      // the file being reported. With 3 files, a message of file 2 whose subject is file 0 is
      // filed under 0, but if IndexOf gives 3 it stays under 2.
      fieldTools_.FileShown(named < fieldTools_.FileCount() ? named : index,
                            {m.text, m.icon, m.subject, m.detail});
    }
  }

 private:
  // The host owns none of these five; each must outlive it.
  const SourceFileList& files_;
  ConsoleOutput& output_;
  BatchReport& report_;
  const std::function<bool()>& stopRequested_;
  FieldToolsRun& fieldTools_;
};

}  // namespace

int RunParallel(const ConvertOptions& options, ConsoleOutput& output,
                const std::function<bool()>& stopRequested, const std::atomic<bool>* abandon) {
  ConsoleWindow window(options, output);
  ConversionWorkspace workspace;
  BatchReport report(output, abandon);
  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;

  SourceFileList files;
  FindBatchFiles(files, fields.strSource, window, &report);
  FieldToolsRun fieldTools(options.fieldTools);
  // No batch ran, so the status comes from an empty summary, but the field tools still finish.
  if (files.empty()) return fieldTools.Finish(report.ExitStatus({}), output);

  output.BatchBegun(static_cast<std::int32_t>(files.size()));
  // Comes before the batch, because the host looks up each message's subject in fieldTools.
  fieldTools.FilesFound(files);
  ConsoleBatchHost host(files, output, report, stopRequested, fieldTools);
  ParallelBatchSettings settings{fields.strDestination,  fields.strNetworkCode,
                                 fields.strChannelId,    options.bUseStationCode,
                                 options.strStationCode, options.nJobs};
  settings.abandon = abandon;
  settings.inspector = fieldTools.Inspector();
  const ParallelBatchResult result = RunParallelBatch(files, settings, workspace, host);
  const BatchSummary& summary = result.summary;
  // As the window's label does, a stopped batch names the file it stopped before.
  if (summary.bStopped) window.SetLabelText(control::kFileLabel, files[result.nStarted]);
  ShowBatchEnd(window, summary);
  return fieldTools.Finish(report.ExitStatus(summary), output);
}

}  // namespace sismova::cli
