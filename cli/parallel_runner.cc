#include "cli/parallel_runner.h"

#include "batch/batch_driver.h"
#include "batch/control_ids.h"
#include "batch/find_source_files.h"
#include "batch/parallel_batch.h"
#include "cli/console_window.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

namespace {

// The console as a parallel batch's host; the batch makes one call at a time.
class ConsoleBatchHost : public ParallelBatchHost {
 public:
  ConsoleBatchHost(const SourceFileList& files, ConsoleOutput& output,
                   const std::function<bool()>& stopRequested)
      : files_(files), output_(output), stopRequested_(stopRequested) {}

  bool StopRequested() override { return stopRequested_(); }
  void FileStarted(std::size_t index) override { output_.FileStarted(files_[index]); }
  void FilesDone(std::int32_t nDone) override { output_.FilesDone(nDone); }
  void FileReported(std::size_t index, bool, const std::vector<BatchMessage>& messages) override {
    output_.FileReport(files_[index], messages);
  }

 private:
  const SourceFileList& files_;
  ConsoleOutput& output_;
  const std::function<bool()>& stopRequested_;
};

}  // namespace

int RunParallel(const ConvertOptions& options, ConsoleOutput& output,
                const std::function<bool()>& stopRequested) {
  ConsoleWindow window(options, output);
  ConversionWorkspace workspace;
  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;

  SourceFileList files;
  FindBatchFiles(files, fields.strSource, window);
  if (files.empty()) return kExitAllConverted;

  output.BatchBegun(static_cast<std::int32_t>(files.size()));
  ConsoleBatchHost host(files, output, stopRequested);
  const ParallelBatchSettings settings{fields.strDestination,  fields.strNetworkCode,
                                       fields.strChannelId,    options.bUseStationCode,
                                       options.strStationCode, options.nJobs};
  const ParallelBatchResult result = RunParallelBatch(files, settings, workspace, host);
  const BatchSummary& summary = result.summary;
  // As the window's label does, a stopped batch names the file it stopped before.
  if (summary.bStopped) window.SetLabelText(control::kFileLabel, files[result.nStarted]);
  ShowBatchEnd(window, summary);
  return summary.nConvertedFiles == summary.nFiles ? kExitAllConverted : kExitNotAllConverted;
}

}  // namespace sismova::cli
