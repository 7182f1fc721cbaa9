#include "fieldtools/mseed_decoder.h"

#include <cstring>
#include <string_view>

#include "fieldtools/format_text.h"

namespace sismova::fieldtools {

namespace {

constexpr std::size_t kFrameSize = 64;
// Differences in a data word, by its code: none, four 8-bit, two 16-bit, one 32-bit.
constexpr std::size_t kDifferencesPerWord[4] = {0, 4, 2, 1};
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

// A space-padded text field without its padding.
template <std::size_t N>
void CopyText(char (&to)[N], const std::uint8_t* from) {
  std::size_t length = N - 1;
  while (length > 0 && from[length - 1] == ' ') --length;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

std::string ReadFixedHeader(const std::uint8_t* record, DecodedHeader& header) {
  header.sequenceNumber = 0;
  for (int i = 0; i < 6; ++i) {
    if (record[i] < '0' || record[i] > '9') {
      return FormatText("sequence number \"%.6s\" is not six digits",
                        reinterpret_cast<const char*>(record));
    }
    header.sequenceNumber = header.sequenceNumber * 10 + (record[i] - '0');
  }
  header.quality = static_cast<char>(record[6]);
  if (std::string_view("DRQM").find(header.quality) == std::string_view::npos) {
    return FormatText("quality indicator 0x%02X is not D, R, Q or M", record[6]);
  }
  if (record[7] != ' ') return FormatText("reserved byte 0x%02X is not a space", record[7]);
  CopyText(header.station, record + 8);
  CopyText(header.location, record + 13);
  CopyText(header.channel, record + 15);
  CopyText(header.network, record + 18);

  DayOfYearTime& start = header.start;
  start = {U16(record + 20), U16(record + 22), record[24],
           record[25],       record[26],       U16(record + 28)};
  // Second 60 is a leap second, which the format allows. Years outside 1900 to 2100 are taken for
  // damage, as readers commonly do.
  if (start.year < 1900 || start.year > 2100 || start.dayOfYear < 1 ||
      start.dayOfYear > DaysInYear(start.year) || start.hour > 23 || start.minute > 59 ||
      start.second > 60 || start.ticks > 9999) {
    return FormatText("start time %d,%03d %02d:%02d:%02d.%04d is not a valid time", start.year,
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
  // Each blockette starts with its type and the byte of the next one (0 after the last), and none
  // is shorter than 8 bytes: a chain that does not move forward by a blockette at least would
  // overlap itself (or never end), so it is read only while it does.
  constexpr std::size_t kShortestBlockette = 8;
  constexpr std::size_t kBlockette1000Size = 8;
  std::size_t at = U16(record + 46);
  std::size_t previous = 0;
  std::size_t count = 0;
  std::size_t blockette1000 = 0;
  std::size_t second1000 = 0;
  std::size_t other = 0;
  while (at != 0) {
    if (at < kFixedHeaderSize || (previous != 0 && at < previous + kShortestBlockette) ||
        at + kShortestBlockette > kMseedRecordSize) {
      return FormatText("blockette chain points to byte %u", static_cast<unsigned>(at));
    }
    ++count;
    if (U16(record + at) != kBlockette1000) {
      if (other == 0) other = at;
    } else if (blockette1000 == 0) {
      blockette1000 = at;
    } else if (second1000 == 0) {
      second1000 = at;
    }
    previous = at;
    at = U16(record + at + 2);
  }
  if (blockette1000 == 0) return "no blockette 1000";
  // Our records carry blockette 1000 alone. Any other blockette changes what readers make of the
  // record (1001 moves the start time, 100 the sample rate) or has a length this reader does not
  // know; a second blockette 1000 contradicts the first, and readers differ on which one holds.
  if (other != 0) {
    return FormatText("blockette %u at byte %u besides blockette 1000",
                      static_cast<unsigned>(U16(record + other)), static_cast<unsigned>(other));
  }
  if (second1000 != 0) {
    return FormatText("a second blockette 1000 at byte %u", static_cast<unsigned>(second1000));
  }
  // Byte 39 counts the blockettes the chain holds.
  if (record[39] != count) {
    return FormatText("the header counts %u blockettes, the chain holds %u",
                      static_cast<unsigned>(record[39]), static_cast<unsigned>(count));
  }
  // The data frames follow the blockettes: data that begins within the chain would be read as
  // both.
  const std::size_t chainEnd = blockette1000 + kBlockette1000Size;
  if (header.dataOffset < chainEnd) {
    return FormatText("data begins at byte %d, within the blockette chain ending at byte %u",
                      header.dataOffset, static_cast<unsigned>(chainEnd));
  }
  const std::uint8_t* b1000 = record + blockette1000;
  header.encoding = b1000[4];
  header.wordOrder = b1000[5];
  header.recordLengthExponent = b1000[6];
  if (header.encoding != kSteim1) {
    return FormatText("encoding format %d, not Steim-1 (10)", header.encoding);
  }
  if (header.wordOrder != kLittleEndian) {
    return FormatText("word order %d, not little-endian (0)", header.wordOrder);
  }
  if (header.recordLengthExponent != kRecordLengthExponent) {
    return FormatText("record length 2^%d bytes, not 4096", header.recordLengthExponent);
  }
  return {};
}

// Unpacks the differences of `frameCount` frames into `differences` until at least `count` are
// there, and returns how many were unpacked (all the frames hold when that is fewer). Each word
// writes four values, of which its code keeps 0 to 4: the values of data word j land below
// 4 * (j + 1), so within the kMaxRecordSamples of a record's 943 data words.
std::size_t UnpackDifferences(const std::uint8_t* frames, std::size_t frameCount, std::size_t count,
                              std::int32_t* differences) {
  std::size_t taken = 0;
  for (std::size_t f = 0; f < frameCount; ++f) {
    const std::uint8_t* frame = frames + f * kFrameSize;
    // Word 0 holds sixteen 2-bit codes, word k's in bits 31-2k and 30-2k, taken here from the top
    // as the words go by. In frame 0, words 1 and 2 are X0 and Xn, not data.
    const int first = f == 0 ? 3 : 1;
    std::uint32_t codes = U32(frame) << (2 * first);
    // A frame adds at most 60 differences: only one that may reach `count` checks each word.
    const bool mayEnd = count - taken <= 60;
    for (int k = first; k < 16; ++k, codes <<= 2) {
      // Every reading of the word is formed and the code picks one, without a branch to
      // mispredict where the codes mix.
      const std::uint32_t code = codes >> 30;
      const std::uint32_t word = U32(frame + 4 * k);
      const auto byte = [word](int b) { return static_cast<std::int8_t>(word >> (8 * b)); };
      const auto low16 = static_cast<std::int16_t>(word);
      const auto high16 = static_cast<std::int16_t>(word >> 16);
      differences[taken] = code == 1   ? byte(0)
                           : code == 2 ? low16
                                       : static_cast<std::int32_t>(word);
      differences[taken + 1] = code == 1 ? byte(1) : high16;
      differences[taken + 2] = byte(2);
      differences[taken + 3] = byte(3);
      taken += kDifferencesPerWord[code];
      if (mayEnd && taken >= count) return taken;
    }
  }
  return taken;
}

std::string ReadFrames(const std::uint8_t* record, DecodedHeader& header,
                       std::int32_t* differences) {
  if (header.dataOffset < kFrameSize || header.dataOffset % kFrameSize != 0 ||
      header.dataOffset >= kMseedRecordSize) {
    return FormatText("data begins at byte %d, not on a 64-byte frame after the header",
                      header.dataOffset);
  }
  const std::uint8_t* frames = record + header.dataOffset;
  header.x0 = I32(frames + 4);
  header.xn = I32(frames + 8);
  const std::size_t count = header.sampleCount;
  if (count == 0) return {};
  const std::size_t taken = UnpackDifferences(
      frames, (kMseedRecordSize - header.dataOffset) / kFrameSize, count, differences);
  if (taken < count) {
    return FormatText("frames hold %u differences, the header counts %u samples",
                      static_cast<unsigned>(taken), static_cast<unsigned>(count));
  }
  // The first difference leads from the previous record's last sample; the record's own samples
  // run from X0 through the others.
  header.firstDifference = differences[0];
  return {};
}

}  // namespace

double SampleRate(std::int16_t factor, std::int16_t multiplier) {
  if (factor == 0 || multiplier == 0) return 0;
  const double f = factor, m = multiplier;
  if (factor > 0) return multiplier > 0 ? f * m : -f / m;
  return multiplier > 0 ? -m / f : 1 / (f * m);
}

std::string DecodeRecordDifferences(const std::uint8_t* record, DecodedHeader& header,
                                    std::int32_t* differences) {
  std::string problem = ReadFixedHeader(record, header);
  if (problem.empty()) problem = ReadBlockette1000(record, header);
  if (problem.empty()) problem = ReadFrames(record, header, differences);
  return problem;
}

void IntegrateDifferences(std::int32_t x0, std::int32_t* values, std::size_t count) {
  if (count == 0) return;
  values[0] = x0;
  for (std::size_t i = 1; i < count; ++i) {
    values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i - 1]) +
                                          static_cast<std::uint32_t>(values[i]));
  }
}

std::string CheckLastSample(const DecodedHeader& header, std::int32_t last) {
  if (header.sampleCount == 0 || last == header.xn) return {};
  return FormatText("last sample %d differs from Xn %d", last, header.xn);
}

std::string DecodeRecord(const std::uint8_t* record, DecodedHeader& header, std::int32_t* samples) {
  std::string problem = DecodeRecordDifferences(record, header, samples);
  if (!problem.empty() || header.sampleCount == 0) return problem;
  IntegrateDifferences(header.x0, samples, header.sampleCount);
  return CheckLastSample(header, samples[header.sampleCount - 1]);
}

}  // namespace sismova::fieldtools
