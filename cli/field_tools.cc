#include "cli/field_tools.h"

#include "batch/control_ids.h"
#include "cli/options.h"

namespace sismova::cli {

OutputInspector* FieldToolsRun::Inspector() {
  const bool any = options_.choice.plot || options_.choice.verify ||
                   !options_.strReportPath.empty() || !options_.strAvailabilityPath.empty();
  return any ? &inspector_ : nullptr;
}

void FieldToolsRun::Archived(const std::string& path, const ConversionWorkspace& workspace,
                             const std::string& location) {
  if (options_.strAvailabilityPath.empty()) return;
  facts_.Add(path, fieldtools::StreamRecordingsOf(workspace, location));
}

int FieldToolsRun::Finish(int status, ConsoleOutput& output) {
  bool written = true;
  if (!options_.strReportPath.empty()) {
    const std::string reason = fieldtools::WriteReport(options_.strReportPath, account_.Files());
    if (!reason.empty()) {
      output.Message(options_.strReportPath, "Report cannot be written: " + reason);
      written = false;
    }
  }
  if (!options_.strAvailabilityPath.empty()) {
    // Only what the batch holds converted at its end: not a file refused, replaced by a longer
    // recording of the same names, or whose day files were abandoned.
    std::vector<std::string> converted;
    for (const fieldtools::ReportedFile& file : account_.Files()) {
      if (file.status == fieldtools::FileStatus::kConverted) converted.push_back(file.path);
    }
    const std::vector<fieldtools::StreamAvailability> streams =
        fieldtools::BuildAvailability(facts_.Of(converted));
    for (const std::string& line : fieldtools::AvailabilitySummary(streams)) {
      output.Message({}, line);
    }
    const std::string reason = fieldtools::WriteAvailability(options_.strAvailabilityPath, streams);
    if (!reason.empty()) {
      output.Message(options_.strAvailabilityPath, "Availability cannot be written: " + reason);
      written = false;
    }
  }
  return !written && status == kExitAllConverted ? kExitNotAllConverted : status;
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
