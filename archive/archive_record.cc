#include "archive/archive_record.h"

#include "mseed/record_header.h"
#include "mseed/utc_time.h"

namespace sismova::archive {

using namespace mseed;

bool SpanOf(const mseed::RecordFacts& facts, RecordSpan& span) {
  if (!(facts.rate >= 1)) return false;
  // Microseconds to the nearest tick, halves up, also before 1970.
  const std::int64_t shifted = facts.startMicroseconds + 50;
  span.start = shifted >= 0 ? shifted / 100 : -((-shifted + 99) / 100);
  span.count = facts.sampleCount;
  span.rate = facts.rate == static_cast<std::int32_t>(facts.rate)
                  ? static_cast<std::int32_t>(facts.rate)
                  : 0;
  const double length = span.count > 0 ? (span.count - 1) * kTicksPerSecond / facts.rate : 0;
  span.end = span.start + static_cast<Ticks>(length);
  return true;
}

bool ReadRecordSpan(const std::uint8_t* record, RecordSpan& span) {
  // A record of ours: its blockette chain ends within its header, so no byte past it is read.
  mseed::RecordFacts facts;
  return mseed::ReadRecordFacts(record, kMaxRecordLength, facts).empty() && SpanOf(facts, span);
}

void StampLocation(std::uint8_t* record, const std::string& location) {
  for (std::size_t i = 0; i < kLocation.size; ++i) {
    record[kLocation.offset + i] =
        i < location.size() ? static_cast<std::uint8_t>(location[i]) : ' ';
  }
}

void StampSequenceNumber(std::uint8_t* record, std::size_t number) {
  number %= 1'000'000;
  for (std::size_t digit = kSequenceNumber.size; digit-- > 0; number /= 10) {
    record[kSequenceNumber.offset + digit] = static_cast<std::uint8_t>('0' + number % 10);
  }
}

}  // namespace sismova::archive
