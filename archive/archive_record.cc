#include "archive/archive_record.h"

#include "mseed/utc_time.h"

namespace sismova::archive {

namespace {

// The time from a record's first sample to its last, cut to the tick.
Ticks Length(std::int64_t count, double rate) {
  return count > 0 ? static_cast<Ticks>((count - 1) * kTicksPerSecond / rate) : 0;
}

}  // namespace

RecordSpan SpanOfRecord(Ticks start, std::int64_t count, std::int32_t rate) {
  return {start, start + Length(count, rate), rate, count};
}

bool SpanOf(const mseed::RecordFacts& facts, RecordSpan& span) {
  if (!(facts.rate >= 1)) return false;
  // Microseconds to the nearest tick, halves up, also before 1970.
  const std::int64_t shifted = facts.startMicroseconds + 50;
  span.start = shifted >= 0 ? shifted / 100 : -((-shifted + 99) / 100);
  span.count = facts.sampleCount;
  span.rate = facts.rate == static_cast<std::int32_t>(facts.rate)
                  ? static_cast<std::int32_t>(facts.rate)
                  : 0;
  span.end = span.start + Length(span.count, facts.rate);
  return true;
}

bool ReadRecordSpan(const std::uint8_t* record, RecordSpan& span) {
  // A record of ours: its blockette chain ends within its header, so no byte past it is read.
  mseed::RecordFacts facts;
  return mseed::ReadRecordFacts(record, kMaxRecordLength, facts).empty() && SpanOf(facts, span);
}

}  // namespace sismova::archive
