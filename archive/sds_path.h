// Where a day file lives in an archive laid out as SeisComP's SDS:
// ARCHIVE/YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY, the day of year in three digits.
#pragma once

#include <string>

#include "archive/day_split.h"

namespace sismova::archive {

// The codes of one channel's data, without padding; the location may be empty.
struct ChannelCodes {
  std::string network;
  std::string station;
  std::string location;
  std::string channel;  // with its component letter, e.g. HHZ
};

// ARCHIVE/YEAR/NET/STA, joined with the platform's separator.
std::string StationFolder(const std::string& archive, const ChannelCodes& codes, int year);

// ARCHIVE/YEAR/NET/STA/CHAN.D, joined with the platform's separator.
std::string DayFileFolder(const std::string& archive, const ChannelCodes& codes, int year);

// The day file of `day` in that folder: NET.STA.LOC.CHAN.D.YEAR.DAY.
std::string DayFilePath(const std::string& archive, const ChannelCodes& codes, YearDay day);

// Creates the levels of `folder` below `archive` that are missing (`folder` must begin with
// `archive`). False when the folder is not there afterwards; platform::LastErrorText() then gives
// the system's reason for the first level that could not be made.
bool CreateFoldersBelow(const std::string& archive, const std::string& folder);

}  // namespace sismova::archive
