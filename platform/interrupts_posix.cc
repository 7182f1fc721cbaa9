#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/interrupts.h"

namespace sismova::platform {

namespace {

// The handler only wakes the watcher: writing to a pipe is one of the few things a signal handler
// may do, and the watcher then runs the host's code as ordinary code.
int gWakeFd = -1;

extern "C" void OnSignal(int) {
  const int saved = errno;
  const char byte = 0;
  // A full pipe already holds wake-ups enough; nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t ignored = ::write(gWakeFd, &byte, 1);
  errno = saved;
}

}  // namespace

void WatchInterrupts(std::function<void()> onInterrupt) {
  if (gWakeFd >= 0) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  gWakeFd = fds[1];
  std::thread([readFd = fds[0], onInterrupt = std::move(onInterrupt)] {
    char byte;
    for (;;) {
      const ssize_t got = ::read(readFd, &byte, 1);
      if (got == 1) {
        onInterrupt();
      } else if (got < 0 && errno != EINTR) {
        return;
      }
    }
  }).detach();

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: a file being read or written in another thread never sees EINTR for this.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace sismova::platform
