// The field tools' options of sismova-convert: --plot, --verify, --report FILE and
// --availability FILE.
#pragma once

#include <string>

#include "batch/run_config.h"

namespace CLI {
class App;
}

namespace sismova::cli {

// Adds --plot, --verify, --report FILE (which must end in .json or .csv) and --availability FILE
// (.json, .csv or .svg) to `app`.
void AddFieldToolsOptions(CLI::App& app, FieldToolsConfig& options);

}  // namespace sismova::cli
