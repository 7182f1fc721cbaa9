// What sismova-convert writes: the window's labels on stdout and its message boxes on stderr. On a
// terminal a progress bar, redrawn in place within the terminal's width, stands for the per-file
// lines. Every call may come from any thread: each one writes its whole text before another begins.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/message_sink.h"

namespace sismova::cli {

class ConsoleOutput {
 public:
  // `progressBar`: draw the bar on `out` (a terminal) instead of one line per file.
  // `onOutputLost` is called once, the first time a write to `out` fails (a closed pipe, a full
  // disk); from then on nothing more is written to `out`.
  ConsoleOutput(std::FILE* out, std::FILE* err, bool progressBar,
                std::function<void()> onOutputLost = {});

  // A message box: "<subject>: <text>" on stderr, or the text alone when it concerns no file;
  // a detail (Message::detail) follows the text on the same line.
  void Message(const std::string& subject, const std::string& text, const std::string& detail = {});
  // A count or completion text: a line on stdout. The bar, when drawn, ends first.
  void Line(const std::string& text);
  // The search has found `found` recorder files so far: with the bar, a line redrawn in place,
  // at most ten times a second; the next Line() takes its place.
  void SearchProgress(std::size_t found);
  // A batch of `fileCount` files begins: the bar starts at 0 files done.
  void BatchBegun(std::int32_t fileCount);
  // The file being converted: a line, or the bar's current file.
  void CurrentFile(const std::string& path);
  // `done` files of the batch are finished.
  void FilesDone(std::int32_t done);
  // A worker of a parallel batch begins the file at `path`: the bar shows it; no line yet.
  void FileStarted(const std::string& path);
  // The step of one file of a parallel batch, in one piece: its line (when no bar stands for the
  // lines), then its messages, with no other file's text between them.
  void FileReport(const std::string& path, const std::vector<StoredMessage>& messages);
  // The user asked the run to end, for the `interrupts`th time: a line on stderr says what
  // happens now (and, the first time, what a second interrupt does). Said at once even while
  // another call is stuck writing to a full pipe or a paused terminal, then without regard to the
  // bar.
  void Interrupted(int interrupts);
  // A folder of the search that cannot be listed, with the system's reason: a line on stderr.
  void FolderNotListed(const std::string& folder, const std::string& reason);
  // A file of the batch has replaced the outputs another file of it wrote: a line on stderr.
  void OutputsReplaced(const std::string& path, const std::string& earlierPath);

 private:
  void WriteMessage(const std::string& subject, const std::string& text,
                    const std::string& detail = {});
  void WriteCurrentFile(const std::string& path);
  void Draw();
  void DrawInPlace(std::string line);
  void ClearBar();
  void FlushOut();
  std::size_t Width() const;

  std::timed_mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
  bool progressBar_;
  std::function<void()> onOutputLost_;
  bool outputLost_ = false;
  bool barShown_ = false;  // a line drawn in place (the bar, the search count) is the last line
  std::size_t shownWidth_ = 0;  // the width it was drawn at
  bool batchRunning_ = false;
  std::int32_t fileCount_ = 0;
  std::int32_t doneCount_ = 0;
  std::string current_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point searchShown_;
};

// The bar's line, at most `width` characters: "[####....]  3/10  1.5 files/s  0:05 left  <file>".
// Rate and time left are left out until a file is done, and where they do not fit whole; the file
// takes what room is left, losing the start of its path first.
std::string FormatProgressLine(std::int32_t done, std::int32_t fileCount,
                               const std::string& current, double elapsedSeconds,
                               std::size_t width);

}  // namespace sismova::cli
