// The field tools' options of sismova-convert: --plot, --verify, --report FILE and
// --availability FILE and --metrics FILE.
#pragma once

#include <optional>
#include <string>

#include "batch/run_config.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"

namespace CLI {
class App;
}

namespace sismova::cli {

// Adds --plot, --verify, --report FILE (which must end in .json or .csv), --availability FILE
// (.json, .csv or .svg) and --metrics FILE (.json or .csv) to `app`.
void AddFieldToolsOptions(CLI::App& app, FieldToolsConfig& options);

// Before the first file converts: whether what the field tools write can be written where they
// write it, found out by creating there, and removing, the file each writes first: the report's
// and the availability's FILE.part beside FILE (which must not be a folder), and with --plot a
// temporary file in `pictures`, below which the pictures go (the destination, or the SDS
// layout's folder of pictures, made when missing). Each that cannot is said on `output`'s stderr
// as the end of the run would say it ("<FILE>: Report cannot be written: <reason>",
// "Availability cannot be written", "<pictures>: Quick look cannot be written")
// and the run ends with kExitUsage; nullopt when all can.
std::optional<ExitStatus> CheckFieldToolsPlaces(const FieldToolsConfig& options,
                                                const std::string& pictures, ConsoleOutput& output);

}  // namespace sismova::cli
