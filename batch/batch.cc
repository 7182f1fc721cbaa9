#include "batch/batch.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "conversion/message_texts.h"
#include "platform/file_system.h"

namespace sismova {

FileOutcome OutcomeOf(ConvertResult result) {
  switch (result) {
    case kConverted:
      return FileOutcome::kConverted;
    case kCannotOpen:
      return FileOutcome::kCannotOpen;
    case kInvalidFormat:
      return FileOutcome::kInvalidFormat;
    case kOutputNotWritten:
      return FileOutcome::kOutputNotWritten;
    case kOutputsRefused:
      return FileOutcome::kOutputsRefused;
    case kAbandoned:
      return FileOutcome::kAbandoned;
  }
  return FileOutcome::kOutputNotWritten;
}

FileOutcome ConvertSourceFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const std::string& path, const StationCodeChoice& station,
                              OutputInspector* inspector, const std::atomic<bool>* abandon) {
  // Never cut into another file's path.
  if (!SetFilePath(workspace, path)) {
    sink.Show({kCannotBeOpenedText, MessageIcon::Warning, path});
    return FileOutcome::kCannotOpen;
  }
  try {
    return OutcomeOf(ConvertFile(workspace, sink, station, inspector, abandon));
  } catch (const platform::FileError& error) {
    // The outputs could not be replaced or written: said in the system's words, and the batch goes
    // on as after any other file that did not convert.
    sink.Show({error.what(), MessageIcon::Error, path});
    return FileOutcome::kFileError;
  }
}

FileOutcome ConvertClaimedFile(ConversionWorkspace& workspace, MessageSink& sink,
                               const std::string& path, const StationCodeChoice& station,
                               const RecordingIdentity& identity, RecordingClaims& claims,
                               std::string& other, OutputInspector* inspector,
                               const std::atomic<bool>* abandon) {
  if (!claims.MayConvert(identity, path, sink, other)) return FileOutcome::kDuplicate;
  const FileOutcome outcome = ConvertSourceFile(workspace, sink, path, station, inspector, abandon);
  if (outcome != FileOutcome::kConverted) {
    // The earlier file's outputs stand as they were.
    other.clear();
    return outcome;
  }
  claims.Converted(identity, path, other, sink);
  return outcome;
}

StartResult Batch::Start(MessageSink& sink) {
  // A new list must never replace the one a running batch reads.
  if (running_ || closed_) return StartResult::kRefused;
  const StartFields fields = ReadStartFields(settings_);
  const bool useStationCode = settings_.UseStationCode();
  const std::string stationCode = useStationCode ? settings_.StationCode() : std::string();
  if (!CheckStartFields(fields, sink, useStationCode ? &stationCode : nullptr) ||
      !CheckDestinationFolder(fields.destination, sink)) {
    return StartResult::kRefused;
  }
  return StartChecked(fields);
}

StartResult Batch::StartChecked(const StartFields& fields) {
  if (running_ || closed_) return StartResult::kRefused;
  SourceFileList files;
  if (platform::QueryPathKind(fields.source.c_str()) == platform::PathKind::Folder) {
    FindSourceFiles(files, fields.source, true, searchObserver);
  }
  return StartChecked(fields, std::move(files));
}

StartResult Batch::StartChecked(const StartFields& fields, SourceFileList files) {
  if (running_ || closed_) return StartResult::kRefused;
  fields_ = fields;
  StoreBatchSettings(workspace_, fields.destination, fields.networkCode, fields.channelId);
  workspace_.worker = 0;
  claims_.Clear();
  files_ = std::move(files);
  indices_.clear();
  summary_ = {static_cast<std::int32_t>(files_.size()), 0, false};
  observer_.BatchBegun(files_);
  if (files_.empty()) return StartResult::kNoFiles;

  for (std::size_t i = 0; i < files_.size(); ++i) indices_.emplace(files_[i], i);
  steps_.assign(files_.size(), {});
  inFlight_.clear();
  started_ = 0;
  reported_ = 0;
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

void Batch::Run(unsigned jobs, const std::function<bool()>& stopRequested) {
  if (!running_ || closed_) return;
  // Never more workers than files: a single file converts on this thread, with no pool.
  const std::size_t workerCount =
      std::min<std::size_t>(std::max(jobs, 1u), files_.size() - started_);
  std::vector<std::thread> workers;
  for (std::size_t w = 1; w < workerCount; ++w) {
    try {
      workers.emplace_back([this, w, &stopRequested] {
        ConversionWorkspace workspace;
        // Its "Out of memory!" would speak of a failure the batch does not have.
        DiscardingSink discard;
        if (!AllocateWorkspace(workspace, discard)) return;
        StoreBatchSettings(workspace, fields_.destination, fields_.networkCode, fields_.channelId);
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
  // An ordered job asks when the file's turn to complete comes.
  if (!orderedJob && (stopAsked_ || (stopRequested && stopRequested()))) {
    summary_.stopped = true;
    stoppedBefore_ = started_;
    return std::nullopt;
  }
  Claimed file;
  file.index = started_++;
  // The switch and the edit can change while the batch runs: each file takes them as they are.
  file.useStationCode = settings_.UseStationCode();
  if (file.useStationCode) file.stationCode = settings_.StationCode();
  inFlight_.push_back(file.index);
  if (!orderedJob) observer_.FileStarted(file.index, files_[file.index]);
  return file;
}

void Batch::Convert(const Claimed& file, ConversionWorkspace& workspace,
                    const std::function<bool()>& stopRequested) {
  if (orderedJob) {
    ConvertInOrder(file, workspace, stopRequested);
    return;
  }
  const std::string& path = files_[file.index];
  BufferingSink sink;
  sink.Begin(path);
  // A code Start would refuse refuses the file.
  if (const char* refusal = file.useStationCode ? StationCodeRefusal(file.stationCode) : nullptr) {
    sink.Show({refusal, MessageIcon::Warning, path});
    Finish(file.index, FileOutcome::kStationRefused, {}, sink.Take());
    return;
  }
  const StationCodeChoice station{file.useStationCode, file.stationCode};
  const RecordingIdentity identity = ReadRecordingIdentity(workspace, path, station);
  // From here on every earlier file of the same names has finished and claimed them.
  WaitForTurn(file.index, identity.stem);
  std::string other;
  const FileOutcome outcome = ConvertClaimedFile(workspace, sink, path, station, identity, claims_,
                                                 other, inspector, abandon);
  Finish(file.index, outcome, other, sink.Take());
}

void Batch::ConvertInOrder(const Claimed& file, ConversionWorkspace& workspace,
                           const std::function<bool()>& stopRequested) {
  const std::string& path = files_[file.index];
  orderedJob->Prepare(file.index, path, {file.useStationCode, file.stationCode}, workspace);
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reported_ == file.index || summary_.stopped || closed_; });
    // Stopped before an earlier file: this one is dropped with it.
    if (summary_.stopped || closed_) return;
    observer_.FileStarted(file.index, path);
    if (stopAsked_ || (stopRequested && stopRequested())) {
      summary_.stopped = true;
      stoppedBefore_ = file.index;
      changed_.notify_all();
      return;
    }
  }
  // Every earlier file has completed and no later one completes before Finish reports this one.
  BufferingSink sink;
  sink.Begin(path);
  const FileOutcome outcome = orderedJob->Complete(file.index, path, workspace, sink);
  Finish(file.index, outcome, {}, sink.Take());
}

void Batch::WaitForTurn(std::size_t index, std::string stem) {
  std::unique_lock lock(mutex_);
  steps_[index].stem = std::move(stem);
  steps_[index].stemKnown = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !MustWait(index); });
}

bool Batch::MustWait(std::size_t index) const {
  const std::string& stem = steps_[index].stem;
  for (std::size_t other : inFlight_) {
    // Files started later wait for this one, never the other way round: no cycle.
    if (other >= index) continue;
    const Step_& earlier = steps_[other];
    if (!earlier.stemKnown || earlier.stem.empty() || stem.empty() || earlier.stem == stem) {
      return true;
    }
  }
  return false;
}

void Batch::Finish(std::size_t index, FileOutcome outcome, const std::string& other,
                   std::vector<StoredMessage> messages) {
  std::lock_guard lock(mutex_);
  Step_& step = steps_[index];
  step.finished = true;
  step.outcome = outcome;
  step.messages = std::move(messages);
  if (outcome == FileOutcome::kDuplicate) {
    step.heldBy = other;
  } else if (!other.empty()) {
    const auto found = indices_.find(other);
    if (found != indices_.end()) step.replaced = found->second;
  }
  inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), index));
  ++done_;
  // A file that replaces an earlier one's outputs takes its place in the count.
  if (CountsAsConverted(outcome) && !step.replaced) ++summary_.converted;
  while (reported_ < started_ && steps_[reported_].finished) {
    Step_& next = steps_[reported_];
    if (!closed_) {
      observer_.FileFinished({reported_, files_[reported_], next.outcome, next.messages, next.stem,
                              next.replaced, next.heldBy});
      if (orderedJob) orderedJob->Reported(reported_);
    }
    next.messages = {};
    next.stem = {};
    ++reported_;
  }
  if (!closed_) observer_.FilesDone(done_);
  changed_.notify_all();
}

void Batch::End() {
  running_ = false;
  if (summary_.stopped) observer_.StoppedBefore(stoppedBefore_, files_[stoppedBefore_]);
  if (orderedJob) orderedJob->Ending(summary_);
  observer_.BatchEnded(summary_);
}

}  // namespace sismova
