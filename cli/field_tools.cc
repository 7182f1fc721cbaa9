#include "cli/field_tools.h"

#include "fieldtools/availability_forms.h"
#include "fieldtools/quality_metrics.h"

namespace sismova::cli {

OutputInspector* FieldToolsRun::Inspector() {
  const bool any = options_.choice.plot || options_.choice.verify || !options_.reportPath.empty() ||
                   TakesStreams(options_);
  return any ? &inspector_ : nullptr;
}

bool FieldToolsRun::Finish(ConsoleOutput& output) {
  bool written = true;
  if (!options_.reportPath.empty()) {
    const std::string reason = fieldtools::WriteReport(options_.reportPath, account_.Files());
    if (!reason.empty()) {
      output.Message(options_.reportPath, "Report cannot be written: " + reason);
      written = false;
    }
  }
  if (TakesStreams(options_)) {
    // Only what the batch holds converted at its end: not a file refused, replaced by a longer
    // recording of the same names, or whose day files were abandoned.
    std::vector<std::string> converted;
    for (const fieldtools::ReportedFile& file : account_.Files()) {
      if (file.outcome && CountsAsConverted(*file.outcome)) converted.push_back(file.path);
    }
    const std::vector<fieldtools::StreamRecording> recordings = facts_.Of(converted);
    const std::vector<fieldtools::StreamAvailability> streams =
        fieldtools::BuildAvailability(recordings);
    if (!options_.availabilityPath.empty()) {
      for (const std::string& line : fieldtools::AvailabilitySummary(streams)) {
        output.Message({}, line);
      }
      const std::string reason = fieldtools::WriteAvailability(options_.availabilityPath, streams);
      if (!reason.empty()) {
        output.Message(options_.availabilityPath, "Availability cannot be written: " + reason);
        written = false;
      }
    }
    if (!options_.metricsPath.empty()) {
      tally_.Close();
      fieldtools::RecorderFileSamples source;
      std::vector<fieldtools::StreamDayMetrics> metrics;
      std::string reason =
          fieldtools::BuildQualityMetrics(streams, recordings, source, metrics, &tally_);
      if (reason.empty()) {
        for (const std::string& line : fieldtools::MetricsWarnings(metrics)) {
          output.Message({}, line);
        }
        reason = fieldtools::WriteMetrics(options_.metricsPath, metrics);
      }
      if (!reason.empty()) {
        output.Message(options_.metricsPath, "Metrics cannot be written: " + reason);
        written = false;
      }
    }
  }
  return written;
}

}  // namespace sismova::cli
