// The one record packer: a record's format, its stamp (start time, sequence number, sample count
// and rate), its stream's codes and the Steim frames an encoder filled in; a whole record out, in
// the format's length, encoding fields and byte order. The day-of-year outputs and the archive's
// day files both pack their records here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mseed/record_format.h"
#include "mseed/record_header.h"

namespace sismova {

// The frames of the longest record, 8192 bytes; a record of a format fills the first
// RecordFormat::Frames() of them.
inline constexpr int kMaxFrames = static_cast<int>(kMaxRecordLength / 64) - 1;
inline constexpr int kWordsPerFrame = 16;

// A Steim frame as the encoders fill it: word 0 holds the sixteen 2-bit codes of its words; frame
// 0 holds X0 in word 1 and Xn in word 2. Words are kept as numbers, the first of several
// differences in a word lowest.
struct SteimFrame {
  std::uint32_t dwWords[kWordsPerFrame];
  std::int32_t nNextWord;  // 1 to 16: the next word of this frame to fill; 16 when it is full
};

}  // namespace sismova

namespace sismova::mseed {

// A stream's codes as every one of its records holds them, from the station field to the end of
// the network field: each left-justified and padded with spaces.
struct RecordCodes {
  std::uint8_t bytes[kNetwork.offset + kNetwork.size - kStation.offset];
};

// The codes of a stream; each is cut at its field's width and at a NUL (the hosts refuse longer
// codes before any record is written).
RecordCodes MakeRecordCodes(std::string_view station, std::string_view location,
                            std::string_view channel, std::string_view network);

// What a record says of its samples beyond its stream.
struct RecordStamp {
  std::int64_t start = 0;       // ticks since 1970 of its first sample
  std::int64_t sequence = 1;    // StampSequenceNumber's number
  std::int32_t samples = 0;     // how many, the low 16 bits
  std::int32_t sampleRate = 0;  // per second: the rate factor's low 16 bits, with multiplier 1
};

// Writes format.length bytes at `out`: the 64-byte header (fixed section, blockette 1000 at byte
// 48 with the format's encoding, word order and length, eight zero bytes) and the format's
// Frames() frames of `frames`. Every binary field goes in the format's byte order. Steim-1 words
// as the encoder keeps them stand in the file as SEED has them either way: 8-bit differences in
// their own order, 16-bit ones each in the byte order. Steim-2 words are whole 32-bit values in the
// byte order, but for the four 8-bit differences of code 1, which stand in their own order as in
// Steim-1.
void PackRecord(const RecordFormat& format, const RecordCodes& codes, const RecordStamp& stamp,
                const SteimFrame* frames, std::uint8_t* out);

// Stamps a record's start time, `start` in ticks since 1970: year, day of year, hour, minute,
// second and ticks, the binary ones in `order`.
void StampStart(std::uint8_t* record, std::int64_t start, ByteOrder order);

// Stamps a record's six-character sequence number: six digits of `number` modulo 1,000,000, or
// for a negative one (a 16-bit counter that wrapped) a '-' and five digits.
void StampSequenceNumber(std::uint8_t* record, std::int64_t number);

}  // namespace sismova::mseed
