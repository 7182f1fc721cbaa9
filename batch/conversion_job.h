// The window's conversion as a job of the batch: each recorder file into three MiniSEED files in
// its day-of-year folder, two recordings of the same output names kept apart by RecordingClaims.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "batch/file_job.h"
#include "batch/recording_claims.h"

namespace sismova {

// Converts the file at `path` as one step of a batch, with the failure handling every host
// shares: a path longer than szFilePath holds is "File cannot be opened!" (warning icon) and never
// cut; a platform::FileError escaping ConvertFile is shown in the system's words with the error
// icon. Every message names the file it concerns. `inspector`, `abandon`, `replacement` and
// `dryRun` go to ConvertFile.
FileOutcome ConvertSourceFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const std::string& path, const StationCodeChoice& station,
                              OutputInspector* inspector = nullptr,
                              const std::atomic<bool>* abandon = nullptr,
                              OutputReplacement replacement = OutputReplacement::kWhenNothingLost,
                              bool dryRun = false);

// ConvertSourceFile for a file whose recording `claims` keeps apart from the batch's others by
// its output names: `identity` is the file's, read before it converts. A file an earlier one keeps
// the names from is kDuplicate, told through `sink`, with that file as heldBy. A file that
// converts and replaces the outputs of an earlier file with fewer samples names it as replaced
// (those outputs are replaced whatever they hold; others that an earlier run left, only when
// nothing is lost). A dry run claims as the run does: its later files are judged against what
// the run would have written.
FileResult ConvertClaimedFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const std::string& path, const StationCodeChoice& station,
                              const RecordingIdentity& identity, RecordingClaims& claims,
                              OutputInspector* inspector = nullptr,
                              const std::atomic<bool>* abandon = nullptr, bool dryRun = false);

class ConversionJob : public FileJob {
 public:
  // `inspector` and `abandon`, when given, go to ConvertFile for every file; the inspector is
  // called from every worker at once. `inTimeOrder`: the files convert by the start time in their
  // headers (SortByStartTime) rather than in the order the search found them. `dryRun`: every
  // file is converted as ConvertFile's dry run, writing nothing.
  explicit ConversionJob(OutputInspector* inspector = nullptr,
                         const std::atomic<bool>* abandon = nullptr, bool inTimeOrder = false,
                         bool dryRun = false)
      : inspector_(inspector), abandon_(abandon), inTimeOrder_(inTimeOrder), dryRun_(dryRun) {}

  Order order() const override { return Order::kByOutputNames; }
  void Begin(SourceFileList& files, ConversionWorkspace& workspace) override;
  // Reads the file's header: its output names and samples.
  std::string Prepare(const JobFile& file, ConversionWorkspace& workspace) override;
  FileResult Complete(const JobFile& file, ConversionWorkspace& workspace,
                      MessageSink& sink) override;

 private:
  OutputInspector* inspector_;
  const std::atomic<bool>* abandon_;
  bool inTimeOrder_;
  bool dryRun_;
  RecordingClaims claims_;
  std::mutex mutex_;  // guards the map: each identity is its worker's
  std::map<const ConversionWorkspace*, RecordingIdentity> identities_;
};

}  // namespace sismova
