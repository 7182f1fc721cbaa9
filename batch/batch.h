// The batch: Start, Stop and the work of a FileJob on every recorder file under the source folder,
// on the host's thread one file at a time (the window's steps) or by several workers at once (the
// command line's jobs), with the same outputs, messages and counts either way. Hosts give it a
// plain BatchConfig and hear of it through a BatchObserver; it returns one BatchResult.
//
// Files start in list order. Two files whose outputs would have the same names never convert at
// the same time: before a file converts, its worker prepares it (the conversion reads its header
// and forms the names of its outputs), and the file waits until every earlier file still
// converting with the same names has finished, so the later file is judged against the earlier
// one as in a one-by-one batch. A file whose names are unknown waits for every earlier file and
// holds back every later one. A job whose files finish in list order (the archive, whose day
// files take the files in time order) has the workers prepare files ahead, several at once, and
// each completes its own file when every earlier one has. The batch assumes that its source files
// do not change while it runs.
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
#include "batch/file_job.h"
#include "batch/find_source_files.h"
#include "batch/start_fields.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// What a batch is given, read once at Start.
struct BatchConfig {
  StartFields fields;  // the folders, the network code and the channel identifier
  // The station code ("Use Station Code" and edit 1011), unless a StationCodeSource reads it per
  // file.
  bool useStationCode = false;
  std::string stationCode;
  unsigned jobs = 1;  // files converted at once by Run
  // The files to convert, in order, instead of those the search finds under fields.source.
  std::optional<SourceFileList> files = std::nullopt;
  // The records every workspace of the batch writes: the window's format unless the host chose.
  RecordFormat recordFormat = {};
};

// The station code read anew for each file, where a host has one that can change while a batch
// runs (the window's switch and edit).
class StationCodeSource {
 public:
  virtual ~StationCodeSource() = default;
  virtual bool UseStationCode() = 0;
  virtual std::string StationCode() = 0;
};

// What a host may add to a batch, each optional.
struct BatchHooks {
  SearchObserver* search = nullptr;      // follows Start's search
  StationCodeSource* station = nullptr;  // replaces BatchConfig::station
  SampleObserver* samples = nullptr;     // sees every file's samples as they are decoded
};

// How a batch ended, for the host that maps it to a status.
struct BatchResult {
  BatchSummary summary;
  // The outcome of each file reported, in list order, with what was learnt after its step.
  std::vector<FileOutcome> outcomes;
  // Every folder of the search was listed and the search was not stopped.
  bool searchComplete = true;
};

enum class StartResult {
  kRefused,     // a check failed; its message was shown and nothing changed
  kNoFiles,     // "0 file(s) found!": the source is no folder or holds no recorder file
  kBatchBegun,  // files were found: Step or Run converts them
};

class Batch {
 public:
  // `workspace` must be allocated (AllocateWorkspace): it is the host thread's, used for every
  // file converted there. `job` does the work on each file.
  Batch(ConversionWorkspace& workspace, BatchObserver& observer, FileJob& job,
        const BatchHooks& hooks = {})
      : workspace_(workspace), observer_(observer), job_(job), hooks_(hooks) {}

  // Click on Start: runs Start's checks on `config` (CheckStartFields with the station code when
  // it is used, then CheckDestinationFolder), a failure shown through `sink` and nothing else
  // changed; then stores the settings in the workspace, searches the source folder (unless
  // config.files lists the files), lets the job order the files and tells the observer what it
  // found (BatchBegun). Ignored while a batch runs and once closed.
  StartResult Start(const BatchConfig& config, MessageSink& sink);

  // One file on this thread: the next one converts, or the batch ends after a Stop. After the
  // last file the batch ends in the same step. A call made while a step runs (from a nested
  // message loop under a message box) or when no batch runs does nothing and returns false.
  bool Step();
  // The rest of the batch with up to config.jobs workers, this thread the first of them, each
  // further one with a workspace of its own (one that cannot be allocated leaves the files to the
  // others); returns once the batch has ended. `stopRequested` is asked where Stop is (the job's
  // Order): true ends the batch there, as Stop does.
  void Run(const std::function<bool()>& stopRequested = {});

  // Click on Stop: the batch ends before its next file; files converting finish.
  void RequestStop() { stopAsked_ = true; }
  // The host is going away (the window closes): the batch stops where it is, no later step does
  // anything and no further event is told.
  void Close();

  bool IsRunning() const { return running_; }
  const SourceFileList& Files() const { return files_; }
  const BatchSummary& LastBatch() const { return summary_; }
  // The last batch's summary, outcomes and search.
  BatchResult Result() const;

 private:
  // What the batch keeps of every file until it ends: a few bytes, whatever the batch's size.
  struct Kept {
    FileOutcome outcome = FileOutcome::kConverted;
    bool finished = false;
    bool replacesEarlier = false;  // its outputs replaced an earlier file's: it took its count
  };
  // What a file started and not yet reported holds, let go once it is reported.
  struct Pending {
    std::string stem;
    bool stemKnown = false;
    std::optional<std::size_t> replaced;
    std::string heldBy;
    std::vector<StoredMessage> messages;
  };

  // What the job learns after a file's step, applied to the batch's outcomes and counts.
  class Amendments : public FileAmendments {
   public:
    explicit Amendments(Batch& batch) : batch_(batch) {}
    void Amend(std::size_t index, FileOutcome outcome) override;
    void Show(const Message& message) override { batch_.observer_.Shown(message); }
    void MarkStopped() override { batch_.summary_.stopped = true; }

   private:
    Batch& batch_;
  };

  // Passes the search on to the host's observer, noting whether it saw every folder.
  class SearchTracker : public SearchObserver {
   public:
    explicit SearchTracker(SearchObserver* host) : host_(host) {}
    void FileFound(std::size_t found) override;
    void FolderNotListed(const std::string& folder, const std::string& reason) override;
    bool StopRequested() override;
    bool complete = true;

   private:
    SearchObserver* host_;
  };

  // A file handed to a worker, with the station code read for it.
  struct Claimed {
    std::size_t index = 0;
    bool useStationCode = false;
    std::string stationCode;
  };
  // The station code as it is now: the source's, or the configuration's.
  void ReadStationCode(Claimed& file);
  bool InListOrder() const { return job_.order() == FileJob::Order::kListOrder; }
  // The next file to convert; none when the list is done or Stop was asked.
  std::optional<Claimed> Claim(const std::function<bool()>& stopRequested);
  void Convert(const Claimed& file, ConversionWorkspace& workspace,
               const std::function<bool()>& stopRequested);
  // Records the output names of files_[index] and returns once no earlier file still converting
  // could write an output of the same name: true, or false when the batch stopped or closed
  // before a file of a job in list order.
  bool WaitForTurn(std::size_t index, std::string stem);
  // A job in list order: the file's turn came. Tells FileStarted and asks Stop; false when the
  // batch stops there.
  bool BeginInOrder(std::size_t index, const std::function<bool()>& stopRequested);
  void Finish(std::size_t index, FileResult result, std::vector<StoredMessage> messages);
  bool MustWait(std::size_t index) const;
  void Work(ConversionWorkspace& workspace, const std::function<bool()>& stopRequested);
  void End();

  ConversionWorkspace& workspace_;
  BatchObserver& observer_;
  FileJob& job_;
  BatchHooks hooks_;

  BatchConfig config_;
  SourceFileList files_;

  // Guarded by mutex_ while workers run.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Kept> kept_;
  std::unordered_map<std::size_t, Pending> pending_;  // by place in files_
  std::vector<std::size_t> inFlight_;  // started, not finished: at most one per worker
  std::size_t started_ = 0;
  std::size_t reported_ = 0;
  std::size_t stoppedBefore_ = 0;  // with summary_.stopped: the first file not converted
  std::int32_t done_ = 0;
  BatchSummary summary_;
  bool searchComplete_ = true;

  std::atomic<bool> stopAsked_ = false;
  bool running_ = false;
  bool inStep_ = false;
  std::atomic<bool> closed_ = false;
};

}  // namespace sismova
