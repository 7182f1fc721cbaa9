// The field tools during a run of sismova-convert: the inspector of outputs, the report, the
// availability and the quality metrics.
#pragma once

#include <optional>
#include <string>

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/field_tools_options.h"
#include "fieldtools/batch_report.h"
#include "fieldtools/day_tally.h"
#include "fieldtools/field_inspector.h"

namespace sismova::cli {

// The field tools during one run of a batch: the inspector the conversions hand their outputs to,
// and the account the report is written from, which follows the batch's events.
class FieldToolsRun {
 public:
  // `location`: the location code the run writes its streams with. `archive`: the SDS archive the
  // run fills, whose day files the availability and the metrics then describe; empty for the
  // day-of-year layout, where they describe the recorder files converted.
  explicit FieldToolsRun(const FieldToolsConfig& options, const std::string& location = {},
                         std::string archive = {})
      : options_(options),
        archive_(std::move(archive)),
        tally_(location),
        inspector_(options.choice,
                   TakesStreams(options) || !options.reportPath.empty() ? &account_ : nullptr,
                   TakesStreams(options) ? &facts_ : nullptr) {}

  // The inspector for the conversions; null when no field tool was asked for.
  OutputInspector* Inspector();
  // The account, as an observer of the batch and for the archive's own inspection.
  fieldtools::BatchAccount& Account() { return account_; }
  // The streams of the files the archive layout takes, when --availability or --metrics asks
  // for them.
  fieldtools::AvailabilityFacts* Facts() { return TakesStreams(options_) ? &facts_ : nullptr; }
  // What sees the conversions' samples: the metrics' counts, when --metrics asks for them of the
  // files converted (an archive's day files are read instead).
  SampleObserver* Samples() {
    return options_.metricsPath.empty() || !archive_.empty() ? nullptr : &tally_;
  }

  // Writes the report, the availability and the metrics, when asked for; false when one cannot
  // be written (said on `output`'s stderr). The availability and the metrics cover the files the
  // account holds converted; the availability's lines for the streams with gaps or overlaps go to
  // stderr first, then the metrics' for dead or clipped channels. The metrics take the days
  // counted while converting, and read the files of the others again, a station's day at a time.
  // With an archive, they describe instead what its day files hold after the run on each stream
  // and day the run's files reached (converted or refused), read as sismova-quality reads them,
  // and the metrics say what the run changed on each (run_added_stretches, run_trimmed_samples,
  // run_refused_files).
  bool Finish(ConsoleOutput& output);

 private:
  // The availability and metrics of the archive; false when one cannot be written.
  bool FinishArchive(ConsoleOutput& output);

  static bool TakesStreams(const FieldToolsConfig& options) {
    return !options.availabilityPath.empty() || !options.metricsPath.empty();
  }

  FieldToolsConfig options_;
  std::string archive_;
  fieldtools::BatchAccount account_;
  fieldtools::DayTally tally_;  // the metrics' counts, as the conversions go
  fieldtools::AvailabilityFacts facts_;
  fieldtools::FieldToolsInspector inspector_;
};

}  // namespace sismova::cli
