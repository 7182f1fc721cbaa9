#include "cli/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace sismova {
namespace {

// A pseudo-terminal of a chosen size, and what a terminal of that width would show of what was
// written to it: printable characters, carriage returns and line feeds (the terminal turns "\n"
// into "\r\n"). A character written past the last column wraps, as on a real terminal, and is
// counted; a narrower terminal cuts its rows, as xterm does.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    terminal_ = std::fopen(::ptsname(master_), "w");
    EXPECT_NE(terminal_, nullptr);
    Resize(columns);
  }
  ~PseudoTerminal() {
    std::fclose(terminal_);
    ::close(master_);
  }

  std::FILE* stream() const { return terminal_; }

  void Resize(unsigned short columns) {
    Read();
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    columns_ = columns;
    for (std::string& row : rows_) row.resize(std::min<std::size_t>(row.size(), columns));
    column_ = std::min(column_, columns_);
  }

  // The rows shown so far, trailing spaces left out.
  std::vector<std::string> Rows() {
    Read();
    std::vector<std::string> rows = rows_;
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
  }
  int wraps() {
    Read();
    return nWraps_;
  }

 private:
  void Read() {
    std::fflush(terminal_);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(master_, buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < got; ++i) Put(buffer[i]);
    }
  }
  void Put(char c) {
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      rows_.emplace_back();
    } else {
      if (column_ == columns_) {
        ++nWraps_;
        rows_.emplace_back();
        column_ = 0;
      }
      std::string& row = rows_.back();
      if (row.size() <= column_) row.resize(column_ + 1, ' ');
      row[column_++] = c;
    }
  }

  int master_ = -1;
  std::FILE* terminal_ = nullptr;
  std::size_t columns_ = 80;
  std::vector<std::string> rows_{1};
  std::size_t column_ = 0;
  int nWraps_ = 0;
};

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) text += buffer;
  return text;
}

// The bar in a 60-column terminal, with paths far longer than a row, a message between two
// states and a resize to 45 columns: it keeps to one row, never wraps, and the count line ends it.
// (The rate depends on the clock: at 60 columns only the bar's start is compared.)
TEST(ConsoleOutputTest, BarKeepsWithinTheTerminalsWidthAndFollowsAResize) {
  // The variable a shell may leave behind must not win over the terminal's own size.
  ::setenv("COLUMNS", "200", 1);
  PseudoTerminal terminal(60);
  std::FILE* err = std::tmpfile();
  {
    cli::ConsoleOutput output(terminal.stream(), err, true);
    output.Line("3 file(s) found!");
    output.BatchBegun(3);
    const std::string folder = "/data/" + std::string(80, 'd');
    output.CurrentFile(folder + "/a.r01");
    output.FilesDone(1);
    output.Message(folder + "/a.r01", "Invalid Format!");
    output.CurrentFile(folder + "/b.r01");
    const std::string bar = terminal.Rows().back();
    EXPECT_LE(bar.size(), 59u) << bar;
    EXPECT_EQ(bar.rfind("[######..............]  1/3  ", 0), 0u) << bar;
    terminal.Resize(45);
    output.FilesDone(2);
    output.CurrentFile(folder + "/c.r01");
    output.FilesDone(3);
    output.Line("2 of 3 file(s) converted");
  }
  ::unsetenv("COLUMNS");
  EXPECT_EQ(terminal.wraps(), 0);
  const std::vector<std::string> rows = terminal.Rows();
  ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "3 file(s) found!");
  // At this width the rate and time left never fit whole, so the file takes the room. The bar
  // keeps out of the last column, where a narrowing terminal may still hold a character of what
  // was drawn at 60 columns (which one depends on the rate shown then).
  EXPECT_EQ(rows[1].substr(0, 44), "[####################]  3/3  ...dddddd/c.r01");
  EXPECT_LE(rows[1].size(), 45u) << rows[1];
  EXPECT_EQ(rows[2], "2 of 3 file(s) converted");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(ReadAll(err), "/data/" + std::string(80, 'd') + "/a.r01: Invalid Format!\n");
  std::fclose(err);
}

// The search's count takes the row the count of files found then takes; each interrupt is said on
// stderr with the bar drawn again below it, and the count line ends the bar's row.
TEST(ConsoleOutputTest, SearchCountAndInterruptsOnATerminal) {
  PseudoTerminal terminal(71);
  std::FILE* err = std::tmpfile();
  cli::ConsoleOutput output(terminal.stream(), err, true);
  output.SearchProgress(1);
  EXPECT_EQ(terminal.Rows().back(), "Searching: 1 recorder file(s) found so far");
  output.SearchProgress(2);
  output.Line("2 file(s) found!");
  output.BatchBegun(2);
  output.CurrentFile("/data/a.r01");
  output.Interrupted(1);
  output.Interrupted(2);
  output.Line("0 of 2 file(s) converted");
  EXPECT_EQ(terminal.wraps(), 0);
  const std::vector<std::string> rows = terminal.Rows();
  ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "2 file(s) found!");
  EXPECT_EQ(rows[1], "[....................]  0/2  /data/a.r01");
  EXPECT_EQ(rows[2], "0 of 2 file(s) converted");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(ReadAll(err),
            "Stopping after the files being converted; a second Ctrl-C abandons them.\n"
            "Abandoning the files being converted.\n");
  std::fclose(err);
}

// Off a terminal nothing is drawn in place: no search count, and lines as they come.
TEST(ConsoleOutputTest, NoTerminalNoSearchCount) {
  std::FILE* out = std::tmpfile();
  cli::ConsoleOutput output(out, out, false);
  output.SearchProgress(7);
  output.Line("7 file(s) found!");
  EXPECT_EQ(ReadAll(out), "7 file(s) found!\n");
  std::fclose(out);
}

// A standard output that fails (here a full device) is said once on stderr, and the host is told
// once, so that it can stop; nothing more is written to it.
TEST(ConsoleOutputTest, LostOutputIsToldOnce) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  int nTold = 0;
  {
    cli::ConsoleOutput output(full, err, false, [&] { ++nTold; });
    output.Line("1 file(s) found!");
    output.CurrentFile("/data/a.r01");
    output.Message("/data/a.r01", "Invalid Format!");
    output.Line("0 of 1 file(s) converted");
  }
  EXPECT_EQ(nTold, 1);
  EXPECT_EQ(ReadAll(err),
            "The standard output cannot be written (No space left on device): stopping after the "
            "files being converted.\n/data/a.r01: Invalid Format!\n");
  std::fclose(err);
  std::fclose(full);
}

// However narrow the width, the line keeps to it; a file is shown with its whole name or not at
// all.
TEST(ConsoleOutputTest, ProgressLineAtNarrowWidths) {
  const struct Case {
    std::size_t width;
    std::string line;
  } cases[] = {
      {51, "[##########..........]  2/4  0.5 files/s  0:04 left"},
      {50, "[##########..........]  2/4  /data/long/b.r01"},
      {40, "[##########..........]  2/4  ...ng/b.r01"},
      {37, "[##########..........]  2/4  ...b.r01"},
      {36, "[##########..........]  2/4"},
      {10, "[#########"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::FormatProgressLine(2, 4, "/data/long/b.r01", 4.0, c.width), c.line) << c.width;
  }
}

// Whether thread `thread` of this process waits to write into a full pipe.
bool WaitsInPipe(pid_t thread) {
  std::FILE* state =
      std::fopen(("/proc/self/task/" + std::to_string(thread) + "/wchan").c_str(), "r");
  char name[64] = {};
  if (state) {
    if (!std::fgets(name, sizeof name, state)) name[0] = '\0';
    std::fclose(state);
  }
  return std::strstr(name, "pipe_write") != nullptr;
}

// An interrupt is said at once even while another thread, holding the console, is stuck writing to
// a pipe nobody reads.
TEST(ConsoleOutputTest, InterruptIsSaidWhileTheOutputIsStuck) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* out = ::fdopen(fds[1], "w");
  std::FILE* err = std::tmpfile();
  const std::string line(1 << 20, 'x');
  {
    cli::ConsoleOutput output(out, err, false);
    std::atomic<pid_t> writer{0};
    std::thread stuck([&] {
      writer = static_cast<pid_t>(::syscall(SYS_gettid));
      output.Line(line);
    });
    while (writer == 0 || !WaitsInPipe(writer)) ::usleep(1000);
    output.Interrupted(1);
    EXPECT_EQ(ReadAll(err),
              "Stopping after the files being converted; a second Ctrl-C abandons them.\n");
    std::vector<char> buffer(1 << 16);
    for (std::size_t got = 0; got < line.size() + 1;) {
      const ssize_t part = ::read(fds[0], buffer.data(), buffer.size());
      ASSERT_GT(part, 0);
      got += static_cast<std::size_t>(part);
    }
    stuck.join();
  }
  std::fclose(out);
  ::close(fds[0]);
  std::fclose(err);
}

}  // namespace
}  // namespace sismova
