#include "cli/start_checks.h"

namespace sismova::cli {

std::optional<int> CheckBeforeBatch(const ConvertOptions& options, ConsoleOutput& output,
                                    BatchDriver& driver, ConversionWorkspace& workspace,
                                    platform::MessageSink& sink) {
  if (!driver.CheckStartFields()) return kExitUsage;
  // The window's Start takes a missing source as an empty one; on the command line it is a typing
  // error to be told about. The window creates only the day folders below the destination.
  if (platform::QueryPathKind(options.strSource.c_str()) != platform::PathKind::Folder) {
    output.Message(options.strSource, "The source is not an existing folder.");
    return kExitUsage;
  }
  if (platform::QueryPathKind(options.strDestination.c_str()) != platform::PathKind::Folder) {
    output.Message(options.strDestination, "The destination is not an existing folder.");
    return kExitUsage;
  }
  if (!AllocateWorkspace(workspace, sink)) return kExitNotAllConverted;
  return std::nullopt;
}

}  // namespace sismova::cli
