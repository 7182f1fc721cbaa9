#include "cli/archive_runner.h"

#include <map>
#include <mutex>

#include "archive/archive_writer.h"
#include "archive/batch_order.h"
#include "batch/batch.h"
#include "cli/console_view.h"
#include "cli/field_tools.h"
#include "cli/start_checks.h"
#include "conversion/workspace.h"

namespace sismova::cli {

namespace {

// Passes the messages of the day files written at the batch's end on to the observers.
class ShownSink : public MessageSink {
 public:
  explicit ShownSink(BatchObserver& observer) : observer_(observer) {}
  void Show(const Message& message) override { observer_.Shown(message); }

 private:
  BatchObserver& observer_;
};

// A recorder file made ready for the archive on a worker: what loading it showed, its shares
// encoded, and with --plot its picture drawn.
struct PreparedFile {
  archive::EncodedFile encoded;
  // kConverted: LoadSourceFile took it; otherwise what became of it, and `messages` say why.
  ConvertResult loaded = kCannotOpen;
  std::vector<StoredMessage> messages;
  std::string quickLook;
};

// The archive's work on the batch's files: each is loaded and encoded on any worker, then added
// to its day files in time order. The day files still held are written when the batch ends.
class ArchiveJob : public OrderedFileJob {
 public:
  ArchiveJob(const ConvertOptions& options, const SourceFileList& files,
             archive::ArchiveWriter& writer, FieldToolsRun& run, BatchObserver& observer,
             const std::atomic<bool>* abandon)
      : options_(options), writer_(writer), run_(run), observer_(observer), abandon_(abandon) {
    for (std::size_t i = 0; i < files.size(); ++i) indices_.emplace(files[i], i);
  }

  void Prepare(std::size_t, const std::string& path, const StationCodeChoice& station,
               ConversionWorkspace& workspace) override {
    PreparedFile& file = PreparedIn(workspace);
    BufferingSink sink;
    sink.Begin(path);
    file.loaded = archive::LoadSourceFile(workspace, sink, path, station);
    file.messages = sink.Take();
    if (file.loaded != kConverted) return;
    archive::EncodeForArchive(workspace, options_.destination, options_.location,
                              options_.fieldTools.choice.verify, file.encoded);
    if (options_.fieldTools.choice.plot) fieldtools::DrawQuickLook(workspace, file.quickLook);
  }

  FileOutcome Complete(std::size_t, const std::string& path, ConversionWorkspace& workspace,
                       MessageSink& sink) override {
    return Add(PreparedIn(workspace), path, workspace, sink);
  }

  void Reported(std::size_t) override { AmendFailedFiles(); }

  // Day files still held are written now: after the last file, and after Stop. Once abandoned,
  // none is: the files whose samples they were to take were being converted, and are not.
  void Ending(BatchSummary& summary) override {
    ShownSink late(observer_);
    allWritten_ = writer_.CommitAll(late);
    AmendFailedFiles();
    if (!Abandoned()) return;
    writer_.AbandonAll();
    summary.stopped = true;
    for (const std::string& path : writer_.AbandonedFiles()) {
      if (!added_.count(path)) continue;
      --summary.converted;
      observer_.FileAmended(indices_.at(path), FileOutcome::kLetGo);
    }
  }

  bool Abandoned() const { return abandon_ && abandon_->load(); }
  bool AllWritten() const { return allWritten_; }

 private:
  // The file's plan against its day files, its quick look (--plot), then its samples added. A
  // picture that cannot be written refuses the file before any day file takes it. The report
  // learns of every file the archive took, and the availability its streams.
  FileOutcome Add(PreparedFile& file, const std::string& path, ConversionWorkspace& workspace,
                  MessageSink& sink) {
    for (const StoredMessage& m : file.messages) sink.Show(m.View());
    if (file.loaded != kConverted) return OutcomeOf(file.loaded);
    archive::EncodedFile& encoded = file.encoded;
    const archive::ArchiveResult planned = writer_.PlanEncodedFile(workspace, encoded, sink);
    if (planned != archive::ArchiveResult::kArchived &&
        planned != archive::ArchiveResult::kNothingNew) {
      return FileOutcome::kOutputNotWritten;
    }
    if (options_.fieldTools.choice.plot &&
        !fieldtools::WriteQuickLook(workspace, file.quickLook,
                                    archive::QuickLookPath(writer_.archive(), encoded, workspace),
                                    sink)) {
      return FileOutcome::kOutputsRefused;
    }
    if (planned == archive::ArchiveResult::kArchived) writer_.AddPlanned(workspace, encoded);

    std::vector<fieldtools::ReportedOutput> outputs;
    bool wroteRecords = false;
    for (const archive::ArchivedShare& share : encoded.shares) {
      outputs.push_back({share.dayFile, share.records, share.records * kRecordSize});
      wroteRecords |= share.records > 0;
    }
    // A day file is verified when it is written; a failure then says so for each file it holds.
    std::optional<bool> verified;
    if (options_.fieldTools.choice.verify && wroteRecords) verified = true;
    const fieldtools::ReportedFile::Recording recording = fieldtools::RecordingOf(workspace);
    if (wroteRecords) added_.emplace(path, recording);
    run_.Archived(path, workspace, options_.location);
    run_.Account().Inspected(path, recording, std::move(outputs), verified);
    return FileOutcome::kConverted;
  }

  // What each worker's workspace holds prepared: its encoding keeps its buffers from one file to
  // the next, as the workspace does. Only the map is shared.
  PreparedFile& PreparedIn(const ConversionWorkspace& workspace) {
    std::lock_guard lock(preparedMutex_);
    return prepared_[&workspace];
  }

  // Tells the observer of the files whose day files failed since the last call.
  void AmendFailedFiles() {
    for (const archive::ArchiveWriter::FailedFile& failed : writer_.TakeFailedFiles()) {
      const auto index = indices_.find(failed.path);
      if (index == indices_.end()) continue;
      observer_.FileAmended(index->second, failed.verificationFailed
                                               ? FileOutcome::kVerificationFailed
                                               : FileOutcome::kWithdrawn);
    }
  }

  const ConvertOptions& options_;
  archive::ArchiveWriter& writer_;
  FieldToolsRun& run_;
  BatchObserver& observer_;
  const std::atomic<bool>* abandon_;
  std::map<std::string, std::size_t> indices_;
  std::mutex preparedMutex_;  // guards the map, not the files: each is its worker's
  std::map<const ConversionWorkspace*, PreparedFile> prepared_;
  // The account of each recorder file that added records to a day file, kept until the day file
  // is written: one let go unwritten takes the file back from the converted.
  std::map<std::string, fieldtools::ReportedFile::Recording> added_;
  bool allWritten_ = true;
};

}  // namespace

ExitStatus RunArchive(const ConvertOptions& options, ConsoleOutput& output,
                      const std::function<bool()>& stopRequested,
                      const std::atomic<bool>* abandon) {
  OptionSettings settings(options);
  ConsoleSink sink(output);
  ConversionWorkspace workspace;
  const StartFields fields = ReadStartFields(settings);
  if (auto status = CheckBeforeBatch(fields, output, workspace, sink)) return *status;

  FieldToolsRun fieldTools(options.fieldTools);
  if (auto status = fieldTools.CheckBeforeBatch(output)) return *status;
  ConsoleView view(output, abandon);
  ObserverList observers;
  observers.Add(view);
  observers.Add(fieldTools.Account());

  SourceFileList files;
  FindSourceFiles(files, fields.source, true);
  archive::SortByStartTime(files, workspace);
  archive::ArchiveWriter writer(fields.destination, options.location,
                                options.fieldTools.choice.verify, abandon);
  ArchiveJob job(options, files, writer, fieldTools, observers, abandon);
  Batch batch(workspace, settings, observers);
  batch.orderedJob = &job;
  if (batch.StartChecked(fields, std::move(files)) == StartResult::kNoFiles) {
    return fieldTools.Finish(kExitAllConverted, output);
  }
  // Files are read and encoded ahead on the workers; each is added in time order.
  batch.Run(options.jobs, [&] { return stopRequested() || job.Abandoned(); });
  if (job.Abandoned()) return fieldTools.Finish(kExitInterrupted, output);
  const BatchSummary& summary = batch.LastBatch();
  const ExitStatus status = summary.converted == summary.files && job.AllWritten()
                                ? kExitAllConverted
                                : kExitNotAllConverted;
  return fieldTools.Finish(status, output);
}

}  // namespace sismova::cli
