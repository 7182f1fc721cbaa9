#include "batch/batch_order.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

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
  // Only the start and the place are kept per file: the paths stay in the list.
  std::vector<std::pair<std::int64_t, std::size_t>> keyed;
  keyed.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    keyed.emplace_back(HeaderStart(files[i], workspace), i);
  std::sort(keyed.begin(), keyed.end(), [&files](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second != b.second && files[a.second] < files[b.second];
  });
  std::vector<std::size_t> order;
  order.reserve(keyed.size());
  for (const auto& key : keyed) order.push_back(key.second);
  files.Reorder(order);
}

}  // namespace sismova
