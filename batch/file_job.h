// The work a batch does on each of its files, apart from how the batch schedules them: the
// window's day-of-year conversion (ConversionJob) and the SDS archive (archive/archive_job.h) are
// two jobs of this one interface.
#pragma once

#include <cstddef>
#include <string>

#include "batch/batch_events.h"
#include "batch/find_source_files.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// A file of the batch as a job sees it: its place in the list, its path, and the station code
// read for it.
struct JobFile {
  std::size_t index = 0;
  const std::string& path;
  StationCodeChoice station;
};

// How a file's step ended.
struct FileResult {
  FileOutcome outcome = FileOutcome::kConverted;
  // An earlier file of the batch whose outputs this one's replace (it no longer counts).
  std::string replaced = {};
  // With kDuplicate: the earlier file that keeps the output names.
  std::string heldBy = {};
};

// What a job may still say of files already reported, and of the batch, once their outcome has
// changed: a day file holding their samples could not be written after all.
class FileAmendments {
 public:
  virtual ~FileAmendments() = default;
  // files[index], reported before, now has `outcome`: it no longer counts as converted.
  virtual void Amend(std::size_t index, FileOutcome outcome) = 0;
  // A message outside any file's step; its subject names the file it concerns.
  virtual void Show(const Message& message) = 0;
  // The batch ends as after a Stop, whatever it had reached.
  virtual void MarkStopped() = 0;
};

class FileJob {
 public:
  // How the files of a batch wait for one another.
  enum class Order {
    // A file starts when a worker takes it (Stop is asked then) and completes as soon as no
    // earlier file still converting has its output names (Prepare's).
    kByOutputNames,
    // A file is prepared ahead, starts when every earlier file has completed (Stop is asked then;
    // files prepared beyond a Stop are dropped untold), and completes at once.
    kListOrder,
  };

  virtual ~FileJob() = default;
  virtual Order order() const = 0;
  // A batch begins with `files`, on the host's thread: the job forgets the last batch, and may
  // put the files in the order it takes them.
  virtual void Begin(SourceFileList& /*files*/, ConversionWorkspace& /*workspace*/) {}
  // The part that needs no other file: on any worker, several files at once. Returns the names
  // of the file's outputs, which no two files convert under at once; empty when unknown (the
  // file waits for every earlier one).
  virtual std::string Prepare(const JobFile& file, ConversionWorkspace& workspace) = 0;
  // The file's turn: by the same worker as Prepare, with the same workspace, which that worker
  // keeps for the file in between (so no more files are prepared ahead than there are workers).
  // The file's messages go through `sink`. kConverted means its samples are in its outputs.
  virtual FileResult Complete(const JobFile& file, ConversionWorkspace& workspace,
                              MessageSink& sink) = 0;
  // files[index] has been reported: what its completion learnt of earlier files can be told now.
  virtual void Reported(std::size_t /*index*/, FileAmendments& /*amendments*/) {}
  // No file is left to complete and StoppedBefore, if any, has been told: the last words before
  // BatchEnded.
  virtual void Ending(FileAmendments& /*amendments*/) {}
};

}  // namespace sismova
