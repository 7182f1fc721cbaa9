#include "cli/field_tools.h"

namespace sismova::cli {

OutputInspector* FieldToolsRun::Inspector() {
  const bool any =
      options_.choice.plot || options_.choice.verify || !options_.strReportPath.empty();
  return any ? &inspector_ : nullptr;
}

ExitStatus FieldToolsRun::Finish(ExitStatus status, ConsoleOutput& output) {
  if (options_.strReportPath.empty()) return status;
  const std::string reason = fieldtools::WriteReport(options_.strReportPath, account_.Files());
  if (reason.empty()) return status;
  output.Message(options_.strReportPath, "Report cannot be written: " + reason);
  return status == kExitAllConverted ? kExitNotAllConverted : status;
}

}  // namespace sismova::cli
