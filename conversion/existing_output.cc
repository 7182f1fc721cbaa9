#include "conversion/existing_output.h"

#include <cstring>

#include "conversion/mseed_format.h"
#include "conversion/recorder_file.h"
#include "conversion/utc_time.h"
#include "platform/file_system.h"

namespace sismova {

using namespace mseed;

namespace {

constexpr std::size_t kFrameWords = 16;
constexpr std::size_t kFrames = (kRecordSize - kHeaderSize) / (kFrameWords * 4);
// Frame 0 spends words 1 and 2 on X0 and Xn; a data word holds at most four differences.
constexpr std::size_t kMaxRecordSamples = (kFrames * (kFrameWords - 1) - 2) * 4;

std::uint32_t Load32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The header fields this converter writes the same in every record.
bool IsOurLayout(const std::uint8_t* record) {
  return Load16(record + kDataOffset) == kHeaderSize &&
         Load16(record + kBlocketteType) == kBlockette1000 && record[kEncoding] == kSteim1 &&
         record[kWordOrder] == kLittleEndian && record[kRecordLength] == kRecordLengthExponent &&
         LoadSigned16(record + kRateMultiplier) == 1;
}

// The record's samples from its Steim-1 frames, integrated from X0 (frame 0, word 1); the first
// difference is the one from the previous record's last sample and is passed over. False when
// the frames hold fewer differences than the header counts, or the last sample is not Xn.
bool DecodeFrames(const std::uint8_t* record, std::size_t count, std::int32_t* samples) {
  const std::uint8_t* frames = record + kHeaderSize;
  std::size_t decoded = 0;
  std::uint32_t sample = Load32(frames + 4);
  bool first = true;
  auto take = [&](std::int32_t difference) {
    if (decoded >= count) return;
    if (!first) sample += static_cast<std::uint32_t>(difference);
    first = false;
    samples[decoded++] = static_cast<std::int32_t>(sample);
  };
  for (std::size_t f = 0; f < kFrames && decoded < count; ++f) {
    const std::uint8_t* frame = frames + f * kFrameWords * 4;
    const std::uint32_t codes = Load32(frame);
    for (std::size_t w = f == 0 ? 3 : 1; w < kFrameWords && decoded < count; ++w) {
      // Word 0 holds the codes in word order, word 15's in its lowest two bits.
      const std::uint32_t code = codes >> (30 - 2 * w) & 3;
      const std::uint8_t* word = frame + w * 4;
      if (code == 1) {  // four 8-bit differences, first at the lowest address
        for (int b = 0; b < 4; ++b) take(static_cast<std::int8_t>(word[b]));
      } else if (code == 2) {  // two 16-bit differences
        take(LoadSigned16(word));
        take(LoadSigned16(word + 2));
      } else if (code == 3) {  // one 32-bit difference
        take(static_cast<std::int32_t>(Load32(word)));
      }
    }
  }
  return decoded == count &&
         (count == 0 || samples[count - 1] == static_cast<std::int32_t>(Load32(frames + 8)));
}

}  // namespace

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
  if (length == 0 || length % kRecordSize != 0) {
    reason = "not whole 4096-byte records";
    return ExistingOutput::kUnreadable;
  }
  const std::int64_t start = ToTicks({workspace.wYear, workspace.wDayOfYear, workspace.bHour,
                                      workspace.bStartMinute, workspace.bStartSecond, 0});
  // The new output, when it can be read: a record of the old one equal to it byte for byte holds
  // the same samples at the same times, and needs no decoding (the common case: the same card
  // converted again).
  platform::InputFile written;
  const std::uint64_t writtenLength = newOutput && written.Open(newOutput) ? written.Length() : 0;
  std::uint8_t record[kRecordSize];
  std::uint8_t writtenRecord[kRecordSize];
  std::int32_t existing[kMaxRecordSamples];
  std::int32_t recording[kMaxRecordSamples];
  std::int64_t index = 0;  // of the new recording's sample the record should begin with
  bool different = false;
  for (std::uint64_t offset = 0; offset < length; offset += kRecordSize) {
    if (!file.ReadAt(offset, record, kRecordSize)) {
      reason = platform::LastErrorText();
      return ExistingOutput::kUnreadable;
    }
    const std::size_t count = Load16(record + kSampleCount);
    if (!different && offset + kRecordSize <= writtenLength &&
        written.ReadAt(offset, writtenRecord, kRecordSize) &&
        std::memcmp(record, writtenRecord, kRecordSize) == 0) {
      index += static_cast<std::int64_t>(count);
      continue;
    }
    if (!IsOurLayout(record) || count > kMaxRecordSamples ||
        !DecodeFrames(record, count, existing)) {
      reason = "record " + std::to_string(offset / kRecordSize + 1) +
               " is not a Steim-1 record as this converter writes them";
      return ExistingOutput::kUnreadable;
    }
    // Every record is read, also past a difference: one with more samples than the new recording
    // is told as such.
    const std::int64_t end = index + static_cast<std::int64_t>(count);
    if (different || end > workspace.nSampleCount) {
      index = end;
      continue;
    }
    const DayOfYearTime time{Load16(record + kYear), Load16(record + kDay),
                             record[kHour],          record[kMinute],
                             record[kSecond],        Load16(record + kTicks)};
    if (LoadSigned16(record + kRateFactor) != workspace.nSampleRate ||
        ToTicks(time) != start + SampleOffsetTicks(index, workspace.nSampleRate)) {
      different = true;
    } else if (count > 0) {
      DecodeSamples(workspace, component, static_cast<std::int32_t>(index),
                    static_cast<std::int32_t>(count), recording);
      for (std::size_t i = 0; i < count; ++i) different = different || existing[i] != recording[i];
    }
    index = end;
  }
  if (index > workspace.nSampleCount) return ExistingOutput::kLonger;
  if (different) return ExistingOutput::kDifferent;
  return index == workspace.nSampleCount ? ExistingOutput::kSame : ExistingOutput::kShorter;
}

}  // namespace sismova
