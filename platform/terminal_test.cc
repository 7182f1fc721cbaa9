/*
 * Checks the terminal queries against a pseudo-terminal whose width the test sets itself, then
 * against a plain temporary file.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sismova {
namespace {

TEST(TerminalTest, ColumnsFollowTheTerminalsSize) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave end opens only once the master is granted and unlocked.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::FILE* terminal = std::fopen(::ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  EXPECT_TRUE(platform::IsTerminal(terminal));
  for (unsigned short columns : {60, 133, 21}) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = columns;
    // Set through the master and read through the slave: both ends share one window size.
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(platform::TerminalColumns(terminal), columns);
  }
  std::fclose(terminal);
  ::close(master);

  std::FILE* file = std::tmpfile();
  EXPECT_FALSE(platform::IsTerminal(file));
  EXPECT_EQ(platform::TerminalColumns(file), 0u);
  std::fclose(file);
}

}  // namespace
}  // namespace sismova
