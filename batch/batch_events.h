// What a batch tells its hosts. The batch (search, per-file steps, Stop,
// counts) reports events to an observer; each host renders them its own way: the window into its
// controls, the command line as lines and a bar, the field tools into their report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/source_file_list.h"
#include "conversion/file_outcome.h"
#include "conversion/message_sink.h"

namespace sismova {

// The step of one file, as reported when it is over.
struct FinishedFile {
  std::size_t index = 0;
  const std::string& path;
  FileOutcome outcome;
  // Everything its step showed, in order; a message without a subject of its own takes the path.
  const std::vector<StoredMessage>& messages;
  // The names of its outputs (FoldedOutputStem); empty when unknown.
  std::string outputStem = {};
  // The earlier file of the batch whose outputs this one replaced, which no longer counts.
  std::optional<std::size_t> replaced = std::nullopt;
  // kDuplicate: the file that keeps the output names.
  std::string heldBy = {};
};

// How a batch ended.
struct BatchSummary {
  std::int32_t files = 0;      // files found
  std::int32_t converted = 0;  // of those, converted
  bool stopped = false;        // ended by Stop before its last file
};

// Every call comes from one thread at a time (whichever of the batch's), so an observer needs no
// lock for state only these calls touch. Events come in this order: BatchBegun; then, when files
// were found, FileStarted and FileFinished for each file started (FileFinished in list order),
// FilesDone as files finish, Shown and FileAmended in the archive layout, StoppedBefore after a
// Stop, and BatchEnded.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  // The search is over: `files` were found, in the order they convert (none: no batch follows).
  // The list stays as it is until the batch has ended.
  virtual void BatchBegun(const SourceFileList& /*files*/) {}
  // The file files[index] begins.
  virtual void FileStarted(std::size_t /*index*/, const std::string& /*path*/) {}
  // `nDone` files have finished so far, in whatever order they finish.
  virtual void FilesDone(std::int32_t /*nDone*/) {}
  // The step of a file is over.
  virtual void FileFinished(const FinishedFile& /*file*/) {}
  // A message outside any file's step (a day file written at the batch's end); its subject names
  // the file it concerns.
  virtual void Shown(const Message& /*message*/) {}
  // A file finished earlier has a new outcome: a day file holding its samples, written later,
  // failed. The message saying so came before, in a later file's step or through Shown.
  virtual void FileAmended(std::size_t /*index*/, FileOutcome /*outcome*/) {}
  // Stop took effect: files[index] at `path` and every later one are not converted.
  virtual void StoppedBefore(std::size_t /*index*/, const std::string& /*path*/) {}
  virtual void BatchEnded(const BatchSummary& /*summary*/) {}
};

// Passes every event on to several observers, in the order they were added.
class ObserverList : public BatchObserver {
 public:
  void Add(BatchObserver& observer) { observers_.push_back(&observer); }

  void BatchBegun(const SourceFileList& files) override {
    for (BatchObserver* o : observers_) o->BatchBegun(files);
  }
  void FileStarted(std::size_t index, const std::string& path) override {
    for (BatchObserver* o : observers_) o->FileStarted(index, path);
  }
  void FilesDone(std::int32_t nDone) override {
    for (BatchObserver* o : observers_) o->FilesDone(nDone);
  }
  void FileFinished(const FinishedFile& file) override {
    for (BatchObserver* o : observers_) o->FileFinished(file);
  }
  void Shown(const Message& message) override {
    for (BatchObserver* o : observers_) o->Shown(message);
  }
  void FileAmended(std::size_t index, FileOutcome outcome) override {
    for (BatchObserver* o : observers_) o->FileAmended(index, outcome);
  }
  void StoppedBefore(std::size_t index, const std::string& path) override {
    for (BatchObserver* o : observers_) o->StoppedBefore(index, path);
  }
  void BatchEnded(const BatchSummary& summary) override {
    for (BatchObserver* o : observers_) o->BatchEnded(summary);
  }

 private:
  std::vector<BatchObserver*> observers_;
};

}  // namespace sismova
