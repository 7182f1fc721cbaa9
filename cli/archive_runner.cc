#include "cli/archive_runner.h"

#include <map>

#include "archive/archive_writer.h"
#include "archive/batch_order.h"
#include "archive/prepare_ahead.h"
#include "batch/batch.h"
#include "cli/console_view.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "cli/stop_request.h"
#include "conversion/workspace.h"

namespace sismova::cli {

namespace {

// The account of each recorder file that added records to a day file, kept until the day file is
// written: one let go unwritten takes the file back from the converted.
using AddedRecordings = std::map<std::string, fieldtools::ReportedFile::Recording>;

// Passes the messages of the day files written at the batch's end on to the observers.
class ShownSink : public MessageSink {
 public:
  explicit ShownSink(BatchObserver& observer) : observer_(observer) {}
  void Show(const Message& message) override { observer_.Shown(message); }

 private:
  BatchObserver& observer_;
};

// One recorder file into the archive, made ready by `prepared`: what loading it showed, then its
// plan against its day files, its quick look (--plot), then its samples added. A picture that
// cannot be written refuses the file before any day file takes it. The report learns of every
// file the archive took, and the availability its streams (written with `location`).
FileOutcome ArchiveFile(archive::PreparedFile& prepared, MessageSink& sink, const std::string& path,
                        archive::ArchiveWriter& writer, const FieldToolsOptions& tools,
                        FieldToolsRun& run, const std::string& location, AddedRecordings& added) {
  for (const StoredMessage& m : prepared.messages) sink.Show(m.View());
  if (prepared.loaded != kConverted) return OutcomeOf(prepared.loaded);
  ConversionWorkspace& workspace = *prepared.workspace;
  archive::EncodedFile& encoded = prepared.encoded;
  const archive::ArchiveResult planned = writer.PlanEncodedFile(workspace, encoded, sink);
  if (planned != archive::ArchiveResult::kArchived &&
      planned != archive::ArchiveResult::kNothingNew) {
    return FileOutcome::kOutputNotWritten;
  }
  if (tools.choice.plot &&
      !fieldtools::WriteQuickLook(workspace, prepared.quickLook,
                                  archive::QuickLookPath(writer.archive(), encoded, workspace),
                                  sink)) {
    return FileOutcome::kOutputsRefused;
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
  run.Account().Inspected(path, recording, std::move(outputs), verified);
  return FileOutcome::kConverted;
}

// Tells `observer` of the files whose day files failed since the last call.
void AmendFailedFiles(archive::ArchiveWriter& writer,
                      const std::map<std::string, std::size_t>& indices, BatchObserver& observer) {
  for (const archive::ArchiveWriter::FailedFile& failed : writer.TakeFailedFiles()) {
    const auto index = indices.find(failed.path);
    if (index == indices.end()) continue;
    observer.FileAmended(index->second, failed.verificationFailed ? FileOutcome::kVerificationFailed
                                                                  : FileOutcome::kWithdrawn);
  }
}

}  // namespace

ExitStatus RunArchive(const ConvertOptions& options, ConsoleOutput& output,
                      const std::function<bool()>& stopRequested,
                      const std::atomic<bool>* abandon) {
  auto abandoned = [abandon] { return abandon && abandon->load(); };
  OptionSettings settings(options);
  ConsoleSink sink(output);
  ConversionWorkspace workspace;
  const StartFields fields = ReadStartFields(settings);
  if (auto status = CheckBeforeBatch(fields, output, workspace, sink)) return *status;
  StoreBatchSettings(workspace, fields.destination, fields.networkCode, fields.channelId);

  FieldToolsRun fieldTools(options.fieldTools);
  ConsoleView view(output, abandon);
  ObserverList observers;
  observers.Add(view);
  observers.Add(fieldTools.Account());

  SourceFileList files;
  FindSourceFiles(files, fields.source, true);
  if (files.empty()) {
    observers.BatchBegun(files);
    return fieldTools.Finish(kExitAllConverted, output);
  }
  archive::SortByStartTime(files, workspace);
  observers.BatchBegun(files);
  std::map<std::string, std::size_t> indices;
  for (std::size_t i = 0; i < files.size(); ++i) indices.emplace(files[i], i);

  const auto nFiles = static_cast<std::int32_t>(files.size());
  BatchSummary summary{nFiles, 0, false};
  archive::ArchiveWriter writer(fields.destination, options.location,
                                options.fieldTools.choice.verify, abandon);
  AddedRecordings added;
  const archive::PrepareSettings prepareSettings{
      fields.destination,
      options.location,
      options.fieldTools.choice.verify,
      options.fieldTools.choice.plot,
      StationCodeChoice{options.useStationCode, options.stationCode},
      options.jobs};
  {
    // Files are read and encoded ahead on the workers; each is added here, in time order.
    archive::PrepareAhead ahead(files, prepareSettings, workspace);
    BufferingSink fileSink;
    for (std::size_t i = 0; i < files.size(); ++i) {
      observers.FileStarted(i, files[i]);
      if (stopRequested() || abandoned()) {
        summary.bStopped = true;
        observers.StoppedBefore(i, files[i]);
        break;
      }
      fileSink.Begin(files[i]);
      const FileOutcome outcome =
          ArchiveFile(ahead.Take(i), fileSink, files[i], writer, options.fieldTools, fieldTools,
                      options.location, added);
      if (outcome == FileOutcome::kConverted) ++summary.nConvertedFiles;
      ahead.Release(i);
      const std::vector<StoredMessage> messages = fileSink.Take();
      observers.FileFinished({i, files[i], outcome, messages});
      AmendFailedFiles(writer, indices, observers);
      observers.FilesDone(static_cast<std::int32_t>(i + 1));
    }
  }
  // Day files still held are written now: after the last file, and after Stop. Once abandoned,
  // none is: the files whose samples they were to take were being converted, and are not.
  ShownSink late(observers);
  const bool allWritten = writer.CommitAll(late);
  AmendFailedFiles(writer, indices, observers);
  if (abandoned()) {
    writer.AbandonAll();
    summary.bStopped = true;
    for (const std::string& path : writer.AbandonedFiles()) {
      if (!added.count(path)) continue;
      --summary.nConvertedFiles;
      observers.FileAmended(indices.at(path), FileOutcome::kLetGo);
    }
  }
  observers.BatchEnded(summary);
  if (abandoned()) return fieldTools.Finish(kExitInterrupted, output);
  const ExitStatus status = summary.nConvertedFiles == summary.nFiles && allWritten
                                ? kExitAllConverted
                                : kExitNotAllConverted;
  return fieldTools.Finish(status, output);
}

}  // namespace sismova::cli
