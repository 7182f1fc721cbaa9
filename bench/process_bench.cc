// Whole processes side by side: each command is run as a child process, all of them in turn in
// every round (the first command of a round moves on by one each round, so none always runs
// after the same neighbour), after one untimed round that warms the page cache and leaves the
// outputs in place for every command alike. For each command it prints the median wall time, the
// median user and system processor time and the median minor page faults of the child as
// wait4(2) reports them, and its largest peak resident memory; then how the first command
// compares with each of the others in median wall time.
//
//   sismova-bench-process [--rounds N] --label LABEL COMMAND [ARG...] [--label LABEL COMMAND ...]
// A child's stdout is discarded, its stderr kept. Exit status 1 when a child fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string label;
  std::vector<char*> argv;  // null-terminated
  std::vector<double> wallMs, userMs, systemMs, minorFaults;
  long peakKiB = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Milliseconds(const timeval& t) {
  return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

// Runs the command once; false when it could not start or did not exit with status 0.
bool RunOnce(Command& command, bool record) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, command.argv[0], &actions, nullptr, command.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", command.label.c_str(), command.argv[0],
                 std::strerror(spawned));
    return false;
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return false;
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: %s failed (status %d)\n", command.label.c_str(), command.argv[0],
                 status);
    return false;
  }
  if (record) {
    command.wallMs.push_back(wall.count());
    command.userMs.push_back(Milliseconds(usage.ru_utime));
    command.systemMs.push_back(Milliseconds(usage.ru_stime));
    command.minorFaults.push_back(static_cast<double>(usage.ru_minflt));
    command.peakKiB = std::max(command.peakKiB, usage.ru_maxrss);
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: sismova-bench-process [--rounds N] --label LABEL COMMAND [ARG...] "
               "[--label LABEL COMMAND ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  std::vector<Command> commands;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && commands.empty() && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--label") && i + 1 < argc) {
      commands.push_back({argv[++i], {}, {}, {}, {}, {}});
    } else if (!commands.empty()) {
      commands.back().argv.push_back(argv[i]);
    } else {
      return Usage();
    }
  }
  if (rounds < 1 || commands.empty()) return Usage();
  for (Command& command : commands) {
    if (command.argv.empty()) return Usage();
    command.argv.push_back(nullptr);
  }

  const std::size_t count = commands.size();
  for (int round = -1; round < rounds; ++round) {
    const std::size_t first = round < 0 ? 0 : static_cast<std::size_t>(round) % count;
    for (std::size_t k = 0; k < count; ++k) {
      if (!RunOnce(commands[(first + k) % count], round >= 0)) return 1;
    }
  }

  const std::string heading = "median of " + std::to_string(rounds) + " runs";
  std::printf("%-30s %9s %9s %9s %8s %9s\n", heading.c_str(), "wall", "user", "system", "faults",
              "peak");
  for (const Command& command : commands) {
    std::printf("%-30s %6.1f ms %6.1f ms %6.1f ms %8.0f %6.1f MB\n", command.label.c_str(),
                Median(command.wallMs), Median(command.userMs), Median(command.systemMs),
                Median(command.minorFaults), command.peakKiB / 1024.0);
  }
  const double ours = Median(commands[0].wallMs);
  for (std::size_t k = 1; k < count; ++k) {
    const double other = Median(commands[k].wallMs);
    std::printf("%s: %.2fx the wall time of %s (%.2fx faster)\n", commands[0].label.c_str(),
                ours / other, commands[k].label.c_str(), other / ours);
  }
  return 0;
}
