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
        inspector_(options.choice, options.strReportPath.empty() ? nullptr : &account_) {}

  // The inspector for the conversions; null when no field tool was asked for.
  OutputInspector* Inspector();

  // What the batch's hosts tell the report (nothing is kept without --report).
  void FilesFound(const std::vector<std::string>& paths) { account_.SetFiles(paths); }
  void FileShown(std::size_t index, const Message& message) { account_.Shown(index, message); }
  std::size_t IndexOf(const std::string& path) { return account_.IndexOf(path); }
  std::size_t FileCount() { return account_.FileCount(); }
  fieldtools::BatchAccount& Account() { return account_; }

  // Writes the report, when asked for, and returns the run's exit status: `status`, or
  // kExitNotAllConverted when the report cannot be written (said on `output`'s stderr).
  int Finish(int status, ConsoleOutput& output);

 private:
  FieldToolsOptions options_;
  fieldtools::BatchAccount account_;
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
