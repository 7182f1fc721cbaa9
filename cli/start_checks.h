// What both runners check before a batch, in this order, with the same messages and statuses.
#pragma once

#include <optional>

#include "batch/batch_driver.h"
#include "cli/console_output.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova::cli {

// Start's checks on `fields` (CheckStartFields), then that SOURCE and DESTINATION are existing
// folders, then the allocation of `workspace`; each message goes through `sink`, or `output` for
// the folders. Returns the exit status when the program ends here: kExitUsage after a failed
// check, kExitNotAllConverted when the workspace cannot be allocated ("Out of memory!").
std::optional<int> CheckBeforeBatch(const StartFields& fields, ConsoleOutput& output,
                                    ConversionWorkspace& workspace, MessageSink& sink);

}  // namespace sismova::cli
