// The field tools' options of sismova-convert: --plot, --verify and --report FILE.
#pragma once

#include <string>

#include "fieldtools/field_inspector.h"

namespace CLI {
class App;
}

namespace sismova::cli {

struct FieldToolsOptions {
  fieldtools::FieldToolsChoice choice;  // --plot, --verify
  std::string strReportPath;            // --report FILE; empty when none
};

// Adds --plot, --verify and --report FILE (which must end in .json or .csv) to `app`.
void AddFieldToolsOptions(CLI::App& app, FieldToolsOptions& options);

}  // namespace sismova::cli
