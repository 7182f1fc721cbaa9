// The batch on the console: its events as sismova-convert shows them (the window's labels on
// stdout, its message boxes on stderr, a bar on a terminal) and the search's progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "batch/batch_events.h"
#include "batch/compact_text_map.h"
#include "batch/find_source_files.h"
#include "cli/console_output.h"

namespace sismova::cli {

// Start's checks and anything else outside a batch, as the console shows a message box.
class ConsoleSink : public MessageSink {
 public:
  explicit ConsoleSink(ConsoleOutput& output) : output_(output) {}
  void Show(const Message& message) override {
    output_.Message(std::string(message.subject), std::string(message.text),
                    std::string(message.detail));
  }

 private:
  ConsoleOutput& output_;
};

class ConsoleView : public BatchObserver, public SearchObserver {
 public:
  // `searchStop` is asked during the search (the program's stop request).
  explicit ConsoleView(ConsoleOutput& output, std::function<bool()> searchStop = {})
      : output_(output), searchStop_(std::move(searchStop)) {}

  // The search: a count of the files found so far, a line for each folder it cannot list, and
  // an end at the stop request.
  void FileFound(std::size_t found) override;
  void FolderNotListed(const std::string& folder, const std::string& reason) override;
  bool StopRequested() override;

  // "%d file(s) found!", then the bar; each file's line and messages in one piece, in list order;
  // a line when a file's outputs replace those an earlier file of the batch wrote; the file a
  // Stop ended before; "%d of %d file(s) converted" and "Conversion completed!" at the end.
  void BatchBegun(const SourceFileList& files) override;
  void FileStarted(std::size_t index, const std::string& path) override;
  void FilesDone(std::int32_t done) override;
  void FileFinished(const FinishedFile& file) override;
  void Shown(const Message& message) override;
  void StoppedBefore(std::size_t index, const std::string& path) override;
  void BatchEnded(const BatchSummary& summary) override;

 private:
  ConsoleOutput& output_;
  std::function<bool()> searchStop_;
  const SourceFileList* files_ = nullptr;  // the batch's, from BatchBegun
  CompactTextMap<std::uint32_t> writers_;  // output stem: the file that wrote those outputs
};

}  // namespace sismova::cli
