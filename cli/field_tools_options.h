// The field tools' options of sismova-convert: --plot, --verify, --report FILE and
// --availability FILE and --metrics FILE.
#pragma once

#include <string>

#include "fieldtools/field_inspector.h"

namespace CLI {
class App;
}

namespace sismova::cli {

struct FieldToolsOptions {
  fieldtools::FieldToolsChoice choice;  // --plot, --verify
  std::string reportPath;               // --report FILE; empty when none
  std::string availabilityPath = {};    // --availability FILE; empty when none
  std::string metricsPath = {};         // --metrics FILE; empty when none
};

// Adds --plot, --verify, --report FILE (which must end in .json or .csv) and --availability FILE
// (.json, .csv or .svg) and --metrics FILE (.json or .csv) to `app`.
void AddFieldToolsOptions(CLI::App& app, FieldToolsOptions& options);

}  // namespace sismova::cli
