// A reader of the MiniSEED records this converter writes, made from the record format alone: data
// records of 256 to 8192 bytes whose blockette 1000 declares Steim-1 or Steim-2 data, every binary
// field in one byte order, little- or big-endian. It decodes one record at a time against the
// format its caller expects and says in plain words what does not hold, so that a verifier can
// name the record and the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mseed/record_format.h"
#include "mseed/utc_time.h"

namespace sismova::fieldtools {

// The most samples a record's frames can carry: an 8192-byte record's data begin at byte 64 at
// the earliest, leaving 127 frames; frame 0 spends words 1 and 2 on X0 and Xn, and a Steim-2 data
// word holds at most seven differences.
inline constexpr std::size_t kMaxRecordSamples = (127 * 15 - 2) * 7;

// The header fields of one record, as read. Texts are without their space padding.
struct DecodedHeader {
  std::int32_t sequenceNumber = 0;
  char quality = 0;  // D, R, Q or M
  char station[6] = {};
  char location[3] = {};
  char channel[4] = {};
  char network[3] = {};
  DayOfYearTime start;          // as the header holds it
  std::int64_t startTicks = 0;  // ticks since 1970, with a time correction not yet applied added
  std::uint16_t sampleCount = 0;
  std::int16_t rateFactor = 0;
  std::int16_t rateMultiplier = 0;
  std::uint16_t dataOffset = 0;  // byte at which the data frames begin
  bool bigEndian = false;        // the byte order of the header's binary fields
  std::uint8_t encoding = 0;     // from blockette 1000: 10 Steim-1, 11 Steim-2
  std::uint8_t wordOrder = 0;    // 0 little-endian, 1 big-endian
  std::uint8_t recordLengthExponent = 0;
  std::int32_t x0 = 0;               // forward integration constant: the first sample
  std::int32_t xn = 0;               // reverse integration constant: the last sample
  std::int32_t firstDifference = 0;  // the first sample minus the previous record's last one
};

// Samples per second of a rate factor and multiplier, as the record format combines them
// (negative values divide): the factor's rate, then the multiplier applied to it; 0 when either
// is 0. A record whose factor is not 0 and whose multiplier is, DecodeRecord refuses.
double SampleRate(std::int16_t factor, std::int16_t multiplier);

// Decodes the record at `record`, expected in `format` (format.length bytes; nothing beyond is
// read): the fixed header, in the byte order its start's year and day are valid in (when they are
// in both, the order whose blockette 1000 declares it); blockette 1000, which must be the only
// blockette of the chain (as many as the header counts), end before the data and declare the
// expected encoding, word order and length, its word order that of the header; and
// header.sampleCount samples unpacked from the frames into `samples` (room for
// kMaxRecordSamples), integrated from X0, the last of which must equal Xn. A Steim-2 word whose
// sub-code (dnib) no difference has is refused. Returns an empty text when the record is sound;
// otherwise one sentence fragment saying what does not hold (e.g. "last sample 12 differs from Xn
// 13"), with `header` and `samples` holding what was read until then.
std::string DecodeRecord(const std::uint8_t* record, const RecordFormat& format,
                         DecodedHeader& header, std::int32_t* samples);

// DecodeRecord without the integration, for readers that compare differences: `differences[0]` is
// the first difference (the record's first sample minus the previous record's last one) and
// `differences[i]`, i >= 1, is sample i minus sample i - 1; sample 0 is header.x0. Xn is read but
// not checked: the caller checks the record's last sample, however it comes by it, with
// CheckLastSample.
std::string DecodeRecordDifferences(const std::uint8_t* record, const RecordFormat& format,
                                    DecodedHeader& header, std::int32_t* differences);

// Empty when `last`, the record's last sample as its frames give it, equals Xn (or the record holds
// no sample); otherwise "last sample <last> differs from Xn <Xn>".
std::string CheckLastSample(const DecodedHeader& header, std::int32_t last);

// Turns the differences DecodeRecordDifferences gives into samples, in place.
void IntegrateDifferences(std::int32_t x0, std::int32_t* values, std::size_t count);

}  // namespace sismova::fieldtools
