#include "cli/archive_runner.h"

#include <map>

#include "archive/archive_writer.h"
#include "archive/batch_order.h"
#include "archive/prepare_ahead.h"
#include "batch/batch_driver.h"
#include "batch/control_ids.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "cli/stop_request.h"
#include "conversion/workspace.h"

namespace sismova::cli {

namespace {

// The account of each recorder file that added records to a day file, kept until the day file is
// written: one let go unwritten takes the file back from the converted.
using AddedRecordings = std::map<std::string, fieldtools::ReportedFile::Recording>;

// One recorder file into the archive, made ready by `prepared`: what loading it showed, then its
// plan against its day files, its quick look (--plot), then its samples added. A picture that
// cannot be written refuses the file before any day file takes it. The report learns of every
// file the archive took, and the availability its streams (written with `location`).
bool ArchiveFile(archive::PreparedFile& prepared, MessageSink& sink, const std::string& path,
                 archive::ArchiveWriter& writer, const FieldToolsOptions& tools, FieldToolsRun& run,
                 const std::string& location, AddedRecordings& added) {
  for (const BatchMessage& m : prepared.messages) sink.Show({m.text, m.icon, m.subject, m.detail});
  if (!prepared.loaded) return false;
  ConversionWorkspace& workspace = *prepared.workspace;
  archive::EncodedFile& encoded = prepared.encoded;
  const archive::ArchiveResult planned = writer.PlanEncodedFile(workspace, encoded, sink);
  if (planned != archive::ArchiveResult::kArchived &&
      planned != archive::ArchiveResult::kNothingNew) {
    return false;
  }
  if (tools.choice.plot &&
      !fieldtools::WriteQuickLook(workspace, prepared.quickLook,
                                  archive::QuickLookPath(writer.archive(), encoded, workspace),
                                  sink)) {
    return false;
  }
  if (planned == archive::ArchiveResult::kArchived) writer.AddPlanned(workspace, encoded);

  std::vector<fieldtools::ReportedOutput> outputs;
  bool wroteRecords = false;
  for (const archive::ArchivedShare& share : encoded.shares) {
    outputs.push_back({share.dayFile, share.records, share.records * kRecordSize});
    wroteRecords |= share.records > 0;
  }
  // A day file is verified when it is written; a failure then says so for each file it holds.
  std::optional<bool> verified;
  if (tools.choice.verify && wroteRecords) verified = true;
  const fieldtools::ReportedFile::Recording recording = fieldtools::RecordingOf(workspace);
  if (wroteRecords) added.emplace(path, recording);
  run.Archived(path, workspace, location);
  run.Account().Inspected(path, recording, std::move(outputs), verified, true);
  return true;
}

}  // namespace

int RunArchive(const ConvertOptions& options, ConsoleOutput& output,
               const std::function<bool()>& stopRequested, const std::atomic<bool>* abandon) {
  auto abandoned = [abandon] { return abandon && abandon->load(); };
  FieldToolsRun fieldTools(options.fieldTools);
  FieldToolsWindow window(options, output, fieldTools);
  ConversionWorkspace workspace;
  const StartFields fields = ReadStartFields(window);
  if (auto status = CheckBeforeBatch(fields, output, workspace, window)) return *status;
  StoreBatchSettings(workspace, fields.strDestination, fields.strNetworkCode, fields.strChannelId);

  SourceFileList files;
  FindBatchFiles(files, fields.strSource, window);
  if (files.empty()) return fieldTools.Finish(kExitAllConverted, output);
  archive::SortByStartTime(files, workspace);
  fieldTools.FilesFound(files);

  const auto nFiles = static_cast<std::int32_t>(files.size());
  window.SetProgressRange(0, nFiles - 1);
  BatchSummary summary{nFiles, 0, false};
  archive::ArchiveWriter writer(fields.strDestination, options.strLocation,
                                options.fieldTools.choice.verify, abandon);
  AddedRecordings added;
  const archive::PrepareSettings settings{
      fields.strDestination,
      options.strLocation,
      options.fieldTools.choice.verify,
      options.fieldTools.choice.plot,
      StationCodeChoice{options.bUseStationCode, options.strStationCode},
      options.nJobs};
  {
    // Files are read and encoded ahead on the workers; each is added here, in time order.
    archive::PrepareAhead ahead(files, settings, workspace);
    for (std::int32_t i = 0; i < nFiles; ++i) {
      window.SetLabelText(control::kFileLabel, files[i]);
      if (stopRequested() || abandoned()) {
        summary.bStopped = true;
        break;
      }
      const auto index = static_cast<std::size_t>(i);
      if (ArchiveFile(ahead.Take(index), window, files[i], writer, options.fieldTools, fieldTools,
                      options.strLocation, added)) {
        ++summary.nConvertedFiles;
      }
      ahead.Release(index);
      window.SetProgressPosition(i);
    }
  }
  // Day files still held are written now: after the last file, and after Stop. Once abandoned,
  // none is: the files whose samples they were to take were being converted, and are not.
  const bool allWritten = writer.CommitAll(window);
  if (abandoned()) {
    writer.AbandonAll();
    summary.bStopped = true;
    for (const std::string& path : writer.AbandonedFiles()) {
      const auto file = added.find(path);
      if (file == added.end()) continue;
      --summary.nConvertedFiles;
      fieldTools.Account().Inspected(path, file->second, {}, std::nullopt, false);
    }
  }
  ShowBatchEnd(window, summary);
  if (abandoned()) return fieldTools.Finish(kExitInterrupted, output);
  const int status = summary.nConvertedFiles == summary.nFiles && allWritten ? kExitAllConverted
                                                                             : kExitNotAllConverted;
  return fieldTools.Finish(status, output);
}

}  // namespace sismova::cli
