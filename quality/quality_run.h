// A run of sismova-quality: the archive listed, its streams read (--jobs at once), and the metrics
// and the availability written.
#pragma once

#include <functional>

#include "cli/console_output.h"
#include "quality/quality_options.h"

namespace sismova::quality {

// Runs sismova-quality with `options`, its lines going to `output`; returns the exit status (as
// the converter's, cli/exit_status.h): 0 when every day file asked for was read and every output
// written; 1 when a day file was left out, a folder could not be listed, an output could not be
// written, or `stopRequested` ended the run early; 2 when ARCHIVE is no folder or an output's
// place cannot be written.
int RunQuality(const QualityOptions& options, cli::ConsoleOutput& output,
               const std::function<bool()>& stopRequested = {});

}  // namespace sismova::quality
