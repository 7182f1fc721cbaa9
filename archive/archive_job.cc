#include "archive/archive_job.h"

#include "batch/batch_order.h"
#include "fieldtools/field_inspector.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

// Passes the messages of the day files written at the batch's end on as the batch's own.
class AmendmentSink : public MessageSink {
 public:
  explicit AmendmentSink(FileAmendments& amendments) : amendments_(amendments) {}
  void Show(const Message& message) override { amendments_.Show(message); }

 private:
  FileAmendments& amendments_;
};

}  // namespace

ArchiveJob::ArchiveJob(const RunConfig& config, fieldtools::BatchAccount* account,
                       fieldtools::AvailabilityFacts* facts, const std::atomic<bool>* abandon)
    : location_(config.location),
      choice_(config.fieldTools.choice),
      plotFolder_(config.plotFolder),
      writer_(config.batch.fields.destination, location_, choice_.verify, abandon),
      account_(account),
      facts_(facts),
      abandon_(abandon),
      dryRun_(config.dryRun) {
  writer_.TrimOverlaps(config.trimOverlaps);
  writer_.FillOnly(config.fillOnly);
  writer_.DryRun(config.dryRun);
}

void ArchiveJob::Begin(SourceFileList& files, ConversionWorkspace& workspace) {
  SortByStartTime(files, workspace);
  indices_.clear();
  for (std::size_t i = 0; i < files.size(); ++i) indices_.emplace(files[i], i);
}

std::string ArchiveJob::Prepare(const JobFile& job, ConversionWorkspace& workspace) {
  PreparedFile& file = PreparedIn(workspace);
  BufferingSink sink;
  sink.Begin(job.path);
  file.refused = LoadSourceFile(workspace, sink, job.path, job.station);
  file.messages = sink.Take();
  if (file.refused) return {};
  EncodeForArchive(workspace, writer_.archive(), location_, choice_.verify, file.encoded);
  if (choice_.plot) fieldtools::DrawQuickLook(workspace, file.quickLook);
  return {};
}

FileResult ArchiveJob::Complete(const JobFile& file, ConversionWorkspace& workspace,
                                MessageSink& sink) {
  return {Add(PreparedIn(workspace), file.path, workspace, sink)};
}

void ArchiveJob::Reported(std::size_t, FileAmendments& amendments) {
  AmendFailedFiles(amendments);
}

void ArchiveJob::Ending(FileAmendments& amendments) {
  AmendmentSink late(amendments);
  writer_.CommitAll(late);
  AmendFailedFiles(amendments);
  if (!Abandoned()) return;
  writer_.AbandonAll();
  amendments.MarkStopped();
  for (const std::string& path : writer_.AbandonedFiles()) {
    if (!added_.count(path)) continue;
    amendments.Amend(indices_.at(path), FileOutcome::kLetGo);
  }
}

// The file's plan against its day files, its quick look, then its samples added. A picture that
// cannot be written refuses the file before any day file takes it. The report learns of every
// file the archive took, and the availability the streams of every file loaded.
FileOutcome ArchiveJob::Add(PreparedFile& file, const std::string& path,
                            ConversionWorkspace& workspace, MessageSink& sink) {
  for (const StoredMessage& m : file.messages) sink.Show(m.View());
  if (file.refused) return *file.refused;
  // Its streams whether or not the archive takes it: a file refused still tells which stream-days
  // the run reached.
  if (facts_) facts_->AddFile(workspace, location_);
  EncodedFile& encoded = file.encoded;
  const PlanResult planned = writer_.PlanEncodedFile(workspace, encoded, sink);
  if (planned != PlanResult::kNewSamples && planned != PlanResult::kNothingNew) {
    // A refused file's entry still says what its header gives, so that one can tell which days
    // stay incomplete; its message says why.
    if (account_) account_->Inspected(path, fieldtools::RecordingOf(workspace), {}, std::nullopt);
    return FileOutcome::kOutputNotWritten;
  }
  if (choice_.plot && !WritePicture(file, workspace, sink)) return FileOutcome::kOutputsRefused;
  if (planned == PlanResult::kNewSamples) writer_.AddPlanned(workspace, encoded);
  if (dryRun_) {
    // What the run would write, day file by day file.
    for (const ArchivedShare& share : encoded.shares) {
      if (share.records == 0) continue;
      std::int64_t samples = 0;
      for (const IndexRange& range : share.plan.newSamples) samples += range.end - range.first;
      sink.Show({"Would add " + std::to_string(samples) + " samples to " + share.dayFile + ".",
                 MessageIcon::Note, path});
    }
  }

  std::vector<fieldtools::ReportedOutput> outputs;
  bool wroteRecords = false;
  for (std::size_t p = 0; p < encoded.shares.size(); ++p) {
    const ArchivedShare& share = encoded.shares[p];
    outputs.push_back({share.dayFile, share.records, share.records * share.format.length});
    wroteRecords |= share.records > 0;
    // Each stretch --overlaps trim left out, at its samples' times.
    const DaySpan& span = encoded.days[p % encoded.days.size()];
    auto timeOf = [&](std::int64_t index) {
      return encoded.start +
             SampleOffsetTicks(span.firstSample + index, workspace.recording.sampleRate);
    };
    for (const IndexRange& range : share.plan.trimmed) {
      outputs.back().trimmed.push_back(
          {timeOf(range.first), timeOf(range.end - 1), range.end - range.first});
    }
  }
  // A day file is verified when it is written; a failure then says so for each file it holds.
  std::optional<bool> verified;
  if (choice_.verify && wroteRecords) verified = true;
  if (wroteRecords) added_.insert(path);
  if (account_) {
    account_->Inspected(path, fieldtools::RecordingOf(workspace), std::move(outputs), verified);
  }
  return FileOutcome::kConverted;
}

// What each worker's workspace holds prepared: its encoding keeps its buffers from one file to
// the next, as the workspace does. Only the map is shared.
bool ArchiveJob::WritePicture(PreparedFile& file, ConversionWorkspace& workspace,
                              MessageSink& sink) {
  const std::string path = QuickLookPath(plotFolder_, file.encoded, workspace);
  const std::string folder = path.substr(0, path.rfind(platform::kPathSeparator));
  platform::CreateFolder(plotFolder_.c_str());
  if (!CreateFoldersBelow(plotFolder_, folder)) {
    sink.Show({"Cannot create the folder " + folder + ": " + platform::LastErrorText() + ".",
               MessageIcon::Warning, workspace.szFilePath});
    return false;
  }
  return fieldtools::WriteQuickLook(workspace, file.quickLook, path, sink);
}

ArchiveJob::PreparedFile& ArchiveJob::PreparedIn(const ConversionWorkspace& workspace) {
  std::lock_guard lock(preparedMutex_);
  return prepared_[&workspace];
}

// Tells of the files whose day files failed since the last call: they no longer count.
void ArchiveJob::AmendFailedFiles(FileAmendments& amendments) {
  for (const ArchiveWriter::FailedFile& failed : writer_.TakeFailedFiles()) {
    const auto index = indices_.find(failed.path);
    if (index == indices_.end()) continue;
    amendments.Amend(index->second, failed.verificationFailed ? FileOutcome::kVerificationFailed
                                                              : FileOutcome::kWithdrawn);
  }
}

}  // namespace sismova::archive
