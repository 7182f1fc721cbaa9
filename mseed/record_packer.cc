/*
 * Builds a record in the caller's buffer, header first and then frames. PackRecord clears the
 * header, fills it from the stamp and from the codes MakeRecordCodes laid out beforehand, and
 * hands the frames to StoreFrames, which orders each word's bytes by encoding and byte order. The
 * two stamp functions touch only their own fields, so either also works alone on a packed record.
 * The caller provides room for the whole record and as many frames as the format holds.
 */
#include "mseed/record_packer.h"

#include <cstring>

#include "mseed/utc_time.h"

namespace sismova::mseed {

namespace {

inline void StoreBig32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Left-justified, padded with spaces.
void PutText(std::uint8_t* codes, const Field& field, std::string_view text) {
  // The codes start at the station field, so offsets count from there: location, at 13 in the
  // record, lands at 5.
  std::uint8_t* at = codes + (field.offset - kStation.offset);
  std::size_t i = 0;
  for (; i < field.size && i < text.size() && text[i]; ++i) {
    at[i] = static_cast<std::uint8_t>(text[i]);
  }
  for (; i < field.size; ++i) at[i] = ' ';
}

void StoreFrames(const RecordFormat& format, const SteimFrame* frames, std::uint8_t* data) {
  const int frameCount = format.Frames();
  if (format.byteOrder == ByteOrder::kLittle) {
    // The frames as the host holds them.
    for (int f = 0; f < frameCount; ++f) std::memcpy(data + f * 64, frames[f].dwWords, 64);
    if (format.encoding == SteimEncoding::kSteim2) {
      // Four 8-bit differences stand in their own order in either byte order, as in Steim-1:
      // readers take them byte by byte.
      for (int f = 0; f < frameCount; ++f) {
        const std::uint32_t* words = frames[f].dwWords;
        for (int w = 1; w < kWordsPerFrame; ++w) {
          // Word w's code sits at bit 2 * (15 - w), so word 3's is in bits 24 and 25. The store
          // overwrites the word copied above, this time with its top byte first.
          if ((words[0] >> (2 * (kWordsPerFrame - 1 - w)) & 3) == 1) {
            StoreBig32(data + f * 64 + 4 * w, words[w]);
          }
        }
      }
    }
    return;
  }
  for (int f = 0; f < frameCount; ++f) {
    const std::uint32_t* words = frames[f].dwWords;
    std::uint8_t* at = data + f * 64;
    if (format.encoding == SteimEncoding::kSteim2) {
      for (int w = 0; w < kWordsPerFrame; ++w) StoreBig32(at + 4 * w, words[w]);
      continue;
    }
    for (int w = 0; w < kWordsPerFrame; ++w) {
      const std::uint32_t code = words[0] >> (2 * (kWordsPerFrame - 1 - w)) & 3;
      const std::uint32_t v = words[w];
      // Word 0 holds the codes themselves, code 0 covers X0 and Xn in frame 0, and code 3 is a
      // single 32-bit difference: each is one number, so the whole word goes big-endian.
      if (w == 0 || code == 0 || code == 3) {
        StoreBig32(at + 4 * w, v);
      } else if (code == 1) {
        std::memcpy(at + 4 * w, &v, 4);  // four bytes, first difference first either way
      } else {
        // Two 16-bit differences, first in the low half: each half big-endian, first first.
        at[4 * w] = static_cast<std::uint8_t>(v >> 8);
        // With differences 1 and then 2, v is 0x00020001 and the four bytes come out as 00 01 00
        // 02.
        at[4 * w + 1] = static_cast<std::uint8_t>(v);
        at[4 * w + 2] = static_cast<std::uint8_t>(v >> 24);
        at[4 * w + 3] = static_cast<std::uint8_t>(v >> 16);
      }
    }
  }
}

}  // namespace

RecordCodes MakeRecordCodes(std::string_view station, std::string_view location,
                            std::string_view channel, std::string_view network) {
  // The four fields adjoin, 5 + 2 + 3 + 2 = 12 bytes, so together the calls fill the whole array.
  RecordCodes codes = {};
  PutText(codes.bytes, kStation, station);
  PutText(codes.bytes, kLocation, location);
  PutText(codes.bytes, kChannel, channel);
  PutText(codes.bytes, kNetwork, network);
  return codes;
}

void StampStart(std::uint8_t* record, std::int64_t start, ByteOrder order) {
  const CalendarTime time = ToCalendar(start);
  Store(record, kYear, static_cast<std::uint32_t>(time.year), order);
  Store(record, kDay, static_cast<std::uint32_t>(DayNumberInYear(start)), order);
  record[kHour.offset] = static_cast<std::uint8_t>(time.hour);
  record[kMinute.offset] = static_cast<std::uint8_t>(time.minute);
  record[kSecond.offset] = static_cast<std::uint8_t>(time.second);
  Store(record, kTicks, static_cast<std::uint32_t>(time.ticks), order);
}

void StampSequenceNumber(std::uint8_t* record, std::int64_t number) {
  std::uint8_t* at = record + kSequenceNumber.offset;
  std::size_t first = 0;
  if (number < 0) {
    // The minus takes the first place and leaves five digits: -32768 fits whole, while -123456
    // loses its top digit and becomes "-23456".
    at[first++] = '-';
    number = -number;
  }
  number %= 1'000'000;
  for (std::size_t digit = kSequenceNumber.size; digit-- > first; number /= 10) {
    at[digit] = static_cast<std::uint8_t>('0' + number % 10);
  }
}

void PackRecord(const RecordFormat& format, const RecordCodes& codes, const RecordStamp& stamp,
                const SteimFrame* frames, std::uint8_t* out) {
  const ByteOrder order = format.byteOrder;
  std::uint8_t* h = out;
  // Fields not set below rely on this: the flags, the time correction and the next blockette's
  // offset, where 0 ends the chain. The frames need no clearing, since StoreFrames writes all the
  // rest: 64 + 63 * 64 = 4096 bytes.
  std::memset(h, 0, kHeaderSize);
  StampSequenceNumber(h, stamp.sequence);
  h[kQuality.offset] = 'D';
  h[kReserved.offset] = ' ';
  std::memcpy(h + kStation.offset, codes.bytes, sizeof codes.bytes);
  StampStart(h, stamp.start, order);
  Store(h, kSampleCount, static_cast<std::uint32_t>(stamp.samples), order);
  Store(h, kRateFactor, static_cast<std::uint32_t>(stamp.sampleRate), order);
  Store(h, kRateMultiplier, 1, order);
  h[kBlocketteCount.offset] = 1;
  Store(h, kDataOffset, kHeaderSize, order);
  Store(h, kFirstBlockette, kOurBlockette1000, order);
  std::uint8_t* blockette = h + kOurBlockette1000;
  Store(blockette, kBlocketteType, kBlockette1000, order);
  blockette[kEncoding.offset] = static_cast<std::uint8_t>(format.encoding);
  blockette[kWordOrder.offset] = static_cast<std::uint8_t>(order);
  blockette[kLengthExponent.offset] = static_cast<std::uint8_t>(format.LengthExponent());
  StoreFrames(format, frames, out + kHeaderSize);
}

}  // namespace sismova::mseed
