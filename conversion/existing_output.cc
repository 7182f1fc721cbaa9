#include "conversion/existing_output.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "conversion/recorder_file.h"
#include "mseed/record_reader.h"
#include "mseed/utc_time.h"
#include "platform/file_system.h"

namespace sismova {

ExistingOutput CompareExistingOutput(const ConversionWorkspace& workspace, std::uint8_t component,
                                     const char* path, const char* newOutput, std::string& reason) {
  // A folder or another kind of file in the way is the rename's to report.
  if (platform::QueryPathKind(path) != platform::PathKind::File) return ExistingOutput::kNone;
  platform::InputFile file;
  if (!file.Open(path)) {
    reason = platform::LastErrorText();
    return ExistingOutput::kUnreadable;
  }
  const std::uint64_t length = file.Length();
  if (length == 0) {
    reason = "it is empty";
    return ExistingOutput::kUnreadable;
  }
  const std::int64_t start = ToTicks({workspace.wYear, workspace.wDayOfYear, workspace.bHour,
                                      workspace.bStartMinute, workspace.bStartSecond, 0});
  // The new output, when it can be read: a record of the old one equal to it byte for byte holds
  // the same samples at the same times, and needs no decoding (the common case: the same card
  // converted again).
  platform::InputFile written;
  const std::uint64_t writtenLength = newOutput && written.Open(newOutput) ? written.Length() : 0;
  std::uint8_t record[kMaxRecordLength];
  std::uint8_t writtenRecord[kMaxRecordLength];
  std::int32_t recording[mseed::kMaxReadSamples];
  // Obtained when a record must be decoded, which a byte-equal one never is.
  std::vector<std::int32_t> existing;
  mseed::RecordFacts facts;
  std::int64_t index = 0;  // of the new recording's sample the record should begin with
  bool different = false;
  std::uint64_t number = 1;
  for (std::uint64_t offset = 0; offset < length; offset += facts.length, ++number) {
    // A record's length is in its header: as much as the longest record is read, and the reader
    // takes its own.
    const std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(kMaxRecordLength, length - offset));
    if (!file.ReadAt(offset, record, available)) {
      reason = platform::LastErrorText();
      return ExistingOutput::kUnreadable;
    }
    std::string fault = mseed::ReadRecordFacts(record, available, facts);
    if (!fault.empty()) {
      reason = "record " + std::to_string(number) + ": " + fault;
      return ExistingOutput::kUnreadable;
    }
    const std::size_t count = static_cast<std::size_t>(facts.sampleCount);
    if (!different && offset + facts.length <= writtenLength &&
        written.ReadAt(offset, writtenRecord, facts.length) &&
        std::memcmp(record, writtenRecord, facts.length) == 0) {
      index += static_cast<std::int64_t>(count);
      continue;
    }
    if (count > mseed::kMaxReadSamples) {
      fault = "it counts " + std::to_string(count) + " samples, more than a record holds";
    } else {
      fault = mseed::DecodeRecordSamples(record, facts, existing);
    }
    if (!fault.empty()) {
      reason = "record " + std::to_string(number) + ": " + fault;
      return ExistingOutput::kUnreadable;
    }
    // Every record is read, also past a difference: one with more samples than the new recording
    // is told as such.
    const std::int64_t end = index + static_cast<std::int64_t>(count);
    if (different || end > workspace.nSampleCount) {
      index = end;
      continue;
    }
    const std::int64_t time = start + SampleOffsetTicks(index, workspace.nSampleRate);
    if (facts.rate != workspace.nSampleRate || facts.startMicroseconds != time * 100) {
      different = true;
    } else if (count > 0) {
      DecodeSamples(workspace, component, static_cast<std::int32_t>(index),
                    static_cast<std::int32_t>(count), recording);
      different = !std::equal(existing.begin(), existing.end(), recording);
    }
    index = end;
  }
  if (index > workspace.nSampleCount) return ExistingOutput::kLonger;
  if (different) return ExistingOutput::kDifferent;
  return index == workspace.nSampleCount ? ExistingOutput::kSame : ExistingOutput::kShorter;
}

}  // namespace sismova
