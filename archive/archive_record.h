// The header fields by which a day file orders, compares and stamps its records.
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
// The same from what the archive's reader found in any day file's record: the start rounded to
// the tick. False when its rate is below one sample per second.
bool SpanOf(const mseed::RecordFacts& facts, RecordSpan& span);

// Day files are read, copied and checked this many records at a time, and added records go to
// the temporary file in stretches of this many.
inline constexpr std::size_t kStretchRecords = 64;

// Stamps a record's location code; with its start time (StampRecordStart), the fields in which a
// record of the archive differs from the same record of a day-of-year output.
void StampLocation(std::uint8_t* record, const std::string& location);

// The largest of the six digits of a sequence number; the next after it is 000001.
inline constexpr std::size_t kLargestSequenceNumber = 999'999;

// Stamps the six digits of a record's sequence number (1 to kLargestSequenceNumber).
void StampSequenceNumber(std::uint8_t* record, std::size_t number);

}  // namespace sismova::archive
