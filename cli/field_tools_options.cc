/*
 * Ties the field tools' command line options to a FieldToolsConfig and, before a run, tries out
 * the places those options name. While CLI11 parses, the name checks refuse a FILE whose extension
 * selects no format, without touching the disk. The place check needs the parsed values, so it
 * comes after parsing; it goes through the report, availability and metrics files and then the
 * pictures' folder, and ends at the first one that fails.
 */
#include "cli/field_tools_options.h"

#include <CLI/CLI.hpp>

#include "fieldtools/availability_forms.h"
#include "fieldtools/batch_report.h"
#include "fieldtools/quality_metrics.h"
#include "platform/file_system.h"

namespace sismova::cli {

namespace {

// Creates `path` and removes it again: empty when it can be, otherwise the system's reason.
std::string ProbeWrite(const std::string& path) {
  platform::OutputFile probe;
  // The reason is fetched straight after the failed call, before another system call can replace
  // it.
  if (!probe.Create(path.c_str())) return platform::LastErrorText();
  probe.Discard();
  platform::RemoveFile(path.c_str());
  return {};
}

// Why FILE, written whole at the end through FILE.part, could not be: empty when it could.
std::string WholeFileRefusal(const std::string& path) {
  // The final rename cannot replace a folder.
  if (platform::QueryPathKind(path.c_str()) == platform::PathKind::Folder) return "Is a directory";
  // Probing the .part name leaves a FILE from an earlier run untouched: for "out/run.json" the
  // file created and removed is "out/run.json.part". A missing parent folder shows up here too.
  return ProbeWrite(path + ".part");
}

}  // namespace

// CLI11 keeps references to the fields of `options` and fills them during parsing, so `options`
// must outlive the parse of `app`.
void AddFieldToolsOptions(CLI::App& app, FieldToolsConfig& options) {
  app.add_flag("--plot", options.choice.plot,
               "a quick-look picture of each converted file beside its outputs (.svg)");
  app.add_flag("--verify", options.choice.verify,
               "read every output back, decode it and compare it with the recorder file's "
               "samples; a file that differs is not counted");
  app.add_option("--report", options.reportPath,
                 "an account of the batch written at its end: JSON for a FILE ending in .json, "
                 "CSV for .csv")
      ->type_name("FILE")
      ->check([](const std::string& path) -> std::string {
        // CLI11 takes an empty string as acceptance and any other string as the error to show.
        return fieldtools::ReportFormatFor(path) ? ""
                                                 : "the report's name must end in .json or .csv";
      });
  app.add_option("--availability", options.availabilityPath,
                 "each stream's gaps, overlaps and day coverage, written at the batch's end: "
                 "JSON, CSV or an SVG picture, by FILE's extension")
      ->type_name("FILE")
      ->check([](const std::string& path) -> std::string {
        return fieldtools::AvailabilityFormatFor(path) ? "" : fieldtools::kAvailabilityNameRule;
      });
  app.add_option("--metrics", options.metricsPath,
                 "quality metrics of each stream and UTC day, by MUSTANG's names, written at the "
                 "batch's end: JSON or CSV, by FILE's extension")
      ->type_name("FILE")
      ->check([](const std::string& path) -> std::string {
        return fieldtools::MetricsFormatFor(path) ? "" : fieldtools::kMetricsNameRule;
      });
}

std::optional<ExitStatus> CheckFieldToolsPlaces(const FieldToolsConfig& options,
                                                const std::string& pictures,
                                                ConsoleOutput& output) {
  const struct {
    // Refers to the strings inside `options`, which outlive this array.
    const std::string& path;
    const char* text;
  } files[] = {{options.reportPath, "Report cannot be written: "},
               {options.availabilityPath, "Availability cannot be written: "},
               {options.metricsPath, "Metrics cannot be written: "}};
  for (const auto& file : files) {
    // An empty path means the option was not given, so there is nothing to probe.
    if (file.path.empty()) continue;
    if (const std::string reason = WholeFileRefusal(file.path); !reason.empty()) {
      output.Message(file.path, file.text + reason);
      return kExitUsage;
    }
  }
  if (options.choice.plot) {
    // A folder of pictures of its own (the SDS layout's) is made here, as the first picture
    // would make it.
    std::string reason;
    if (platform::QueryPathKind(pictures.c_str()) != platform::PathKind::Folder &&
        !platform::CreateFolder(pictures.c_str())) {
      reason = platform::LastErrorText();
    } else {
      // The pictures' real names depend on the recordings, which are not read yet, so a temporary
      // name stands in for them.
      char name[64];
      platform::FormTemporaryFileName(name, sizeof name, "plot");
      reason = ProbeWrite(pictures + platform::kPathSeparator + std::string(name));
    }
    if (!reason.empty()) {
      output.Message(pictures, "Quick look cannot be written: " + reason);
      return kExitUsage;
    }
  }
  return std::nullopt;
}

}  // namespace sismova::cli
