#include "cli/field_tools_options.h"

#include <CLI/CLI.hpp>

#include "fieldtools/availability_forms.h"
#include "fieldtools/batch_report.h"
#include "fieldtools/quality_metrics.h"

namespace sismova::cli {

void AddFieldToolsOptions(CLI::App& app, FieldToolsOptions& options) {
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

}  // namespace sismova::cli
