#include "batch/parallel_batch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace sismova {

namespace {

// Hands out the files in list order, keeps files with the same output names apart, and reports
// the finished steps in list order. Every member is guarded by mutex_.
class Scheduler {
 public:
  Scheduler(const SourceFileList& files, ParallelBatchHost& host)
      : files_(files), host_(host), steps_(files.size()) {}

  // The index of the next file to convert; none when the list is done or Stop was asked.
  std::optional<std::size_t> Claim() {
    std::lock_guard lock(mutex_);
    if (bStopped_ || nStarted_ == files_.size()) return std::nullopt;
    if (host_.StopRequested()) {
      bStopped_ = true;
      return std::nullopt;
    }
    const std::size_t index = nStarted_++;
    inFlight_.push_back(index);
    host_.FileStarted(index);
    return index;
  }

  // Records the output names of files[index] (empty: unknown) and returns once no earlier file
  // still converting could write an output of the same name.
  void WaitForTurn(std::size_t index, std::string stem) {
    std::unique_lock lock(mutex_);
    steps_[index].stem = std::move(stem);
    steps_[index].stemKnown = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !MustWait(index); });
  }

  // `bSupersedes`: the file replaced the outputs of an earlier file, which no longer counts.
  void Finish(std::size_t index, bool bConverted, bool bSupersedes,
              std::vector<BatchMessage> messages) {
    std::lock_guard lock(mutex_);
    Step& step = steps_[index];
    step.finished = true;
    step.converted = bConverted;
    step.messages = std::move(messages);
    inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), index));
    ++nDone_;
    if (bConverted && !bSupersedes) ++nConverted_;
    host_.FilesDone(nDone_);
    while (nReported_ < nStarted_ && steps_[nReported_].finished) {
      Step& next = steps_[nReported_];
      host_.FileReported(nReported_, next.converted, next.messages, next.stem);
      next.messages = {};
      next.stem = {};
      ++nReported_;
    }
    changed_.notify_all();
  }

  ParallelBatchResult Result() {
    std::lock_guard lock(mutex_);
    const auto nFiles = static_cast<std::int32_t>(files_.size());
    return {{nFiles, nConverted_, bStopped_}, nStarted_};
  }

 private:
  struct Step {
    std::string stem;
    bool stemKnown = false;
    bool finished = false;
    bool converted = false;
    std::vector<BatchMessage> messages;
  };

  bool MustWait(std::size_t index) const {
    const std::string& stem = steps_[index].stem;
    for (std::size_t other : inFlight_) {
      // Files started later wait for this one, never the other way round: no cycle.
      if (other >= index) continue;
      const Step& earlier = steps_[other];
      if (!earlier.stemKnown || earlier.stem.empty() || stem.empty() || earlier.stem == stem) {
        return true;
      }
    }
    return false;
  }

  const SourceFileList& files_;
  ParallelBatchHost& host_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Step> steps_;
  std::vector<std::size_t> inFlight_;  // started, not finished: at most one per worker
  std::size_t nStarted_ = 0;
  std::size_t nReported_ = 0;
  std::int32_t nDone_ = 0;
  std::int32_t nConverted_ = 0;
  bool bStopped_ = false;
};

void Work(Scheduler& scheduler, const SourceFileList& files, ConversionWorkspace& workspace,
          const StationCodeChoice& station, const ParallelBatchSettings& settings,
          RecordingClaims& claims) {
  BufferingSink sink;
  while (const std::optional<std::size_t> index = scheduler.Claim()) {
    const std::string& path = files[*index];
    const RecordingIdentity identity = ReadRecordingIdentity(workspace, path, station);
    // From here on every earlier file of the same names has finished and claimed them.
    scheduler.WaitForTurn(*index, identity.stem);
    sink.Begin(path);
    std::string superseded;
    const bool bConverted = ConvertClaimedFile(workspace, sink, path, station, identity, claims,
                                               superseded, settings.inspector, settings.abandon);
    scheduler.Finish(*index, bConverted, !superseded.empty(), sink.Take());
  }
}

}  // namespace

ParallelBatchResult RunParallelBatch(const SourceFileList& files,
                                     const ParallelBatchSettings& settings,
                                     ConversionWorkspace& firstWorkspace, ParallelBatchHost& host) {
  auto prepare = [&settings](ConversionWorkspace& workspace, std::size_t worker) {
    StoreBatchSettings(workspace, settings.strDestination, settings.strNetworkCode,
                       settings.strChannelId);
    // Each worker writes its temporary outputs under names of its own.
    workspace.worker = static_cast<std::uint32_t>(worker);
  };
  prepare(firstWorkspace, 0);
  const StationCodeChoice station{settings.bUseStationCode, settings.strStationCode};
  Scheduler scheduler(files, host);
  RecordingClaims claims;
  const std::size_t nWorkers = std::min<std::size_t>(std::max(settings.nJobs, 1u), files.size());

  std::vector<std::thread> workers;
  for (std::size_t w = 1; w < nWorkers; ++w) {
    try {
      workers.emplace_back([&, w] {
        ConversionWorkspace workspace;
        DiscardingSink discard;
        if (!AllocateWorkspace(workspace, discard)) return;
        prepare(workspace, w);
        Work(scheduler, files, workspace, station, settings, claims);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the workers already running convert every file.
      break;
    }
  }
  Work(scheduler, files, firstWorkspace, station, settings, claims);
  for (std::thread& worker : workers) worker.join();
  return scheduler.Result();
}

}  // namespace sismova
