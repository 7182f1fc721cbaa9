#include "batch/conversion_job.h"

#include "batch/batch_order.h"
#include "conversion/message_texts.h"
#include "platform/file_system.h"

namespace sismova {

FileOutcome ConvertSourceFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const std::string& path, const StationCodeChoice& station,
                              OutputInspector* inspector, const std::atomic<bool>* abandon,
                              OutputReplacement replacement, bool dryRun) {
  // Never cut into another file's path.
  if (!SetFilePath(workspace, path)) {
    sink.Show({kCannotBeOpenedText, MessageIcon::Warning, path});
    return FileOutcome::kCannotOpen;
  }
  try {
    return ConvertFile(workspace, sink, station, inspector, abandon, replacement, dryRun);
  } catch (const platform::FileError& error) {
    // The outputs could not be replaced or written: said in the system's words, and the batch goes
    // on as after any other file that did not convert.
    sink.Show({error.what(), MessageIcon::Error, path});
    return FileOutcome::kFileError;
  }
}

FileResult ConvertClaimedFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const std::string& path, const StationCodeChoice& station,
                              const RecordingIdentity& identity, RecordingClaims& claims,
                              OutputInspector* inspector, const std::atomic<bool>* abandon,
                              bool dryRun) {
  RecordingClaims::Claim claim = claims.MayConvert(identity, path, sink);
  if (!claim.mayConvert) return {FileOutcome::kDuplicate, {}, std::move(claim.other)};
  // Outputs an earlier file of this batch wrote are the claims' to judge, not an earlier run's.
  const FileOutcome outcome = ConvertSourceFile(
      workspace, sink, path, station, inspector, abandon,
      claim.other.empty() ? OutputReplacement::kWhenNothingLost : OutputReplacement::kAlways,
      dryRun);
  // Otherwise the earlier file's outputs stand as they were.
  if (outcome != FileOutcome::kConverted) return {outcome};
  claims.Converted(identity, path, claim.other, sink);
  return {outcome, std::move(claim.other)};
}

void ConversionJob::Begin(SourceFileList& files, ConversionWorkspace& workspace) {
  claims_.Clear();
  if (inTimeOrder_) SortByStartTime(files, workspace);
}

std::string ConversionJob::Prepare(const JobFile& file, ConversionWorkspace& workspace) {
  RecordingIdentity identity = ReadRecordingIdentity(workspace, file.path, file.station);
  std::string stem = identity.stem;
  std::lock_guard lock(mutex_);
  identities_[&workspace] = std::move(identity);
  return stem;
}

FileResult ConversionJob::Complete(const JobFile& file, ConversionWorkspace& workspace,
                                   MessageSink& sink) {
  RecordingIdentity identity;
  {
    std::lock_guard lock(mutex_);
    identity = std::move(identities_[&workspace]);
  }
  return ConvertClaimedFile(workspace, sink, file.path, file.station, identity, claims_, inspector_,
                            abandon_, dryRun_);
}

}  // namespace sismova
