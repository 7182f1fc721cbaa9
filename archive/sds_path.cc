#include "archive/sds_path.h"

#include <cstdio>

#include "platform/file_system.h"

namespace sismova::archive {

std::string StationFolder(const std::string& archive, const ChannelCodes& codes, int year) {
  const char separator = platform::kPathSeparator;
  return archive + separator + std::to_string(year) + separator + codes.network + separator +
         codes.station;
}

std::string DayFileFolder(const std::string& archive, const ChannelCodes& codes, int year) {
  return StationFolder(archive, codes, year) + platform::kPathSeparator + codes.channel + ".D";
}

std::string DayFilePath(const std::string& archive, const ChannelCodes& codes, YearDay day) {
  char yearAndDay[24];
  std::snprintf(yearAndDay, sizeof yearAndDay, "%d.%03d", day.year, day.dayOfYear);
  return DayFileFolder(archive, codes, day.year) + platform::kPathSeparator + codes.network + '.' +
         codes.station + '.' + codes.location + '.' + codes.channel + ".D." + yearAndDay;
}

bool CreateFoldersBelow(const std::string& archive, const std::string& folder) {
  for (std::size_t at = folder.find(platform::kPathSeparator, archive.size() + 1);;
       at = folder.find(platform::kPathSeparator, at + 1)) {
    // The first level that cannot be made holds the system's reason: going on would replace it
    // with that of the next level, which is then missing.
    if (!platform::CreateFolder(folder.substr(0, at).c_str())) return false;
    if (at == std::string::npos) break;
  }
  return platform::QueryPathKind(folder.c_str()) == platform::PathKind::Folder;
}

}  // namespace sismova::archive
