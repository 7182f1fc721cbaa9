#include "cli/archive_runner.h"

#include "archive/archive_writer.h"
#include "archive/batch_order.h"
#include "batch/batch_driver.h"
#include "batch/control_ids.h"
#include "cli/console_window.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

int RunArchive(const ConvertOptions& options, ConsoleOutput& output,
               const std::function<bool()>& stopRequested) {
  ConsoleWindow window(options, output);
  ConversionWorkspace workspace;
  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;
  StoreBatchSettings(workspace, fields.strDestination, fields.strNetworkCode, fields.strChannelId);

  SourceFileList files;
  FindBatchFiles(files, fields.strSource, window);
  if (files.empty()) return kExitAllConverted;
  archive::SortByStartTime(files, workspace);

  const auto nFiles = static_cast<std::int32_t>(files.size());
  window.SetProgressRange(0, nFiles - 1);
  BatchSummary summary{nFiles, 0, false};
  archive::ArchiveWriter writer(fields.strDestination, options.strLocation);
  const StationCodeChoice station{options.bUseStationCode, options.strStationCode};
  for (std::int32_t i = 0; i < nFiles; ++i) {
    window.SetLabelText(control::kFileLabel, files[i]);
    if (stopRequested()) {
      summary.bStopped = true;
      break;
    }
    if (archive::ArchiveSourceFile(workspace, window, files[i], station, writer)) {
      ++summary.nConvertedFiles;
    }
    window.SetProgressPosition(i);
  }
  // Day files still held are written now: after the last file, and after Stop.
  const bool allWritten = writer.CommitAll(window);
  ShowBatchEnd(window, summary);
  return summary.nConvertedFiles == summary.nFiles && allWritten ? kExitAllConverted
                                                                 : kExitNotAllConverted;
}

}  // namespace sismova::cli
