#include "cli/field_tools.h"

#include "batch/control_ids.h"
#include "cli/options.h"

namespace sismova::cli {

OutputInspector* FieldToolsRun::Inspector() {
  const bool any =
      options_.choice.plot || options_.choice.verify || !options_.strReportPath.empty();
  return any ? &inspector_ : nullptr;
}

int FieldToolsRun::Finish(int status, ConsoleOutput& output) {
  if (options_.strReportPath.empty()) return status;
  const std::string reason = fieldtools::WriteReport(options_.strReportPath, account_.Files());
  if (reason.empty()) return status;
  output.Message(options_.strReportPath, "Report cannot be written: " + reason);
  return status == kExitAllConverted ? kExitNotAllConverted : status;
}

void FieldToolsWindow::Show(const Message& message) {
  // A message is about the file it names: in the archive layout a day file written late speaks of
  // files converted before the current one.
  const std::size_t named = run_.IndexOf(std::string(message.subject));
  run_.FileShown(named < run_.FileCount() ? named : current_, message);
  ConsoleWindow::Show(message);
}

void FieldToolsWindow::SetLabelText(int nControlId, const std::string& text) {
  if (nControlId == control::kFileLabel) current_ = run_.IndexOf(text);
  ConsoleWindow::SetLabelText(nControlId, text);
}

}  // namespace sismova::cli
