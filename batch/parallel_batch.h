// A batch converted by several workers at once, each with a workspace of its own, with the same
// output files, messages and counts as the window's batch converting one file after the other.
//
// Files start in list order. Two files whose outputs would have the same names never convert at
// the same time: before a file converts, its worker reads the file's header and forms the names
// of its outputs (day folder, station, start stamp), and the file waits until every earlier file
// still converting with the same names has finished, so the later file wins as in a one-by-one
// batch. A file whose header cannot be read (locked, missing, too short, not a recorder file)
// waits for every earlier file and holds back every later one: should it convert after all, no
// output of another file is written beside it. The batch assumes that its source files do not
// change while it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/find_source_files.h"
#include "batch/recording_claims.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// A message a conversion showed, kept until its file's step is reported.
struct BatchMessage {
  std::string text;
  MessageIcon icon = MessageIcon::Warning;
  std::string subject;  // never empty: a message without a subject takes its file's path
  std::string detail;   // Message::detail
};

// Keeps the messages of the file a worker converts until its turn comes to show them.
class BufferingSink : public MessageSink {
 public:
  // Starts the messages of the file at `path` (which must outlive them).
  void Begin(const std::string& path) {
    path_ = &path;
    messages_.clear();
  }
  void Show(const Message& message) override {
    messages_.push_back({std::string(message.text), message.icon,
                         message.subject.empty() ? *path_ : std::string(message.subject),
                         std::string(message.detail)});
  }
  std::vector<BatchMessage> Take() { return std::move(messages_); }

 private:
  const std::string* path_ = nullptr;
  std::vector<BatchMessage> messages_;
};

// A worker whose own workspace cannot be allocated leaves the files to the others, which convert
// them all: its "Out of memory!" would speak of a failure the batch does not have.
class DiscardingSink : public MessageSink {
 public:
  void Show(const Message&) override {}
};

// What a parallel batch tells its host. The batch makes one call at a time, from whichever of its
// threads, so a host needs no lock of its own for state only these calls touch.
class ParallelBatchHost {
 public:
  virtual ~ParallelBatchHost() = default;
  // Asked once before each file starts, in list order, while files are left; true ends the batch
  // there, as a click on Stop: files converting finish, no other one starts.
  virtual bool StopRequested() = 0;
  // A worker begins the file files[index].
  virtual void FileStarted(std::size_t index) = 0;
  // Another file has finished, in any order; `nDone` have so far.
  virtual void FilesDone(std::int32_t nDone) = 0;
  // The step of files[index] is over: whether it converted and everything its conversion showed,
  // in order, with the names of its outputs (ReadOutputStem; empty when unknown). Called for every
  // started file, in list order, each file's messages in one piece.
  virtual void FileReported(std::size_t index, bool bConverted,
                            const std::vector<BatchMessage>& messages,
                            const std::string& outputStem) = 0;
};

struct ParallelBatchSettings {
  std::string strDestination;  // as Start's checks passed them
  std::string strNetworkCode;
  std::string strChannelId;
  bool bUseStationCode = false;
  std::string strStationCode;
  unsigned nJobs = 1;  // workers at most; never more than there are files
  // Passed on to ConvertFile, as BatchDriver's members of these names are. The inspector is
  // called from every worker, at once: it must be safe for that.
  OutputInspector* inspector = nullptr;
  const std::atomic<bool>* abandon = nullptr;
};

struct ParallelBatchResult {
  BatchSummary summary;
  std::size_t nStarted = 0;  // files started, the first nStarted of the list
};

// Converts `files` with up to settings.nJobs workers. `firstWorkspace` must be allocated; it is
// the first worker's, and each further worker allocates its own when it begins (one that cannot
// leaves the files to the others). Returns when every started file has been reported.
ParallelBatchResult RunParallelBatch(const SourceFileList& files,
                                     const ParallelBatchSettings& settings,
                                     ConversionWorkspace& firstWorkspace, ParallelBatchHost& host);

}  // namespace sismova
