#include "cli/parallel_runner.h"

#include <cstdio>

#include "batch/batch_driver.h"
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
  BatchDriver driver(window, workspace);
  if (auto status = CheckBeforeBatch(options, output, driver, workspace, window)) return *status;

  SourceFileList files;
  FindSourceFiles(files, options.strSource, true);
  const auto nFiles = static_cast<std::int32_t>(files.size());
  output.Line(FilesFoundText(nFiles));
  if (files.empty()) return kExitAllConverted;

  output.BatchBegun(nFiles);
  ConsoleBatchHost host(files, output, stopRequested);
  const ParallelBatchSettings settings{options.strDestination, options.strNetworkCode,
                                       options.strChannelId,   options.bUseStationCode,
                                       options.strStationCode, options.nJobs};
  const ParallelBatchResult result = RunParallelBatch(files, settings, workspace, host);
  const BatchSummary& summary = result.summary;
  // As the window's label does, a stopped batch names the file it stopped before.
  if (summary.bStopped) output.CurrentFile(files[result.nStarted]);
  output.Line(FilesConvertedText(summary.nConvertedFiles, nFiles));
  if (!summary.bStopped) output.Line("Conversion completed!");
  return summary.nConvertedFiles == summary.nFiles ? kExitAllConverted : kExitNotAllConverted;
}

}  // namespace sismova::cli
