#include "archive/day_file_check.h"

#include <algorithm>

#include "archive/archive_record.h"
#include "archive/sample_digest.h"
#include "conversion/utc_time.h"
#include "conversion/workspace.h"
#include "fieldtools/mseed_decoder.h"
#include "platform/file_system.h"

namespace sismova::archive {

std::string CheckDayFile(const std::string& path, const ChannelCodes& codes,
                         std::vector<ExpectedRecord>& expected,
                         std::vector<std::int32_t>& decodedSamples) {
  platform::InputFile file;
  if (!file.Open(path.c_str())) {
    return "cannot read it back: " + platform::LastErrorText();
  }
  const std::uint64_t length = file.Length();
  if (length % kRecordSize != 0) return "not a whole number of 4096-byte records";
  const std::size_t records = length / kRecordSize;

  // Added records meet the file in time order; no two of them start at one time.
  std::sort(expected.begin(), expected.end(),
            [](const ExpectedRecord& a, const ExpectedRecord& b) { return a.start < b.start; });
  auto timeOf = [](Ticks ticks) { return FormatIsoTime(ticks); };
  std::vector<std::uint8_t> stretch;
  decodedSamples.resize(fieldtools::kMaxRecordSamples);
  std::size_t next = 0;  // the next expected record
  Ticks previousEnd = 0;
  for (std::size_t first = 0; first < records; first += kStretchRecords) {
    const std::size_t count = std::min(kStretchRecords, records - first);
    stretch.resize(count * kRecordSize);
    if (!file.ReadAt(first * kRecordSize, stretch.data(), stretch.size())) {
      return "cannot read it back: " + platform::LastErrorText();
    }
    for (std::size_t i = first; i < first + count; ++i) {
      const std::uint8_t* record = stretch.data() + (i - first) * kRecordSize;
      const std::string number = "record " + std::to_string(i + 1);
      RecordSpan span;
      if (!ReadRecordSpan(record, span)) return number + " is not a 4096-byte Steim-1 record";
      if (i > 0 && span.start <= previousEnd) {
        return number + " starts at " + timeOf(span.start) + ", before the record ahead of it ends";
      }
      previousEnd = span.end;
      if (next < expected.size() && expected[next].start < span.start) {
        return "no record starts at " + timeOf(expected[next].start) +
               ", the time of samples written to it";
      }
      if (next == expected.size() || expected[next].start != span.start) continue;
      const ExpectedRecord& wanted = expected[next++];
      fieldtools::DecodedHeader header;
      const std::string fault = fieldtools::DecodeRecord(record, header, decodedSamples.data());
      if (!fault.empty()) return number + ": " + fault;
      if (header.sequenceNumber != static_cast<std::int32_t>((i + 1) % 1'000'000)) {
        return number + " is numbered " + std::to_string(header.sequenceNumber);
      }
      if (header.network != codes.network || header.station != codes.station ||
          header.location != codes.location || header.channel != codes.channel) {
        return number + " is labelled " + header.network + '.' + header.station + '.' +
               header.location + '.' + header.channel;
      }
      if (span.rate != wanted.rate || span.count != wanted.count ||
          SampleDigest({decodedSamples.data(), static_cast<std::size_t>(span.count)}) !=
              wanted.digest) {
        return number + " (from " + timeOf(span.start) +
               ") does not hold the recorder file's samples of that time";
      }
    }
  }
  if (next < expected.size()) {
    return "no record starts at " + timeOf(expected[next].start) +
           ", the time of samples written to it";
  }
  return std::string();
}

}  // namespace sismova::archive
