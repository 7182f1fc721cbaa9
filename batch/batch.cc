#include "batch/batch.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/file_system.h"

namespace sismova {

StartResult Batch::Start(const BatchConfig& config, MessageSink& sink) {
  // A new list must never replace the one a running batch reads.
  if (running_ || closed_) return StartResult::kRefused;
  config_ = config;
  Claimed station;
  ReadStationCode(station);
  if (!CheckStartFields(config.fields, sink,
                        station.useStationCode ? &station.stationCode : nullptr) ||
      !CheckDestinationFolder(config.fields.destination, sink)) {
    return StartResult::kRefused;
  }
  SourceFileList files;
  searchComplete_ = true;
  if (config_.files) {
    files = std::move(*config_.files);
    config_.files.reset();
  } else if (platform::QueryPathKind(config.fields.source.c_str()) == platform::PathKind::Folder) {
    SearchTracker search(hooks_.search);
    FindSourceFiles(files, config.fields.source, true, &search);
    searchComplete_ = search.complete;
  }
  const StartFields& fields = config_.fields;
  StoreBatchSettings(workspace_, fields.destination, fields.networkCode, fields.channelId);
  workspace_.recordFormat = config_.recordFormat;
  workspace_.sampleObserver = hooks_.samples;
  workspace_.worker = 0;
  // The job may keep the list for the batch: it is the batch's own from here on.
  files_ = std::move(files);
  job_.Begin(files_, workspace_);
  // Kept to the batch's end: without the room the search kept for more.
  files_.ShrinkToFit();
  kept_.clear();
  kept_.shrink_to_fit();
  pending_.clear();
  reported_ = 0;
  summary_ = {static_cast<std::int32_t>(files_.size()), 0, false};
  observer_.BatchBegun(files_);
  if (files_.empty()) return StartResult::kNoFiles;

  kept_.assign(files_.size(), {});
  inFlight_.clear();
  started_ = 0;
  stoppedBefore_ = 0;
  done_ = 0;
  stopAsked_ = false;
  running_ = true;
  return StartResult::kBatchBegun;
}

bool Batch::Step() {
  // Only one step at a time: a message box shown during a step runs a nested message loop that
  // may ask for another.
  if (!running_ || inStep_ || closed_) return false;
  inStep_ = true;
  // Cleared however the step ends, so that a failure the host catches blocks no later step.
  struct StepEnd {
    bool& inStep;
    ~StepEnd() { inStep = false; }
  } stepEnd{inStep_};
  if (const std::optional<Claimed> file = Claim({})) Convert(*file, workspace_, {});
  // The host closed under a box the step showed: nothing more is told.
  if (closed_) return true;
  if (summary_.stopped || reported_ == files_.size()) End();
  return true;
}

void Batch::Run(const std::function<bool()>& stopRequested) {
  if (!running_ || closed_) return;
  // Never more workers than files: a single file converts on this thread, with no pool.
  const std::size_t workerCount =
      std::min<std::size_t>(std::max(config_.jobs, 1u), files_.size() - started_);
  std::vector<std::thread> workers;
  for (std::size_t w = 1; w < workerCount; ++w) {
    try {
      workers.emplace_back([this, w, &stopRequested] {
        ConversionWorkspace workspace;
        // Its "Out of memory!" would speak of a failure the batch does not have.
        DiscardingSink discard;
        if (!AllocateWorkspace(workspace, discard)) return;
        const StartFields& fields = config_.fields;
        StoreBatchSettings(workspace, fields.destination, fields.networkCode, fields.channelId);
        workspace.recordFormat = config_.recordFormat;
        workspace.sampleObserver = hooks_.samples;
        // Each worker writes its temporary outputs under names of its own.
        workspace.worker = static_cast<std::uint32_t>(w);
        Work(workspace, stopRequested);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the workers already running convert every file.
      break;
    }
  }
  Work(workspace_, stopRequested);
  for (std::thread& worker : workers) worker.join();
  if (!closed_) End();
}

void Batch::Close() {
  // No lock: the host may close from a message loop nested in an event told under it.
  closed_ = true;
  running_ = false;
}

void Batch::Work(ConversionWorkspace& workspace, const std::function<bool()>& stopRequested) {
  while (const std::optional<Claimed> file = Claim(stopRequested)) {
    Convert(*file, workspace, stopRequested);
  }
}

std::optional<Batch::Claimed> Batch::Claim(const std::function<bool()>& stopRequested) {
  std::lock_guard lock(mutex_);
  if (summary_.stopped || closed_ || started_ == files_.size()) return std::nullopt;
  // A job in list order asks when the file's turn to complete comes.
  if (!InListOrder() && (stopAsked_ || (stopRequested && stopRequested()))) {
    summary_.stopped = true;
    stoppedBefore_ = started_;
    return std::nullopt;
  }
  Claimed file;
  file.index = started_++;
  // The switch and the edit can change while the batch runs: each file takes them as they are.
  ReadStationCode(file);
  inFlight_.push_back(file.index);
  if (!InListOrder()) observer_.FileStarted(file.index, files_[file.index]);
  return file;
}

void Batch::Convert(const Claimed& file, ConversionWorkspace& workspace,
                    const std::function<bool()>& stopRequested) {
  const std::string path = files_[file.index];
  const JobFile jobFile{file.index, path, {file.useStationCode, file.stationCode}};
  // A code Start would refuse refuses the file; its names are then unknown.
  const char* refusal = file.useStationCode ? StationCodeRefusal(file.stationCode) : nullptr;
  std::string stem = refusal ? std::string() : job_.Prepare(jobFile, workspace);
  // From here on every earlier file of the same names has finished and claimed them; in list
  // order, every earlier file.
  if (InListOrder()) stem.clear();
  if (!WaitForTurn(file.index, std::move(stem))) return;
  if (InListOrder() && !BeginInOrder(file.index, stopRequested)) return;
  BufferingSink sink;
  sink.Begin(path);
  if (refusal) {
    sink.Show({refusal, MessageIcon::Warning, path});
    Finish(file.index, {FileOutcome::kStationRefused}, sink.Take());
    return;
  }
  FileResult result = job_.Complete(jobFile, workspace, sink);
  Finish(file.index, std::move(result), sink.Take());
}

void Batch::ReadStationCode(Claimed& file) {
  if (hooks_.station) {
    file.useStationCode = hooks_.station->UseStationCode();
    if (file.useStationCode) file.stationCode = hooks_.station->StationCode();
  } else {
    file.useStationCode = config_.useStationCode;
    file.stationCode = config_.stationCode;
  }
}

bool Batch::BeginInOrder(std::size_t index, const std::function<bool()>& stopRequested) {
  std::lock_guard lock(mutex_);
  observer_.FileStarted(index, files_[index]);
  if (stopAsked_ || (stopRequested && stopRequested())) {
    summary_.stopped = true;
    stoppedBefore_ = index;
    changed_.notify_all();
    return false;
  }
  return true;
}

bool Batch::WaitForTurn(std::size_t index, std::string stem) {
  std::unique_lock lock(mutex_);
  Pending& pending = pending_[index];
  pending.stem = std::move(stem);
  pending.stemKnown = true;
  changed_.notify_all();
  // Stopped before an earlier file of a job in list order: this one is dropped with it.
  const bool dropsOnStop = InListOrder();
  changed_.wait(lock,
                [&] { return !MustWait(index) || (dropsOnStop && (summary_.stopped || closed_)); });
  return !(dropsOnStop && (summary_.stopped || closed_));
}

bool Batch::MustWait(std::size_t index) const {
  const std::string& stem = pending_.at(index).stem;
  for (std::size_t other : inFlight_) {
    // Files started later wait for this one, never the other way round: no cycle.
    if (other >= index) continue;
    const auto earlier = pending_.find(other);
    if (earlier == pending_.end() || !earlier->second.stemKnown || earlier->second.stem.empty() ||
        stem.empty() || earlier->second.stem == stem) {
      return true;
    }
  }
  return false;
}

void Batch::Finish(std::size_t index, FileResult result, std::vector<StoredMessage> messages) {
  std::lock_guard lock(mutex_);
  Kept& kept = kept_[index];
  Pending& pending = pending_[index];
  kept.finished = true;
  kept.outcome = result.outcome;
  pending.messages = std::move(messages);
  pending.heldBy = std::move(result.heldBy);
  if (!result.replaced.empty()) pending.replaced = files_.Find(result.replaced);
  kept.replacesEarlier = pending.replaced.has_value();
  inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), index));
  ++done_;
  // A file that replaces an earlier one's outputs takes its place in the count.
  if (CountsAsConverted(kept.outcome) && !kept.replacesEarlier) ++summary_.converted;
  while (reported_ < started_ && kept_[reported_].finished) {
    const auto next = pending_.find(reported_);
    if (!closed_) {
      const Pending& step = next->second;
      observer_.FileFinished({reported_, files_[reported_], kept_[reported_].outcome, step.messages,
                              step.stem, step.replaced, step.heldBy});
      Amendments amendments(*this);
      job_.Reported(reported_, amendments);
    }
    pending_.erase(next);
    ++reported_;
  }
  if (!closed_) observer_.FilesDone(done_);
  changed_.notify_all();
}

void Batch::End() {
  running_ = false;
  if (summary_.stopped) observer_.StoppedBefore(stoppedBefore_, files_[stoppedBefore_]);
  Amendments amendments(*this);
  job_.Ending(amendments);
  observer_.BatchEnded(summary_);
}

void Batch::Amendments::Amend(std::size_t index, FileOutcome outcome) {
  Kept& kept = batch_.kept_[index];
  // A file that counted no longer does; one amended twice is taken back once.
  if (CountsAsConverted(kept.outcome) && !kept.replacesEarlier) --batch_.summary_.converted;
  kept.outcome = outcome;
  batch_.observer_.FileAmended(index, outcome);
}

BatchResult Batch::Result() const {
  BatchResult result{summary_, {}, searchComplete_};
  result.outcomes.reserve(std::min(reported_, kept_.size()));
  for (std::size_t i = 0; i < reported_ && i < kept_.size(); ++i) {
    result.outcomes.push_back(kept_[i].outcome);
  }
  return result;
}

void Batch::SearchTracker::FileFound(std::size_t found) {
  if (host_) host_->FileFound(found);
}

void Batch::SearchTracker::FolderNotListed(const std::string& folder, const std::string& reason) {
  complete = false;
  if (host_) host_->FolderNotListed(folder, reason);
}

bool Batch::SearchTracker::StopRequested() {
  const bool stop = host_ && host_->StopRequested();
  if (stop) complete = false;
  return stop;
}

}  // namespace sismova
