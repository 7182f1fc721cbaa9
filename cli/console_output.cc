#include "cli/console_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace sismova::cli {

namespace {

constexpr std::size_t kBarCells = 20;

std::string Duration(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

std::string FormatProgressLine(std::int32_t done, std::int32_t fileCount,
                               const std::string& current, double elapsedSeconds,
                               std::size_t width) {
  std::size_t filled =
      fileCount > 0 ? static_cast<std::size_t>(kBarCells * static_cast<double>(done) / fileCount)
                    : 0;
  if (filled > kBarCells) filled = kBarCells;
  std::string line = "[";
  line.append(filled, '#').append(kBarCells - filled, '.').append("]  ");
  line.append(std::to_string(done)).append("/").append(std::to_string(fileCount));
  if (done > 0 && elapsedSeconds > 0) {
    const double rate = done / elapsedSeconds;
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f files/s  %s left", rate,
                  Duration((fileCount - done) / rate).c_str());
    // Whole or not at all: a figure cut short would read as another figure.
    if (line.size() + std::strlen(text) <= width) line += text;
  }
  if (!current.empty() && line.size() + 2 < width) {
    const std::size_t room = width - line.size() - 2;
    const std::size_t nameStart = current.find_last_of("/\\") + 1;
    if (current.size() <= room) {
      line.append("  ").append(current);
    } else if (current.size() - nameStart + 3 <= room) {
      // The end of a path names the file; its start is what gets cut, never the name itself.
      line.append("  ...").append(current, current.size() - (room - 3), std::string::npos);
    }
  }
  if (line.size() > width) line.resize(width);
  return line;
}

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err, bool progressBar,
                             std::function<void()> onOutputLost)
    : out_(out), err_(err), progressBar_(progressBar), onOutputLost_(std::move(onOutputLost)) {}

std::size_t ConsoleOutput::Width() const {
  std::size_t columns = platform::TerminalColumns(out_);
  if (columns == 0) {
    // Not a terminal that says its size: the shell's variable when it was exported, else the
    // classic 80.
    const char* variable = std::getenv("COLUMNS");
    const long value = variable ? std::atol(variable) : 0;
    columns = value > 0 ? static_cast<std::size_t>(value) : 80;
  }
  // The last column is left free: writing into it wraps the line on some terminals.
  return columns > 1 ? columns - 1 : 1;
}

void ConsoleOutput::Message(const std::string& subject, const std::string& text,
                            const std::string& detail) {
  std::lock_guard lock(mutex_);
  WriteMessage(subject, text, detail);
}

void ConsoleOutput::WriteMessage(const std::string& subject, const std::string& text,
                                 const std::string& detail) {
  ClearBar();
  std::string line = subject.empty() ? text : subject + ": " + text;
  if (!detail.empty()) line += " " + detail;
  std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
  Draw();
}

void ConsoleOutput::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (batchRunning_ && progressBar_) {
    // A count line during a batch is its end: the bar's last state stays above it.
    Draw();
    if (barShown_ && !outputLost_) std::fputc('\n', out_);
    barShown_ = false;
  } else {
    // The search count gives way to the count of files found.
    ClearBar();
  }
  batchRunning_ = false;
  if (!text.empty() && !outputLost_) std::fprintf(out_, "%s\n", text.c_str());
  FlushOut();
}

void ConsoleOutput::SearchProgress(std::size_t found) {
  std::lock_guard lock(mutex_);
  if (!progressBar_ || batchRunning_) return;
  const auto now = std::chrono::steady_clock::now();
  if (barShown_ && now - searchShown_ < std::chrono::milliseconds(100)) return;
  searchShown_ = now;
  DrawInPlace("Searching: " + std::to_string(found) + " recorder file(s) found so far");
}

void ConsoleOutput::BatchBegun(std::int32_t fileCount) {
  std::lock_guard lock(mutex_);
  ClearBar();
  fileCount_ = fileCount;
  doneCount_ = 0;
  current_.clear();
  start_ = std::chrono::steady_clock::now();
  batchRunning_ = true;
}

void ConsoleOutput::CurrentFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  WriteCurrentFile(path);
}

void ConsoleOutput::WriteCurrentFile(const std::string& path) {
  if (!progressBar_ || !batchRunning_) {
    if (!path.empty() && !outputLost_) std::fprintf(out_, "%s\n", path.c_str());
    FlushOut();
    return;
  }
  current_ = path;
  Draw();
}

void ConsoleOutput::FilesDone(std::int32_t done) {
  std::lock_guard lock(mutex_);
  doneCount_ = done;
  Draw();
}

void ConsoleOutput::FileStarted(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (progressBar_ && batchRunning_) WriteCurrentFile(path);
}

void ConsoleOutput::FileReport(const std::string& path,
                               const std::vector<StoredMessage>& messages) {
  std::lock_guard lock(mutex_);
  // With the bar, the file was shown when it started.
  if (!progressBar_ || !batchRunning_) WriteCurrentFile(path);
  for (const StoredMessage& message : messages) {
    WriteMessage(message.subject, message.text, message.detail);
  }
}

void ConsoleOutput::Interrupted(int interrupts) {
  const char* text =
      interrupts == 1 ? "Stopping after the files being converted; a second Ctrl-C abandons them."
                      : "Abandoning the files being converted.";
  std::unique_lock lock(mutex_, std::defer_lock);
  // The holder may wait on a reader that never comes; the user must still hear that the
  // interrupt has arrived.
  if (!lock.try_lock_for(std::chrono::milliseconds(200))) {
    std::fprintf(err_, "%s\n", text);
    std::fflush(err_);
    return;
  }
  WriteMessage({}, text);
}

void ConsoleOutput::FolderNotListed(const std::string& folder, const std::string& reason) {
  std::lock_guard lock(mutex_);
  WriteMessage({}, "Cannot list " + folder + ": " + reason + ".");
}

void ConsoleOutput::OutputsReplaced(const std::string& path, const std::string& earlierPath) {
  std::lock_guard lock(mutex_);
  WriteMessage(path, "Its outputs replace those of " + earlierPath + ".");
}

void ConsoleOutput::Draw() {
  if (!progressBar_ || !batchRunning_) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  DrawInPlace(FormatProgressLine(doneCount_, fileCount_, current_, elapsed.count(), Width()));
}

void ConsoleOutput::DrawInPlace(std::string line) {
  if (outputLost_) return;
  const std::size_t width = Width();
  // Spaces over what a longer earlier line left, rather than an escape sequence that not every
  // console knows; never more than the width, so the line never wraps.
  line.resize(width, ' ');
  std::fprintf(out_, "\r%s", line.c_str());
  barShown_ = true;
  FlushOut();
}

void ConsoleOutput::ClearBar() {
  if (!barShown_ || outputLost_) return;
  std::fprintf(out_, "\r%s\r", std::string(Width(), ' ').c_str());
  barShown_ = false;
  FlushOut();
}

void ConsoleOutput::FlushOut() {
  if (outputLost_) return;
  if (std::fflush(out_) == 0 && !std::ferror(out_)) return;
  const int error = errno;
  outputLost_ = true;
  barShown_ = false;
  std::fprintf(err_,
               "The standard output cannot be written (%s): stopping after the files being "
               "converted.\n",
               std::strerror(error));
  std::fflush(err_);
  if (onOutputLost_) onOutputLost_();
}

}  // namespace sismova::cli
