#include "cli/stop_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace sismova {
namespace {

// Waits, without a time limit of its own, for `condition`: ctest's limit ends a hang.
template <typename Condition>
void WaitFor(Condition condition) {
  while (!condition()) ::usleep(1000);
}

// Each signal that asks a program to end counts as an interrupt, and none ends the program: the
// first stops the run, the second abandons the files being converted; the host hears of each on a
// thread of its own before the flag changes. A write to a closed pipe fails instead of ending the
// program. (The child ends itself with 7 when all of this held.)
TEST(StopRequestDeathTest, SignalsStopThenAbandon) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct Case {
    int first, second;
  } cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          cli::InstallStopOnInterrupt([](int nInterrupts) {
            std::fprintf(stderr, "interrupt %d, stop %d, abandon %d\n", nInterrupts,
                         cli::StopRequested(), cli::AbandonRequested().load());
          });
          int fds[2];
          if (::pipe(fds) != 0 || ::close(fds[0]) != 0) std::_Exit(3);
          if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) std::_Exit(4);
          if (cli::StopRequested()) std::_Exit(5);
          std::raise(c.first);
          WaitFor([] { return cli::StopRequested(); });
          if (cli::AbandonRequested()) std::_Exit(6);
          std::raise(c.second);
          WaitFor([] { return cli::AbandonRequested().load(); });
          std::_Exit(7);
        },
        ::testing::ExitedWithCode(7),
        "interrupt 1, stop 0, abandon 0\ninterrupt 2, stop 1, abandon 0\n")
        << c.first << " then " << c.second;
  }
}

}  // namespace
}  // namespace sismova
