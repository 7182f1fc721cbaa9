// sismova-convert: converts every recorder file under a folder into MiniSEED, with the checks,
// messages and counts of the converter's window.
#include <cstdio>

#include "cli/archive_runner.h"
#include "cli/console_output.h"
#include "cli/options.h"
#include "cli/parallel_runner.h"
#include "cli/sequential_runner.h"
#include "cli/stop_request.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  using namespace sismova::cli;
  ConvertOptions options;
  if (auto status = ParseCommandLine(argc, argv, options)) return *status;

  InstallStopOnInterrupt();
  ConsoleOutput output(stdout, stderr, sismova::platform::IsTerminal(stdout));
  if (options.layout == Layout::kSds) return RunArchive(options, output, StopRequested);
  // One job is the window's own batch, one file after the other.
  if (options.nJobs <= 1) return RunSequential(options, output, StopRequested);
  return RunParallel(options, output, StopRequested);
}
