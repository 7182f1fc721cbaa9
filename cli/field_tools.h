// The field tools during a run of sismova-convert: the inspector of outputs and the report.
#pragma once

#include <string>

#include "cli/console_output.h"
#include "cli/console_window.h"
#include "cli/field_tools_options.h"
#include "cli/options.h"
#include "fieldtools/batch_report.h"
#include "fieldtools/field_inspector.h"

namespace sismova::cli {

// The field tools during one run of a batch: the inspector the conversions hand their outputs to,
// and the account the report is written from.
class FieldToolsRun {
 public:
  explicit FieldToolsRun(const FieldToolsOptions& options)
      : options_(options),
        inspector_(options.choice,
                   options.strReportPath.empty() && options.strAvailabilityPath.empty() ? nullptr
                                                                                        : &account_,
                   options.strAvailabilityPath.empty() ? nullptr : &facts_) {}

  // The inspector for the conversions; null when no field tool was asked for.
  OutputInspector* Inspector();

  // What the batch's hosts tell the report (nothing is kept without --report).
  void FilesFound(const std::vector<std::string>& paths) { account_.SetFiles(paths); }
  void FileShown(std::size_t index, const Message& message) { account_.Shown(index, message); }
  std::size_t IndexOf(const std::string& path) { return account_.IndexOf(path); }
  std::size_t FileCount() { return account_.FileCount(); }
  fieldtools::BatchAccount& Account() { return account_; }
  // The streams of a file the archive layout took, when --availability asks for them: the
  // workspace holds it loaded, `location` is the one written.
  void Archived(const std::string& path, const ConversionWorkspace& workspace,
                const std::string& location);

  // Writes the report and the availability, when asked for, and returns the run's exit status:
  // `status`, or kExitNotAllConverted when one cannot be written (said on `output`'s stderr).
  // The availability covers the files the account holds converted; its lines for the streams
  // with gaps or overlaps go to stderr first.
  int Finish(int status, ConsoleOutput& output);

 private:
  FieldToolsOptions options_;
  fieldtools::BatchAccount account_;
  fieldtools::AvailabilityFacts facts_;
  fieldtools::FieldToolsInspector inspector_;
};

// The console window of a one-by-one batch, telling `run` which file each message concerns.
class FieldToolsWindow : public ConsoleWindow {
 public:
  FieldToolsWindow(const ConvertOptions& options, ConsoleOutput& output, FieldToolsRun& run)
      : ConsoleWindow(options, output), run_(run) {}

  void Show(const Message& message) override;
  void SetLabelText(int nControlId, const std::string& text) override;

 private:
  FieldToolsRun& run_;
  std::size_t current_ = static_cast<std::size_t>(-1);  // index of the file converting
};

}  // namespace sismova::cli
