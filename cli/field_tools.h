// The field tools during a run of sismova-convert: the inspector of outputs and the report.
#pragma once

#include <string>

#include "cli/console_output.h"
#include "cli/field_tools_options.h"
#include "fieldtools/batch_report.h"
#include "fieldtools/field_inspector.h"

namespace sismova::cli {

// The field tools during one run of a batch: the inspector the conversions hand their outputs to,
// and the account the report is written from, which follows the batch's events.
class FieldToolsRun {
 public:
  explicit FieldToolsRun(const FieldToolsOptions& options)
      : options_(options),
        inspector_(
            options.choice,
            options.reportPath.empty() && options.availabilityPath.empty() ? nullptr : &account_,
            options.availabilityPath.empty() ? nullptr : &facts_) {}

  // The inspector for the conversions; null when no field tool was asked for.
  OutputInspector* Inspector();
  // The account, as an observer of the batch and for the archive's own inspection.
  fieldtools::BatchAccount& Account() { return account_; }
  // The streams of the files the archive layout takes, when --availability asks for them.
  fieldtools::AvailabilityFacts* Facts() {
    return options_.availabilityPath.empty() ? nullptr : &facts_;
  }

  // Writes the report and the availability, when asked for; false when one cannot be written
  // (said on `output`'s stderr). The availability covers the files the account holds converted;
  // its lines for the streams with gaps or overlaps go to stderr first.
  bool Finish(ConsoleOutput& output);

 private:
  FieldToolsOptions options_;
  fieldtools::BatchAccount account_;
  fieldtools::AvailabilityFacts facts_;
  fieldtools::FieldToolsInspector inspector_;
};

}  // namespace sismova::cli
