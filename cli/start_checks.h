// What every run checks before its batch, in this order, with the same messages and statuses.
#pragma once

#include <optional>

#include "batch/batch_events.h"
#include "batch/start_fields.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova::cli {

// The batch's settings as the command line gives them.
class OptionSettings : public BatchSettings {
 public:
  explicit OptionSettings(const ConvertOptions& options) : options_(options) {}
  std::string SourceFolder() override { return options_.source; }
  std::string DestinationFolder() override { return options_.destination; }
  std::string NetworkCode() override { return options_.networkCode; }
  std::string ChannelId() override { return options_.channelId; }
  bool UseStationCode() override { return options_.useStationCode; }
  std::string StationCode() override { return options_.stationCode; }

 private:
  const ConvertOptions& options_;
};

// Start's checks on `fields` (CheckStartFields), then that SOURCE and DESTINATION are existing
// folders, then the allocation of `workspace`; each message goes through `sink`, or `output` for
// the folders. Returns the exit status when the program ends here: kExitUsage after a failed
// check, kExitNotAllConverted when the workspace cannot be allocated ("Out of memory!").
std::optional<ExitStatus> CheckBeforeBatch(const StartFields& fields, ConsoleOutput& output,
                                           ConversionWorkspace& workspace, MessageSink& sink);

}  // namespace sismova::cli
