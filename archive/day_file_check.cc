/*
 * Reads the day file into memory, splits it into records and walks them once beside the sorted
 * expected records, pairing the two by start time. Each record must have a usable rate and start
 * after the one ahead ends. Only the paired ones are decoded and compared in number, label and
 * samples, and the first failure ends the check.
 */
#include "archive/day_file_check.h"

#include <algorithm>

#include "archive/archive_record.h"
#include "archive/sample_digest.h"
#include "conversion/workspace.h"
#include "fieldtools/mseed_decoder.h"
#include "mseed/record_reader.h"
#include "mseed/utc_time.h"
#include "platform/file_system.h"

namespace sismova::archive {

std::string CheckDayFile(const std::string& path, const ChannelCodes& codes,
                         std::vector<ExpectedRecord>& expected,
                         std::vector<std::int32_t>& decodedSamples, std::size_t largestSequence) {
  platform::InputFile file;
  if (!file.Open(path.c_str())) {
    return "cannot read it back: " + platform::LastErrorText();
  }
  const std::uint64_t length = file.Length();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (length > 0 && !file.ReadAt(0, bytes.data(), bytes.size())) {
    return "cannot read it back: " + platform::LastErrorText();
  }
  std::vector<mseed::RecordFacts> records;
  const std::string unreadable = mseed::ReadRecordsOf(bytes.data(), bytes.size(), records);
  if (!unreadable.empty()) return unreadable;

  // Added records meet the file in time order; no two of them start at one time.
  std::sort(expected.begin(), expected.end(),
            [](const ExpectedRecord& a, const ExpectedRecord& b) { return a.start < b.start; });
  auto timeOf = [](Ticks ticks) { return FormatIsoTime(ticks); };
  std::size_t next = 0;  // the next expected record
  Ticks previousEnd = 0;
  std::size_t at = 0;
  // `at` is the byte offset of record i. The loop header moves it on, so the `continue` below
  // advances it too.
  for (std::size_t i = 0; i < records.size(); at += records[i++].length) {
    const std::uint8_t* record = bytes.data() + at;
    const mseed::RecordFacts& facts = records[i];
    const std::string number = "record " + std::to_string(i + 1);
    RecordSpan span;
    if (!SpanOf(facts, span)) return number + " has a sample rate below one sample per second";
    // A span ends at its last sample's time, so an equal start would put two samples at one time.
    if (i > 0 && span.start <= previousEnd) {
      return number + " starts at " + timeOf(span.start) + ", before the record ahead of it ends";
    }
    previousEnd = span.end;
    // Starts only grow from here, so an expected record earlier than this one can no longer turn
    // up.
    if (next < expected.size() && expected[next].start < span.start) {
      return "no record starts at " + timeOf(expected[next].start) +
             ", the time of samples written to it";
    }
    if (next == expected.size() || expected[next].start != span.start) continue;
    const ExpectedRecord& wanted = expected[next++];
    // The formats this converter writes are decoded by the field tools' reader, the independent
    // check of what it writes; any other by the archive's reader of day files.
    fieldtools::DecodedHeader header;
    std::string fault;
    if (const std::optional<RecordFormat> written = facts.WritableFormat()) {
      decodedSamples.resize(fieldtools::kMaxRecordSamples);
      fault = fieldtools::DecodeRecord(record, *written, header, decodedSamples.data());
    } else {
      fault = mseed::DecodeRecordSamples(record, facts, decodedSamples);
    }
    if (!fault.empty()) return number + ": " + fault;
    int sequence = 0;
    for (int k = 0; k < 6; ++k) sequence = sequence * 10 + (record[k] >= '0' ? record[k] - '0' : 0);
    // `next` already counts this record: after a largest number of 4 the first added one must be
    // (4 + 1 - 1) % 999999 + 1 = 5, and after 999999 it must be 1.
    if (sequence != static_cast<int>((largestSequence + next - 1) % kLargestSequenceNumber + 1)) {
      return number + " is numbered " + std::to_string(sequence);
    }
    if (facts.network != codes.network || facts.station != codes.station ||
        facts.location != codes.location || facts.channel != codes.channel) {
      return number + " is labelled " + facts.network + '.' + facts.station + '.' + facts.location +
             '.' + facts.channel;
    }
    // The count is compared before the digest because the buffer can be longer than the record;
    // the digest covers only the first `count` values.
    if (span.rate != wanted.rate || span.count != wanted.count ||
        SampleDigest({decodedSamples.data(), static_cast<std::size_t>(span.count)}) !=
            wanted.digest) {
      return number + " (from " + timeOf(span.start) +
             ") does not hold the recorder file's samples of that time";
    }
  }
  // The loop notices a missing record only when a later one comes; those due after the last record
  // are caught here.
  if (next < expected.size()) {
    return "no record starts at " + timeOf(expected[next].start) +
           ", the time of samples written to it";
  }
  return std::string();
}

}  // namespace sismova::archive
