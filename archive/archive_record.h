// What a day file orders and compares its records by: each record's span in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/day_merge.h"
#include "mseed/record_reader.h"

namespace sismova::archive {

// The header fields by which a record is ordered and compared, read from the header of a whole
// record of this converter's (any format it writes). False when it is not one: a data record with
// blockette 1000, a readable encoding and a sample rate of at least one per second.
bool ReadRecordSpan(const std::uint8_t* record, RecordSpan& span);
// The span of a record of `count` samples at `rate` (>= 1) from `start`.
RecordSpan SpanOfRecord(Ticks start, std::int64_t count, std::int32_t rate);
// The same from what the archive's reader found in any day file's record: the start rounded to
// the tick. False when its rate is below one sample per second.
bool SpanOf(const mseed::RecordFacts& facts, RecordSpan& span);

// Day files are read, copied and checked this many records at a time, and added records go to
// the temporary file in stretches of this many.
inline constexpr std::size_t kStretchRecords = 64;

// The largest of the six digits of a sequence number; the next after it is 000001.
inline constexpr std::size_t kLargestSequenceNumber = 999'999;

}  // namespace sismova::archive
