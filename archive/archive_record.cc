#include "archive/archive_record.h"

#include "conversion/mseed_format.h"
#include "conversion/utc_time.h"
#include "fieldtools/mseed_decoder.h"

namespace sismova::archive {

using namespace mseed;

bool ReadRecordSpan(const std::uint8_t* record, RecordSpan& span) {
  // Only our own kind of record: little-endian 4096-byte Steim-1 with blockette 1000 first.
  if (record[kQuality] != 'D' || Load16(record + kFirstBlockette) != kBlocketteType ||
      Load16(record + kBlocketteType) != kBlockette1000 || record[kEncoding] != kSteim1 ||
      record[kRecordLength] != kRecordLengthExponent) {
    return false;
  }
  span.count = Load16(record + kSampleCount);
  if (span.count > static_cast<std::int64_t>(fieldtools::kMaxRecordSamples)) return false;
  // Rates below one sample per second (periods) are not a day file of ours.
  const double rate = fieldtools::SampleRate(LoadSigned16(record + kRateFactor),
                                             LoadSigned16(record + kRateMultiplier));
  if (!(rate >= 1)) return false;
  span.start = TicksOf(Load16(record + kYear), Load16(record + kDay), record[kHour],
                       record[kMinute], record[kSecond], Load16(record + kTicks));
  span.rate = rate == static_cast<std::int32_t>(rate) ? static_cast<std::int32_t>(rate) : 0;
  const double length = span.count > 0 ? (span.count - 1) * kTicksPerSecond / rate : 0;
  span.end = span.start + static_cast<Ticks>(length);
  return true;
}

void StampLocation(std::uint8_t* record, const std::string& location) {
  for (std::size_t i = 0; i < kLocationCodeLength; ++i) {
    record[kLocation + i] = i < location.size() ? static_cast<std::uint8_t>(location[i]) : ' ';
  }
}

void StampSequenceNumber(std::uint8_t* record, std::size_t number) {
  number %= 1'000'000;
  for (std::size_t digit = kSequenceNumberLength; digit-- > 0; number /= 10) {
    record[kSequenceNumber + digit] = static_cast<std::uint8_t>('0' + number % 10);
  }
}

}  // namespace sismova::archive
