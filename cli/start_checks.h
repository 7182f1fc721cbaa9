// What both runners check before a batch, in this order, with the same messages and statuses.
#pragma once

#include <optional>

#include "batch/batch_driver.h"
#include "cli/console_output.h"
#include "cli/options.h"

namespace sismova::cli {

// Start's checks on the fields (through `driver`, whose window holds the options), then that
// SOURCE and DESTINATION are existing folders, then the allocation of `workspace`. Returns the
// exit status when the program ends here: kExitUsage after a failed check, kExitNotAllConverted
// when the workspace cannot be allocated ("Out of memory!" shown through `sink`).
std::optional<int> CheckBeforeBatch(const ConvertOptions& options, ConsoleOutput& output,
                                    BatchDriver& driver, ConversionWorkspace& workspace,
                                    platform::MessageSink& sink);

}  // namespace sismova::cli
