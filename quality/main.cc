// sismova-quality: the metrics and availability of what an SDS archive holds, read from its day
// files whatever wrote them.
#include <cstdio>

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/stop_request.h"
#include "platform/terminal.h"
#include "quality/quality_options.h"
#include "quality/quality_run.h"

int main(int argc, char** argv) {
  using namespace sismova;
  quality::QualityOptions options;
  if (auto status = quality::ParseQualityCommandLine(argc, argv, options)) return *status;
  // Lives as long as the process: the interrupt watcher may write to it until the very end.
  static cli::ConsoleOutput* const output =
      new cli::ConsoleOutput(stdout, stderr, platform::IsTerminal(stdout), cli::RequestStop);
  cli::InstallStopOnInterrupt([](int nInterrupts) { output->Interrupted(nInterrupts); });
  const int status = quality::RunQuality(options, *output, cli::StopRequested);
  return cli::AbandonRequested().load() ? cli::kExitInterrupted : status;
}
