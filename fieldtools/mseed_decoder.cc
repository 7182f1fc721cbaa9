#include "fieldtools/mseed_decoder.h"

#include <cstring>
#include <string_view>

#include "fieldtools/format_text.h"

namespace sismova::fieldtools {

namespace {

constexpr std::size_t kFrameSize = 64;
// Differences in a Steim-1 data word, by its code: none, four 8-bit, two 16-bit, one 32-bit.
constexpr std::size_t kDifferencesPerWord[4] = {0, 4, 2, 1};
constexpr std::uint16_t kBlockette1000 = 1000;
constexpr std::uint8_t kSteim1 = 10;
constexpr std::uint8_t kSteim2 = 11;
constexpr std::uint8_t kBigEndianWordOrder = 1;
// The fixed section of the header ends at byte 48; blockettes follow it. None is shorter than 8
// bytes, and blockette 1000 is 8 bytes long.
constexpr std::size_t kFixedHeaderSize = 48;
constexpr std::size_t kShortestBlockette = 8;
constexpr std::size_t kBlockette1000Size = 8;

// Binary fields in the record's byte order, `big` or little-endian.
std::uint16_t Load16(const std::uint8_t* at, bool big) {
  return static_cast<std::uint16_t>(big ? at[0] << 8 | at[1] : at[0] | at[1] << 8);
}
std::uint32_t Load32(const std::uint8_t* at, bool big) {
  const std::uint32_t b0 = at[0], b1 = at[1], b2 = at[2], b3 = at[3];
  return big ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0;
}

const char* OrderName(bool big) {
  return big ? "big-endian" : "little-endian";
}

// A space-padded text field without its padding.
template <std::size_t N>
void CopyText(char (&to)[N], const std::uint8_t* from) {
  std::size_t length = N - 1;
  while (length > 0 && from[length - 1] == ' ') --length;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// Readers tell the header's byte order by its start's year (bytes 20-21) and day (22-23), as the
// record format advises: read in the wrong order they are no date of 1900 to 2100, but for a few
// days of 2056 (0x0808 either way).
bool PlausibleYearAndDay(const std::uint8_t* record, bool big) {
  const int year = Load16(record + 20, big), day = Load16(record + 22, big);
  return year >= 1900 && year <= 2100 && day >= 1 && day <= 366;
}

// Whether the chain, read in `big` order, starts with a blockette 1000 within the record that
// declares that order.
bool FirstBlocketteDeclares(const std::uint8_t* record, std::size_t length, bool big) {
  const std::size_t at = Load16(record + 46, big);
  return at >= kFixedHeaderSize && at + kBlockette1000Size <= length &&
         Load16(record + at, big) == kBlockette1000 &&
         (record[at + 5] == kBigEndianWordOrder) == big;
}

std::string ReadFixedHeader(const std::uint8_t* record, const RecordFormat& format,
                            DecodedHeader& header) {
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

  const bool little = PlausibleYearAndDay(record, false);
  const bool big = PlausibleYearAndDay(record, true);
  if (little && big) {
    // Our records carry blockette 1000 first, in the header's byte order.
    const bool declaresLittle = FirstBlocketteDeclares(record, format.length, false);
    const bool declaresBig = FirstBlocketteDeclares(record, format.length, true);
    if (declaresLittle == declaresBig) {
      return "the start's year and day read as a date in either byte order, and blockette 1000 "
             "does not tell which";
    }
    header.bigEndian = declaresBig;
  } else {
    // A start valid in neither order is read in the expected one, to be named.
    header.bigEndian = little ? false : big ? true : format.byteOrder == ByteOrder::kBig;
  }
  const bool order = header.bigEndian;

  DayOfYearTime& start = header.start;
  start = {
      Load16(record + 20, order), Load16(record + 22, order), record[24], record[25], record[26],
      Load16(record + 28, order)};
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
  if (!(record[36] & 0x02)) {
    header.startTicks += static_cast<std::int32_t>(Load32(record + 40, order));
  }

  header.sampleCount = Load16(record + 30, order);
  header.rateFactor = static_cast<std::int16_t>(Load16(record + 32, order));
  header.rateMultiplier = static_cast<std::int16_t>(Load16(record + 34, order));
  // A multiplier of 0 gives no rate; readers differ on what they make of it.
  if (header.rateMultiplier == 0 && header.rateFactor != 0) {
    return FormatText("sample rate factor %d with a multiplier of 0", header.rateFactor);
  }
  header.dataOffset = Load16(record + 44, order);
  return {};
}

std::string ReadBlockette1000(const std::uint8_t* record, const RecordFormat& format,
                              DecodedHeader& header) {
  // Each blockette starts with its type and the byte of the next one (0 after the last): a chain
  // that does not move forward by a blockette at least would overlap itself (or never end), so it
  // is read only while it does.
  const bool order = header.bigEndian;
  std::size_t at = Load16(record + 46, order);
  std::size_t previous = 0;
  std::size_t count = 0;
  std::size_t blockette1000 = 0;
  std::size_t second1000 = 0;
  std::size_t other = 0;
  while (at != 0) {
    if (at < kFixedHeaderSize || (previous != 0 && at < previous + kShortestBlockette) ||
        at + kShortestBlockette > format.length) {
      return FormatText("blockette chain points to byte %u", static_cast<unsigned>(at));
    }
    ++count;
    if (Load16(record + at, order) != kBlockette1000) {
      if (other == 0) other = at;
    } else if (blockette1000 == 0) {
      blockette1000 = at;
    } else if (second1000 == 0) {
      second1000 = at;
    }
    previous = at;
    at = Load16(record + at + 2, order);
  }
  if (blockette1000 == 0) return "no blockette 1000";
  // Our records carry blockette 1000 alone. Any other blockette changes what readers make of the
  // record (1001 moves the start time, 100 the sample rate) or has a length this reader does not
  // know; a second blockette 1000 contradicts the first, and readers differ on which one holds.
  if (other != 0) {
    return FormatText("blockette %u at byte %u besides blockette 1000",
                      static_cast<unsigned>(Load16(record + other, order)),
                      static_cast<unsigned>(other));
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
  // Blockette 1000: encoding (byte 4), word order of the data (5), log2 of the length (6).
  const std::uint8_t* b1000 = record + blockette1000;
  header.encoding = b1000[4];
  header.wordOrder = b1000[5];
  header.recordLengthExponent = b1000[6];
  const auto encoding = static_cast<std::uint8_t>(format.encoding);
  if (header.encoding != encoding) {
    return FormatText("encoding format %d, not %s (%d)", header.encoding,
                      encoding == kSteim2 ? "Steim-2" : "Steim-1", encoding);
  }
  const auto wordOrder = static_cast<std::uint8_t>(format.byteOrder);
  if (header.wordOrder != wordOrder) {
    return FormatText("word order %d, not %s (%d)", header.wordOrder,
                      OrderName(wordOrder == kBigEndianWordOrder), wordOrder);
  }
  // Our records hold the header and the data in one byte order.
  if (header.bigEndian != (header.wordOrder == kBigEndianWordOrder)) {
    return FormatText("word order %d (%s), the header's start is %s", header.wordOrder,
                      OrderName(header.wordOrder == kBigEndianWordOrder),
                      OrderName(header.bigEndian));
  }
  if (header.recordLengthExponent >= 32 ||
      (std::size_t{1} << header.recordLengthExponent) != format.length) {
    return FormatText("record length 2^%d bytes, not %u", header.recordLengthExponent,
                      static_cast<unsigned>(format.length));
  }
  return {};
}

// Unpacks the differences of `frameCount` Steim-1 frames into `differences` until at least
// `count` are there, and returns how many were unpacked (all the frames hold when that is fewer).
// Each word writes four values, of which its code keeps 0 to 4: the values of data word j land
// below 4 * (j + 1), within kMaxRecordSamples.
template <bool kBig>
std::size_t UnpackSteim1(const std::uint8_t* frames, std::size_t frameCount, std::size_t count,
                         std::int32_t* differences) {
  std::size_t taken = 0;
  for (std::size_t f = 0; f < frameCount; ++f) {
    const std::uint8_t* frame = frames + f * kFrameSize;
    // Word 0 holds sixteen 2-bit codes, word k's in bits 31-2k and 30-2k, taken here from the top
    // as the words go by. In frame 0, words 1 and 2 are X0 and Xn, not data.
    const int first = f == 0 ? 3 : 1;
    std::uint32_t codes = Load32(frame, kBig) << (2 * first);
    // A frame adds at most 60 differences: only one that may reach `count` checks each word.
    const bool mayEnd = count - taken <= 60;
    for (int k = first; k < 16; ++k, codes <<= 2) {
      // Every reading of the word is formed and the code picks one, without a branch to
      // mispredict where the codes mix. 8-bit differences stand in the file in their own order,
      // 16-bit ones each in the byte order: the first is the lowest of a little-endian word, the
      // highest of a big-endian one.
      const std::uint32_t code = codes >> 30;
      const std::uint32_t word = Load32(frame + 4 * k, kBig);
      const auto byte = [word](int b) {
        return static_cast<std::int8_t>(word >> (kBig ? 24 - 8 * b : 8 * b));
      };
      const auto first16 = static_cast<std::int16_t>(kBig ? word >> 16 : word);
      const auto second16 = static_cast<std::int16_t>(kBig ? word : word >> 16);
      differences[taken] = code == 1   ? byte(0)
                           : code == 2 ? first16
                                       : static_cast<std::int32_t>(word);
      differences[taken + 1] = code == 1 ? byte(1) : second16;
      differences[taken + 2] = byte(2);
      differences[taken + 3] = byte(3);
      taken += kDifferencesPerWord[code];
      if (mayEnd && taken >= count) return taken;
    }
  }
  return taken;
}

// The low `kBits` bits of `value` as a signed number.
template <int kBits>
std::int32_t SignExtend(std::uint32_t value) {
  return static_cast<std::int32_t>(value << (32 - kBits)) >> (32 - kBits);
}

// The `kCount` differences of `kBits` bits each that end at bit 0 of a Steim-2 word, the first
// highest.
template <int kBits, int kCount>
std::size_t Split(std::uint32_t word, std::int32_t* out) {
  for (int i = 0; i < kCount; ++i) out[i] = SignExtend<kBits>(word >> ((kCount - 1 - i) * kBits));
  return kCount;
}

// UnpackSteim1 for Steim-2 frames. A word of code 2 or 3 says by its top two bits (dnib) how it
// splits; the one dnib each code leaves undefined refuses the record with `problem`. A word writes
// at most seven values: the values of data word j land below 7 * (j + 1), within
// kMaxRecordSamples.
template <bool kBig>
std::size_t UnpackSteim2(const std::uint8_t* frames, std::size_t frameCount, std::size_t count,
                         std::int32_t* differences, std::string& problem) {
  std::size_t taken = 0;
  for (std::size_t f = 0; f < frameCount; ++f) {
    const std::uint8_t* frame = frames + f * kFrameSize;
    const int first = f == 0 ? 3 : 1;
    std::uint32_t codes = Load32(frame, kBig) << (2 * first);
    for (int k = first; k < 16; ++k, codes <<= 2) {
      const std::uint8_t* at = frame + 4 * k;
      std::int32_t* out = differences + taken;
      const std::uint32_t code = codes >> 30;
      if (code == 0) continue;
      if (code == 1) {
        // Four 8-bit differences, each byte in its own place whatever the byte order.
        for (int b = 0; b < 4; ++b) out[b] = static_cast<std::int8_t>(at[b]);
        taken += 4;
      } else {
        const std::uint32_t word = Load32(at, kBig);
        const std::uint32_t dnib = word >> 30;
        // Code 2: dnib 01 one 30-bit, 10 two 15-bit, 11 three 10-bit differences. Code 3: dnib 00
        // five 6-bit, 01 six 5-bit, 10 seven 4-bit differences (bits 29 and 28 unused).
        if (code == 2 && dnib == 1)
          taken += Split<30, 1>(word, out);
        else if (code == 2 && dnib == 2)
          taken += Split<15, 2>(word, out);
        else if (code == 2 && dnib == 3)
          taken += Split<10, 3>(word, out);
        else if (code == 3 && dnib == 0)
          taken += Split<6, 5>(word, out);
        else if (code == 3 && dnib == 1)
          taken += Split<5, 6>(word, out);
        else if (code == 3 && dnib == 2)
          taken += Split<4, 7>(word, out);
        else {
          problem = FormatText(
              "frame %u, word %d: Steim-2 code %u with dnib %u%u, which no "
              "difference has",
              static_cast<unsigned>(f), k, code, dnib >> 1, dnib & 1);
          return taken;
        }
      }
      if (taken >= count) return taken;
    }
  }
  return taken;
}

std::string ReadFrames(const std::uint8_t* record, const RecordFormat& format,
                       DecodedHeader& header, std::int32_t* differences) {
  if (header.dataOffset < kFrameSize || header.dataOffset % kFrameSize != 0 ||
      header.dataOffset >= format.length) {
    return FormatText("data begins at byte %d, not on a 64-byte frame after the header",
                      header.dataOffset);
  }
  const std::uint8_t* frames = record + header.dataOffset;
  const bool big = header.bigEndian;
  header.x0 = static_cast<std::int32_t>(Load32(frames + 4, big));
  header.xn = static_cast<std::int32_t>(Load32(frames + 8, big));
  const std::size_t count = header.sampleCount;
  if (count == 0) return {};
  const std::size_t frameCount = (format.length - header.dataOffset) / kFrameSize;
  std::string problem;
  std::size_t taken;
  if (header.encoding == kSteim1) {
    taken = big ? UnpackSteim1<true>(frames, frameCount, count, differences)
                : UnpackSteim1<false>(frames, frameCount, count, differences);
  } else {
    taken = big ? UnpackSteim2<true>(frames, frameCount, count, differences, problem)
                : UnpackSteim2<false>(frames, frameCount, count, differences, problem);
  }
  if (!problem.empty()) return problem;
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
  // The factor's rate, then the multiplier applied to it, as readers commonly compute it: a factor
  // of -3 and a multiplier of 7 give 1/3 * 7, which differs from 7/3 in the last bit.
  const double rate = factor > 0 ? factor : 1.0 / -factor;
  return multiplier > 0 ? rate * multiplier : rate / -multiplier;
}

std::string DecodeRecordDifferences(const std::uint8_t* record, const RecordFormat& format,
                                    DecodedHeader& header, std::int32_t* differences) {
  std::string problem = ReadFixedHeader(record, format, header);
  if (problem.empty()) problem = ReadBlockette1000(record, format, header);
  if (problem.empty()) problem = ReadFrames(record, format, header, differences);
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

std::string DecodeRecord(const std::uint8_t* record, const RecordFormat& format,
                         DecodedHeader& header, std::int32_t* samples) {
  std::string problem = DecodeRecordDifferences(record, format, header, samples);
  if (!problem.empty() || header.sampleCount == 0) return problem;
  IntegrateDifferences(header.x0, samples, header.sampleCount);
  return CheckLastSample(header, samples[header.sampleCount - 1]);
}

}  // namespace sismova::fieldtools
