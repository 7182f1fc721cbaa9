#include "cli/console_window.h"

#include "batch/control_ids.h"

namespace sismova::cli {

ConsoleWindow::ConsoleWindow(const ConvertOptions& options, ConsoleOutput& output)
    : output_(output) {
  fields_[control::kSourceFolder] = options.strSource;
  fields_[control::kDestinationFolder] = options.strDestination;
  fields_[control::kNetworkCode] = options.strNetworkCode;
  fields_[control::kChannelId] = options.strChannelId;
  fields_[control::kStationCode] = options.strStationCode;
}

void ConsoleWindow::Show(const Message& message) {
  output_.Message(message.subject.empty() ? currentFile_ : std::string(message.subject),
                  std::string(message.text), std::string(message.detail));
}

std::string ConsoleWindow::GetControlText(int nControlId) {
  auto field = fields_.find(nControlId);
  return field == fields_.end() ? std::string() : field->second;
}

void ConsoleWindow::SetLabelText(int nControlId, const std::string& text) {
  if (nControlId == control::kFileLabel) {
    output_.CurrentFile(text);
    currentFile_ = text;
  } else {
    output_.Line(text);
    // A count label ends the batch, or comes before it: no file is current any more.
    currentFile_.clear();
  }
}

void ConsoleWindow::SetProgressRange(std::int32_t nLower, std::int32_t nUpper) {
  nProgressLower_ = nLower;
  output_.BatchBegun(nUpper - nLower + 1);
}

void ConsoleWindow::SetProgressPosition(std::int32_t nPosition) {
  // The batch sets the position of each file as its step finishes: position k is k + 1 files done.
  output_.FilesDone(nPosition - nProgressLower_ + 1);
}

bool ConsoleWindow::TakePostedStep() {
  if (nPostedSteps_ == 0) return false;
  --nPostedSteps_;
  return true;
}

bool ConsoleWindow::TakeTimerTick() {
  return bTimerStarted_;
}

}  // namespace sismova::cli
