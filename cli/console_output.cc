#include "cli/console_output.h"

#include <cstdlib>

namespace sismova::cli {

namespace {

constexpr std::size_t kBarCells = 20;

std::size_t TerminalWidth() {
  const char* columns = std::getenv("COLUMNS");
  const long width = columns ? std::atol(columns) : 0;
  // The last column is left free: writing into it wraps the line on some terminals.
  return width >= 40 ? static_cast<std::size_t>(width) - 1 : 79;
}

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

std::string FormatProgressLine(std::int32_t nDone, std::int32_t nFiles, const std::string& current,
                               double elapsedSeconds, std::size_t width) {
  std::size_t filled =
      nFiles > 0 ? static_cast<std::size_t>(kBarCells * static_cast<double>(nDone) / nFiles) : 0;
  if (filled > kBarCells) filled = kBarCells;
  std::string line = "[";
  line.append(filled, '#').append(kBarCells - filled, '.').append("]  ");
  line.append(std::to_string(nDone)).append("/").append(std::to_string(nFiles));
  if (nDone > 0 && elapsedSeconds > 0) {
    const double rate = nDone / elapsedSeconds;
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f files/s  %s left", rate,
                  Duration((nFiles - nDone) / rate).c_str());
    line += text;
  }
  if (!current.empty() && line.size() + 2 < width) {
    const std::size_t room = width - line.size() - 2;
    line.append("  ");
    if (current.size() <= room) {
      line.append(current);
    } else if (room > 3) {
      // The end of a path names the file; its start is what gets cut.
      line.append("...");
      line.append(current, current.size() - (room - 3), std::string::npos);
    }
  }
  if (line.size() > width) line.resize(width);
  return line;
}

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err, bool bProgressBar)
    : out_(out), err_(err), bProgressBar_(bProgressBar) {}

void ConsoleOutput::Message(const std::string& subject, const std::string& text) {
  std::lock_guard lock(mutex_);
  WriteMessage(subject, text);
}

void ConsoleOutput::WriteMessage(const std::string& subject, const std::string& text) {
  ClearBar();
  if (subject.empty()) {
    std::fprintf(err_, "%s\n", text.c_str());
  } else {
    std::fprintf(err_, "%s: %s\n", subject.c_str(), text.c_str());
  }
  std::fflush(err_);
  Draw();
}

void ConsoleOutput::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (bBatchRunning_ && bProgressBar_) {
    // A count line during a batch is its end: the bar's last state stays above it.
    Draw();
    if (bBarShown_) std::fputc('\n', out_);
    bBarShown_ = false;
  }
  bBatchRunning_ = false;
  if (!text.empty()) std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void ConsoleOutput::BatchBegun(std::int32_t nFiles) {
  std::lock_guard lock(mutex_);
  nFiles_ = nFiles;
  nDone_ = 0;
  current_.clear();
  start_ = std::chrono::steady_clock::now();
  bBatchRunning_ = true;
}

void ConsoleOutput::CurrentFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  WriteCurrentFile(path);
}

void ConsoleOutput::WriteCurrentFile(const std::string& path) {
  if (!bProgressBar_ || !bBatchRunning_) {
    if (!path.empty()) std::fprintf(out_, "%s\n", path.c_str());
    std::fflush(out_);
    return;
  }
  current_ = path;
  Draw();
}

void ConsoleOutput::FilesDone(std::int32_t nDone) {
  std::lock_guard lock(mutex_);
  nDone_ = nDone;
  Draw();
}

void ConsoleOutput::FileStarted(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (bProgressBar_ && bBatchRunning_) WriteCurrentFile(path);
}

void ConsoleOutput::FileReport(const std::string& path, const std::vector<BatchMessage>& messages) {
  std::lock_guard lock(mutex_);
  // With the bar, the file was shown when it started.
  if (!bProgressBar_ || !bBatchRunning_) WriteCurrentFile(path);
  for (const BatchMessage& message : messages) WriteMessage(message.subject, message.text);
}

void ConsoleOutput::Draw() {
  if (!bProgressBar_ || !bBatchRunning_) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  const std::size_t width = TerminalWidth();
  std::string line = FormatProgressLine(nDone_, nFiles_, current_, elapsed.count(), width);
  // Spaces over what a longer earlier line left, rather than an escape sequence that not every
  // console knows.
  line.resize(width, ' ');
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  bBarShown_ = true;
}

void ConsoleOutput::ClearBar() {
  if (!bBarShown_) return;
  std::fprintf(out_, "\r%s\r", std::string(TerminalWidth(), ' ').c_str());
  std::fflush(out_);
  bBarShown_ = false;
}

}  // namespace sismova::cli
