#include "fieldtools/mseed_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace sismova::fieldtools {

namespace {

constexpr std::size_t kFrameSize = 64;
constexpr std::uint16_t kBlockette1000 = 1000;
constexpr std::uint8_t kSteim1 = 10;
constexpr std::uint8_t kLittleEndian = 0;
constexpr std::uint8_t kRecordLengthExponent = 12;  // 2^12 = 4096 bytes
// The fixed section of the header ends at byte 48; blockettes follow it.
constexpr std::size_t kFixedHeaderSize = 48;

// Every binary field is little-endian, as blockette 1000's word order 0 declares.
std::uint16_t U16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
std::uint32_t U32(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
std::int32_t I32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(U32(at));
}

std::string Describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Describe(const char* format, ...) {
  char text[160];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// A space-padded text field without its padding.
template <std::size_t N>
void CopyText(char (&to)[N], const std::uint8_t* from) {
  std::size_t length = N - 1;
  while (length > 0 && from[length - 1] == ' ') --length;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

std::string ReadFixedHeader(const std::uint8_t* record, DecodedHeader& header) {
  header.nSequenceNumber = 0;
  for (int i = 0; i < 6; ++i) {
    if (record[i] < '0' || record[i] > '9') {
      return Describe("sequence number \"%.6s\" is not six digits", record);
    }
    header.nSequenceNumber = header.nSequenceNumber * 10 + (record[i] - '0');
  }
  header.quality = static_cast<char>(record[6]);
  if (std::string_view("DRQM").find(header.quality) == std::string_view::npos) {
    return Describe("quality indicator 0x%02X is not D, R, Q or M", record[6]);
  }
  CopyText(header.station, record + 8);
  CopyText(header.location, record + 13);
  CopyText(header.channel, record + 15);
  CopyText(header.network, record + 18);

  DayOfYearTime& start = header.start;
  start = {U16(record + 20), U16(record + 22), record[24],
           record[25],       record[26],       U16(record + 28)};
  // Second 60 is a leap second, which the format allows.
  if (start.dayOfYear < 1 || start.dayOfYear > DaysInYear(start.year) || start.hour > 23 ||
      start.minute > 59 || start.second > 60 || start.ticks > 9999) {
    return Describe("start time %d,%03d %02d:%02d:%02d.%04d is not a valid time", start.year,
                    start.dayOfYear, start.hour, start.minute, start.second, start.ticks);
  }
  header.startTicks = ToTicks(start);
  // Activity flag bit 1: the time correction is already applied to the start time.
  if (!(record[36] & 0x02)) header.startTicks += I32(record + 40);

  header.sampleCount = U16(record + 30);
  header.rateFactor = static_cast<std::int16_t>(U16(record + 32));
  header.rateMultiplier = static_cast<std::int16_t>(U16(record + 34));
  header.dataOffset = U16(record + 44);
  return {};
}

std::string ReadBlockette1000(const std::uint8_t* record, DecodedHeader& header) {
  // Each blockette starts with its type and the byte of the next one (0 after the last); a chain
  // that does not move forward would never end, so it is read only while it does.
  std::size_t at = U16(record + 46);
  std::size_t previous = 0;
  while (at != 0) {
    if (at < kFixedHeaderSize || at <= previous || at + 8 > kMseedRecordSize) {
      return Describe("blockette chain points to byte %zu", at);
    }
    if (U16(record + at) == kBlockette1000) {
      header.encoding = record[at + 4];
      header.wordOrder = record[at + 5];
      header.recordLengthExponent = record[at + 6];
      if (header.encoding != kSteim1) {
        return Describe("encoding format %d, not Steim-1 (10)", header.encoding);
      }
      if (header.wordOrder != kLittleEndian) {
        return Describe("word order %d, not little-endian (0)", header.wordOrder);
      }
      if (header.recordLengthExponent != kRecordLengthExponent) {
        return Describe("record length 2^%d bytes, not 4096", header.recordLengthExponent);
      }
      return {};
    }
    previous = at;
    at = U16(record + at + 2);
  }
  return "no blockette 1000";
}

// Unpacks differences from `frameCount` frames until `count` samples are integrated from X0;
// returns how many were.
std::size_t Unpack(const std::uint8_t* frames, std::size_t frameCount, std::size_t count,
                   DecodedHeader& header, std::int32_t* samples) {
  // Sums in unsigned arithmetic: a corrupt record may overflow, which must not be undefined.
  std::size_t taken = 0;
  std::uint32_t last = static_cast<std::uint32_t>(header.x0);
  auto take = [&](std::int32_t difference) {
    if (taken == 0) {
      header.firstDifference = difference;
    } else {
      last += static_cast<std::uint32_t>(difference);
    }
    samples[taken++] = static_cast<std::int32_t>(last);
    return taken == count;
  };
  for (std::size_t f = 0; f < frameCount; ++f) {
    const std::uint8_t* frame = frames + f * kFrameSize;
    // Word 0 holds sixteen 2-bit codes, word k's in bits 31-2k and 30-2k. In frame 0, words 1 and
    // 2 are X0 and Xn, not data.
    const std::uint32_t codes = U32(frame);
    for (int k = f == 0 ? 3 : 1; k < 16; ++k) {
      const std::uint8_t* word = frame + 4 * k;
      switch ((codes >> (30 - 2 * k)) & 3) {
        case 0:  // no data in this word
          break;
        case 1:  // four 8-bit differences, in the file in their own order
          for (int b = 0; b < 4; ++b) {
            if (take(static_cast<std::int8_t>(word[b]))) return taken;
          }
          break;
        case 2:  // two 16-bit differences, each little-endian
          if (take(static_cast<std::int16_t>(U16(word))) ||
              take(static_cast<std::int16_t>(U16(word + 2)))) {
            return taken;
          }
          break;
        case 3:  // one 32-bit difference
          if (take(I32(word))) return taken;
          break;
      }
    }
  }
  return taken;
}

std::string ReadFrames(const std::uint8_t* record, DecodedHeader& header, std::int32_t* samples) {
  if (header.dataOffset < kFrameSize || header.dataOffset % kFrameSize != 0 ||
      header.dataOffset >= kMseedRecordSize) {
    return Describe("data begins at byte %d, not on a 64-byte frame after the header",
                    header.dataOffset);
  }
  const std::uint8_t* frames = record + header.dataOffset;
  header.x0 = I32(frames + 4);
  header.xn = I32(frames + 8);
  const std::size_t count = header.sampleCount;
  if (count == 0) return {};
  const std::size_t taken =
      Unpack(frames, (kMseedRecordSize - header.dataOffset) / kFrameSize, count, header, samples);
  if (taken < count) {
    return Describe("frames hold %zu differences, the header counts %zu samples", taken, count);
  }
  if (samples[count - 1] != header.xn) {
    return Describe("last sample %d differs from Xn %d", samples[count - 1], header.xn);
  }
  return {};
}

}  // namespace

double SampleRate(std::int16_t factor, std::int16_t multiplier) {
  if (factor == 0 || multiplier == 0) return 0;
  const double f = factor, m = multiplier;
  if (factor > 0) return multiplier > 0 ? f * m : -f / m;
  return multiplier > 0 ? -m / f : 1 / (f * m);
}

std::string DecodeRecord(const std::uint8_t* record, DecodedHeader& header, std::int32_t* samples) {
  std::string problem = ReadFixedHeader(record, header);
  if (problem.empty()) problem = ReadBlockette1000(record, header);
  if (problem.empty()) problem = ReadFrames(record, header, samples);
  return problem;
}

}  // namespace sismova::fieldtools
