// What both runners tell the user beyond the window's labels and boxes: the search's progress and
// the folders it could not list, a file of the batch whose outputs replace another's, and the exit
// status all of it comes to.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "batch/batch_driver.h"
#include "batch/find_source_files.h"
#include "cli/console_output.h"

namespace sismova::cli {

class BatchReport : public SearchObserver {
 public:
  // `abandon`, when given, is the flag that abandons the files being converted.
  BatchReport(ConsoleOutput& output, const std::atomic<bool>* abandon)
      : output_(output), abandon_(abandon) {}

  // The search: a count of the files found so far, a line for each folder it cannot list, and
  // an end at the program's stop request (Ctrl-C).
  void FileFound(std::size_t nFound) override;
  void FolderNotListed(const std::string& folder, const std::string& reason) override;
  bool StopRequested() override;

  // The file at `path` of the batch has converted, its outputs named `outputStem`
  // (FoldedOutputStem); called in list order. A line when an earlier file of the batch wrote
  // outputs of those names, which this one's have replaced.
  void FileConverted(const std::string& path, const std::string& outputStem);

  // The exit status once the batch `summary` is over: kExitInterrupted when the files being
  // converted were abandoned; kExitNotAllConverted when a file was not converted, the search was
  // stopped or a folder could not be listed; kExitAllConverted otherwise.
  int ExitStatus(const BatchSummary& summary) const;

 private:
  ConsoleOutput& output_;
  const std::atomic<bool>* abandon_;
  bool bFolderNotListed_ = false;
  bool bSearchStopped_ = false;
  std::map<std::string, std::string> writers_;  // output stem: the file that wrote those outputs
};

}  // namespace sismova::cli
