#include "cli/start_checks.h"

#include "cli/options.h"
#include "platform/file_system.h"

namespace sismova::cli {

RunConfig ConfigOf(const ConvertOptions& options) {
  RunConfig config;
  BatchConfig& batch = config.batch;
  batch.fields = {options.source, options.destination, options.networkCode, options.channelId};
  batch.useStationCode = options.useStationCode;
  batch.stationCode = options.stationCode;
  batch.jobs = options.jobs;
  batch.recordFormat = RunRecordFormat(options);
  config.layout = options.layout;
  config.location = options.location;
  config.plotFolder = options.plotFolder;
  config.trimOverlaps = options.trimOverlaps;
  config.fillOnly = options.fillOnly;
  config.dryRun = options.dryRun;
  config.fieldTools = options.fieldTools;
  return config;
}

std::optional<ExitStatus> CheckBeforeBatch(const StartFields& fields, ConsoleOutput& output,
                                           ConversionWorkspace& workspace, MessageSink& sink) {
  if (!CheckStartFields(fields, sink)) return kExitUsage;
  // The window's Start takes a missing source as an empty one; on the command line it is a typing
  // error to be told about. The window creates only the day folders below the destination.
  if (platform::QueryPathKind(fields.source.c_str()) != platform::PathKind::Folder) {
    output.Message(fields.source, "The source is not an existing folder.");
    return kExitUsage;
  }
  if (platform::QueryPathKind(fields.destination.c_str()) != platform::PathKind::Folder) {
    output.Message(fields.destination, "The destination is not an existing folder.");
    return kExitUsage;
  }
  if (!AllocateWorkspace(workspace, sink)) return kExitNotAllConverted;
  return std::nullopt;
}

}  // namespace sismova::cli
