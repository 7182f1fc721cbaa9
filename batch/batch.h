// The batch: Start, Stop and the conversion of every recorder file under the source folder, on
// the host's thread one file at a time (the window's steps) or by several workers at once (the
// command line's jobs), with the same outputs, messages and counts either way. Hosts hear of it
// through a BatchObserver and give it its fields through BatchSettings.
//
// Files start in list order. Two files whose outputs would have the same names never convert at
// the same time: before a file converts, its worker reads the file's header and forms the names
// of its outputs (day folder, station, start stamp), and the file waits until every earlier file
// still converting with the same names has finished, so the later file is judged against the
// earlier one as in a one-by-one batch (RecordingClaims). A file whose header cannot be read
// waits for every earlier file and holds back every later one. The batch assumes that its source
// files do not change while it runs.
//
// A host whose files must be finished one at a time in list order (the archive, whose day files
// take the files in time order) gives the batch an OrderedFileJob instead: the workers prepare
// files ahead, several at once, and each completes its own file when every earlier one has.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/batch_events.h"
#include "batch/find_source_files.h"
#include "batch/recording_claims.h"
#include "batch/start_fields.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// The outcome of a file whose conversion ended with `result`.
FileOutcome OutcomeOf(ConvertResult result);

// Converts the file at `path` as one step of a batch, with the failure handling every host
// shares: a path longer than szFilePath holds is "File cannot be opened!" (warning icon) and never
// cut; a platform::FileError escaping ConvertFile is shown in the system's words with the error
// icon. Every message names the file it concerns. `inspector` and `abandon` go to ConvertFile.
FileOutcome ConvertSourceFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const std::string& path, const StationCodeChoice& station,
                              OutputInspector* inspector = nullptr,
                              const std::atomic<bool>* abandon = nullptr);

// ConvertSourceFile for a file whose recording `claims` keeps apart from the batch's others by
// its output names: `identity` is the file's, read before it converts. A file an earlier one keeps
// the names from is kDuplicate, told through `sink`, and `other` names that file. When the file
// converts and replaces the outputs of an earlier file with fewer samples, `other` names the file
// replaced. Otherwise it is empty.
FileOutcome ConvertClaimedFile(ConversionWorkspace& workspace, MessageSink& sink,
                               const std::string& path, const StationCodeChoice& station,
                               const RecordingIdentity& identity, RecordingClaims& claims,
                               std::string& other, OutputInspector* inspector = nullptr,
                               const std::atomic<bool>* abandon = nullptr);

// The work of one file in a batch whose files finish in list order. Both calls for a file come
// from the worker that took it, with the same workspace, which that worker keeps for the file in
// between: so no more files are prepared ahead than there are workers.
class OrderedFileJob {
 public:
  virtual ~OrderedFileJob() = default;
  // The part that needs no other file: on any worker, several files at once.
  virtual void Prepare(std::size_t index, const std::string& path, const StationCodeChoice& station,
                       ConversionWorkspace& workspace) = 0;
  // In list order, one file at a time, unless the batch stopped before it: the file's messages
  // go through `sink`.
  virtual FileOutcome Complete(std::size_t index, const std::string& path,
                               ConversionWorkspace& workspace, MessageSink& sink) = 0;
  // FileFinished has been told for files[index]: what its completion learnt of earlier files
  // (FileAmended) can be told now.
  virtual void Reported(std::size_t /*index*/) {}
  // No file is left to complete and StoppedBefore, if any, has been told: the last words before
  // BatchEnded, which may change `summary`.
  virtual void Ending(BatchSummary& /*summary*/) {}
};

enum class StartResult {
  kRefused,     // a check failed; its message was shown and nothing changed
  kNoFiles,     // "0 file(s) found!": the source is no folder or holds no recorder file
  kBatchBegun,  // files were found: Step or Run converts them
};

class Batch {
 public:
  // `workspace` must be allocated (AllocateWorkspace): it is the host thread's, used for every
  // file converted there.
  Batch(ConversionWorkspace& workspace, BatchSettings& settings, BatchObserver& observer)
      : workspace_(workspace), settings_(settings), observer_(observer) {}

  // Click on Start: reads the fields once and runs Start's checks (CheckStartFields with the
  // station code when it is used, then CheckDestinationFolder), a failure shown through `sink`
  // and nothing else changed; then StartChecked. Ignored while a batch runs and once closed.
  StartResult Start(MessageSink& sink);
  // Start after its checks, for a host that has run them on `fields` itself: stores the settings
  // in the workspace, searches the source folder and tells the observer what it found
  // (BatchBegun). Ignored as Start is.
  StartResult StartChecked(const StartFields& fields);
  // StartChecked on a list of files of the host's own instead of the search's.
  StartResult StartChecked(const StartFields& fields, SourceFileList files);

  // One file on this thread: the next one converts, or the batch ends after a Stop. After the
  // last file the batch ends in the same step. A call made while a step runs (from a nested
  // message loop under a message box) or when no batch runs does nothing and returns false.
  bool Step();
  // The rest of the batch with up to `jobs` workers, this thread the first of them, each further
  // one with a workspace of its own (one that cannot be allocated leaves the files to the
  // others); returns once the batch has ended. `stopRequested` is asked before each file starts
  // (with an ordered job, before each completes): true ends the batch there, as Stop does.
  void Run(unsigned jobs, const std::function<bool()>& stopRequested = {});

  // Click on Stop: the batch ends before its next file; files converting finish.
  void RequestStop() { stopAsked_ = true; }
  // The host is going away (the window closes): the batch stops where it is, no later step does
  // anything and no further event is told.
  void Close();

  // The "Use Station Code" switch is read from the settings for every file; these are passed on
  // to ConvertFile for every file, when set. The inspector is called from every worker at once.
  OutputInspector* inspector = nullptr;
  const std::atomic<bool>* abandon = nullptr;
  // Follows Start's search, when set.
  SearchObserver* searchObserver = nullptr;
  // When set, every file goes through it instead of ConvertClaimedFile. Stop is then asked when a
  // file's turn to complete comes (after its FileStarted, told then), and files prepared beyond
  // a Stop are dropped untold. Start's checks are the station code's only ones.
  OrderedFileJob* orderedJob = nullptr;

  bool IsRunning() const { return running_; }
  const SourceFileList& Files() const { return files_; }
  const BatchSummary& LastBatch() const { return summary_; }

 private:
  struct Step_ {
    std::string stem;
    bool stemKnown = false;
    bool finished = false;
    FileOutcome outcome = FileOutcome::kConverted;
    std::optional<std::size_t> replaced;
    std::string heldBy;
    std::vector<StoredMessage> messages;
  };

  // A file handed to a worker, with the station code read for it.
  struct Claimed {
    std::size_t index = 0;
    bool useStationCode = false;
    std::string stationCode;
  };
  // The next file to convert, told FileStarted; none when the list is done or Stop was asked.
  std::optional<Claimed> Claim(const std::function<bool()>& stopRequested);
  // `stopRequested` is asked there with an ordered job only.
  void Convert(const Claimed& file, ConversionWorkspace& workspace,
               const std::function<bool()>& stopRequested);
  void ConvertInOrder(const Claimed& file, ConversionWorkspace& workspace,
                      const std::function<bool()>& stopRequested);
  // Records the output names of files_[index] and returns once no earlier file still converting
  // could write an output of the same name.
  void WaitForTurn(std::size_t index, std::string stem);
  // `other`: the file replaced (kConverted) or keeping the names (kDuplicate), or empty.
  void Finish(std::size_t index, FileOutcome outcome, const std::string& other,
              std::vector<StoredMessage> messages);
  bool MustWait(std::size_t index) const;
  void Work(ConversionWorkspace& workspace, const std::function<bool()>& stopRequested);
  void End();

  ConversionWorkspace& workspace_;
  BatchSettings& settings_;
  BatchObserver& observer_;

  SourceFileList files_;
  std::unordered_map<std::string, std::size_t> indices_;  // of each path in files_
  RecordingClaims claims_;
  StartFields fields_;

  // Guarded by mutex_ while workers run.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Step_> steps_;
  std::vector<std::size_t> inFlight_;  // started, not finished: at most one per worker
  std::size_t started_ = 0;
  std::size_t reported_ = 0;
  std::size_t stoppedBefore_ = 0;  // with summary_.stopped: the first file not converted
  std::int32_t done_ = 0;
  BatchSummary summary_;

  std::atomic<bool> stopAsked_ = false;
  bool running_ = false;
  bool inStep_ = false;
  std::atomic<bool> closed_ = false;
};

}  // namespace sismova
