/*
 * Turns search and batch events into calls on ConsoleOutput. Apart from the stop callback, the
 * state kept here serves to notice outputs written twice: the file list and a map from output stem
 * to its latest writer, both reset by BatchBegun and consulted as files finish.
 */
#include "cli/console_view.h"

#include "batch/start_fields.h"
#include "conversion/message_texts.h"

namespace sismova::cli {

void ConsoleView::FileFound(std::size_t found) {
  output_.SearchProgress(found);
}

void ConsoleView::FolderNotListed(const std::string& folder, const std::string& reason) {
  output_.FolderNotListed(folder, reason);
}

bool ConsoleView::StopRequested() {
  // Once asked, the search ends at once: asked no more.
  return searchStop_ && searchStop_();
}

void ConsoleView::BatchBegun(const SourceFileList& files) {
  // Only the address is kept, so the list has to outlive the batch's last FileFinished.
  files_ = &files;
  writers_.Clear();
  const auto nFiles = static_cast<std::int32_t>(files.size());
  output_.Line(FilesFoundText(nFiles));
  if (nFiles > 0) output_.BatchBegun(nFiles);
}

void ConsoleView::FileStarted(std::size_t, const std::string& path) {
  output_.FileStarted(path);
}

void ConsoleView::FilesDone(std::int32_t done) {
  output_.FilesDone(done);
}

void ConsoleView::FileFinished(const FinishedFile& file) {
  output_.FileReport(file.path, file.messages);
  if (file.outcome != FileOutcome::kConverted || file.outputStem.empty()) return;
  // Looked up before it is set, or a file would find itself. If files 0 and 4 share a stem, 4 is
  // shown as replacing 0's outputs; a later file 7 then replaces 4's.
  const std::uint32_t* writer = writers_.Find(file.outputStem);
  if (writer) output_.OutputsReplaced(file.path, (*files_)[*writer]);
  writers_.Set(file.outputStem, static_cast<std::uint32_t>(file.index));
}

void ConsoleView::Shown(const Message& message) {
  output_.Message(std::string(message.subject), std::string(message.text),
                  std::string(message.detail));
}

void ConsoleView::StoppedBefore(std::size_t, const std::string& path) {
  output_.CurrentFile(path);
}

void ConsoleView::BatchEnded(const BatchSummary& summary) {
  output_.Line(FilesConvertedText(summary.converted, summary.files));
  if (!summary.stopped) output_.CurrentFile(kConversionCompletedText);
}

}  // namespace sismova::cli
