// sismova-convert: converts every recorder file under a folder into MiniSEED, with the checks,
// messages and counts of the converter's window.
#include <cstdio>

#include "cli/archive_runner.h"
#include "cli/batch_runner.h"
#include "cli/console_output.h"
#include "cli/options.h"
#include "cli/start_checks.h"
#include "cli/stop_request.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  using namespace sismova::cli;
  ConvertOptions options;
  if (auto status = ParseCommandLine(argc, argv, options)) return *status;

  // Lives as long as the process: the interrupt watcher may write to it until the very end. A
  // standard output that fails stops the run as Ctrl-C does.
  static ConsoleOutput* const output =
      new ConsoleOutput(stdout, stderr, sismova::platform::IsTerminal(stdout), RequestStop);
  InstallStopOnInterrupt([](int interrupts) { output->Interrupted(interrupts); });
  const sismova::RunConfig config = ConfigOf(options);
  if (config.layout == sismova::Layout::kSds) {
    return RunArchive(config, *output, StopRequested, &AbandonRequested());
  }
  return RunBatch(config, *output, StopRequested, &AbandonRequested());
}
