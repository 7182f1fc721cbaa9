// The converter's window as the command line stands in for it: the fields hold the command line's
// values, labels and message boxes go to the console, and the posted step and the step timer are
// flags that a runner's loop takes in turn.
#pragma once

#include <map>
#include <string>

#include "batch/batch_driver.h"
#include "cli/console_output.h"
#include "cli/options.h"

namespace sismova::cli {

class ConsoleWindow : public BatchWindow {
 public:
  ConsoleWindow(const ConvertOptions& options, ConsoleOutput& output);

  void Show(const Message& message) override;
  std::string GetControlText(int nControlId) override;
  void SetLabelText(int nControlId, const std::string& text) override;
  void EnableButton(int, bool) override {}
  void SetProgressRange(std::int32_t nLower, std::int32_t nUpper) override;
  void SetProgressPosition(std::int32_t nPosition) override;
  void PostConvertNext() override { ++nPostedSteps_; }
  void StartStepTimer() override { bTimerStarted_ = true; }
  void StopStepTimer() override { bTimerStarted_ = false; }

  // Label 1006 while a batch runs: the file being converted, or the one a stop ended before.
  const std::string& CurrentFile() const { return currentFile_; }
  // Takes one posted WM_CONVERT_NEXT; false when none is waiting.
  bool TakePostedStep();
  // Takes the step timer's tick; false when the timer is not started. The command line has no
  // window to keep responsive, so the tick comes at once.
  bool TakeTimerTick();

 private:
  std::map<int, std::string> fields_;
  ConsoleOutput& output_;
  std::int32_t nProgressLower_ = 0;
  std::string currentFile_;  // label 1006 while a batch runs: the subject of a message without one
  int nPostedSteps_ = 0;
  bool bTimerStarted_ = false;
};

}  // namespace sismova::cli
