#include "batch/batch_order.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "conversion/recorder_file.h"
#include "conversion/recording.h"

namespace sismova {

namespace {

constexpr std::int64_t kUnreadable = std::numeric_limits<std::int64_t>::max();

std::int64_t HeaderStart(const std::string& path, ConversionWorkspace& workspace) {
  if (ReadRecorderHeader(workspace, path.c_str(), RecorderFileExtent::kHeader).fault !=
      RecorderFileFault::kNone) {
    return kUnreadable;
  }
  ParseHeader(workspace, false, {});
  // The start the recording will have once loaded, from the header alone.
  return HeaderStartTicks(workspace);
}

}  // namespace

void SortByStartTime(SourceFileList& files, ConversionWorkspace& workspace) {
  std::vector<std::pair<std::int64_t, std::string>> keyed;
  keyed.reserve(files.size());
  for (std::string& path : files) keyed.emplace_back(HeaderStart(path, workspace), std::move(path));
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < files.size(); ++i) files[i] = std::move(keyed[i].second);
}

}  // namespace sismova
