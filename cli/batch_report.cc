/*
 * Passes search and conversion events to the console, and keeps what the exit status needs in two
 * flags that, once set, stay set.
 */
#include "cli/batch_report.h"

#include "cli/options.h"
#include "cli/stop_request.h"

namespace sismova::cli {

void BatchReport::FileFound(std::size_t nFound) {
  output_.SearchProgress(nFound);
}

void BatchReport::FolderNotListed(const std::string& folder, const std::string& reason) {
  bFolderNotListed_ = true;
  output_.FolderNotListed(folder, reason);
}

bool BatchReport::StopRequested() {
  if (cli::StopRequested()) bSearchStopped_ = true;
  return bSearchStopped_;
}

void BatchReport::FileConverted(const std::string& path, const std::string& outputStem) {
  if (outputStem.empty()) return;
  // A known stem keeps its entry here: if A, B and C share one, B is reported as replacing A, then
  // C as replacing B.
  auto [writer, bFirst] = writers_.try_emplace(outputStem, path);
  if (bFirst) return;
  output_.OutputsReplaced(path, writer->second);
  writer->second = path;
}

int BatchReport::ExitStatus(const BatchSummary& summary) const {
  // Comes first, so abandonment outranks an incomplete batch.
  if (abandon_ && abandon_->load()) return kExitInterrupted;
  if (summary.nConvertedFiles != summary.nFiles || bFolderNotListed_ || bSearchStopped_) {
    return kExitNotAllConverted;
  }
  return kExitAllConverted;
}

}  // namespace sismova::cli
