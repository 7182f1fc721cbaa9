// Runs one batch with several files converting at once (--jobs N, N > 1).
#pragma once

#include <atomic>
#include <functional>

#include "cli/console_output.h"
#include "cli/options.h"

namespace sismova::cli {

// The batch of RunSequential with up to options.nJobs workers: the same checks, the same lines
// ("N file(s) found!", a line per file in list order or the bar, the count line, "Conversion
// completed!"), each file's messages together after its line, the same output files byte for byte
// and the same exit status. `stopRequested` is asked before each file starts, from any worker but
// never by two at once; once it is true no other file starts, the files converting finish, and the
// batch ends as after a click on Stop. `abandon`, when given and set, abandons the files being
// converted at their next record.
int RunParallel(const ConvertOptions& options, ConsoleOutput& output,
                const std::function<bool()>& stopRequested,
                const std::atomic<bool>* abandon = nullptr);

}  // namespace sismova::cli
