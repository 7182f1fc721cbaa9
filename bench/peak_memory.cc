// Converts one recorder file the way the command line does (one workspace, ConvertFile) and
// prints the peak resident memory of the whole process, so that the figure counts everything:
// program, libraries, workspace, and the pages the conversion touches. With --repeat N it
// converts the file N times on the warm workspace and also prints the wall time per conversion,
// the yardstick for the batch's cost per file.
//
//   sismova-bench-memory [--repeat N] INPUT DESTINATION
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversion/convert_file.h"
#include "conversion/workspace.h"
#include "tests/support/example_station.h"

namespace {

class StderrSink : public sismova::MessageSink {
 public:
  void Show(const sismova::Message& message) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(message.subject.size()),
                 message.subject.data(), static_cast<int>(message.text.size()),
                 message.text.data());
  }
};

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  if (argc == 5 && std::strcmp(argv[1], "--repeat") == 0) {
    repeat = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 3 || repeat < 1) {
    std::fprintf(stderr, "usage: sismova-bench-memory [--repeat N] INPUT DESTINATION\n");
    return 2;
  }
  StderrSink sink;
  static sismova::ConversionWorkspace workspace;
  if (!sismova::AllocateWorkspace(workspace, sink)) return 1;
  std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s", argv[2]);
  sismova::testing::SetCodes(workspace, "", "HH");
  if (!sismova::SetFilePath(workspace, argv[1])) return 1;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    if (sismova::ConvertFile(workspace, sink) != sismova::FileOutcome::kConverted) return 1;
  }
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  if (repeat > 1) {
    std::printf("ConvertFile alone, %d times on one workspace: %.2f ms per file\n", repeat,
                elapsed.count() / repeat);
  }
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MB (%ld KiB)\n", usage.ru_maxrss / 1024.0,
              usage.ru_maxrss);
  return 0;
}
