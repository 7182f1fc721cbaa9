// The check of a day file as written, before it replaces the one in the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/day_merge.h"
#include "archive/sds_path.h"

namespace sismova::archive {

// What a record added to a day file must hold, for the check of the day file as written.
struct ExpectedRecord {
  Ticks start = 0;  // its first sample's time
  std::int32_t rate = 0;
  std::int64_t count = 0;
  std::uint64_t digest = 0;  // SampleDigest of the recorder file's samples it takes
};

// Reads the day file at `path` back and checks it: every record readable, in time
// order without overlap, and each record of `expected` (sorted here by start) found at its time,
// numbered on in time order after `largestSequence` (the largest number of the day file's own
// records, 999999 followed by 1), labelled with `codes`, and holding the samples it was made from.
// `decodedSamples` is a buffer for one record's samples. Empty when the file holds; else what does
// not, e.g. "record 3 is numbered 5".
std::string CheckDayFile(const std::string& path, const ChannelCodes& codes,
                         std::vector<ExpectedRecord>& expected,
                         std::vector<std::int32_t>& decodedSamples,
                         std::size_t largestSequence = 0);

}  // namespace sismova::archive
