/*
 * Pairs each path with the start time from its header, sorts the pairs and moves the paths back
 * into the caller's list.
 */
#include "archive/batch_order.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "archive/day_split.h"
#include "conversion/recorder_file.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

constexpr Ticks kUnreadable = std::numeric_limits<Ticks>::max();

Ticks HeaderStart(const std::string& path, ConversionWorkspace& workspace) {
  platform::InputFile file;
  // Order matters: CheckMagic looks at the workspace, which must hold this file's header by then.
  if (!file.Open(path.c_str()) || file.Length() < kMinRecorderFileSize ||
      !file.ReadAll(workspace.pInputBuffer.get(), kRecorderHeaderSize) || !CheckMagic(workspace)) {
    return kUnreadable;
  }
  ParseHeader(workspace, false, {});
  return TicksOf(workspace.wYear, workspace.wDayOfYear, workspace.bHour, workspace.bStartMinute,
                 workspace.bStartSecond);
}

}  // namespace

void SortByStartTime(SourceFileList& files, ConversionWorkspace& workspace) {
  std::vector<std::pair<Ticks, std::string>> keyed;
  keyed.reserve(files.size());
  // The string is moved only when the pair is built, after HeaderStart has returned, so the path
  // is still whole while its file is read.
  for (std::string& path : files) keyed.emplace_back(HeaderStart(path, workspace), std::move(path));
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < files.size(); ++i) files[i] = std::move(keyed[i].second);
}

}  // namespace sismova::archive
