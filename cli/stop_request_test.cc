#include "cli/stop_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace sismova {
namespace {

// Waits, without a time limit of its own, for `condition`: ctest's limit ends a hang.
template <typename Condition>
void WaitFor(Condition condition) {
  while (!condition()) ::usleep(1000);
}

// Each signal that asks a program to end counts as an interrupt: the first stops the run, the
// second ends the program with 130; the host hears of each on a thread of its own. A write to a
// closed pipe fails instead of ending the program.
TEST(StopRequestDeathTest, SignalsStopThenEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct Case {
    int first, second;
  } cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          cli::InstallStopOnInterrupt(
              [](int nInterrupts) { std::fprintf(stderr, "interrupt %d\n", nInterrupts); });
          int fds[2];
          if (::pipe(fds) != 0 || ::close(fds[0]) != 0) std::_Exit(3);
          if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) std::_Exit(4);
          if (cli::StopRequested()) std::_Exit(5);
          std::raise(c.first);
          WaitFor([&] { return cli::StopRequested(); });
          std::raise(c.second);
          for (;;) ::pause();
        },
        ::testing::ExitedWithCode(cli::kExitInterrupted), "interrupt 1\ninterrupt 2\n")
        << c.first << " then " << c.second;
  }
}

}  // namespace
}  // namespace sismova
