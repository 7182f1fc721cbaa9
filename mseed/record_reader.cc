#include "mseed/record_reader.h"

#include <cstring>

#include "mseed/record_header.h"
#include "mseed/utc_time.h"
#include "platform/compiler.h"

namespace sismova::mseed {

namespace {

constexpr std::size_t kBlocketteHead = 4;  // type and next blockette's offset

// The data's words, whole or in 16-bit halves, in the data's byte order.
std::uint16_t Load16(const std::uint8_t* at, ByteOrder order) {
  return order == ByteOrder::kBig ? static_cast<std::uint16_t>(at[0] << 8 | at[1])
                                  : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
}

std::uint32_t Load32(const std::uint8_t* at, ByteOrder order) {
  return order == ByteOrder::kBig
             ? static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3]
             : static_cast<std::uint32_t>(at[3]) << 24 | at[2] << 16 | at[1] << 8 | at[0];
}

// The blockettes a SEED data record may carry besides 1000 and 1001, skipped by their chain.
bool IsDataBlockette(int type) {
  switch (type) {
    case 100:
    case 200:
    case 201:
    case 300:
    case 310:
    case 320:
    case 390:
    case 395:
    case 400:
    case 405:
    case 500:
    case 2000:
      return true;
    default:
      return false;
  }
}

// The year and day fields decide the header's byte order: the standard's plausible range, read
// little-endian first and then big-endian.
bool PlausibleDate(const std::uint8_t* header, ByteOrder order) {
  const std::uint32_t year = Load(header, kYear, order);
  const std::uint32_t day = Load(header, kDay, order);
  return year >= 1900 && year <= 2100 && day >= 1 && day <= 366;
}

std::string Text(const std::uint8_t* record, const Field& field) {
  std::string text(reinterpret_cast<const char*>(record + field.offset), field.size);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// A positive factor or multiplier multiplies, a negative one divides; a multiplier of 0 leaves the
// factor as it is.
double NominalRate(std::int16_t factor, std::int16_t multiplier) {
  double rate = factor > 0 ? factor : (factor < 0 ? -1.0 / factor : 0.0);
  if (multiplier > 0) rate *= multiplier;
  if (multiplier < 0) rate /= -multiplier;
  return rate;
}

// Unpacks the differences of the Steim frames into `differences`, at most `limit` of them.
// Returns why not when a code is undefined.
SISMOVA_VECTOR_CLONES
std::string UnpackSteim(const std::uint8_t* data, std::size_t frames, int encoding, ByteOrder order,
                        std::vector<std::int32_t>& differences, std::size_t limit, std::int32_t& x0,
                        std::int32_t& xn) {
  // Whole words are unpacked until `limit` is reached, so up to seven more than it: written
  // through a pointer into room made once, then cut to what was unpacked. A day file of 512-byte
  // records has tens of thousands of them to read before it is merged into.
  constexpr std::size_t kMostPerWord = 7;
  differences.resize(limit + kMostPerWord);
  std::int32_t* out = differences.data();
  std::size_t n = 0;
  // Steim-2's word kinds by code (2 or 3) and dnib: how many differences, how wide, and where
  // each stands (first highest); a count of 0 where the pair is undefined. All seven places are
  // cut from every word, without a branch on how many it holds: the ones past its count are
  // overwritten by the next word's, or cut off at the end.
  struct Cut {
    std::size_t count;
    std::uint32_t width;
    std::uint32_t shift[kMostPerWord];
  };
  static constexpr Cut kSteim2Cuts[2][4] = {
      {{0, 30, {}}, {1, 30, {0}}, {2, 15, {15, 0}}, {3, 10, {20, 10, 0}}},
      {{5, 6, {24, 18, 12, 6, 0}},
       {6, 5, {25, 20, 15, 10, 5, 0}},
       {7, 4, {24, 20, 16, 12, 8, 4, 0}},
       {0, 30, {}}}};
  for (std::size_t f = 0; f < frames && n < limit; ++f) {
    const std::uint8_t* frame = data + f * 64;
    const std::uint32_t codes = Load32(frame, order);
    if (f == 0) {
      x0 = static_cast<std::int32_t>(Load32(frame + 4, order));
      xn = static_cast<std::int32_t>(Load32(frame + 8, order));
    }
    for (int w = f == 0 ? 3 : 1; w < 16 && n < limit; ++w) {
      const std::uint8_t* at = frame + 4 * w;
      const std::uint32_t code = codes >> (30 - 2 * w) & 3;
      if (code == 0) continue;
      if (code == 1) {
        // Four 8-bit differences, in the order they stand, in both encodings.
        for (int k = 0; k < 4; ++k) out[n + k] = static_cast<std::int8_t>(at[k]);
        n += 4;
        continue;
      }
      const std::uint32_t word = Load32(at, order);
      if (encoding == kEncodingSteim1) {
        if (code == 2) {
          out[n] = static_cast<std::int16_t>(Load16(at, order));
          out[n + 1] = static_cast<std::int16_t>(Load16(at + 2, order));
          n += 2;
        } else {
          out[n++] = static_cast<std::int32_t>(word);
        }
        continue;
      }
      // Steim-2: the word's top two bits (dnib) say how it is cut, first difference highest.
      const std::uint32_t dnib = word >> 30;
      const Cut cut = kSteim2Cuts[code - 2][dnib];
      if (cut.count == 0) {
        differences.resize(n);
        return "frame " + std::to_string(f + 1) + " word " + std::to_string(w) +
               " has the undefined Steim-2 code " + std::to_string(code) + " with dnib " +
               std::to_string(dnib);
      }
      const std::uint32_t mask = (1u << cut.width) - 1, sign = 1u << (cut.width - 1);
      for (std::size_t k = 0; k < kMostPerWord; ++k) {
        out[n + k] = static_cast<std::int32_t>(((word >> cut.shift[k] & mask) ^ sign) - sign);
      }
      n += cut.count;
    }
  }
  differences.resize(n);
  return {};
}

}  // namespace

std::optional<RecordFormat> RecordFacts::WritableFormat() const {
  if ((encoding != kEncodingSteim1 && encoding != kEncodingSteim2) || headerOrder != dataOrder) {
    return std::nullopt;
  }
  return RecordFormat{length,
                      encoding == kEncodingSteim1 ? SteimEncoding::kSteim1 : SteimEncoding::kSteim2,
                      dataOrder};
}

std::string ReadRecordFacts(const std::uint8_t* record, std::size_t available, RecordFacts& facts) {
  facts = RecordFacts{};
  if (available < kFixedSectionSize) return "only " + std::to_string(available) + " bytes are left";
  const char quality = static_cast<char>(record[kQuality.offset]);
  if (quality != 'D' && quality != 'R' && quality != 'Q' && quality != 'M') {
    return "it is not a data record (no D, R, Q or M at byte 7)";
  }
  facts.quality = quality;
  // The sequence number is digits, spaces or NULs, and a space or NUL follows the quality.
  for (std::size_t i = 0; i < kSequenceNumber.size; ++i) {
    const std::uint8_t c = record[kSequenceNumber.offset + i];
    if (!(c >= '0' && c <= '9') && c != ' ' && c != 0) {
      return "it is not a data record (its sequence number is not digits)";
    }
  }
  const std::uint8_t reserved = record[kReserved.offset];
  if (reserved != ' ' && reserved != 0) return "it is not a data record (byte 8 is not blank)";
  if (PlausibleDate(record, ByteOrder::kLittle)) {
    facts.headerOrder = ByteOrder::kLittle;
  } else if (PlausibleDate(record, ByteOrder::kBig)) {
    facts.headerOrder = ByteOrder::kBig;
  } else {
    return "its start date is not a year 1900 to 2100 and a day 1 to 366 in either byte order";
  }
  const ByteOrder order = facts.headerOrder;
  const int hour = record[kHour.offset], minute = record[kMinute.offset],
            second = record[kSecond.offset];
  const int ticks = static_cast<int>(Load(record, kTicks, order));
  if (hour > 23 || minute > 59 || second > 60 || ticks > 9999) {
    return "its start time is not a time of day";
  }
  facts.station = Text(record, kStation);
  facts.location = Text(record, kLocation);
  facts.channel = Text(record, kChannel);
  facts.network = Text(record, kNetwork);
  facts.sampleCount = Load(record, kSampleCount, order);
  facts.rateFactor = static_cast<std::int16_t>(LoadSigned(record, kRateFactor, order));
  facts.rateMultiplier = static_cast<std::int16_t>(LoadSigned(record, kRateMultiplier, order));
  facts.rate = NominalRate(facts.rateFactor, facts.rateMultiplier);
  const std::uint8_t activity = record[kActivityFlags.offset];
  const std::int32_t correction = LoadSigned(record, kTimeCorrection, order);
  facts.activityFlags = activity;
  facts.ioClockFlags = record[kClockFlags.offset];
  facts.dataQualityFlags = record[kQualityFlags.offset];
  facts.timeCorrection = correction;
  facts.dataOffset = Load(record, kDataOffset, order);

  // The blockette chain, from the offset at byte 46: each blockette must lie after the one before,
  // inside the fixed section's end and what is there; the chain ends at a next offset of 0.
  bool have1000 = false, have1001 = false;
  int microseconds = 0;
  std::size_t at = Load(record, kFirstBlockette, order);
  std::size_t limit = available;
  for (std::size_t previous = kFixedSectionSize - kBlocketteHead - 1; at != 0;) {
    // A blockette takes at least its type and next offset: the next one starts after them.
    if (at < previous + kBlocketteHead + 1 || at + kBlocketteHead > limit) {
      return "its blockette chain points to byte " + std::to_string(at) + ", outside the record";
    }
    const std::uint8_t* blockette = record + at;
    const int type = static_cast<int>(Load(blockette, kBlocketteType, order));
    const std::size_t next = Load(blockette, kNextBlockette, order);
    if (type == kBlockette1000) {
      if (have1000) return "it has more than one blockette 1000";
      if (at + kBlockette1000Size > limit) return "blockette 1000 runs past the record";
      have1000 = true;
      facts.encoding = blockette[kEncoding.offset];
      const std::uint8_t wordOrder = blockette[kWordOrder.offset];
      // Readers differ on any other value: refused rather than guessed.
      if (wordOrder > 1) {
        return "its blockette 1000 gives word order " + std::to_string(wordOrder) +
               ", neither 0 (little-endian) nor 1 (big-endian)";
      }
      facts.dataOrder = static_cast<ByteOrder>(wordOrder);
      const int exponent = blockette[kLengthExponent.offset];
      if (exponent < 8 || exponent > 13) {
        return "its record length is 2^" + std::to_string(exponent) + " bytes, not 256 to 8192";
      }
      facts.length = std::size_t{1} << exponent;
      // The chain may not lead past the record it belongs to (into the next one).
      if (at + kBlockette1000Size > facts.length) {
        return "its blockette 1000 lies at byte " + std::to_string(at) + ", outside its " +
               std::to_string(facts.length) + "-byte record";
      }
      if (facts.length > available) {
        return "it is " + std::to_string(facts.length) + " bytes long but only " +
               std::to_string(available) + " are left";
      }
      limit = facts.length;
    } else if (type == kBlockette1001) {
      if (have1001) return "it has more than one blockette 1001";
      have1001 = true;
      if (at + kBlockette1001Size > limit) return "blockette 1001 runs past the record";
      facts.timingQuality = blockette[kTimingQuality.offset];
      microseconds = static_cast<std::int8_t>(blockette[kMicroseconds.offset]);
    } else if (!IsDataBlockette(type)) {
      // Readers part ways at a type no data record has: refused rather than guessed.
      return "its blockette chain holds type " + std::to_string(type) +
             ", which no data record has";
    }
    previous = at;
    at = next;
  }
  if (!have1000) return "it has no blockette 1000";
  if (facts.encoding == 4 || facts.encoding == 5) {
    return "its samples are floating-point numbers (encoding " + std::to_string(facts.encoding) +
           "), which this converter does not merge with";
  }
  if (facts.encoding != kEncodingInt16 && facts.encoding != kEncodingInt32 &&
      facts.encoding != kEncodingSteim1 && facts.encoding != kEncodingSteim2) {
    return "its encoding " + std::to_string(facts.encoding) + " is not one this converter reads";
  }
  if (facts.sampleCount > 0) {
    if (facts.dataOffset < kFixedSectionSize || facts.dataOffset >= facts.length) {
      return "its data offset " + std::to_string(facts.dataOffset) + " is outside the record";
    }
    if (!(facts.rate > 0)) return "its sample rate is not positive";
  }
  std::int64_t start =
      ToTicks({static_cast<int>(Load(record, kYear, order)),
               static_cast<int>(Load(record, kDay, order)), hour, minute, second, ticks});
  // Bit 1 of the activity flags: the correction is in the start time already.
  if ((activity & 0x02) == 0) start += correction;
  facts.startMicroseconds = start * 100 + microseconds;
  return {};
}

std::string DecodeRecordSamples(const std::uint8_t* record, const RecordFacts& facts,
                                std::vector<std::int32_t>& samples) {
  samples.clear();
  const std::size_t count = static_cast<std::size_t>(facts.sampleCount);
  if (count == 0) return {};
  const std::uint8_t* data = record + facts.dataOffset;
  const std::size_t room = facts.length - facts.dataOffset;
  const ByteOrder order = facts.dataOrder;
  if (facts.encoding == kEncodingInt16 || facts.encoding == kEncodingInt32) {
    const std::size_t size = facts.encoding == kEncodingInt16 ? 2 : 4;
    if (count * size > room) {
      return "it counts " + std::to_string(count) + " samples but holds room for " +
             std::to_string(room / size);
    }
    samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = size == 2 ? static_cast<std::int16_t>(Load16(data + 2 * i, order))
                             : static_cast<std::int32_t>(Load32(data + 4 * i, order));
    }
    return {};
  }
  const std::size_t frames = room / 64;
  if (frames == 0) return "its data offset leaves no room for a frame";
  std::int32_t x0 = 0, xn = 0;
  std::string fault = UnpackSteim(data, frames, facts.encoding, order, samples, count, x0, xn);
  if (!fault.empty()) return fault;
  if (samples.size() < count) {
    return "it counts " + std::to_string(count) + " samples but its frames hold " +
           std::to_string(samples.size());
  }
  samples.resize(count);
  // The first difference links to the record before; X0 is the first sample.
  samples[0] = x0;
  for (std::size_t i = 1; i < count; ++i) {
    samples[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(samples[i - 1]) +
                                           static_cast<std::uint32_t>(samples[i]));
  }
  if (samples.back() != xn) {
    return "its last sample " + std::to_string(samples.back()) + " differs from Xn " +
           std::to_string(xn);
  }
  return {};
}

std::string ReadRecordsOf(const std::uint8_t* bytes, std::size_t size,
                          std::vector<RecordFacts>& records) {
  records.clear();
  for (std::size_t at = 0; at < size;) {
    RecordFacts facts;
    const std::string fault = ReadRecordFacts(bytes + at, size - at, facts);
    if (!fault.empty()) return "record " + std::to_string(records.size() + 1) + ": " + fault;
    at += facts.length;
    records.push_back(std::move(facts));
  }
  return {};
}

}  // namespace sismova::mseed
